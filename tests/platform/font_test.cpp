// The font service with the IPA faces installed: face names, decoding,
// metrics, drawing and enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/fonts/font_faces.h"
#include "platform/fonts/font_text_decode.h"

namespace {

// CP932 texts.
constexpr char kA[] = "\x82\xA0";                             // あ
constexpr char kMsGothic[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
constexpr char kMsPGothic[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ Ｐゴシック
constexpr char kMsMincho[] = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";              // ＭＳ 明朝
constexpr char kMsPMincho[] = "\x82\x6C\x82\x72 \x82\x6F\x96\xBE\x92\xA9";     // ＭＳ Ｐ明朝

// A positive height asks for the height of the whole cell, a negative one for the em. Width 0
// keeps the face's own proportions.
FontHandle Font(const char* face, int32_t height, int32_t weight = 0, int32_t width = 0) {
  FontRequest request;
  request.face = face;
  request.height = height;
  request.weight = weight;
  request.width = width;
  return FontCreate(request);
}

// A drawing surface of 32-bit words stored row by row without padding, so pixel (x, y) is words[y
// * width + x]. Target hands out a pointer into words, so the picture has to outlive the target.
struct Picture {
  int32_t width, height;
  std::vector<uint32_t> words;
  Picture(int32_t w, int32_t h, uint32_t fill) : width(w), height(h), words(static_cast<size_t>(w) * h, fill) {}
  FontTarget Target(bool bottomUp = false) { return {words.data(), width, height, bottomUp}; }
  uint32_t At(int32_t x, int32_t y) const { return words[static_cast<size_t>(y) * width + x]; }
  int32_t Count(uint32_t word) const { return static_cast<int32_t>(std::count(words.begin(), words.end(), word)); }
  // Columns holding ink (any word other than background).
  std::vector<int32_t> InkColumns(uint32_t background) const {
    std::vector<int32_t> columns;
    // Columns are the outer loop and the scan leaves a column at its first ink, so each inked
    // column is listed once, in rising order: front() is the left edge of the drawing and back()
    // the right edge.
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y)
        if (At(x, y) != background) {
          columns.push_back(x);
          break;
        }
    return columns;
  }
};

}  // namespace

TEST(FontFaces, WindowsJapaneseFacesMapToTheirIpaFaces) {
  const struct {
    const char* cp932;
    const char* family;
  } cases[] = {
      {kMsGothic, "IPAGothic"},     {"MS Gothic", "IPAGothic"},     {kMsPGothic, "IPAPGothic"},
      {"MS PGothic", "IPAPGothic"}, {"ms ui gothic", "IPAPGothic"}, {kMsMincho, "IPAMincho"},
      {"MS Mincho", "IPAMincho"},   {kMsPMincho, "IPAPMincho"},     {"MS PMincho", "IPAPMincho"},
  };
  for (const auto& c : cases) {
    const std::optional<FontFaceFile> face = FontFaceResolve(c.cp932, 400);
    ASSERT_TRUE(face) << c.family;
    EXPECT_EQ(face->family, c.family) << c.cp932;
    EXPECT_FALSE(face->bold);
    // Weight 700 still resolves to a face without bold, so the heavier look has to be made when
    // drawing; the simulated bold test below measures it.
    EXPECT_FALSE(FontFaceResolve(c.cp932, 700)->bold);  // the IPA faces have no bold
  }
  // Aliases exist for the Windows names; a name that is already an IPA family has none.
  EXPECT_FALSE(FontFaceAlias("IPAGothic"));
  // An unknown face still draws Japanese text.
  const std::optional<FontFaceFile> unknown = FontFaceResolve("No Such Face 0815", 400);
  ASSERT_TRUE(unknown);
  const std::vector<std::string> japanese = FontFamiliesJapanese();
  EXPECT_NE(std::find(japanese.begin(), japanese.end(), unknown->family), japanese.end()) << unknown->family;
}

TEST(FontFaces, EnumerationListsTheFourIpaFacesOnceInOrder) {
  const std::vector<std::string> families = FontFamiliesJapanese();
  for (const char* family : {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho"})
    EXPECT_EQ(std::count(families.begin(), families.end(), family), 1) << family;
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
}

TEST(FontTextDecode, UsesCp932NotShiftJis) {
  EXPECT_EQ(Cp932CharDecode(0x8160), 0xFF5Eu);  // full-width tilde, not the wave dash
  EXPECT_EQ(Cp932CharDecode(0x5C), 0x5Cu);      // backslash, not the yen sign
  EXPECT_EQ(Cp932CharDecode(0x7E), 0x7Eu);
  EXPECT_EQ(Cp932CharDecode(0x817C), 0xFF0Du);  // full-width minus
  EXPECT_EQ(Cp932CharDecode(0x82A0), 0x3042u);  // あ
  EXPECT_EQ(Cp932CharDecode(0xB1), 0xFF71u);    // half-width ｱ
  std::vector<uint32_t> out;
  // The length 5 counts bytes: one for A, two for あ, one for the half-width ｱ and the lone lead
  // byte 0x81. They decode to four code points, the last being 0 for the incomplete pair.
  Cp932TextDecode(std::string("A\x82\xA0\xB1\x81", 5), out);  // a lead byte left alone at the end
  EXPECT_EQ(out, (std::vector<uint32_t>{0x41, 0x3042, 0xFF71, 0}));
  // The explicit length keeps the NUL inside the string, and decoding stops there. The vector
  // still held four entries from the call before, so a size of 2 also shows that the output is
  // replaced, not appended to.
  Cp932TextDecode(std::string("ab\0c", 4), out);
  EXPECT_EQ(out.size(), 2u);
}

TEST(Font, CellHeightIsTheRequestedHeightAndAdvancesAreWholeCells) {
  for (int32_t height : {12, 17, 24, 96}) {
    const FontHandle font = Font(kMsGothic, height);
    ASSERT_TRUE(font) << height;
    const FontTextSize wide = FontTextExtent(font, kA);
    EXPECT_EQ(wide.cx, height) << height;
    EXPECT_EQ(wide.cy, height) << height;
    // A half-width letter takes half the cell, rounded up: height 17 gives (17 + 1) / 2 = 9,
    // height 24 gives 12.
    EXPECT_EQ(FontTextExtent(font, "A").cx, (height + 1) / 2) << height;  // hinted: rounded
    EXPECT_GT(FontAscent(font), height / 2);
    EXPECT_LT(FontAscent(font), height);
  }
  const FontHandle font = Font(kMsGothic, 24);
  // Two half-width cells and one full cell: 12 + 12 + 24 = 48.
  EXPECT_EQ(FontTextExtent(font, std::string("AB") + kA).cx, 48);  // no kerning
  EXPECT_EQ(FontTextExtent(font, "").cx, 0);
  // The proportional face is narrower for Latin letters.
  EXPECT_LT(FontTextExtent(Font(kMsPGothic, 24), "iiii").cx, 48);
  // A negative height is the em; the width doubles the average width.
  EXPECT_EQ(FontTextExtent(Font(kMsGothic, -24), kA).cx, 24);
  // The usual average width at height 24 is 12, the half-width cell, so asking for 24 stretches
  // every glyph to twice its width and あ goes from 24 to 48.
  EXPECT_EQ(FontTextExtent(Font(kMsGothic, 24, 0, 24), kA).cx, 48);
  EXPECT_FALSE(Font(kMsGothic, kFontHeightMax + 1));
}

TEST(Font, SimulatedBoldOverstrikesOnePixelAndWidensEachAdvance) {
  const FontHandle normal = Font(kMsGothic, 24, 400);
  const FontHandle bold = Font(kMsGothic, 24, 700);
  ASSERT_TRUE(normal && bold);
  // Three characters, each advancing one pixel further, make the text 3 wider.
  EXPECT_EQ(FontTextExtent(bold, "ABC").cx, FontTextExtent(normal, "ABC").cx + 3);
  // Weight 599 still measures like 400, so the switch to simulated bold comes after it.
  EXPECT_EQ(FontTextExtent(Font(kMsGothic, 24, 599), "ABC").cx, FontTextExtent(normal, "ABC").cx);
  Picture a(40, 24, 0x00FFFFFF), b(40, 24, 0x00FFFFFF);
  FontTextDraw(normal, a.Target(), 0, 0, "l", 0, 0xFFFFFF, false);
  FontTextDraw(bold, b.Target(), 0, 0, "l", 0, 0xFFFFFF, false);
  const std::vector<int32_t> thin = a.InkColumns(0x00FFFFFF), thick = b.InkColumns(0x00FFFFFF);
  ASSERT_FALSE(thin.empty());
  // The second strike lies one pixel to the right, so the left edge stays where it was and the
  // right edge moves by one.
  EXPECT_EQ(thick.front(), thin.front());
  EXPECT_EQ(thick.back(), thin.back() + 1);
}

TEST(Font, DrawsUnsmoothedInTheExactColourWithTheFourthByteZero) {
  const FontHandle font = Font(kMsGothic, 24);
  // Opaque: the text's box takes the background, the rest stays.
  Picture opaque(60, 30, 0xAB123456);
  // Colour references keep red in the low byte, while picture words keep it in bits 16 to 23. Red
  // 0x0000FF is therefore expected as the word 0x00FF0000, and blue 0xFF0000 as 0x000000FF.
  const uint32_t red = 0x0000FF, blue = 0xFF0000;  // colour references
  FontTextDraw(font, opaque.Target(), 2, 3, kA, red, blue, true);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      // One full-width cell of 24 x 24 drawn at (2, 3) covers x 2 to 25 and y 3 to 26. Outside it
      // the fill's top byte 0xAB must survive, and inside it the fourth byte is 0.
      const bool inBox = x >= 2 && x < 26 && y >= 3 && y < 27;
      const uint32_t word = opaque.At(x, y);
      if (!inBox) {
        EXPECT_EQ(word, 0xAB123456u) << x << "," << y;
      } else {
        // Just the two exact colours are allowed, so a blended edge pixel from smoothing would
        // fail here.
        EXPECT_TRUE(word == 0x00FF0000u || word == 0x000000FFu) << std::hex << word;
      }
    }
  EXPECT_GT(opaque.Count(0x00FF0000), 20);  // red ink
  // Transparent: only ink is written.
  Picture clear(60, 30, 0xAB123456);
  FontTextDraw(font, clear.Target(), 2, 3, kA, red, blue, false);
  EXPECT_EQ(clear.Count(0x00FF0000), opaque.Count(0x00FF0000));
  // Inked and untouched pixels together make up all 1800, which proves that the blue background
  // was not painted in transparent mode.
  EXPECT_EQ(clear.Count(0xAB123456) + clear.Count(0x00FF0000), 60 * 30);
  // Bottom-up pictures are flipped rows of top-down ones.
  Picture up(60, 30, 0x00FFFFFF), down(60, 30, 0x00FFFFFF);
  FontTextDraw(font, up.Target(true), 1, 2, "Ag", 0, 0xFFFFFF, true);
  FontTextDraw(font, down.Target(false), 1, 2, "Ag", 0, 0xFFFFFF, true);
  // The same text position counts from the top in both layouts; only the storage order differs, so
  // row 29 - y of one equals row y of the other.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 60; ++x) ASSERT_EQ(up.At(x, 29 - y), down.At(x, y));
  // Text beyond the picture's edges is left out.
  Picture small(8, 8, 0x00FFFFFF);
  // Six 12-pixel cells from (-10, -10) reach x 61 and y 13, past all four edges of the 8 x 8
  // picture. Clipping has to keep each write inside its 64 words.
  FontTextDraw(font, small.Target(), -10, -10, "AAAAAA", 0, 0xFFFFFF, true);
}
