/*
 * Keeps one sprite per mode icon slot in step with the play modes. ModeIconsUpdate compares what
 * is wanted with what is shown and calls ModeIconShow or ModeIconRemove only where they differ.
 * The sprites belong to their layers while gModeIconSprites holds bare pointers, so a layer's
 * deletion has to be reported through ModeIconsLayerDeleted.
 */
#include "script/mode_icons.h"

#include <memory>
#include <mutex>

#include "graphics/graphic_layer.h"
#include "graphics/sprite.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "shell/screen_lock.h"

std::array<ModeIconSlot, kModeIconCount> gModeIconSlots{};
std::array<Sprite*, kModeIconCount> gModeIconSprites{};

namespace {

bool SlotValid(int32_t slot) { return slot >= 0 && slot < kModeIconCount; }

bool Shown(int32_t slot) { return gModeIconSlots[slot].Configured() && gModeIconSprites[slot] != nullptr; }

}  // namespace

void ModeIconShow(ScriptEngine& engine, int32_t slot) {
  if (!SlotValid(slot) || gModeIconSprites[slot] != nullptr || engine.layerList == nullptr) return;
  const ModeIconSlot& icon = gModeIconSlots[slot];
  if (!icon.Configured()) return;
  GraphicLayer* layer = GraphicLayerFind(*engine.layerList, icon.layer);
  GraphicLayer* source = GraphicLayerFind(*engine.layerList, icon.sourceLayer);
  if (layer == nullptr || source == nullptr) return;
  // Held from here to the end, so the sprite is added, made visible and invalidated under one hold
  // of the screen lock.
  std::lock_guard lock(gScreenLock);
  auto sprite = std::make_unique<Sprite>();
  SpriteSetImage(*sprite, &source->image, icon.character, icon.x, icon.y, 0, 1);
  sprite->kind = kSpriteLayerFrame;
  Sprite* added = GraphicLayerSpriteAdd(*layer, std::move(sprite));
  if (added == nullptr) return;
  added->visible = 1;
  SpriteInvalidate(*added);
  gModeIconSprites[slot] = added;
}

void ModeIconRemove(ScriptEngine& engine, int32_t slot) {
  if (!SlotValid(slot) || gModeIconSprites[slot] == nullptr) return;
  Sprite* sprite = gModeIconSprites[slot];
  // Cleared ahead of the early returns, so the slot counts as hidden even when its layer can no
  // longer be found.
  gModeIconSprites[slot] = nullptr;
  if (engine.layerList == nullptr) return;
  GraphicLayer* layer = GraphicLayerFind(*engine.layerList, gModeIconSlots[slot].layer);
  if (layer == nullptr) return;
  std::lock_guard lock(gScreenLock);
  // Looks the pointer up in the layer before using it, since the layer may no longer hold that
  // sprite.
  if (!GraphicLayerSpriteContains(*layer, sprite)) return;
  sprite->visible = 0;
  SpriteInvalidate(*sprite);
  GraphicLayerSpriteDelete(*layer, sprite);
}

bool AlreadyIconShown() { return Shown(kModeIconAlready); }

void ModeIconsUpdate(ScriptEngine& engine, bool autoMode, bool alreadySkip, bool skip) {
  const bool wanted[] = {autoMode, alreadySkip, skip};
  // The loop stops at slot 2; the already-read icon in slot 3 does not follow these three modes.
  for (int32_t slot = kModeIconAuto; slot <= kModeIconSkip; ++slot) {
    // With auto on and slot 0 hidden, true differs from false and the icon is shown; on the next
    // call both are true and the slot is passed over. An icon that could not be shown is tried
    // again on each update.
    if (wanted[slot] == Shown(slot)) continue;
    if (Shown(slot)) {
      ModeIconRemove(engine, slot);
    } else {
      ModeIconShow(engine, slot);
    }
  }
}

void ModeIconsUpdateFromModes(ScriptEngine& engine) {
  const AppSettings& s = ScriptSettings();
  ModeIconsUpdate(engine, s.gAutoMode != 0, s.gAlreadySkipMode != 0, s.gSkipMode != 0);
}

void ModeIconsLayerDeleted(GraphicLayer& layer) {
  for (Sprite*& sprite : gModeIconSprites) {
    if (sprite != nullptr && GraphicLayerSpriteContains(layer, sprite)) sprite = nullptr;
  }
}

// Drops the pointers only; no sprite is taken out of a layer here.
void ModeIconsReset() {
  gModeIconSlots.fill(ModeIconSlot{});
  gModeIconSprites.fill(nullptr);
}
