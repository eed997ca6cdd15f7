#include "script/interpreter_hooks.h"

#include "script/sound_run_hooks.h"

namespace {

// PLACEHOLDER: the play-mode icons are not built yet.
void ModeIconsUpdatePlaceholder(ScriptEngine&) {}
// PLACEHOLDER: the game window is not built yet.
void DrawingStopPlaceholder(ScriptEngine&) {}
// PLACEHOLDER: save files are not built yet.
void SaveDataSlotLoadPlaceholder(ScriptEngine&, uint32_t) {}
// PLACEHOLDER: screen transitions are not built yet.
void ScreenTransitionPlaceholder(ScriptEngine&, int32_t, int32_t, int32_t) {}
// PLACEHOLDER: the CD state is not built yet.
void CdPlayPlaceholder(uint32_t, uint32_t) {}
void CdStopPlaceholder() {}

}  // namespace

ScriptRunHooks gScriptRunHooks = {
    ModeIconsUpdatePlaceholder, DrawingStopPlaceholder, SaveDataSlotLoadPlaceholder, ScreenTransitionPlaceholder,
    CdPlayPlaceholder,          CdStopPlaceholder,      SoundsFadeOutAndDelete,      SoundsDeleteAll,
};

void ScriptRunHooksSetPlaceholders() {
  gScriptRunHooks = {
      ModeIconsUpdatePlaceholder, DrawingStopPlaceholder, SaveDataSlotLoadPlaceholder, ScreenTransitionPlaceholder,
      CdPlayPlaceholder,          CdStopPlaceholder,      SoundsFadeOutAndDelete,      SoundsDeleteAll,
  };
}
