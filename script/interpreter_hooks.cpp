#include "script/interpreter_hooks.h"

#include "audio/cd_player.h"
#include "script/mode_icons.h"
#include "script/sound_run_hooks.h"

namespace {

// PLACEHOLDER: the drawing-stop command that owns this flag is not built yet.
void DrawingStopPlaceholder(ScriptEngine&) {}
// PLACEHOLDER: save files are not built yet.
void SaveDataSlotLoadPlaceholder(ScriptEngine&, uint32_t) {}
// PLACEHOLDER: screen transitions are not built yet.
void ScreenTransitionPlaceholder(ScriptEngine&, int32_t, int32_t, int32_t) {}
// After a load the CD state asks again for the saved track, or for none.
void CdPlayAfterLoad(uint32_t track, uint32_t playMode) { CDPlayerPlay(track, playMode); }
void CdStopAfterLoad() { CDPlayerStop(); }

}  // namespace

ScriptRunHooks gScriptRunHooks = {
    ModeIconsUpdateFromModes,   DrawingStopPlaceholder, SaveDataSlotLoadPlaceholder, ScreenTransitionPlaceholder,
    CdPlayAfterLoad,            CdStopAfterLoad,        SoundsFadeOutAndDelete,      SoundsDeleteAll,
};

void ScriptRunHooksSetPlaceholders() {
  gScriptRunHooks = {
      ModeIconsUpdateFromModes,   DrawingStopPlaceholder, SaveDataSlotLoadPlaceholder, ScreenTransitionPlaceholder,
      CdPlayAfterLoad,            CdStopAfterLoad,        SoundsFadeOutAndDelete,      SoundsDeleteAll,
  };
}
