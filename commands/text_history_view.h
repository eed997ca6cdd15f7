// The history view: the player pages back through the captured text. Without
// a history window one captured page is shown at a time in the message
// window's own layers, as it looked; with one (HistoryWindowSet) the rows are
// listed one under the other in that layer's text area. A row that carries
// voices gets a voice area (and icon) that plays them again. The message
// window's layers are given back exactly as they were when the view ends.
// Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/messages.h"
#include "script/text_history.h"

class AreaList;
struct ClickArea;
struct GraphicLayer;
struct ScriptEngine;
struct Sprite;

// Area number of the voice area of view row k.
constexpr int32_t kHistoryVoiceAreaBase = 10000;
// Colours of the history text when the script gives none.
constexpr uint32_t kHistoryColourDefault = 0xC0C090;
constexpr uint32_t kHistoryColourVoiceDefault = 0x0000FF;

// One ring row while the view shows it: its sprites live in the layers.
struct HistoryViewRow {
  uint8_t built = 0;
  std::vector<Sprite*> sprites;  // one per item; null for line markers and glyphs that could not be made
  std::vector<int32_t> lineOffsets;  // dy of each item
  const TextHistoryRow* row = nullptr;
  WindowRect rect;  // row coordinates; bottom includes the rows' margin
  int32_t firstLineRight = 0;
  int32_t lastRight = 0;
  ClickArea* voiceArea = nullptr;
  int32_t voiceAreaNumber = 0;
  GraphicLayer* iconLayer = nullptr;  // the layer holding the icons (the row's T)
  Sprite* iconNormal = nullptr;
  Sprite* iconFocused = nullptr;
};

// What a row is built with.
struct HistoryBuildTarget {
  GraphicLayer* layer = nullptr;  // L: the text window, or the history window
  bool historyWindow = false;
  uint32_t colour = kHistoryColourDefault;
  uint32_t colourVoice = kHistoryColourVoiceDefault;
  AreaList* areas = nullptr;
  // Without a history window: the group layers the row put text into (by
  // their index in the text-window group).
  uint32_t groupFlags = 0;
};

void TextHistoryView(ScriptEngine& engine);

// Makes (first call) or moves (later calls) the sprites of one row at page y.
void TextHistoryPageBuild(HistoryViewRow& row, int32_t pageY, ScriptEngine& engine, HistoryBuildTarget& target,
                          int32_t areaNumber, bool visible);
// Places a voice icon in row coordinates, by HistorySoundIconPositionType.
void HistorySoundIconPlace(Sprite& sprite, const WindowRect& rowRect, int32_t firstLineRight, int32_t lastRight);
// Hides what of a built row falls below the text area's bottom.
void HistoryRowClip(HistoryViewRow& row, const WindowRect& textArea, double layerY);
// Takes a built row's sprites out of their layers and its area out of the list.
void HistoryViewRowRelease(HistoryViewRow& row, AreaList& areas);
