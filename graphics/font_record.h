// The ten font slots' drawing records and the text rasteriser. Text becomes
// small glyph pictures (a colour plane and a transparency plane) that text
// sprites show: drawn unsmoothed into the record's work picture, at four
// times the size for the smooth, shadow and border effects, and reduced.
// The records also measure text for centring and ruby placement.
//
// A record's face, size, weight and cell sizes are its font slot
// (shell/font_slot.h), which "System.dat", the font menu and the font
// definition command fill. gFontSlotLock guards the slots and the records:
// every operation here takes it, so the font menu's rebuild on the main
// thread is safe against the game thread's drawing and measuring.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/image.h"
#include "platform/fonts/font.h"
#include "shell/font_slot.h"

struct Sprite;

// Text effects; below 1 means the default effect, any other value is plain.
constexpr int32_t kTextEffectPlain = 1;
constexpr int32_t kTextEffectSmooth = 2;
constexpr int32_t kTextEffectShadow = 3;
constexpr int32_t kTextEffectBorder = 4;
// A shadow or border colour of this value means the default colour.
constexpr uint32_t kTextColourDefault = 0xFFFFFFFF;

// Largest work picture: a wider text is cut at the right, a taller font
// draws nothing.
constexpr int32_t kFontWorkWidthMax = 16384;
constexpr int64_t kFontWorkWordsMax = int64_t{16} << 20;

struct FontRecord {
  explicit FontRecord(FontSlot* description = nullptr) : slot(description) {}

  Image workImage;           // the picture text is drawn into before reduction
  FontSlot* slot = nullptr;  // face, size, weight and cell sizes
  int32_t scale = 2;         // supersampling of the current drawing: 1 or 4
  bool surface = false;      // the drawing surface exists (the first rebuild made it)
};

extern std::array<FontRecord, kFontSlotCount>& gFontRecords;

// Builds the ten records over gFontSlots (at their defaults) and lets the
// shell rebuild them; destroys them again.
void FontRecordsCreate();
void FontRecordsDestroy();
// Rebuilds all ten (the font menu's choice).
void FontRecordsRebuild();

// Font numbers from scripts, saves and settings: a number outside 0..9 reads
// slot 0, and writes to it are ignored (null).
FontRecord& FontRecordAt(int32_t number);
FontRecord* FontRecordForWrite(int32_t number);

// The record over slot at its defaults: height 24, Shift-JIS, cells 24 x 24,
// scale 2, no surface.
void FontRecordInit(FontRecord& record, FontSlot& slot);
void FontRecordDestroy(FontRecord& record);
// Makes the work picture width x height (empty when either is 0) and the surface.
bool FontRecordWorkImageSet(FontRecord& record, int32_t width, int32_t height);
// After a change of face or size.
bool FontRecordRebuild(FontRecord& record);

// The size of text without its markup ("@r(...)", "@m(...)"), at most 1023
// bytes of it: the font's own for a proportional record (cell width below 1),
// else cell width x bytes / 2 by the cell height. False for an empty text.
bool FontRecordTextExtent(FontRecord& record, std::string_view text, FontTextSize& size);

// The glyph of text (up to its first NUL) in the record's font with the given
// effect and colours (0x00RRGGBB; effect below 1 and colours of
// kTextColourDefault take the defaults of the settings): a picture of kind 2
// whose size is the glyph size of the effect. Null for an empty text; a
// picture of kind 0 and size 0 x 0 when no font or picture could be made.
std::unique_ptr<Image> FontRecordRasterizeGlyph(FontRecord& record, std::string_view text, int32_t effect,
                                                uint32_t textColour, uint32_t shadowColour,
                                                uint32_t borderColour);

// Makes the sprite's glyph of text with the sprite's effect and colours and
// gives it to the sprite (its image, size and source rectangle); an empty
// text leaves the sprite as it is.
bool FontRecordRasterize(FontRecord& record, Sprite& sprite, std::string_view text);
