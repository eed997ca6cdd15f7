// The play-mode indicator icons: four slots (auto, already-read skip, skip,
// already-read) that the icon commands configure, each shown as one sprite
// in its layer while its mode is on. The interpreter, the key wait, the
// choices, the save files and the play-mode commands keep them in step.
// Game thread only.
#pragma once

#include <array>
#include <cstdint>

struct GraphicLayer;
struct ScriptEngine;
struct Sprite;

constexpr int32_t kModeIconAuto = 0;
constexpr int32_t kModeIconAlreadySkip = 1;
constexpr int32_t kModeIconSkip = 2;
constexpr int32_t kModeIconAlready = 3;
constexpr int32_t kModeIconCount = 4;

// Where an icon stands and what it shows; all five 0: not configured.
struct ModeIconSlot {
  int32_t layer = 0;        // layer the icon is put into
  int32_t x = 0;
  int32_t y = 0;
  int32_t sourceLayer = 0;  // layer whose image holds the icon pictures
  int32_t character = 0;    // frame sequence of that image

  bool Configured() const { return layer != 0 || x != 0 || y != 0 || sourceLayer != 0 || character != 0; }
};

extern std::array<ModeIconSlot, kModeIconCount> gModeIconSlots;
// The sprite of each slot while its icon is shown, else null.
extern std::array<Sprite*, kModeIconCount> gModeIconSprites;

// Shows the slot's icon when it is configured, not shown, and both its layer
// and its source layer exist.
void ModeIconShow(ScriptEngine& engine, int32_t slot);
// Forgets the slot's sprite and takes it out of the slot's layer.
void ModeIconRemove(ScriptEngine& engine, int32_t slot);
// Slot 3 is configured and its sprite exists.
bool AlreadyIconShown();
// Icons 0, 1 and 2 shown exactly while auto, already-read skip and skip are on.
void ModeIconsUpdate(ScriptEngine& engine, bool autoMode, bool alreadySkip, bool skip);
// The same from the modes in force (the interpreter's hook).
void ModeIconsUpdateFromModes(ScriptEngine& engine);
// A layer is going: the icon sprites it holds are forgotten.
void ModeIconsLayerDeleted(GraphicLayer& layer);
// Every slot back to unconfigured, no sprite remembered (a new engine).
void ModeIconsReset();
