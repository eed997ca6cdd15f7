// Records of the script engine whose owners are not built yet. Each one is a
// placeholder, kept as small as the engine's own operations need, and is
// replaced by the real record of the part named beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// PLACEHOLDER for one 28-byte text item of a history row (history capture).
struct TextHistoryItem {
  uint8_t bytes[28] = {};
};

// PLACEHOLDER for one row of the text history ring (history capture): the
// page's text items and the voice names played on it.
struct TextHistoryRow {
  std::vector<TextHistoryItem> items;
  std::string voiceNames;  // CP932
};

// PLACEHOLDER for the 332-byte state header built while a save is written
// (engine-state section of a save file).
struct EngineStateHeader {
  uint8_t bytes[332] = {};
};
