#include "script/interpreter_hooks.h"

#include "audio/cd_player.h"
#include "graphics/screen_transition.h"
#include "graphics/transition_frame.h"
#include "script/mode_icons.h"
#include "script/sound_run_hooks.h"
#include "shell/game_window.h"

namespace {

// Before a load: the screen keeps its picture until the loaded one is shown.
void DrawingStopForLoad(ScriptEngine&) {
  if (gGameWindow) TransitionDrawingHold(*gGameWindow);
}
// After a load: the screen transition of the given type and time over the
// whole game window (the last argument, 0, stands for no rectangle).
void ScreenTransitionAfterLoad(ScriptEngine&, int32_t type, int32_t time, int32_t) {
  if (gGameWindow) ScreenTransition(*gGameWindow, type, time, nullptr);
}
// After a load the CD state asks again for the saved track, or for none.
void CdPlayAfterLoad(uint32_t track, uint32_t playMode) { CDPlayerPlay(track, playMode); }
void CdStopAfterLoad() { CDPlayerStop(); }

constexpr ScriptRunHooks kDefaultRunHooks = {
    ModeIconsUpdateFromModes,   DrawingStopForLoad, nullptr,
    ScreenTransitionAfterLoad,  CdPlayAfterLoad,    CdStopAfterLoad,
    SoundsFadeOutAndDelete,     SoundsDeleteAll,
};

}  // namespace

ScriptRunHooks gScriptRunHooks = kDefaultRunHooks;

void ScriptRunHooksSetDefaults() { gScriptRunHooks = kDefaultRunHooks; }
