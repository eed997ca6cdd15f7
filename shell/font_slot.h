// What is kept of each of the ten font slots between runs: the logical-font
// description that the text rasteriser makes its fonts from, and the cell
// sizes of the text layout. "System.dat" fills and stores these; the font menu
// and the font definition command change them, and the font records rebuild
// their fonts from them.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

constexpr int kFontSlotCount = 10;
constexpr int kFontFaceNameSize = 32;
constexpr int32_t kFontCharsetShiftJis = 128;

// The system's logical-font description in its single-byte-text form.
struct FontLogical {
  int32_t height = 24;  // nominal size in pixels
  int32_t width = 0;    // kept doubled; fonts use half of it
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = kFontCharsetShiftJis;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::array<char, kFontFaceNameSize> faceName{};  // CP932, NUL-terminated

  bool operator==(const FontLogical&) const = default;
};

struct FontSlot {
  FontLogical font;
  int32_t cellWidth = 24;   // advance of a double-byte character; below 1 = proportional
  int32_t cellHeight = 24;  // advance from one text line to the next

  bool operator==(const FontSlot&) const = default;
};

// The ten slots, in slot order, with the defaults above until something fills them.
extern std::array<FontSlot, kFontSlotCount> gFontSlots;

// Guards the slots and the font records made from them: the font menu changes
// them on the main thread while the game thread draws and measures text.
// Taken after gGlobalDataLock (the System.dat writer holds both), never before.
extern std::mutex gFontSlotLock;

// What the shell needs of the font records, which stand above it in the
// graphics library; it fills this in at start-up.
struct FontRecordHooks {
  // Rebuilds every record from its slot; takes gFontSlotLock itself.
  // Unset: there are no font records to rebuild.
  void (*recordsRebuild)() = nullptr;
};
extern FontRecordHooks gFontRecordHooks;

// The font menu's choice: the face (CP932, cut to 31 bytes at a character
// boundary) of all ten slots, each record then rebuilt.
void FontSlotsFaceSet(std::string_view faceCp932);

// A slot's face (slot 0 for a number outside 0..9), read under the lock.
std::string FontSlotFaceGet(int slot);
