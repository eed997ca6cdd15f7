/*
 * Fills the script command table by calling the register function of one command group after
 * another. A group's handlers stay in the group's own file, and only its register function is
 * called from here.
 */
#include "commands/command_library.h"

#include "commands/area_commands.h"
#include "commands/choice_commands.h"
#include "commands/cursor_commands.h"
#include "commands/drawing_commands.h"
#include "commands/graphic_layer_commands.h"
#include "commands/history_commands.h"
#include "commands/key_wait.h"
#include "commands/media_commands.h"
#include "commands/particle_commands.h"
#include "commands/play_mode_commands.h"
#include "commands/save_data_display.h"
#include "commands/save_files.h"
#include "commands/sound_commands.h"
#include "commands/sprite_commands.h"
#include "commands/system_commands.h"
#include "commands/text_output.h"
#include "commands/text_window_commands.h"

// A new group needs both its header above and its call in this list. Without the call the code
// still builds, but nothing here puts the group's handlers into the table.
void CommandLibraryRegister() {
  SystemCommandsRegister();
  CursorCommandsRegister();
  MediaCommandsRegister();
  SoundCommandsRegister();
  AreaCommandsRegister();
  KeyWaitCommandsRegister();
  PlayModeCommandsRegister();
  GraphicLayerCommandsRegister();
  SpriteCommandsRegister();
  DrawingCommandsRegister();
  ParticleCommandsRegister();
  TextOutputCommandsRegister();
  TextWindowCommandsRegister();
  HistoryCommandsRegister();
  ChoiceCommandsRegister();
  SaveDataCommandsRegister();
  SaveDataDisplayCommandsRegister();
}
