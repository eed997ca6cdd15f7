// Fernmoor: the game program. Builds the global objects in order, runs the
// start-up, the message loop and the shut-down, and takes the globals down
// again in the reverse order.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/fernmoor/presented_mark.h"
#include "app/fernmoor/screenshot.h"
#include "audio/app_sound_channels.h"
#include "audio/cd_player.h"
#include "audio/midi_player.h"
#include "audio/movie_player.h"
#include "audio/sound_system.h"
#include "audio/sound_tick_thread.h"
#include "commands/command_library.h"
#include "commands/save_files.h"
#include "graphics/display_device.h"
#include "graphics/font_record.h"
#include "graphics/frame_thread.h"
#include "graphics/window_layers.h"
#include "platform/system/atomic_file.h"
#include "platform/system/codepage.h"
#include "platform/window/scripted_input.h"
#include "platform/window/toolkit_ui_responder.h"
#include "platform/window/window.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/game_main.h"
#include "script/game_window_engine.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/engine_window_hooks.h"
#include "shell/game_window.h"
#include "shell/startup.h"

namespace {

// What the session pause and resume of the application window walk.
AppSoundChannels* gSessionSounds = nullptr;

void EnginesCreate() {
  FontRecordsCreate();
  // Before the first window: windows take their layer lists from it.
  LayerWindowGraphicsInstall();
  ScriptCommandTableInit();
  ScriptCoreCommandsRegister();
  TextBoxCommandsRegister();
  CommandLibraryRegister();
  ScriptEngineCreate();
  GameWindowEngineHooksInstall();
  SaveFilesHooksInstall();
  gSessionSounds = new AppSoundChannels(gScriptEngine->soundChannels);
  AppSoundSystemSet(gSessionSounds);
}

void EnginesDestroy() {
  AppSoundSystemSet(nullptr);
  delete gSessionSounds;
  gSessionSounds = nullptr;
  ScriptEngineDestroy();
  LayerWindowGraphicsUninstall();
  FontRecordsDestroy();
}

// The game window object and the sound fade-tick thread (the CD state is
// plain data and needs no record).
void MediaCreate() {
  GameWindowObjectCreate();
  SoundTickThreadInit();
}
void MediaDestroy() {
  SoundTickThreadDestroy();
  // The frame thread draws the game window: it ends first.
  FrameThreadStop();
  GameWindowObjectDestroy();
}

// The sound system with the mixer backend, else the PlaySound backend.
bool SoundStart() { return SoundSystemInit(kSoundModeDirectSound); }

// The synthesiser and a movie left playing mix into the sound output: they
// stop before it closes.
void SoundStop() {
  MidiShutdown();
  MovieRelease();
  SoundSystemShutdown();
}

// The game thread's body: the game main, then the picture of the game
// window for runs without a player.
uint32_t GameThreadMain(WorkerThread&) {
  const uint32_t result = GameMain();
  ScreenshotWriteFromEnvironment();
  return result;
}

// The words after the program name as one command line, in CP932; words
// holding a space are quoted, as the system's shell would pass them.
std::string CommandLineBuild(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string word = Utf8ToCp932Lossy(argv[i]);
    if (word.find(' ') != std::string::npos) word = "\"" + word + "\"";
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  FileSizeLimitSignalIgnore();
  if (!WindowSystemInit(argc, argv)) {
    std::fprintf(stderr, "Fernmoor: no display can be opened\n");
    return 1;
  }
  std::string error;
  if (!UiResponderInstallFromEnvironment(&error) || !ScriptedInputStartFromEnvironment(&error)) {
    std::fprintf(stderr, "Fernmoor: %s\n", error.c_str());
    return 1;
  }
  gStartupHooks.enginesCreate = EnginesCreate;
  gStartupHooks.enginesDestroy = EnginesDestroy;
  gStartupHooks.mediaCreate = MediaCreate;
  gStartupHooks.mediaDestroy = MediaDestroy;
  gStartupHooks.gameMain = GameThreadMain;
  gEngineWindowHooks.windowDestroying = ScreenshotWriteAtDestroy;
  ScriptedInputScreenshotHandlerSet(ScreenshotWriteOnRequest);
  PresentedMarkInstallFromEnvironment();
  // The sound output (device or WAV file); without it the game runs silent.
  gStartupHooks.soundStart = SoundStart;
  gStartupHooks.soundStop = SoundStop;
  // The display, with the GPU renderer in drawing mode 1.
  // The display start starts the frame thread; its stop ends the thread first.
  gStartupHooks.displayStart = [](uint32_t drawingMode) {
    const bool started = DisplayInit(gAppSettings->gAppWindow, drawingMode);
    FrameThreadStart();
    return started;
  };
  gStartupHooks.displayStop = [] {
    FrameThreadStop();
    DisplayShutdown();
  };
  gStartupHooks.cdStop = CDPlayerShutdown;
  gStartupHooks.midiStop = MidiShutdown;
  gStartupHooks.movieStop = MovieRelease;
  gGameWindowHooks.midiReplay = MidiReplayNotified;

  ProgramGlobalsCreate();
  const int exitCode = ProgramRun(CommandLineBuild(argc, argv));
  // A thread that did not stop in time may still use the globals: end without
  // destroying them.
  if (!ProgramGlobalsDestroy()) std::quick_exit(exitCode);
  return exitCode;
}
