// The choice engine behind Select and MouseSelect: reads the choice block
// without running it, turns its case commands into click areas and pictures,
// adds the system choices (history, window erase, play modes, sub menu,
// script areas), waits for the player while running the timed blocks, and
// makes the interpreter go on at the chosen case's block (or after the whole
// block when the choice ends without a pick).
//
// Game thread only, under the engine lock; the wait lets go of it.
#pragma once

#include <cstdint>

#include "script/arguments.h"

struct ScriptEngine;

// The layout words of gSelectLayout.
enum SelectLayoutWord : int {
  kSelectNormalColour = 0,
  kSelectFocusedColour,
  kSelectTakenNormalColour,
  kSelectTakenFocusedColour,
  kSelectMode,
  kSelectCursorLayer,
  kSelectCursorCharacter,
  kSelectLayer,
  kSelectX,
  kSelectY,
  kSelectDx,
  kSelectDy,
};

// The select-function bits.
constexpr uint32_t kSelectHistory = 0x1;
constexpr uint32_t kSelectErase = 0x2;
constexpr uint32_t kSelectSubMenu = 0x4;
constexpr uint32_t kSelectScriptAreas = 0x8;
constexpr uint32_t kSelectAuto = 0x10;
constexpr uint32_t kSelectSkip = 0x20;
constexpr uint32_t kSelectAlreadySkip = 0x40;
constexpr uint32_t kSelectEraseSpace = 0x80;
constexpr uint32_t kSelectHistoryWheel = 0x100;
constexpr uint32_t kSelectHistoryLeft = 0x200;
constexpr uint32_t kSelectHistoryPageUp = 0x400;

// The saves and the history view as the choices reach them; tests put their
// own in place. ChoiceHooksSetDefaults points them at the save files and the
// history view.
struct ChoiceHooks {
  // Save slot n (0: the select-point save) and the named snapshot save.
  void (*saveSlotWrite)(ScriptEngine& engine, uint32_t slot);
  void (*saveNamedWrite)(ScriptEngine& engine, const char* name);
  void (*historyView)(ScriptEngine& engine);
};
extern ChoiceHooks gChoiceHooks;
void ChoiceHooksSetDefaults();

constexpr const char kSnapshotSaveName[] = "savedata.---";

// When a measured choice began (ClockMs), and whether one is being measured.
extern uint32_t gReactionStart;
extern uint8_t gReactionMeasuring;

// The whole choice: args are those of the Select or MouseSelect instruction
// (none, or a time limit in ms). The caller sets the engine's select kind.
void SelectRun(ScriptEngine& engine, const ScriptArguments& args);
