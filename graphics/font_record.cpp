#include "graphics/font_record.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/colour_ref.h"
#include "platform/system/codepage.h"
#include "shell/app_settings.h"

namespace {

// Each record over its slot from the start, so that its cells can be read
// before the records are built. Made once and never destroyed: their work
// pictures must not be taken down at exit after the picture list is gone.
std::array<FontRecord, kFontSlotCount>& FontRecordsMake() {
  static auto* records = new std::array<FontRecord, kFontSlotCount>{
      FontRecord(&gFontSlots[0]), FontRecord(&gFontSlots[1]), FontRecord(&gFontSlots[2]),
      FontRecord(&gFontSlots[3]), FontRecord(&gFontSlots[4]), FontRecord(&gFontSlots[5]),
      FontRecord(&gFontSlots[6]), FontRecord(&gFontSlots[7]), FontRecord(&gFontSlots[8]),
      FontRecord(&gFontSlots[9]),
  };
  return *records;
}

}  // namespace

std::array<FontRecord, kFontSlotCount>& gFontRecords = FontRecordsMake();

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;
// Bytes of a text that measuring looks at.
constexpr size_t kMeasureBytesMax = 1023;

// Text on its background colour: the work picture was just filled with that
// colour, so the opaque text box would change nothing and is left out.
constexpr bool kOpaqueAfterFill = false;

bool IsWhite(uint32_t word) { return (word & 0x00FFFFFF) == kWhite; }

// The defaults of the settings (those of a fresh start without settings).
struct TextDefaults {
  int32_t effect = kTextEffectSmooth;
  uint32_t shadowColour = 0;
  uint32_t borderColour = 0;
  int32_t shadowThick = 2;
  int32_t borderThick = 2;
};

TextDefaults DefaultsGet() {
  TextDefaults d;
  if (const AppSettings* s = gAppSettings) {
    d.effect = static_cast<int32_t>(s->gDefaultFontEffect);
    d.shadowColour = s->gDefaultShadowColour;
    d.borderColour = s->gDefaultBorderColour;
    d.shadowThick = s->FontShadowThickSize;
    d.borderThick = s->FontBorderThickSize;
  }
  return d;
}

// The record's font at a scale: height x scale, width (scale x width) / 2.
FontHandle FontMake(const FontRecord& record, int32_t scale) {
  const FontLogical& font = record.slot->font;
  FontRequest request;
  request.face.assign(font.faceName.data(), strnlen(font.faceName.data(), font.faceName.size()));
  const int64_t height = int64_t{font.height} * scale;
  if (height > kFontHeightMax || height < -kFontHeightMax) return nullptr;
  request.height = static_cast<int32_t>(height);
  request.width = static_cast<int32_t>(std::clamp<int64_t>(int64_t{font.width} * scale / 2, -kFontHeightMax * 8,
                                                           kFontHeightMax * 8));
  request.weight = font.weight;
  request.charset = font.charSet;
  return FontCreate(request);
}

// Under gFontSlotLock, from here on.
bool WorkImageSet(FontRecord& record, int32_t width, int32_t height) {
  record.surface = true;
  if (width <= 0 || height <= 0) {
    ImageClear(record.workImage);
    record.workImage.width = record.workImage.height = 0;
    return true;
  }
  return ImageCreate(record.workImage, width, height, 32);
}

bool Rebuild(FontRecord& record) {
  const int64_t side = int64_t{record.scale} * record.slot->font.height;
  const bool fits = side > 0 && side <= kFontWorkWidthMax && side * side <= kFontWorkWordsMax;
  const int32_t height = fits ? static_cast<int32_t>(side) : 0;
  WorkImageSet(record, record.slot->font.width != 0 ? height : 0, height);
  return true;
}

FontTarget TargetOf(Image& image) {
  return {image.colourPixels(), image.width, image.height, true};
}

// The 4x reduction of the work picture into one plane of the glyph: every
// byte of a glyph pixel is the mean (rounded down) of the 16 bytes of its
// 4 x 4 block.
void GlyphReduce4(const Image& work, uint32_t* plane, int32_t glyphWidth, int32_t glyphHeight) {
  const int32_t width = std::min(glyphWidth, work.width / 4);
  const int32_t height = std::min(glyphHeight, work.height / 4);
  const uint32_t* pixels = work.colourPixels();
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = pixels + work.WordIndex(0, 4 * y + k);
    uint32_t* out = plane + static_cast<size_t>(glyphHeight - 1 - y) * static_cast<size_t>(glyphWidth);
    for (int32_t x = 0; x < width; ++x) {
      // Two bytes per accumulator, 12 bits each at most.
      uint32_t low = 0, high = 0;
      for (int k = 0; k < 4; ++k) {
        const uint32_t* p = rows[k] + 4 * x;
        for (int i = 0; i < 4; ++i) {
          low += p[i] & 0x00FF00FF;
          high += (p[i] >> 8) & 0x00FF00FF;
        }
      }
      out[x] = ((low >> 4) & 0x00FF00FF) | (((high >> 4) & 0x00FF00FF) << 8);
    }
  }
}

// The border's spread of the mask text drawn at (4B, 0): every text pixel
// (u, v) of the text as at (0, 0) comes to cover the square (u, v)-(u + 4B,
// v + 4B). Across, a pixel at x + 4B that is not white blackens x .. x + 4B - 1
// (for x below the text's width); down, a pixel of the text's rows that is
// not white blackens the 4B pixels below it, and what this blackens spreads no
// further. Each pass reads every pixel once, before it may be blackened.
void BorderSpread(Image& work, int32_t textWidth4, int32_t textHeight4, int32_t spread) {
  if (spread <= 0) return;
  const int32_t width = work.width, height = work.height;
  uint32_t* pixels = work.colourPixels();
  const int32_t columns = std::min(textWidth4, width - spread);
  for (int32_t y = 0; y < height && columns > 0; ++y) {
    uint32_t* row = pixels + work.WordIndex(0, y);
    int32_t until = -1;  // last pixel to blacken
    for (int32_t x = 0; x < columns; ++x) {
      until = IsWhite(row[x + spread]) ? until : x + spread - 1;
      row[x] = x <= until ? kBlack : row[x];
    }
    for (int32_t x = columns; x <= until; ++x) row[x] = kBlack;
  }
  const int32_t across = std::min(textWidth4 + spread, width);
  const int32_t sourceRows = std::min(textHeight4, height - spread);
  std::vector<int32_t> lastSource(static_cast<size_t>(std::max(across, 0)), INT32_MIN / 2);
  for (int32_t v = 0; v < std::min(height, sourceRows + spread); ++v) {
    uint32_t* row = pixels + work.WordIndex(0, v);
    const bool sourceRow = v < sourceRows;
    for (int32_t x = 0; x < across; ++x) {
      const bool white = IsWhite(row[x]);
      lastSource[x] = !white && sourceRow ? v : lastSource[x];
      row[x] = white && v - lastSource[x] <= spread ? kBlack : row[x];
    }
  }
}

std::unique_ptr<Image> EmptyGlyph() {
  auto glyph = std::make_unique<Image>();
  glyph->width = glyph->height = 0;
  return glyph;
}

int32_t Ceil4(int32_t value) { return static_cast<int32_t>((int64_t{value} + 3) / 4 * 4); }

}  // namespace

void FontRecordsCreate() {
  for (int i = 0; i < kFontSlotCount; ++i) FontRecordInit(gFontRecords[i], gFontSlots[i]);
  gFontRecordHooks.recordsRebuild = FontRecordsRebuild;
}

void FontRecordsDestroy() {
  gFontRecordHooks.recordsRebuild = nullptr;
  for (FontRecord& record : gFontRecords) FontRecordDestroy(record);
}

void FontRecordsRebuild() {
  std::lock_guard lock(gFontSlotLock);
  for (FontRecord& record : gFontRecords)
    if (record.slot) Rebuild(record);
}

FontRecord& FontRecordAt(int32_t number) {
  return gFontRecords[number >= 0 && number < kFontSlotCount ? number : 0];
}

FontRecord* FontRecordForWrite(int32_t number) {
  return number >= 0 && number < kFontSlotCount ? &gFontRecords[number] : nullptr;
}

void FontRecordInit(FontRecord& record, FontSlot& slot) {
  std::lock_guard lock(gFontSlotLock);
  slot = FontSlot{};
  record.slot = &slot;
  record.scale = 2;
  record.surface = false;
  ImageClear(record.workImage);
  record.workImage.width = record.workImage.height = 0;
}

void FontRecordDestroy(FontRecord& record) {
  std::lock_guard lock(gFontSlotLock);
  record.surface = false;
  ImageClear(record.workImage);
  record.workImage.width = record.workImage.height = 0;
}

bool FontRecordWorkImageSet(FontRecord& record, int32_t width, int32_t height) {
  std::lock_guard lock(gFontSlotLock);
  return WorkImageSet(record, width, height);
}

bool FontRecordRebuild(FontRecord& record) {
  std::lock_guard lock(gFontSlotLock);
  return Rebuild(record);
}

bool FontRecordTextExtent(FontRecord& record, std::string_view text, FontTextSize& size) {
  size = {};
  std::lock_guard lock(gFontSlotLock);
  if (!record.surface) Rebuild(record);
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return false;
  // The text without markup, never cut inside a double-byte character.
  std::string copy;
  for (size_t i = 0; i < text.size();) {
    const size_t length = CodePageCharLength(text, i);
    if (length == 1 && text[i] == '@' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'm')) {
      i += 2;
      if (i < text.size() && text[i] == '(') {
        const size_t close = text.find(')', i);
        if (close == std::string_view::npos) break;  // unterminated: the text ends here
        i = close + 1;
      }
      continue;
    }
    if (copy.size() + length > kMeasureBytesMax) break;
    copy.append(text.substr(i, length));
    i += length;
  }
  const FontSlot& slot = *record.slot;
  if (slot.cellWidth < 1) {
    const FontHandle font = FontMake(record, 1);
    size = FontTextExtent(font, copy);
  } else {
    size.cx = static_cast<int32_t>(int64_t{slot.cellWidth} * static_cast<int64_t>(copy.size()) / 2);
    size.cy = slot.cellHeight;
  }
  return true;
}

std::unique_ptr<Image> FontRecordRasterizeGlyph(FontRecord& record, std::string_view text, int32_t effect,
                                                uint32_t textColour, uint32_t shadowColour,
                                                uint32_t borderColour) {
  std::lock_guard lock(gFontSlotLock);
  if (!record.surface) Rebuild(record);
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return nullptr;

  const TextDefaults defaults = DefaultsGet();
  if (effect < 1) effect = defaults.effect;
  if (shadowColour == kTextColourDefault) shadowColour = defaults.shadowColour;
  if (borderColour == kTextColourDefault) borderColour = defaults.borderColour;
  if (effect != kTextEffectSmooth && effect != kTextEffectShadow && effect != kTextEffectBorder)
    effect = kTextEffectPlain;
  record.scale = effect == kTextEffectPlain ? 1 : 4;

  const FontHandle font = FontMake(record, record.scale);
  if (!font) return EmptyGlyph();
  const FontTextSize extent = FontTextExtent(font, text);
  const int32_t cx = extent.cx, cy = extent.cy;
  const int32_t shadow = defaults.shadowThick, border = defaults.borderThick;

  // Glyph size by effect; the work picture is that size (plain: at least
  // the text's) or four times it.
  int64_t glyphWidth = 0, glyphHeight = 0;
  switch (effect) {
    case kTextEffectPlain:
      glyphWidth = cx, glyphHeight = cy;
      break;
    case kTextEffectSmooth:
      glyphWidth = cx / 4, glyphHeight = cy / 4;
      break;
    case kTextEffectShadow:
      glyphWidth = cx / 4 + int64_t{shadow}, glyphHeight = cy / 4 + int64_t{shadow};
      break;
    default:
      glyphWidth = Ceil4(cx) / 4 + int64_t{border}, glyphHeight = Ceil4(cy) / 4 + int64_t{border};
      break;
  }
  const int64_t factor = record.scale;
  const int64_t widthMax =
      std::min<int64_t>(kFontWorkWidthMax, glyphHeight > 0 ? kFontWorkWordsMax / (glyphHeight * factor) : 0) /
      factor;
  glyphWidth = std::min(glyphWidth, widthMax);
  if (glyphWidth <= 0 || glyphHeight <= 0 || glyphHeight * factor > kFontWorkWidthMax) return EmptyGlyph();
  const int32_t gw = static_cast<int32_t>(glyphWidth), gh = static_cast<int32_t>(glyphHeight);

  Image& work = record.workImage;
  if (effect == kTextEffectPlain) {
    if (!work.colourPixels() || work.width < gw || work.height < gh) {
      if (!WorkImageSet(record, gw, gh)) return EmptyGlyph();
    }
  } else if (!work.colourPixels() || work.width != 4 * gw || work.height != 4 * gh) {
    if (!WorkImageSet(record, 4 * gw, 4 * gh)) return EmptyGlyph();
  }

  auto glyph = std::make_unique<Image>();
  if (!ImageCreatePlain(*glyph, gw, gh, 32) || !ImageMaskPlaneCreate(*glyph)) return EmptyGlyph();
  ImageFill(*glyph, textColour);
  glyph->kind = kImageTransparent;
  ImageMaskClear(*glyph);

  const FontTarget target = TargetOf(work);
  const uint32_t textRef = ColourRefFromRgb(textColour);
  switch (effect) {
    case kTextEffectPlain: {
      ImageFill(work, kWhite);
      FontTextDraw(font, target, 0, 0, text, kBlack, kWhite, kOpaqueAfterFill);
      uint32_t* mask = glyph->secondPixels();
      for (int32_t y = 0; y < gh; ++y) {
        const uint32_t* row = work.colourPixels() + work.WordIndex(0, y);
        std::copy(row, row + gw, mask + glyph->WordIndex(0, y));
      }
      break;
    }
    case kTextEffectSmooth:
      ImageFill(work, kWhite);
      FontTextDraw(font, target, 0, 0, text, kBlack, kWhite, kOpaqueAfterFill);
      GlyphReduce4(work, glyph->secondPixels(), gw, gh);
      break;
    case kTextEffectShadow:
      ImageFill(work, shadowColour);
      FontTextDraw(font, target, 0, 0, text, textRef, ColourRefFromRgb(shadowColour), kOpaqueAfterFill);
      GlyphReduce4(work, glyph->colourPixels(), gw, gh);
      ImageFill(work, kWhite);
      FontTextDraw(font, target, 4 * shadow, 4 * shadow, text, kBlack, kWhite, false);
      FontTextDraw(font, target, 0, 0, text, kBlack, kWhite, false);
      GlyphReduce4(work, glyph->secondPixels(), gw, gh);
      break;
    default:
      ImageFill(work, borderColour);
      FontTextDraw(font, target, 2 * border, 2 * border, text, textRef, ColourRefFromRgb(borderColour),
                   kOpaqueAfterFill);
      GlyphReduce4(work, glyph->colourPixels(), gw, gh);
      ImageFill(work, kWhite);
      FontTextDraw(font, target, 4 * border, 0, text, kBlack, kWhite, kOpaqueAfterFill);
      BorderSpread(work, Ceil4(cx), Ceil4(cy), 4 * border);
      GlyphReduce4(work, glyph->secondPixels(), gw, gh);
      break;
  }
  return glyph;
}
