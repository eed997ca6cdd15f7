#include "commands/text_history_capture.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "commands/command_layers.h"
#include "graphics/graphic_layer.h"
#include "graphics/sprite.h"
#include "script/script_engine.h"
#include "shell/screen_lock.h"

namespace {

constexpr int32_t kCaptureLayerMax = 16;

bool Captured(const Sprite& sprite) {
  switch (sprite.kind) {
    case kSpriteTextGlyph:
      return sprite.visible != 0 && sprite.character[0] != '\0';
    case kSpriteOriginalGlyph:
    case kSpriteGraphicGlyph:
      return sprite.visible != 0;
    case kSpriteLineMarker:
      return true;
    default:
      return false;
  }
}

TextHistoryItem ItemOf(const GraphicLayer& layer, const Sprite& sprite) {
  TextHistoryItem item;
  item.layer = layer.number;
  item.kind = static_cast<int32_t>(sprite.kind);
  item.x = sprite.x - layer.textArea.left;
  item.y = sprite.y - layer.textArea.top;
  if (sprite.kind == kSpriteLineMarker) return item;
  if (sprite.kind == kSpriteTextGlyph) {
    item.character[0] = sprite.character[0];
    item.character[1] = sprite.character[1];
  }
  item.fontNumber = sprite.fontNumber;
  item.textColour = sprite.kind == kSpriteGraphicGlyph ? 0 : sprite.textColour;
  return item;
}

// After a row is filled: the next one to fill, and once the ring has wrapped
// the oldest row is the one after it.
void RingAdvance(ScriptEngine& engine) {
  engine.historyWriteIndex = (engine.historyWriteIndex + 1) % kTextHistoryRows;
  if (engine.historyWriteIndex == 0) engine.historyWrapped = 1;
  if (engine.historyWrapped != 0) engine.historyReadIndex = (engine.historyWriteIndex + 1) % kTextHistoryRows;
}

}  // namespace

void TextHistoryCapture(ScriptEngine& engine, int32_t count, const uint32_t* layerNumbers) {
  std::vector<TextHistoryItem> items;
  {
    std::lock_guard lock(gScreenLock);
    count = std::clamp(count, 0, kCaptureLayerMax);
    for (int32_t i = 0; i < count; ++i) {
      GraphicLayer* layer = CommandLayerFind(engine, static_cast<int32_t>(layerNumbers[i]));
      if (layer == nullptr || layer->historyCaptured != 0) continue;
      for (int32_t slot = 0; slot < layer->slotCount; ++slot) {
        const Sprite* sprite = layer->slots[slot].get();
        if (sprite != nullptr && Captured(*sprite)) items.push_back(ItemOf(*layer, *sprite));
      }
      layer->historyCaptured = 1;
    }
  }
  if (items.empty()) return;  // the voice names wait for the next page
  TextHistoryRow& row = engine.textHistory[engine.historyWriteIndex % kTextHistoryRows];
  row.items = std::move(items);
  row.voiceNames = std::move(engine.currentVoiceNames);
  engine.currentVoiceNames.clear();
  RingAdvance(engine);
}

int32_t TextHistoryRowCount(const ScriptEngine& engine) {
  const int32_t read = static_cast<int32_t>(engine.historyReadIndex % kTextHistoryRows);
  const int32_t write = static_cast<int32_t>(engine.historyWriteIndex % kTextHistoryRows);
  return (write - read + kTextHistoryRows) % kTextHistoryRows;
}

int32_t TextHistoryRowIndex(const ScriptEngine& engine, int32_t k) {
  return static_cast<int32_t>((engine.historyReadIndex + static_cast<uint32_t>(k)) % kTextHistoryRows);
}
