// The save slot card: a slot's thumbnail, date and comments laid out as a
// graphic layer by the card's settings, from save files the test writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "commands/save_card.h"
#include "commands/save_data_display.h"
#include "commands/save_file_header.h"
#include "graphics/layer_compose.h"
#include "script/command_table.h"
#include "tests/commands/layer_commands_fixture.h"
#include "text_fixture.h"

namespace {

// Both colours differ from 0, the value expected of screen pixels that the card does not cover.
constexpr uint32_t kRed = 0xE01010;
constexpr uint32_t kBlue = 0x1010E0;

// An 80 x 60 picture: the left half red, the right half blue.
Bytes HalvesBmp(int32_t width = 80, int32_t height = 60) {
  // With the default width, columns 0 to 39 are red and 40 to 79 blue. For an odd width the middle
  // column is blue, since width / 2 rounds down.
  return Bmp24Build(width, height, [width](int32_t x, int32_t) { return x < width / 2 ? kRed : kBlue; });
}

// Writes save files with known contents and a known time, runs a script that makes a card from
// them, and reads the resulting layer's sprites back by kind. Layer 50 is the card in all these
// tests.
class SaveCardTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    // The card settings are global and outlast a script, so they are put back to their defaults
    // both before and after a test.
    gSaveDataDisplay = SaveDataDisplaySettings{};
    gAppSettings->SaveDataIndexCommentStartLength = 0;
  }
  void TearDown() override {
    gSaveDataDisplay = SaveDataDisplaySettings{};
    TextTest::TearDown();
  }

  // Slot n's file: header, comment, caption, thumbnail; last written on
  // 2007-09-06 at 14:05:33 local time.
  void WriteSlot(int32_t slot, const std::string& comment, const std::string& caption, const Bytes& thumbnail) {
    // Room for the header is reserved first and filled in last, because the positions of the
    // blocks are known only once they have been appended.
    std::vector<uint8_t> file(kSaveDataHeaderSize, 0);
    SaveDataHeader header;
    // Appends one block and returns its place. The offset is the file size before the insertion,
    // so it must be taken first. The size counts the closing zero byte if there is one: the
    // comment "c" takes 2 bytes, and the caption starts 2 bytes after it.
    auto block = [&file](const std::string& bytes, bool nul) {
      SaveDataBlock placed{static_cast<uint32_t>(file.size()), static_cast<uint32_t>(bytes.size() + (nul ? 1 : 0))};
      file.insert(file.end(), bytes.begin(), bytes.end());
      if (nul) file.push_back(0);
      return placed;
    };
    header.comment = block(comment, true);
    header.caption = block(caption, true);
    // Without a thumbnail the header's entry keeps its default value, and no bytes are added to
    // the file.
    if (!thumbnail.empty()) header.thumbnail = block(std::string(thumbnail.begin(), thumbnail.end()), false);
    header.engineState = block("", true);
    // Overwrites the reserved zeros at the front, now that every block has its place.
    SaveDataHeaderBytes(header, file.data());
    const std::string path = SaveDataPathMake(slot);
    dir_.WriteFile(path, std::string(file.begin(), file.end()));

    std::tm local{};
    // The C library counts years from 1900 and months from 0, so September is month 8.
    local.tm_year = 2007 - 1900;
    local.tm_mon = 8;
    local.tm_mday = 6;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 33;
    // Lets the library decide whether daylight saving applies on that day. A fixed value could
    // shift the time by an hour and the expected 14:05 would fail.
    local.tm_isdst = -1;
    // The first entry is the access time, the second the modification time; both get the same
    // moment.
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    // A failed assertion here leaves only this method. The calling test goes on and then fails on
    // the date.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Runs the script (UTF-8) to its end; Flag[0] afterwards.
  int32_t RunScript(const std::string& utf8) {
    // The commands tested here give 0 or 1, so -7 left in the flag shows that the script never
    // assigned it.
    engine().Flag[0] = -7;
    // The counter gives each script of a test its own file name: card1.qzs, card2.qzs and so on.
    Load(utf8, "card" + std::to_string(++scripts_) + ".qzs");
    Finish();
    ScriptFramesRemoveAll(engine());
    return engine().Flag[0];
  }

  GraphicLayer* Card(int32_t n = 50) { return GraphicLayerFind(*gGameWindow->layerList, n); }
  // The card's sprites of one kind, in slot order.
  static std::vector<const Sprite*> SpritesOf(const GraphicLayer& layer, uint32_t kind) {
    std::vector<const Sprite*> found;
    for (int32_t i = 0; i < layer.slotCount; ++i) {
      const Sprite* sprite = layer.slots[static_cast<size_t>(i)].get();
      // A slot can be empty, so the pointer is tested before the kind.
      if (sprite != nullptr && sprite->kind == kind) found.push_back(sprite);
    }
    return found;
  }
  // The string sprites' texts (UTF-8), in slot order.
  static std::vector<std::string> Strings(const GraphicLayer& layer) {
    std::vector<std::string> texts;
    for (const Sprite* sprite : SpritesOf(layer, kSpriteTextGlyph))
      if (sprite->text) texts.push_back(Cp932ToUtf8Lossy(*sprite->text));
    return texts;
  }

  int scripts_ = 0;
};

TEST_F(SaveCardTest, EveryCardCommandHasItsHandler) {
  for (const char* name : {"GraphicCreateSaveData", "SaveDataDisplaySetToFont", "SaveDataDisplaySetToGraphic",
                           "SaveDataDisplaySetToDate", "SaveDataDisplaySetToComment1", "SaveDataDisplaySetToComment2",
                           "SaveDataDisplaySetToComment1Font", "SaveDataDisplaySetToComment2Font"}) {
    const int32_t row = ScriptCommandFind(name);
    // A name that is not found would give a negative row, which must not be used as an index into
    // the table.
    ASSERT_GE(row, 0) << name;
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << name;
  }
}

TEST_F(SaveCardTest, DefaultCardShowsThumbnailDateAndBothComments) {
  // The caption is what the card shows as its first comment, and the file's comment is its second,
  // so the card's order is the reverse of the arguments here.
  WriteSlot(3, Sjis("雨の夜"), Sjis("第一章"), HalvesBmp());
  // Differs from the card's own effect, 2, so a card that failed to put the setting back would be
  // noticed.
  gAppSettings->gDefaultFontEffect = 3;
  EXPECT_EQ(RunScript("Flag[0] = GraphicCreateSaveData(50, 3, 200, 100)"), 1);
  EXPECT_EQ(gAppSettings->gDefaultFontEffect, 3u);  // the card's effect only while it is made
  EXPECT_EQ(gSaveDataDisplay.dateFormat, std::string(kSaveCardDefaultDateFormat));

  const GraphicLayer* card = Card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->visible, 1);
  EXPECT_EQ(card->x, 200);
  EXPECT_EQ(card->y, 100);
  const std::vector<const Sprite*> thumbnails = SpritesOf(*card, kSpriteOwnImage);
  ASSERT_EQ(thumbnails.size(), 1u);
  EXPECT_EQ(thumbnails[0]->x, 5);
  // With default settings the thumbnail sits 5 pixels into the card, and the 80 x 60 picture comes
  // out in its own size.
  EXPECT_EQ(thumbnails[0]->y, 5);
  EXPECT_EQ(thumbnails[0]->width, 80);
  EXPECT_EQ(thumbnails[0]->height, 60);
  EXPECT_EQ(thumbnails[0]->visible, 1);

  struct Expected {
    std::string text;
    int32_t x, y;
  };
  // The three lines share x = 140 and lie 20 pixels apart. Their order in the layer's slots is the
  // same: date, first comment, second comment.
  const Expected expected[] = {{"2007/09/06 14:05", 140, 5}, {"第一章", 140, 25}, {"雨の夜", 140, 45}};
  const std::vector<const Sprite*> texts = SpritesOf(*card, kSpriteTextGlyph);
  ASSERT_EQ(texts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].text);
    // The text is optional, so it has to be there before it is read.
    ASSERT_TRUE(texts[i]->text.has_value());
    EXPECT_EQ(Cp932ToUtf8Lossy(*texts[i]->text), expected[i].text);
    EXPECT_EQ(texts[i]->x, expected[i].x);
    EXPECT_EQ(texts[i]->y, expected[i].y);
    EXPECT_EQ(texts[i]->visible, 1);
    EXPECT_EQ(texts[i]->fontNumber, 9);
    EXPECT_EQ(texts[i]->textColour, 0x303030u);
    EXPECT_EQ(texts[i]->effect, 2);
    EXPECT_EQ(texts[i]->shadowColour, kTextColourDefault);
    EXPECT_GT(texts[i]->width, 0);  // drawn by the font
  }
}

TEST_F(SaveCardTest, DateFollowsTheFormatAndTheTokens) {
  WriteSlot(1, "c", "l", {});
  struct Case {
    const char* setting;
    const char* date;
  };
  // Each number after the format picks one part of the time: 12 and 13 give the hour and minute, 2
  // the two-digit year, 11 the hour on a 12-hour clock (14 becomes 2), 14 the second. An unknown
  // number such as 99 gives 0. A leading 0 ends the list, so the 1 behind it is not used.
  // Conversions without a value print 0.
  const Case cases[] = {
      {"SaveDataDisplaySetToDate(140, 5, \"%2.2d:%2.2d\", 12, 13)", "14:05"},
      {"SaveDataDisplaySetToDate(140, 5, \"%02d|%d|%d|%d\", 2, 11, 14, 99)", "07|2|33|0"},
      {"SaveDataDisplaySetToDate(140, 5, \"[%d]\", 0, 1)", "[0]"},  // no tokens: no values
      {"SaveDataDisplaySetToDate(140, 5, \"%s%n%d %d\", 1)", "%s%n2007 0"},
      {"SaveDataDisplaySetToDate(7, 8, \"%4.4d年%d月\")", "2007年9月"},  // the tokens stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Each case starts from the defaults, so the last one, which names no tokens, shows the
    // default ones beginning with year and month.
    gSaveDataDisplay = SaveDataDisplaySettings{};
    ASSERT_EQ(RunScript(std::string(c.setting) + " Flag[0] = GraphicCreateSaveData(50, 1, 0, 0)"), 1);
    ASSERT_FALSE(Strings(*Card()).empty());
    EXPECT_EQ(Strings(*Card())[0], c.date);
  }
  // The card of the last case is still there, so its position (7, 8) can be checked after the
  // loop.
  EXPECT_EQ(SpritesOf(*Card(), kSpriteTextGlyph)[0]->x, 7);

  // An empty date text puts no sprite; neither does the date turned off.
  for (const char* setting : {"SaveDataDisplaySetToDate(140, 5, \"\")", "SaveDataDisplaySetToDate(140)"}) {
    SCOPED_TRACE(setting);
    ASSERT_EQ(RunScript(std::string(setting) + " Flag[0] = GraphicCreateSaveData(50, 1, 0, 0)"), 1);
    // The caption "l" comes before the comment "c", and neither moves into the place of the
    // missing date.
    EXPECT_EQ(Strings(*Card()), (std::vector<std::string>{"l", "c"}));
  }
}

TEST_F(SaveCardTest, FormatTakesIntegerConversionsOnly) {
  struct Case {
    std::string format;
    std::vector<int32_t> values;
    std::string text;
  };
  // Values are used up in order, and 0 stands in once they run out. Length marks such as l or h
  // change nothing, and %.d prints nothing for 0, hence the two spaces after the 4. %f, %p and a
  // lone % stay as text. A zero from %c ends the result, so a%cb gives only "a".
  const Case cases[] = {
      {"%5d|%-4d|%04x|%X|%o|%c|%u|%+d", {42, -3, 255, 255, 8, 65, -1, 5}, "   42|-3  |00ff|FF|10|A|4294967295|+5"},
      {"%d-%d", {}, "0-0"},
      {"%ld %hd %lld %i %.d %#x %#d %05c", {1, 2, 3, 4, 0, 10, 11, 66}, "1 2 3 4  0xa 11     B"},
      {"100%% %f %p %", {1}, "100% %f %p %"},
      {"a%cb", {0}, "a"},
      {"%999999999d", {1}, std::string(255, ' ')},  // the first 255 bytes
      {std::string(254, 'a') + "\x94\x4e", {}, std::string(254, 'a')},  // 年 does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(SaveCardFormat(c.format, c.values), c.text);
  }
}

TEST_F(SaveCardTest, ThumbnailIsStretchedToTheThumbnailSize) {
  // The picture is 80 x 60 and the setting below asks for 160 x 120, so each source pixel becomes
  // two by two and the colour border moves from column 40 to column 80.
  WriteSlot(2, "c", "l", HalvesBmp());
  ASSERT_EQ(RunScript("SaveDataDisplaySetToGraphic(4, 6, 160, 120) Flag[0] = GraphicCreateSaveData(50, 2, 10, 20)"),
            1);
  const std::vector<const Sprite*> thumbnails = SpritesOf(*Card(), kSpriteOwnImage);
  ASSERT_EQ(thumbnails.size(), 1u);
  const Sprite& thumbnail = *thumbnails[0];
  // Must hold before the image's size is read.
  ASSERT_NE(thumbnail.sourceImage, nullptr);
  EXPECT_EQ(thumbnail.sourceImage->width, 160);
  EXPECT_EQ(thumbnail.sourceImage->height, 120);
  EXPECT_EQ(thumbnail.width, 160);
  EXPECT_EQ(thumbnail.height, 120);
  EXPECT_EQ(thumbnail.sourceRect, (WindowRect{0, 0, 160, 120}));

  // On the screen: the card at (10, 20), the thumbnail 4, 6 into it, each half 80 wide.
  Image screen;
  ImageCreate(screen, 400, 300, 32);
  ASSERT_TRUE(GraphicLayerListDrawTo(*gGameWindow->layerList, screen, PixelRect{0, 0, 400, 300}));
  // The thumbnail's corner is at (10 + 4, 20 + 6) = (14, 26). Columns 14 to 93 are red and 94 to
  // 173 blue. The checks take pixels on both sides of the colour border and just outside the
  // picture, so a shift or a size wrong by one pixel shows.
  EXPECT_EQ(PixelAt(screen, 14, 26), kRed);
  EXPECT_EQ(PixelAt(screen, 14 + 79, 26 + 119), kRed);
  EXPECT_EQ(PixelAt(screen, 14 + 80, 26 + 60), kBlue);
  EXPECT_EQ(PixelAt(screen, 14 + 159, 26 + 119), kBlue);
  EXPECT_EQ(PixelAt(screen, 13, 25), 0u);
  EXPECT_EQ(PixelAt(screen, 14 + 160, 26 + 60), 0u);

  // Sizes outside 1..1024 are clamped, for the card and for new thumbnails.
  ASSERT_EQ(RunScript("SaveDataDisplaySetToGraphic(0, 0, 0, 5000) Flag[0] = GraphicCreateSaveData(50, 2, 0, 0)"), 1);
  // The setting keeps the script's value as given; the limits apply when the size is asked for. So
  // 0 is stored but used as 1, and 5000 is used as 1024.
  EXPECT_EQ(gSaveDataDisplay.thumbnailWidth, 0);
  EXPECT_EQ(SaveDataThumbnailSize().width, 1);
  EXPECT_EQ(SaveDataThumbnailSize().height, 1024);
  EXPECT_EQ(SpritesOf(*Card(), kSpriteOwnImage)[0]->sourceImage->width, 1);
}

TEST_F(SaveCardTest, WhatEachPartCommandTurnsOffOrMoves) {
  WriteSlot(4, "c2", "c1", HalvesBmp());
  WriteSlot(5, "c2", "c1", {});  // a save without thumbnail
  struct Case {
    const char* settings;
    int32_t slot;
    size_t thumbnails;
    std::vector<std::string> strings;
  };
  // A part command with no argument or just one turns its part off, and two arguments turn it on
  // at that position. The third row switches the thumbnail off and on again in one script. Slot 5
  // still gets a thumbnail sprite, as the empty settings leave that part on.
  const Case cases[] = {
      {"SaveDataDisplaySetToGraphic()", 4, 0, {"2007/09/06 14:05", "c1", "c2"}},
      {"SaveDataDisplaySetToGraphic(1)", 4, 0, {"2007/09/06 14:05", "c1", "c2"}},
      {"SaveDataDisplaySetToGraphic() SaveDataDisplaySetToGraphic(1, 2)", 4, 1, {"2007/09/06 14:05", "c1", "c2"}},
      {"SaveDataDisplaySetToComment1() SaveDataDisplaySetToComment2(1)", 4, 1, {"2007/09/06 14:05"}},
      {"SaveDataDisplaySetToDate() SaveDataDisplaySetToComment2()", 4, 1, {"c1"}},
      {"", 5, 1, {"2007/09/06 14:05", "c1", "c2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // Without this a part turned off by one case would stay off in the next.
    gSaveDataDisplay = SaveDataDisplaySettings{};
    ASSERT_EQ(RunScript(std::string(c.settings) + " Flag[0] = GraphicCreateSaveData(50, " + std::to_string(c.slot) +
                        ", 0, 0)"),
              1);
    EXPECT_EQ(SpritesOf(*Card(), kSpriteOwnImage).size(), c.thumbnails);
    EXPECT_EQ(Strings(*Card()), c.strings);
  }
  // The save without thumbnail has an empty one.
  EXPECT_EQ(SpritesOf(*Card(), kSpriteOwnImage)[0]->sourceImage->width, 0);

  gSaveDataDisplay = SaveDataDisplaySettings{};
  ASSERT_EQ(RunScript("SaveDataDisplaySetToGraphic() SaveDataDisplaySetToGraphic(1, 2) "
                      "SaveDataDisplaySetToComment1(30, 31) SaveDataDisplaySetToComment2(40, 41) "
                      "Flag[0] = GraphicCreateSaveData(50, 4, 0, 0)"),
            1);
  EXPECT_EQ(SpritesOf(*Card(), kSpriteOwnImage)[0]->x, 1);
  EXPECT_EQ(SpritesOf(*Card(), kSpriteOwnImage)[0]->y, 2);
  EXPECT_EQ(SpritesOf(*Card(), kSpriteOwnImage)[0]->width, 80);  // the size stays
  const std::vector<const Sprite*> texts = SpritesOf(*Card(), kSpriteTextGlyph);
  // The date was not touched, so it is still the first text; the two moved comments are texts 1
  // and 2.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1]->x, 30);
  EXPECT_EQ(texts[1]->y, 31);
  EXPECT_EQ(texts[2]->x, 40);
  EXPECT_EQ(texts[2]->y, 41);
}

TEST_F(SaveCardTest, CommentFontsFallBackToTheCardsAndTheFirstLineSkipsItsStart) {
  WriteSlot(6, "c2", Sjis("章題：森"), {});
  // The length counts bytes of the CP932 text: the three leading characters take two bytes each, 6
  // in total, which leaves one character.
  gAppSettings->SaveDataIndexCommentStartLength = 6;  // past 章題：
  // The first comment is given only a font, so effect 1 and the colour come from the card's own
  // font. The second passes -1 as its font, which falls back to the card's font 3, but keeps its
  // own effect 4 and red.
  ASSERT_EQ(RunScript("SaveDataDisplaySetToFont(3, 1, 0x102030) SaveDataDisplaySetToComment1Font(4) "
                      "SaveDataDisplaySetToComment2Font(-1, 4, 0xFF0000) "
                      "Flag[0] = GraphicCreateSaveData(50, 6, 0, 0)"),
            1);
  const std::vector<const Sprite*> texts = SpritesOf(*Card(), kSpriteTextGlyph);
  ASSERT_EQ(texts.size(), 3u);
  struct Style {
    int32_t font;
    int32_t effect;
    uint32_t colour;
  };
  const Style styles[] = {{3, 1, 0x102030}, {4, 1, 0x102030}, {3, 4, 0xFF0000}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i]->fontNumber, styles[i].font);
    EXPECT_EQ(texts[i]->effect, styles[i].effect);
    EXPECT_EQ(texts[i]->textColour, styles[i].colour);
  }
  EXPECT_EQ(Strings(*Card())[1], "森");

  // A start past the end leaves the first line out.
  gAppSettings->SaveDataIndexCommentStartLength = 500;
  ASSERT_EQ(RunScript("Flag[0] = GraphicCreateSaveData(50, 6, 0, 0)"), 1);
  // Only the first line is affected: the second comment is shorter than 500 bytes too and is still
  // shown in full.
  EXPECT_EQ(Strings(*Card()), (std::vector<std::string>{"2007/09/06 14:05", "c2"}));
}

TEST_F(SaveCardTest, SecondCommentWrapsInItsRectangle) {
  // 24-pixel cells: four characters fill a line of the rectangle 140..240,
  // and two lines fill 45..117 (the page is full when a third would begin).
  const std::string setting = "SaveDataDisplaySetToDate() SaveDataDisplaySetToComment2(140, 45, 240, 117) ";
  struct Case {
    const char* comment;
    std::vector<TextGlyph> glyphs;
  };
  // A line starts at 140 and steps by 24, so the fifth cell would run from 236 to 260, past 240.
  // Ten characters leave two over, and an ellipsis takes their place after the eighth. A closing
  // mark may hang over the edge at 236 instead of starting a line, but two in a row go to the next
  // line together. Half-width letters take 12 pixels.
  const Case cases[] = {
      {"あいうえおかきくけこ",
       {{"あ", 140, 45}, {"い", 164, 45}, {"う", 188, 45}, {"え", 212, 45}, {"お", 140, 69}, {"か", 164, 69},
        {"き", 188, 69}, {"く", 212, 69}, {"…", 236, 69}}},
      {"あいうえおかきく",  // fills the rectangle exactly: whole, no mark
       {{"あ", 140, 45}, {"い", 164, 45}, {"う", 188, 45}, {"え", 212, 45}, {"お", 140, 69}, {"か", 164, 69},
        {"き", 188, 69}, {"く", 212, 69}}},
      {"あいうえ。お", {{"あ", 140, 45}, {"い", 164, 45}, {"う", 188, 45}, {"え", 212, 45}, {"。", 236, 45},
                         {"お", 140, 69}}},
      {"あいうえ。」", {{"あ", 140, 45}, {"い", 164, 45}, {"う", 188, 45}, {"え", 212, 45}, {"。", 140, 69},
                         {"」", 164, 69}}},
      {"ab", {{"a", 140, 45}, {"b", 152, 45}}},
  };
  // Each case writes a slot of its own, from 10 upwards. The first one, with the ten characters,
  // is used again after the loop.
  int32_t slot = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    WriteSlot(slot, Sjis(c.comment), "", {});
    ASSERT_EQ(RunScript(setting + "Flag[0] = GraphicCreateSaveData(50, " + std::to_string(slot++) + ", 0, 0)"), 1);
    const GraphicLayer& card = *Card();
    EXPECT_EQ(Glyphs(card), c.glyphs);
    for (const Sprite* glyph : SpritesOf(card, kSpriteTextGlyph)) {
      if (glyph->text) continue;  // the date
      EXPECT_EQ(glyph->visible, 1);
      EXPECT_EQ(glyph->fontNumber, 9);
      EXPECT_EQ(glyph->textColour, 0x303030u);
    }
    // The layer's own text state is as it was.
    EXPECT_EQ(card.textArea, WindowRect{});
    EXPECT_EQ(card.cursorX, 0);
    EXPECT_EQ(card.cursorY, 0);
    EXPECT_EQ(card.pageFull, 0);
  }

  // Fewer than four arguments: one line again.
  ASSERT_EQ(RunScript("SaveDataDisplaySetToComment2(140, 45, 240) Flag[0] = GraphicCreateSaveData(50, 10, 0, 0)"), 1);
  // Three arguments clear the rectangle that the earlier scripts had set, so wrapping does not
  // linger.
  EXPECT_EQ(gSaveDataDisplay.comment2Wrap, WindowRect{});
  // On one line the text is neither cut nor marked, even though it did not fit the rectangle.
  EXPECT_EQ(Strings(*Card()).back(), "あいうえおかきくけこ");
}

TEST_F(SaveCardTest, WrongCountOrMissingSlotGivesZeroAndKeepsTheLayer) {
  WriteSlot(1, "old", "card", HalvesBmp());
  ASSERT_EQ(RunScript("Flag[0] = GraphicCreateSaveData(50, 1, 30, 40)"), 1);
  GraphicLayer* before = Card();
  ASSERT_NE(before, nullptr);
  // Copied before the failing calls, because the pointer leads to the live layer and would show
  // any change on both sides of the comparison.
  const int32_t sprites = before->slotCount;
  // One argument too few, one too many, and a slot for which no file was written.
  for (const char* call : {"GraphicCreateSaveData(50, 1, 0)", "GraphicCreateSaveData(50, 1, 0, 0, 0)",
                           "GraphicCreateSaveData(50, 9, 0, 0)"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(RunScript(std::string("Flag[0] = ") + call), 0);
    // The same pointer shows that the layer was neither deleted nor made anew; a command that
    // cleared the layer before checking the slot would fail here.
    EXPECT_EQ(Card(), before);
    EXPECT_EQ(before->slotCount, sprites);
    EXPECT_EQ(before->x, 30);
    EXPECT_EQ(before->visible, 1);
  }
  // A file that is there but no save file still has a date, but its texts
  // are empty: the card is made with the date alone.
  dir_.WriteFile(SaveDataPathMake(8), "not a save");
  EXPECT_EQ(RunScript("Flag[0] = GraphicCreateSaveData(50, 8, 0, 0)"), 1);
  EXPECT_NE(Card(), nullptr);
  // Empty comments put no sprite on the card, so the date is the only string left.
  EXPECT_EQ(Strings(*Card()).size(), 1u);
}

}  // namespace
