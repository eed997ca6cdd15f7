/*
 * Turns a font request into a sized FreeType face and measures or draws CP932 text with it as
 * unsmoothed one-bit glyphs. FontCreate finds the face file, derives cell height, ascent and
 * character size from the face's metrics, and reuses an equal font from a short list.
 * FontTextExtent and FontTextDraw decode the text and take glyphs from the font's own store, so
 * both add up the same advances. One lock guards the library, metrics and list; each font has
 * another for its face and glyphs.
 */
#include "platform/fonts/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/fonts/font_faces.h"
#include "platform/fonts/font_text_decode.h"

namespace {

// One unsmoothed glyph: advance in pixels and a bitmap of one bit per pixel,
// rows top-down, the most significant bit first.
struct GlyphBits {
  int32_t advance = 0;
  int32_t left = 0;  // from the pen to the first column
  int32_t top = 0;   // from the baseline up to the first row
  int32_t width = 0;
  int32_t rows = 0;
  // Bytes per row with no padding beyond the last whole byte: 9 columns take 2.
  int32_t pitch = 0;
  std::vector<uint8_t> bits;
};

struct FaceMetrics {
  int32_t unitsPerEm = 0;
  int32_t ascender = 0;   // font units, above the baseline
  int32_t descender = 0;  // font units, below the baseline (negative)
  int32_t averageWidth = 0;
};

// Glyphs kept per font before the store starts again.
constexpr size_t kGlyphStoreMax = 4096;
// Fonts kept made for reuse.
constexpr size_t kFontStoreMax = 24;

// Holds the computed sizes rather than the request, so different requests with the same result
// share one font, such as heights 0 and 16.
struct FontKey {
  std::string path;
  int32_t index;
  long emX;  // 26.6
  long emY;
  int32_t cellHeight;
  int32_t ascent;
  bool emboldened;
  auto Tie() const { return std::tie(path, index, emX, emY, cellHeight, ascent, emboldened); }
  bool operator==(const FontKey& other) const { return Tie() == other.Tie(); }
};

}  // namespace

class FontInstance {
 public:
  FontInstance(FT_Face face, int32_t cellHeight, int32_t ascent, bool emboldened)
      : face_(face), cellHeight_(cellHeight), ascent_(ascent), emboldened_(emboldened) {}
  ~FontInstance();
  FontInstance(const FontInstance&) = delete;
  FontInstance& operator=(const FontInstance&) = delete;

  int32_t CellHeight() const { return cellHeight_; }
  int32_t Ascent() const { return ascent_; }
  // Emboldened glyphs are drawn twice, one pixel apart, so each needs one more pixel of advance.
  int32_t Extra() const { return emboldened_ ? 1 : 0; }
  bool Emboldened() const { return emboldened_; }
  std::mutex& Lock() const { return lock_; }
  // Under Lock().
  const GlyphBits& Glyph(uint32_t character) const;

 private:
  FT_Face face_;
  int32_t cellHeight_;
  int32_t ascent_;
  bool emboldened_;
  mutable std::mutex lock_;
  mutable std::unordered_map<uint32_t, GlyphBits> glyphs_;
};

namespace {

// The font library: faces are opened and closed under its lock. It lives
// until the process ends, as fonts may be held by objects destroyed late.
struct FontLibrary {
  std::mutex lock;
  FT_Library library = nullptr;
  // An empty entry records a face that could not be used, so its file is not opened again.
  std::map<std::pair<std::string, int32_t>, std::optional<FaceMetrics>> metrics;
  std::list<std::pair<FontKey, FontHandle>> made;  // most recently used first

  FontLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
};

FontLibrary& Library() {
  static FontLibrary* library = new FontLibrary;
  return *library;
}

// Under the library's lock.
std::optional<FaceMetrics> MetricsOf(FontLibrary& lib, const std::string& path, int32_t index) {
  const auto key = std::make_pair(path, index);
  auto it = lib.metrics.find(key);
  if (it != lib.metrics.end()) return it->second;
  std::optional<FaceMetrics> result;
  FT_Face face = nullptr;
  if (lib.library && FT_New_Face(lib.library, path.c_str(), index, &face) == 0) {
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
      FaceMetrics m;
      m.unitsPerEm = face->units_per_EM;
      const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      // FreeType marks a missing OS/2 table with version 0xFFFF. Each choice of ascender and
      // descender is taken only if their difference is positive, because FontCreate divides by it;
      // the last one falls back to the whole em.
      if (os2 && os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender > 0) {
        m.ascender = os2->sTypoAscender;
        m.descender = os2->sTypoDescender;
      } else if (face->ascender - face->descender > 0) {
        m.ascender = face->ascender;
        m.descender = face->descender;
      } else {
        m.ascender = face->units_per_EM;
        m.descender = 0;
      }
      if (os2 && os2->version != 0xFFFF) m.averageWidth = os2->xAvgCharWidth;
      result = m;
    }
    FT_Done_Face(face);
  }
  lib.metrics.emplace(key, result);
  return result;
}

// Swaps the red and blue bytes and clears the top one: 0x00112233 becomes 0x00332211.
uint32_t WordFromColourRef(uint32_t colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The caller must have clipped y to the target. In a bottom-up target 480 rows high, y 0 is stored
// row 479.
uint32_t* RowOf(const FontTarget& target, int32_t y) {
  const int32_t row = target.bottomUp ? target.height - 1 - y : y;
  return target.pixels + static_cast<size_t>(row) * static_cast<size_t>(target.width);
}

// Draws only the set bits and clips to the target. Positions are 64-bit so that offsets added to
// extreme 32-bit coordinates cannot overflow.
void BitsDraw(const FontTarget& target, const GlyphBits& glyph, int64_t x0, int64_t y0, uint32_t word) {
  for (int32_t r = 0; r < glyph.rows; ++r) {
    const int64_t y = y0 + r;
    if (y < 0 || y >= target.height) continue;
    uint32_t* row = RowOf(target, static_cast<int32_t>(y));
    const uint8_t* bits = glyph.bits.data() + static_cast<size_t>(r) * glyph.pitch;
    const bool inside = x0 >= 0 && x0 + glyph.width <= target.width;
    for (int32_t b = 0; b < glyph.pitch; ++b) {
      const uint8_t byte = bits[b];
      if (!byte) continue;
      // The last byte of a row may reach past the glyph: with width 9, byte 1 covers column 8
      // alone.
      const int32_t first = 8 * b, last = std::min(first + 8, glyph.width);
      for (int32_t c = first; c < last; ++c) {
        if (!(byte & (0x80 >> (c - first)))) continue;
        const int64_t x = x0 + c;
        if (inside || (x >= 0 && x < target.width)) row[x] = word;
      }
    }
  }
}

}  // namespace

// Takes the library's lock, so the last handle to a font must not be released while that lock is
// held.
FontInstance::~FontInstance() {
  FontLibrary& lib = Library();
  std::lock_guard lock(lib.lock);
  FT_Done_Face(face_);
}

// The reference holds only until the next call, which may empty a full store. A glyph that fails
// to load is stored too, with no advance and no bits.
const GlyphBits& FontInstance::Glyph(uint32_t character) const {
  auto it = glyphs_.find(character);
  if (it != glyphs_.end()) return it->second;
  if (glyphs_.size() >= kGlyphStoreMax) glyphs_.clear();
  GlyphBits glyph;
  // Glyph 0 is the face's missing-character glyph; characters the face does not map get it as
  // well.
  const FT_UInt index = character ? FT_Get_Char_Index(face_, character) : 0;
  if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) == 0) {
    FT_GlyphSlot slot = face_->glyph;
    // Rounds 26.6 fixed point to whole pixels: 7.5 pixels are 480, and (480 + 32) >> 6 gives 8.
    glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    if (slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bitmap = slot->bitmap;
      glyph.left = slot->bitmap_left;
      glyph.top = slot->bitmap_top;
      glyph.width = static_cast<int32_t>(bitmap.width);
      glyph.rows = static_cast<int32_t>(bitmap.rows);
      glyph.pitch = (glyph.width + 7) / 8;
      glyph.bits.assign(static_cast<size_t>(glyph.pitch) * glyph.rows, 0);
      const int pitch = std::abs(bitmap.pitch);
      for (int32_t r = 0; r < glyph.rows && bitmap.buffer; ++r) {
        // A negative pitch is read as rows stored bottom first, so they are turned to top-down
        // here.
        const int sourceRow = bitmap.pitch >= 0 ? r : glyph.rows - 1 - r;
        const uint8_t* source = bitmap.buffer + static_cast<size_t>(sourceRow) * pitch;
        uint8_t* out = glyph.bits.data() + static_cast<size_t>(r) * glyph.pitch;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
          std::copy(source, source + glyph.pitch, out);
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
          for (int32_t c = 0; c < glyph.width; ++c)
            if (source[c] >= 128) out[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
        }
      }
    }
  }
  return glyphs_.emplace(character, std::move(glyph)).first->second;
}

FontHandle FontCreate(const FontRequest& request) {
  const std::optional<FontFaceFile> file = FontFaceResolve(request.face, request.weight);
  if (!file) return nullptr;
  FontLibrary& lib = Library();
  FontHandle evicted;  // released after the lock, as its destructor takes it
  std::lock_guard lock(lib.lock);
  if (!lib.library) return nullptr;
  const std::optional<FaceMetrics> metrics = MetricsOf(lib, file->path, file->index);
  if (!metrics) return nullptr;
  const double upem = metrics->unitsPerEm;
  const double span = static_cast<double>(metrics->ascender) - metrics->descender;

  double emY = 0;
  int32_t cell = 0;
  // A positive height is the whole cell, a negative one the em alone. With 1000 units per em,
  // ascender 900 and descender -300, both 24 and -20 give an em of 20 pixels, a cell of 24 and an
  // ascent of 18.
  int64_t height = request.height == 0 ? 16 : request.height;
  if (height > 0) {
    if (height > kFontHeightMax) return nullptr;
    cell = static_cast<int32_t>(height);
    emY = static_cast<double>(height) * upem / span;
  } else {
    emY = static_cast<double>(-height);
    if (emY > kFontHeightMax) return nullptr;
    cell = static_cast<int32_t>(std::lround(span * emY / upem));
  }
  if (cell <= 0 || cell > kFontHeightMax) return nullptr;
  int32_t ascent = static_cast<int32_t>(std::lround(metrics->ascender * emY / upem));
  ascent = std::clamp(ascent, 0, cell);
  double emX = emY;
  if (request.width != 0) {
    const double width = std::fabs(static_cast<double>(request.width));
    // The width asks for an average character width: 10 pixels with an average of 500 in 1000
    // units gives an em 20 wide. Without an average, half an em is assumed.
    emX = metrics->averageWidth > 0 ? width * upem / metrics->averageWidth : width * 2;
    if (emX > 4.0 * kFontHeightMax) return nullptr;
  }
  const bool emboldened = request.weight >= 600 && !file->bold;
  FontKey key{file->path, file->index, std::lround(emX * 64), std::lround(emY * 64), cell, ascent, emboldened};
  // Sizes are in 64ths of a pixel, so an em under one pixel either way is refused.
  if (key.emX < 64 || key.emY < 64) return nullptr;

  for (auto it = lib.made.begin(); it != lib.made.end(); ++it) {
    if (it->first == key) {
      // Moves the entry to the front without copying it, which keeps the least recently used font
      // at the back for eviction.
      lib.made.splice(lib.made.begin(), lib.made, it);
      return lib.made.front().second;
    }
  }
  FT_Face face = nullptr;
  if (FT_New_Face(lib.library, file->path.c_str(), file->index, &face) != 0) return nullptr;
  // At 72 dots per inch a point is a pixel, so the sizes go in as pixels.
  if (FT_Set_Char_Size(face, key.emX, key.emY, 72, 72) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto font = std::make_shared<const FontInstance>(face, cell, ascent, emboldened);
  lib.made.emplace_front(std::move(key), font);
  if (lib.made.size() > kFontStoreMax) {
    // The list gives up only its own share; a font still held by a caller lives on.
    evicted = std::move(lib.made.back().second);
    lib.made.pop_back();
  }
  return font;
}

FontTextSize FontTextExtent(const FontHandle& font, std::string_view textCp932) {
  FontTextSize size;
  if (!font) return size;
  thread_local std::vector<uint32_t> characters;
  Cp932TextDecode(textCp932, characters);
  int64_t cx = 0;
  {
    std::lock_guard lock(font->Lock());
    // Sums in 64 bits; the total is clamped to the 32-bit result below.
    for (uint32_t c : characters) cx += font->Glyph(c).advance + font->Extra();
  }
  size.cx = static_cast<int32_t>(std::clamp<int64_t>(cx, 0, INT32_MAX));
  size.cy = font->CellHeight();
  return size;
}

int32_t FontAscent(const FontHandle& font) { return font ? font->Ascent() : 0; }

void FontTextDraw(const FontHandle& font, const FontTarget& target, int32_t x, int32_t y,
                  std::string_view textCp932, uint32_t textColour, uint32_t backgroundColour, bool opaque) {
  if (!font || !target.pixels || target.width <= 0 || target.height <= 0) return;
  thread_local std::vector<uint32_t> characters;
  Cp932TextDecode(textCp932, characters);
  std::lock_guard lock(font->Lock());
  // The background is filled for the whole text before any glyph is drawn, so it cannot cover
  // parts that reach into a neighbour's cell.
  if (opaque) {
    int64_t cx = 0;
    for (uint32_t c : characters) cx += font->Glyph(c).advance + font->Extra();
    // Clips the text's box to the target: x -5 with a text width of 40 fills columns 0 to 34.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + cx, target.width);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + font->CellHeight(), target.height);
    const uint32_t back = WordFromColourRef(backgroundColour);
    for (int64_t row = y0; row < y1 && x0 < x1; ++row) {
      uint32_t* line = RowOf(target, static_cast<int32_t>(row));
      std::fill(line + x0, line + x1, back);
    }
  }
  const uint32_t ink = WordFromColourRef(textColour);
  // y is the top of the cell; a glyph's first row lies its top value above this baseline.
  const int64_t baseline = int64_t{y} + font->Ascent();
  int64_t pen = x;
  for (uint32_t c : characters) {
    const GlyphBits& glyph = font->Glyph(c);
    if (pen >= target.width) break;
    BitsDraw(target, glyph, pen + glyph.left, baseline - glyph.top, ink);
    // The second copy, one pixel to the right, thickens the strokes.
    if (font->Emboldened()) BitsDraw(target, glyph, pen + glyph.left + 1, baseline - glyph.top, ink);
    pen += glyph.advance + font->Extra();
  }
}
