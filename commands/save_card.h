// The card of a save slot as a graphic layer: the slot's thumbnail, the date
// of its file and its two comment lines, laid out by gSaveDataDisplay.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct GraphicLayerList;

// What a card shows of one slot, as read from its file.
struct SaveCardContent {
  uint64_t lastWrite = 0;          // local file time of the slot's file (100-ns steps since 1601)
  std::string comment;             // the comment given when saving: the second comment line
  std::string secondLine;          // the index text, else the window caption: the first comment line
  std::vector<uint8_t> thumbnail;  // the thumbnail block (a picture file); empty when there is none
};

// The longest date text, in bytes.
constexpr size_t kSaveCardDateTextMax = 255;
// The default date format: year/month/day hour:minute.
constexpr char kSaveCardDefaultDateFormat[] = "%4.4d/%2.2d/%2.2d %2.2d:%2.2d";

// The format applied like a printf format to the values in order, with
// integer conversions only (d i u x X o c, with flags, width and precision,
// and %%); a conversion past the last value takes 0, any other conversion
// stands in the text as written. At most 255 bytes, cut at a character.
std::string SaveCardFormat(std::string_view format, std::span<const int32_t> values);
// The date text of a local file time by the settings' format and tokens
// (installing the default format when none was given); empty when the time
// cannot be split into a date.
std::string SaveCardDateText(uint64_t lastWrite);

// Builds the card as layer `number` of the list (an existing layer with the
// number is replaced), moved to (x, y) and shown. False when the layer
// cannot be made.
bool SaveCardBuild(GraphicLayerList& list, int32_t number, int32_t x, int32_t y, const SaveCardContent& content);
