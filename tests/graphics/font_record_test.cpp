// The font records and the text rasteriser with the IPA faces installed:
// properties of the glyphs per effect rather than stored bitmaps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics/font_record.h"
#include "shell/app_settings.h"

namespace {

// Draws glyphs through a font record and compares their planes with references worked out on the
// spot, so the checks hold whatever shapes the installed face has. The main reference is the same
// text drawn at four times the size and averaged over blocks of 4 x 4 samples, with shifts or
// spreading applied first for the shadow and the border. The fixture joins one slot and one record
// on top of the global settings, which supply the default effect and the thicknesses. Later tests
// cover measuring, size limits and the shared table of records, at the end with a second thread
// changing the faces.
constexpr char kA[] = "\x82\xA0";  // あ
constexpr char kMsGothic[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
constexpr char kMsPGothic[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ Ｐゴシック
constexpr uint32_t kWhite = 0x00FFFFFF;

// A plane of a picture read top-down.
uint32_t Word(const Image& image, const uint32_t* plane, int32_t x, int32_t y) {
  // One index serves both the colour plane and the second plane, so a caller passes whichever it
  // wants to read.
  return plane[image.WordIndex(x, y)];
}

void FaceSet(FontSlot& slot, const char* face) {
  // The fill supplies the terminator that strncpy leaves out when a name takes all the bytes it
  // may copy.
  slot.font.faceName.fill(0);
  std::strncpy(slot.font.faceName.data(), face, kFontFaceNameSize - 1);
}

// The same text as the rasteriser draws it at 4x, unsmoothed, at (dx, dy) on
// a white picture of the given size: the reference the masks are checked
// against.
struct Reference {
  int32_t width, height;
  std::vector<uint8_t> ink;  // 1 where the text is
  // Places outside the picture count as no ink, so shifted lookups such as At(u - 8, v - 8) need
  // no range check near the left and top edges.
  bool At(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<size_t>(y) * width + x];
  }
};

Reference TextAt4x(const FontSlot& slot, const char* text, int32_t width, int32_t height) {
  FontRequest request;
  request.face = slot.font.faceName.data();
  request.height = slot.font.height * 4;
  // The request takes half the slot's width: 24 would become 48 at 4x, and the default 0 stays 0.
  request.width = slot.font.width * 4 / 2;
  std::vector<uint32_t> words(static_cast<size_t>(width) * height, kWhite);
  FontTextDraw(FontCreate(request), {words.data(), width, height, false}, 0, 0, text, 0, kWhite, false);
  Reference r{width, height, std::vector<uint8_t>(words.size())};
  // Every word that is not exactly white counts as ink, which leaves a plain yes or no per sample.
  for (size_t i = 0; i < words.size(); ++i) r.ink[i] = words[i] != kWhite;
  return r;
}

// The 4x reduction of a set of ink samples: 255 - 255 x (share of ink), as
// the mean of the 16 white or black bytes.
uint32_t Reduced(int32_t x, int32_t y, const auto& inkAt) {
  int32_t sum = 0;
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 0; i < 4; ++i) sum += inkAt(4 * x + i, 4 * y + j) ? 0 : 255;
  // The division rounds down: one inked sample of 16 gives 15 x 255 / 16 = 239, four give 191.
  // Only a fully inked block gives 0 and only a blank one 255, so the tests can use those two
  // values as "all text" and "no text".
  const uint32_t v = static_cast<uint32_t>(sum / 16);
  // The top byte stays 0, so a blank block equals kWhite exactly.
  return v | v << 8 | v << 16;
}

// Each test gets fresh settings, a slot and a record of its own, so changed thicknesses or font
// sizes do not carry over to the next test. The record follows its slot: tests change slot_ after
// the init and the next call on record_ uses the new values.
class FontRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    FontRecordInit(record_, slot_);
    // Set after the init, so this face replaces whatever the init leaves in the slot.
    FaceSet(slot_, kMsGothic);
  }
  void TearDown() override {
    FontRecordDestroy(record_);
    AppSettingsDestroy();
  }
  // Leaving out the shadow or border colour passes kTextColourDefault, which lets the rasteriser
  // choose. The result is null for an empty text, and an image without pixels when the size is out
  // of bounds.
  std::unique_ptr<Image> Glyph(const char* text, int32_t effect, uint32_t colour = 0x00000000,
                               uint32_t shadow = kTextColourDefault, uint32_t border = kTextColourDefault) {
    return FontRecordRasterizeGlyph(record_, text, effect, colour, shadow, border);
  }

  // Declared before record_, so it is destroyed after the record that was set up on it.
  FontSlot slot_;
  FontRecord record_;
};

}  // namespace

TEST_F(FontRecordTest, DefaultsAndRebuild) {
  EXPECT_EQ(slot_.font.height, 24);
  EXPECT_EQ(slot_.font.charSet, 128);
  EXPECT_EQ(slot_.font.width, 0);
  EXPECT_EQ(slot_.cellWidth, 24);
  EXPECT_EQ(slot_.cellHeight, 24);
  EXPECT_EQ(record_.scale, 2);
  // The surface is not made by the init but by the first call that needs it: the rebuild below, or
  // measuring a text, as a later test shows.
  EXPECT_FALSE(record_.surface);
  // Without a width the work picture stays empty; with one it is scale x height square.
  EXPECT_TRUE(FontRecordRebuild(record_));
  EXPECT_TRUE(record_.surface);
  EXPECT_EQ(record_.workImage.colourPixels(), nullptr);
  slot_.font.width = 24;
  FontRecordRebuild(record_);
  // Scale 2 times 24 gives 48.
  EXPECT_EQ(record_.workImage.width, 48);
  EXPECT_EQ(record_.workImage.height, 48);
}

// At this height a full-width character is 24 pixels wide and a Latin letter 12. Effects 3 and 4
// add their thickness, 2 by default, once to the width and once to the height: "A" with effect 4
// is 12 + 2 = 14 by 24 + 2 = 26, and "AB" with effect 3 is 24 + 2 = 26 wide.
TEST_F(FontRecordTest, GlyphSizesPerEffect) {
  const struct {
    const char* text;
    int32_t effect;
    int32_t width, height;
  } cases[] = {
      {kA, 2, 24, 24}, {"A", 2, 12, 24}, {kA, 3, 26, 26}, {kA, 4, 26, 26}, {"A", 4, 14, 26},
      {kA, 1, 24, 24}, {"A", 1, 12, 24}, {kA, 7, 24, 24},  // any other effect is plain
      {"AB", 2, 24, 24}, {"AB", 3, 26, 26},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Image> glyph = Glyph(c.text, c.effect);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->kind, kImageTransparent) << c.text << " effect " << c.effect;
    EXPECT_EQ(glyph->width, c.width) << c.text << " effect " << c.effect;
    EXPECT_EQ(glyph->height, c.height) << c.text << " effect " << c.effect;
    EXPECT_NE(glyph->secondPixels(), nullptr);
  }
  // Thicknesses come from the settings.
  gAppSettings->FontShadowThickSize = 5;
  gAppSettings->FontBorderThickSize = 6;
  // 24 + 5 = 29 wide and, below, 24 + 6 = 30 high. No rebuild comes in between, so the thicknesses
  // are read anew for each glyph.
  EXPECT_EQ(Glyph(kA, 3)->width, 29);
  EXPECT_EQ(Glyph(kA, 4)->height, 30);
  // Nothing is made of an empty text.
  EXPECT_EQ(Glyph("", 2), nullptr);
}

// Zero and negative effects fall back to the setting, unlike 7 in the test above, which draws
// plain.
TEST_F(FontRecordTest, EffectZeroTakesTheDefaultEffect) {
  const std::unique_ptr<Image> zero = Glyph(kA, 0), smooth = Glyph(kA, 2);
  ASSERT_EQ(zero->width, smooth->width);
  EXPECT_EQ(std::memcmp(zero->secondPixels(), smooth->secondPixels(), 24 * 24 * 4), 0);
  gAppSettings->gDefaultFontEffect = 4;
  // The default is now the border effect, so the width is 24 + 2.
  EXPECT_EQ(Glyph(kA, -3)->width, 26);
}

TEST_F(FontRecordTest, SmoothMaskIsTheMeanOfTheTextAt4x) {
  const std::unique_ptr<Image> glyph = Glyph(kA, 2, 0x00123456);
  // 96 is 4 x 24, four samples each way for each glyph pixel.
  const Reference text = TextAt4x(slot_, kA, 96, 96);
  int32_t opaque = 0, clear = 0, partial = 0;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      const uint32_t mask = Word(*glyph, glyph->secondPixels(), x, y);
      ASSERT_EQ(mask, Reduced(x, y, [&](int32_t u, int32_t v) { return text.At(u, v); })) << x << "," << y;
      opaque += mask == 0;
      clear += mask == kWhite;
      partial += mask != 0 && mask != kWhite;
      // The soft edges are in the mask alone; the colour plane is not blended, even where the mask
      // is clear.
      EXPECT_EQ(Word(*glyph, glyph->colourPixels(), x, y), 0x00123456u);  // solid text colour
    }
  // A blank glyph would match a blank reference, so the counts make sure that covered, clear and
  // edge pixels all occur.
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
  EXPECT_GT(partial, 0);
}

TEST_F(FontRecordTest, ShadowShowsTheTextAndItsCopyShiftedInTheShadowColour) {
  const uint32_t text = 0x00FF0000, shadow = 0x000000FF;  // red text, blue shadow
  const std::unique_ptr<Image> glyph = Glyph(kA, 3, text, shadow);
  // 104 is 4 x 26, the glyph with its shadow thickness at 4x.
  const Reference ink = TextAt4x(slot_, kA, 104, 104);
  for (int32_t y = 0; y < 26; ++y)
    for (int32_t x = 0; x < 26; ++x) {
      const uint32_t mask = Word(*glyph, glyph->secondPixels(), x, y);
      // The mask holds the text and the text moved 2 glyph pixels right and down.
      const uint32_t expected =
          Reduced(x, y, [&](int32_t u, int32_t v) { return ink.At(u, v) || ink.At(u - 8, v - 8); });
      // The thickness of 2 is 8 samples at 4x. Text and copy are joined sample by sample before
      // the mean, so ink where they overlap counts once.
      ASSERT_EQ(mask, expected) << x << "," << y;
      // The colour plane: text colour where a block is all text, shadow colour where it has none.
      const uint32_t colour = Word(*glyph, glyph->colourPixels(), x, y);
      // The text without its copy decides the colour: where both overlap, the text lies on top.
      // Blocks on the text's edge have a mixed colour and get only the looser check on the green
      // byte.
      const uint32_t alone = Reduced(x, y, [&](int32_t u, int32_t v) { return ink.At(u, v); });
      if (alone == 0) {
        EXPECT_EQ(colour, text) << x << "," << y;
      }
      if (alone == kWhite) {
        EXPECT_EQ(colour, shadow) << x << "," << y;
      }
      EXPECT_EQ(colour & 0x0000FF00, 0u);  // only red and blue are ever mixed
    }
  // The default shadow colour is black.
  const std::unique_ptr<Image> plain = Glyph(kA, 3, text);
  // The text itself ends at pixel 23, so (25, 25) can hold only the shadow colour.
  EXPECT_EQ(Word(*plain, plain->colourPixels(), 25, 25), 0u);
}

TEST_F(FontRecordTest, BorderMaskIsTheDilatedTextAroundTheCentredText) {
  const uint32_t text = 0x00FF0000, border = 0x0000FF00;
  for (const char* sample : {kA, "Ag"}) {
    const std::unique_ptr<Image> glyph = Glyph(sample, 4, text, kTextColourDefault, border);
    const int32_t w = glyph->width, h = glyph->height;
    const Reference ink = TextAt4x(slot_, sample, 4 * w, 4 * h);
    // A sample is set when ink lies up to 8 samples to its left and above, so each inked sample
    // grows into a 9 x 9 square to the right and down. The reference text starts at 0, so ink in
    // samples 0 to 95 spreads to 0 to 103, which is the 26 glyph pixels at 4x. The middle of that
    // square is 4 samples on, hence the shift by 4 for the text inside the border.
    auto dilated = [&](int32_t u, int32_t v) {
      for (int32_t j = 0; j <= 8; ++j)
        for (int32_t i = 0; i <= 8; ++i)
          if (ink.At(u - i, v - j)) return true;
      return false;
    };
    int32_t transparent = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t mask = Word(*glyph, glyph->secondPixels(), x, y);
        ASSERT_EQ(mask, Reduced(x, y, dilated)) << sample << " " << x << "," << y;
        if (mask == kWhite) ++transparent;  // transparent: exactly 0x00FFFFFF
        // The text sits 1 glyph pixel (B/2) in from the border.
        const uint32_t colour = Word(*glyph, glyph->colourPixels(), x, y);
        const uint32_t inside = Reduced(x, y, [&](int32_t u, int32_t v) { return ink.At(u - 4, v - 4); });
        if (inside == 0) {
          EXPECT_EQ(colour, text) << x << "," << y;
        }
        if (inside == kWhite) {
          // The border colour also fills the pixels that the mask leaves transparent.
          EXPECT_EQ(colour, border) << x << "," << y;
        }
      }
    EXPECT_GT(transparent, 0);
    EXPECT_EQ(Word(*glyph, glyph->secondPixels(), 0, h - 1), kWhite);
  }
}

TEST_F(FontRecordTest, PlainMaskIsTheTextPixelForPixelAndRedStaysRedInEveryEffect) {
  const std::unique_ptr<Image> plain = Glyph(kA, 1, 0x00FF0000);
  FontRequest request;
  request.face = kMsGothic;
  request.height = 24;
  std::vector<uint32_t> words(24 * 24, kWhite);
  FontTextDraw(FontCreate(request), {words.data(), 24, 24, false}, 0, 0, kA, 0, kWhite, true);
  // The reference rows run from the top, while Word goes through WordIndex, so the comparison does
  // not depend on how the glyph stores its rows.
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(Word(*plain, plain->secondPixels(), x, y), words[y * 24 + x]);
  for (int32_t effect = 1; effect <= 4; ++effect) {
    const std::unique_ptr<Image> glyph = Glyph(kA, effect, 0x00FF0000, 0, 0);
    int32_t red = 0;
    for (int32_t i = 0; i < glyph->width * glyph->height; ++i) {
      const uint32_t word = glyph->colourPixels()[i];
      // Shadow and border are black here, so mixing can only darken the red. A swap of the red and
      // blue bytes would show up in the low half of the word.
      EXPECT_EQ(word & 0x0000FFFF, 0u) << "effect " << effect;
      red += word == 0x00FF0000;
    }
    EXPECT_GT(red, 0) << "effect " << effect;
  }
}

// With a cell width set, each byte counts as half of the 24-pixel cell: "@m(3)abc" leaves three
// bytes, 3 x 12 = 36. The limit of 1023 bytes falls inside a two-byte character in the text of
// 1000 such characters, so its odd last byte is dropped and 511 characters, or 1022 bytes, are
// counted.
TEST_F(FontRecordTest, MeasuringStripsMarkupAndStopsAt1023Bytes) {
  FontTextSize size;
  const struct {
    std::string text;
    int32_t width;
  } cases[] = {
      {"@m(3)abc", 36},                                // keep-together markup left out
      {"ab@r(1,xyz", 24},                              // unterminated ruby: the text ends there
      {"a@r(1,x)b", 24},                               // ruby left out
      {"@mab", 24},                                    // markup without parentheses: two bytes
      {std::string(2000, 'a'), 24 * 1023 / 2},         // the first 1023 bytes
      {[] { std::string s; for (int i = 0; i < 1000; ++i) s += kA; return s; }(), 24 * 1022 / 2},
      {std::string(kA) + "@m(2)", 24},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(FontRecordTextExtent(record_, c.text, size)) << c.text;
    EXPECT_EQ(size.cx, c.width) << c.text;
    EXPECT_EQ(size.cy, 24) << c.text;
  }
  // An empty text has no extent and reports failure.
  EXPECT_FALSE(FontRecordTextExtent(record_, "", size));
  EXPECT_TRUE(record_.surface);
  // A proportional record measures with the font at its stored size.
  slot_.cellWidth = 0;
  FaceSet(slot_, kMsPGothic);
  ASSERT_TRUE(FontRecordTextExtent(record_, "@r(1,x)iiii", size));
  FontRequest request;
  request.face = kMsPGothic;
  request.height = 24;
  const FontTextSize expected = FontTextExtent(FontCreate(request), "iiii");
  EXPECT_EQ(size.cx, expected.cx);
  // At the fixed 12 pixels a letter, four letters would give 48; less than that shows that the
  // face's own widths were used.
  EXPECT_LT(size.cx, 48);
  EXPECT_EQ(size.cy, 24);
}

TEST_F(FontRecordTest, LongTextsAndHugeFontsStayBounded) {
  // At 12 pixels a letter this text would need 240000 pixels, so the work width limit cuts it.
  const std::unique_ptr<Image> wide = Glyph(std::string(20000, 'A').c_str(), 1);
  EXPECT_EQ(wide->width, kFontWorkWidthMax);
  EXPECT_EQ(wide->kind, kImageTransparent);
  // Widened before multiplying, so that the product itself cannot overflow.
  EXPECT_LE(static_cast<int64_t>(record_.workImage.width) * record_.workImage.height, kFontWorkWordsMax);
  const std::unique_ptr<Image> wideSmooth = Glyph(std::string(20000, 'A').c_str(), 2);
  // Smooth text is drawn at 4x in the work picture, so the same limit leaves a quarter of the
  // width for the glyph.
  EXPECT_EQ(wideSmooth->width, kFontWorkWidthMax / 4);
  slot_.font.height = 5000;
  const std::unique_ptr<Image> huge = Glyph(kA, 2);
  ASSERT_TRUE(huge);
  // Too large a font gives an image object of kind kImageEmpty, not null as an empty text does, so
  // callers meet both cases.
  EXPECT_EQ(huge->kind, kImageEmpty);
  EXPECT_EQ(huge->width, 0);
  EXPECT_EQ(huge->colourPixels(), nullptr);
  // Absurd thicknesses give an empty glyph too.
  slot_.font.height = 24;
  gAppSettings->FontBorderThickSize = -100;
  EXPECT_EQ(Glyph(kA, 4)->kind, kImageEmpty);
  // At 4x this thickness would be 2^32, which does not fit in 32 bits, and the result must still
  // be an empty glyph.
  gAppSettings->FontShadowThickSize = 1 << 30;
  EXPECT_EQ(Glyph(kA, 3)->kind, kImageEmpty);
}

// Valid numbers are 0 to 9. A bad number still gets a record to draw with, but a write gets null,
// so it cannot change slot 0 by mistake.
TEST(FontRecords, FontNumbersOutsideTheSlotsReadSlotZeroAndAreNotWritten) {
  for (int32_t n : {-1, 10, 1000, INT32_MIN}) {
    EXPECT_EQ(&FontRecordAt(n), &gFontRecords[0]) << n;
    EXPECT_EQ(FontRecordForWrite(n), nullptr) << n;
  }
  EXPECT_EQ(&FontRecordAt(9), &gFontRecords[9]);
  EXPECT_EQ(FontRecordForWrite(9), &gFontRecords[9]);
}

TEST(FontRecords, MenuRebuildOnOneThreadWhileAnotherDrawsAndMeasures) {
  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  FontRecordsCreate();
  ASSERT_EQ(gFontRecordHooks.recordsRebuild, &FontRecordsRebuild);
  std::atomic<bool> done{false};
  std::thread menu([&] {
    // The last round has i = 299, which is odd, so every run ends with kMsGothic and the check
    // after the join has a fixed answer.
    for (int i = 0; i < 300; ++i) FontSlotsFaceSet(i % 2 ? kMsGothic : "IPAMincho");
    done = true;
  });
  int32_t drawn = 0;
  // At least 50 rounds run even when the other thread finishes early, so each of the ten records
  // is drawn five times or more.
  while (!done || drawn < 50) {
    for (int32_t effect = 1; effect <= 4; ++effect) {
      const std::unique_ptr<Image> glyph = FontRecordRasterizeGlyph(FontRecordAt(drawn % 10), kA, effect, 0, 0, 0);
      // Both faces have the same fixed widths, so the sizes hold whichever face is set at that
      // moment.
      ASSERT_EQ(glyph->width, effect >= 3 ? 26 : 24);
    }
    FontTextSize size;
    ASSERT_TRUE(FontRecordTextExtent(FontRecordAt(3), "abc", size));
    ASSERT_EQ(size.cx, 36);
    ++drawn;
  }
  // Joined before the slots are read, so the face name is no longer being written.
  menu.join();
  EXPECT_STREQ(gFontSlots[7].font.faceName.data(), kMsGothic);
  FontRecordsDestroy();
  EXPECT_EQ(gFontRecordHooks.recordsRebuild, nullptr);
  AppSettingsDestroy();
}
