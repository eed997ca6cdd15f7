// The save slot card: what GraphicCreateSaveData shows of a save slot (its
// thumbnail, the date of the file and two comment lines), where, and in which
// fonts. The thumbnail size is also the size new save files store their
// thumbnails at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/messages.h"

// Bits of SaveDataDisplaySettings::parts.
constexpr uint32_t kSaveCardThumbnail = 1;
constexpr uint32_t kSaveCardDate = 2;
constexpr uint32_t kSaveCardComment1 = 4;
constexpr uint32_t kSaveCardComment2 = 8;
constexpr size_t kSaveCardDateTokenMax = 16;
// Thumbnails are made and shown within 1..this on each side.
constexpr int32_t kSaveThumbnailSideMax = 1024;

struct SaveDataDisplaySettings {
  int32_t font = 9;          // font slot of the date, and of the comments unless they have their own
  int32_t effect = 2;        // text effect, the same
  int32_t colour = 0x303030;  // text colour, the same
  uint32_t parts = kSaveCardThumbnail | kSaveCardDate | kSaveCardComment1 | kSaveCardComment2;
  int32_t thumbnailX = 5;
  int32_t thumbnailY = 5;
  int32_t thumbnailWidth = 80;  // as set by the script; see SaveDataThumbnailSize
  int32_t thumbnailHeight = 60;
  int32_t dateX = 140;
  int32_t dateY = 5;
  // Codes of the values handed to the date format, up to the first 0:
  // 1 year, 2 year % 100, 3 month, 4 day, 11 hour % 12, 12 hour, 13 minute, 14 second.
  std::array<int32_t, kSaveCardDateTokenMax> dateTokens{1, 3, 4, 12, 13};
  int32_t comment1X = 140;
  int32_t comment1Y = 25;
  int32_t comment2X = 140;
  int32_t comment2Y = 45;
  // -1: the card's font, effect or colour.
  int32_t comment1Font = -1;
  int32_t comment1Effect = -1;
  int32_t comment1Colour = -1;
  int32_t comment2Font = -1;
  int32_t comment2Effect = -1;
  int32_t comment2Colour = -1;
  // None until a script gives one; the first card installs the default.
  std::optional<std::string> dateFormat;
  WindowRect comment2Wrap;  // empty: comment 2 is one line
};

extern SaveDataDisplaySettings gSaveDataDisplay;

struct SaveThumbnailSize {
  int32_t width = 0;
  int32_t height = 0;
};
// The thumbnail size of the settings, each side clamped to 1..1024: the size
// new save files store and cards show.
SaveThumbnailSize SaveDataThumbnailSize();

// Registers the card's setting commands and GraphicCreateSaveData.
void SaveDataDisplayCommandsRegister();
