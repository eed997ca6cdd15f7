/*
 * Checks how the settings, global flags and strings, font slots and protagonist name travel to and
 * from "System.dat". A fixture assembles the file independently of the code under test, so reads
 * are compared with known values and writes with known bytes. The later tests cut, patch or lock
 * the file, or limit its size, and look at what is kept, which boxes appear and how far the
 * virtual clock has moved. SystemFileRead has to run before SystemFileWrite does anything, and
 * gFontSlots and gSystemFileReadFlag are globals that the test class resets around each test.
 */
#include "shell/system_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include "platform/system/file_handle.h"
#include "platform/system/system_error.h"
#include "shell/app_settings.h"
#include "shell/font_slot.h"
#include "tests/shell/store_test_support.h"

namespace {

const std::string kProtagonist = "\x8e\xe5\x90\x6c\x8c\xf6";  // 主人公
const std::string kMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";  // ＭＳ 明朝

// Gives neighbouring fields different values so that a swapped or shifted field shows up in a
// comparison. The face is copied without a bounds check and must fit the 32 bytes of faceName.
FontSlot Slot(int32_t height, const std::string& face, int32_t cellWidth, int32_t cellHeight) {
  FontSlot slot;
  slot.font.height = height;
  slot.font.width = height / 2;
  slot.font.escapement = 1;
  slot.font.orientation = 2;
  slot.font.weight = 700;
  slot.font.italic = 1;
  slot.font.underline = 0;
  slot.font.strikeOut = 1;
  slot.font.charSet = 128;
  slot.font.outPrecision = 3;
  slot.font.clipPrecision = 4;
  slot.font.quality = 5;
  slot.font.pitchAndFamily = 0x31;
  std::copy(face.begin(), face.end(), slot.font.faceName.begin());
  slot.cellWidth = cellWidth;
  slot.cellHeight = cellHeight;
  return slot;
}

// Emits 60 bytes: five words (20), eight single bytes (8) and the face name field (32). The font
// tests rely on these positions, for example charSet at byte 23 and the face name at byte 28.
void AppendFontLogical(std::vector<uint8_t>& out, const FontLogical& f) {
  for (int32_t v : {f.height, f.width, f.escapement, f.orientation, f.weight}) AppendU32(out, static_cast<uint32_t>(v));
  for (uint8_t b : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision, f.quality,
                    f.pitchAndFamily})
    out.push_back(b);
  out.insert(out.end(), f.faceName.begin(), f.faceName.end());
}

// A "System.dat" put together here, field by field.
struct SystemFixture {
  // The defaults describe a file without strings, fonts or a name. Text speed 30 and transition 2
  // equal the defaults that AppSettingsInit gives.
  std::array<int32_t, kGlobalFlagCount> flags{};
  std::map<int, std::string> strings;
  std::array<std::optional<FontSlot>, kFontSlotCount> fonts;  // none: an empty entry
  std::string name;
  uint32_t fullScreen = 0, textSpeed = 30, transition = 2, carried1 = 0, carried2 = 0, select = 0,
           mouseSelect = 0, voices = 0, playTime = 0, drawingMode = 0, keepResolution = 0, vsync = 0;

  // Lays the blocks out as header, flags, string texts, string index, fonts and name. The order
  // matters because a written file is compared with this one byte for byte.
  std::vector<uint8_t> Bytes() const {
    // Reserves the header as zeros; its offsets are filled in at the end, once the blocks have
    // been placed.
    std::vector<uint8_t> out(104, 0);
    const uint32_t flagOffset = static_cast<uint32_t>(out.size());
    for (int32_t f : flags) AppendU32(out, static_cast<uint32_t>(f));
    // A row of offset 0 and length 0 means that the string is absent. An empty string still has
    // length 2 for its two NULs, so the two cases stay apart in the file.
    std::vector<std::pair<uint32_t, uint32_t>> rows(kGlobalStringCount, {0, 0});
    // The map runs in ascending index order, which puts the texts in the same order as their rows.
    for (const auto& [i, text] : strings) {
      rows[i] = {static_cast<uint32_t>(out.size()), static_cast<uint32_t>(text.size() + 2)};
      AppendText(out, text);
      out.push_back(0);
      out.push_back(0);
    }
    const uint32_t indexOffset = static_cast<uint32_t>(out.size());
    for (auto [offset, length] : rows) {
      AppendU32(out, offset);
      AppendU32(out, length);
    }
    const uint32_t fontOffset = static_cast<uint32_t>(out.size());
    // The font block starts with the size of one entry, so ten entries make 4 + 10 * 76 = 764
    // bytes, the size stated in the header.
    AppendU32(out, 76);
    for (const auto& slot : fonts) {
      if (!slot) {
        // An all-zero entry has height 0, which tells the reader to leave that slot as it is.
        out.insert(out.end(), 76, 0);
        continue;
      }
      AppendFontLogical(out, slot->font);
      AppendU32(out, static_cast<uint32_t>(slot->cellWidth));
      AppendU32(out, static_cast<uint32_t>(slot->cellHeight));
      // The description (60) and the two cell sizes (8) make 68 bytes; eight zeros fill the entry
      // up to 76.
      out.insert(out.end(), 8, 0);
    }
    const uint32_t nameOffset = static_cast<uint32_t>(out.size());
    AppendText(out, name);
    out.push_back(0);

    // The word at 16 is the header size, and the reader takes no more of the header than it
    // allows. The words at 0 to 12 and at 20 stay zero.
    PutU32(out, 16, 104);
    PutU32(out, 24, flagOffset);
    PutU32(out, 28, 40000);
    PutU32(out, 32, fontOffset);
    PutU32(out, 36, 764);
    PutU32(out, 40, fullScreen);
    PutU32(out, 44, textSpeed);
    PutU32(out, 48, transition);
    PutU32(out, 52, carried1);
    PutU32(out, 56, carried2);
    PutU32(out, 60, select);
    PutU32(out, 64, mouseSelect);
    PutU32(out, 68, nameOffset);
    // The stored length includes the NUL, so an empty name has length 1.
    PutU32(out, 72, static_cast<uint32_t>(name.size() + 1));
    PutU32(out, 76, voices);
    PutU32(out, 80, indexOffset);
    PutU32(out, 84, 80000);
    PutU32(out, 88, playTime);
    PutU32(out, 92, drawingMode);
    PutU32(out, 96, keepResolution);
    PutU32(out, 100, vsync);
    return out;
  }
};

// Every field set to something other than its default.
SystemFixture RichFixture() {
  SystemFixture f;
  f.flags[0] = 1;
  f.flags[1] = -5;
  f.flags[4321] = 77;
  f.flags[9999] = 0x12345678;
  f.strings = {{0, "abcde"}, {7, "\x82\xa0\x82\xa2"}, {9999, "last"}};
  // Heights run from 16 to 25, so a slot read from the wrong entry is noticed. The faces alternate
  // between double-byte and ASCII names.
  for (int i = 0; i < kFontSlotCount; ++i) f.fonts[i] = Slot(16 + i, i % 2 ? kMincho : "Face" + std::to_string(i), 20 + i, 30 + i);
  f.name = kProtagonist;
  f.fullScreen = 1;
  f.textSpeed = 60;
  // Stored as 0xFFFFFFFF and expected back as -1, which shows that the sign survives the unsigned
  // word.
  f.transition = static_cast<uint32_t>(-1);
  f.carried1 = 0xDEADBEEF;
  f.carried2 = 7;
  f.select = 1;
  f.mouseSelect = 1;
  f.voices = 1;
  f.playTime = 3600;
  f.drawingMode = 1;
  f.keepResolution = 1;
  f.vsync = 1;
  return f;
}

// Adds a settings object to the store test's folder, clock and boxes. Fresh imitates a program
// start within a test: a file written before it can be read again with nothing remembered in
// memory.
class SystemFileTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Fresh();
  }
  void TearDown() override {
    // These globals outlive the test object, so they are put back here, or the next test would
    // begin with this one's fonts and a file that counts as read.
    gFontSlots.fill(FontSlot{});
    gSystemFileReadFlag = 0;
    StoreTest::TearDown();
  }
  // New settings with their defaults, default font slots, not yet read.
  void Fresh() {
    settings_ = std::make_unique<AppSettings>();
    AppSettingsInit(*settings_, 0);
    gFontSlots.fill(FontSlot{});
    // With the flag at 0, a write returns true without touching the disk until a read has been
    // tried.
    gSystemFileReadFlag = 0;
  }
  AppSettings& s() { return *settings_; }

  std::unique_ptr<AppSettings> settings_;
};

// A missing file makes the read return false, yet it clears the flags and sets the read flag,
// which allows the write after it. The size is 104 + 40000 + 80000 + 764 + 1 = 120869: header,
// flags, index with no texts before it, fonts, and the NUL of an empty name.
TEST_F(SystemFileTest, FirstStartClearsFlagsKeepsDefaultsAndWritesTheGoldenLayout) {
  s().gGlobalFlags[3] = 9;
  EXPECT_TRUE(SystemFileWrite(s()));  // not read yet: nothing happens
  EXPECT_FALSE(dir_.Exists("System.dat"));

  EXPECT_FALSE(SystemFileRead(s()));
  EXPECT_EQ(gSystemFileReadFlag, 1);
  EXPECT_EQ(s().gGlobalFlags[3], 0);
  EXPECT_EQ(s().gTextSpeed, 30u);
  EXPECT_EQ(s().gTransitionMode, 2);

  ASSERT_TRUE(SystemFileWrite(s()));
  std::vector<uint8_t> file = FileBytes("System.dat");
  ASSERT_EQ(file.size(), 120869u);
  struct Word {
    size_t offset;
    uint32_t value;
  } words[] = {{0, 0},     {4, 0},          {8, 0},     {12, 0},     {16, 104},   {20, 0},
               {24, 104},  {28, 40000},     {32, 120104}, {36, 764}, {44, 30},    {48, 2},
               {68, 120868}, {72, 1},       {80, 40104}, {84, 80000}, {88, 0},    {120104, 76}};
  for (const Word& w : words) EXPECT_EQ(GetU32(file, w.offset), w.value) << "at " << w.offset;
  EXPECT_EQ(file.back(), 0);
  // The default slots are described: height 24, Shift-JIS.
  EXPECT_EQ(GetU32(file, 120108), 24u);
  // The first entry begins at 120108, after the entry size word. Its charSet follows five words
  // and three bytes, 20 + 3 = 23, and its cell width follows the 60-byte description.
  EXPECT_EQ(file[120108 + 23], 128);
  EXPECT_EQ(GetU32(file, 120108 + 60), 24u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"System.dat"});  // no backup, no temporary
}

TEST_F(SystemFileTest, FixtureBuiltFieldByFieldIsReadAndWrittenBackByteForByte) {
  const SystemFixture fixture = RichFixture();
  const std::vector<uint8_t> bytes = fixture.Bytes();
  FileWrite("System.dat", bytes);
  // This flag and the string below are absent from the fixture, so they show that a read replaces
  // old contents and does not merge with them.
  s().gGlobalFlags[2] = 99;
  s().gGlobalStrings[5] = "stale";

  ASSERT_TRUE(SystemFileRead(s()));
  EXPECT_EQ(s().gGlobalFlags, fixture.flags);
  // Compared one by one so that a failure names its index, and so that an absent string is told
  // from an empty one.
  for (int i = 0; i < kGlobalStringCount; ++i) {
    auto it = fixture.strings.find(i);
    if (it == fixture.strings.end()) {
      EXPECT_FALSE(s().gGlobalStrings[i].has_value()) << i;
    } else {
      EXPECT_EQ(s().gGlobalStrings[i], it->second) << i;
    }
  }
  for (int i = 0; i < kFontSlotCount; ++i) EXPECT_EQ(gFontSlots[i], *fixture.fonts[i]) << "slot " << i;
  EXPECT_EQ(s().gProtagonistName, kProtagonist);
  EXPECT_EQ(s().gFullScreen, 1);
  EXPECT_EQ(s().gTextSpeed, 60u);
  EXPECT_EQ(s().gTransitionMode, -1);
  EXPECT_EQ(s().gCarriedWords, (std::array<uint32_t, 2>{0xDEADBEEF, 7}));
  EXPECT_EQ(s().gChoiceFlags, (std::array<uint8_t, 2>{1, 1}));
  EXPECT_EQ(s().gVoicesKeptOnKey, 1);
  EXPECT_EQ(s().gPlayTime, 3600u);
  EXPECT_EQ(s().gConfigDrawingMode, 1u);
  EXPECT_EQ(s().gKeepResolution, 1);
  EXPECT_EQ(s().gVerticalSync, 1);

  ASSERT_TRUE(SystemFileWrite(s()));
  // Nothing advances the clock between the read and this write, so no played seconds are added and
  // even the play time word has to match.
  EXPECT_EQ(FileBytes("System.dat"), bytes);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"System.dat"});  // the backup is gone again
}

TEST_F(SystemFileTest, StringOfFiveBytesTakesSevenAndComesBack) {
  ASSERT_FALSE(SystemFileRead(s()));
  s().gGlobalStrings[0] = "abcde";
  s().gGlobalStrings[2] = "";
  ASSERT_TRUE(SystemFileWrite(s()));
  std::vector<uint8_t> file = FileBytes("System.dat");
  // "abcde" takes 5 + 2 bytes and "" takes 0 + 2, which pushes the index from 40104 to 40113.
  ASSERT_EQ(file.size(), 120869u + 7 + 2);
  EXPECT_EQ(std::string(file.begin() + 40104, file.begin() + 40111), std::string("abcde\0\0", 7));
  const uint32_t index = GetU32(file, 80);
  EXPECT_EQ(index, 40104u + 9);
  EXPECT_EQ(GetU32(file, index), 40104u);
  EXPECT_EQ(GetU32(file, index + 4), 7u);
  EXPECT_EQ(GetU32(file, index + 8), 0u);  // row 1 holds nothing
  // Row 2 begins at index + 16 and its length is the second word, at index + 20. The length 2 is
  // what brings "" back as a present string.
  EXPECT_EQ(GetU32(file, index + 20), 2u);

  Fresh();
  ASSERT_TRUE(SystemFileRead(s()));
  EXPECT_EQ(s().gGlobalStrings[0], "abcde");
  EXPECT_EQ(s().gGlobalStrings[2], "");
  EXPECT_FALSE(s().gGlobalStrings[1].has_value());
}

// The write adds the whole seconds since gPlayTimeStart to the file's value but leaves gPlayTime
// alone. After 5400 ms the file says 100 + 5 and after 15400 ms 100 + 15. If gPlayTime took the
// sum while the start stayed, the first five seconds would count twice and the second file would
// say 120.
TEST_F(SystemFileTest, PlayTimeCountsFromTheSameStartAtEveryWrite) {
  ASSERT_FALSE(SystemFileRead(s()));
  s().gPlayTime = 100;
  s().gPlayTimeStart = ClockMs();
  ClockAdvance(5400);
  ASSERT_TRUE(SystemFileWrite(s()));
  EXPECT_EQ(GetU32(FileBytes("System.dat"), 88), 105u);
  ClockAdvance(10000);
  ASSERT_TRUE(SystemFileWrite(s()));
  EXPECT_EQ(GetU32(FileBytes("System.dat"), 88), 115u);
  EXPECT_EQ(s().gPlayTime, 100u);
}

// A block size of 600 selects the old form, ten 60-byte descriptions with no size word. Otherwise
// the first word gives the entry size, and the cases vary that size, the block size and the bytes
// really present.
TEST_F(SystemFileTest, FontBlockForms) {
  auto described = [](int32_t height, const std::string& face) {
    std::vector<uint8_t> out;
    AppendFontLogical(out, Slot(height, face, 0, 0).font);
    return out;
  };
  // Builds one entry of entrySize bytes. Height 0 gives an all-zero description, cell sizes are
  // added only where 68 bytes leave room for them, and zeros fill the rest.
  auto entry = [&](int32_t height, const std::string& face, uint32_t entrySize, int32_t cw, int32_t ch) {
    std::vector<uint8_t> out = height ? described(height, face) : std::vector<uint8_t>(60, 0);
    if (entrySize >= 68) {
      AppendU32(out, static_cast<uint32_t>(cw));
      AppendU32(out, static_cast<uint32_t>(ch));
    }
    out.resize(entrySize, 0);
    return out;
  };
  // Put into all slots before each read. Where 11 and 12 remain as cell sizes, the file did not
  // supply any; where the whole slot remains, the entry was not taken.
  const FontSlot before = Slot(40, "Before", 11, 12);
  auto with = [&](int32_t height, const std::string& face, int32_t cw, int32_t ch) { return Slot(height, face, cw, ch); };

  struct Case {
    const char* what;
    uint32_t blockSize;          // stated in the header
    std::vector<uint8_t> block;  // what the file holds from the font offset on
    std::array<FontSlot, kFontSlotCount> expected;
  };
  std::vector<Case> cases;
  {
    Case c{"old form of ten bare descriptions", 600, {}, {}};
    for (int i = 0; i < kFontSlotCount; ++i) {
      auto d = i == 3 ? std::vector<uint8_t>(60, 0) : described(10 + i, "Old" + std::to_string(i));
      // The block has no leading size word here, so it comes to exactly 10 * 60 = 600 bytes. Entry
      // 3 has height 0 and must leave its slot unchanged.
      c.block.insert(c.block.end(), d.begin(), d.end());
      c.expected[i] = i == 3 ? before : with(10 + i, "Old" + std::to_string(i), 11, 12);
    }
    cases.push_back(c);
  }
  {
    Case c{"76-byte entries; an entry of height 0 keeps the slot", 764, {}, {}};
    AppendU32(c.block, 76);
    for (int i = 0; i < kFontSlotCount; ++i) {
      auto e = entry(i == 1 ? 0 : 20 + i, "New", 76, 5 + i, 6 + i);
      c.block.insert(c.block.end(), e.begin(), e.end());
      c.expected[i] = i == 1 ? before : with(20 + i, "New", 5 + i, 6 + i);
    }
    cases.push_back(c);
  }
  {
    Case c{"entries of 68 bytes carry the cell sizes", 4 + 68 * 10, {}, {}};
    AppendU32(c.block, 68);
    for (int i = 0; i < kFontSlotCount; ++i) {
      auto e = entry(30, "E68", 68, 8, 9);
      c.block.insert(c.block.end(), e.begin(), e.end());
      c.expected[i] = with(30, "E68", 8, 9);
    }
    cases.push_back(c);
  }
  {
    Case c{"entries of 64 bytes carry only the description", 4 + 64 * 10, {}, {}};
    AppendU32(c.block, 64);
    for (int i = 0; i < kFontSlotCount; ++i) {
      auto e = entry(31, "E64", 64, 0, 0);
      c.block.insert(c.block.end(), e.begin(), e.end());
      // An entry of 64 bytes ends before both cell sizes are complete, so the font changes while
      // the cells keep 11 and 12.
      c.expected[i] = with(31, "E64", 11, 12);
    }
    cases.push_back(c);
  }
  {
    Case c{"larger entries are walked by their size while inside the block", 4 + 100 * 7 + 50, {}, {}};
    AppendU32(c.block, 100);
    for (int i = 0; i < kFontSlotCount; ++i) {
      auto e = entry(50 + i, "Big", 100, 1, 2);
      c.block.insert(c.block.end(), e.begin(), e.end());
      // The stated block is 754 bytes long. Entry 6 ends at 4 + 7 * 100 = 704, but entry 7 would
      // end at 804, so slots 7 to 9 keep their values although the file does hold their entries.
      c.expected[i] = i < 7 ? with(50 + i, "Big", 1, 2) : before;
    }
    cases.push_back(c);
  }
  // The first three sizes cannot hold a 60-byte description, and the last is larger than the
  // block. A size of 0 would also never move on to the next entry.
  for (uint32_t entrySize : {0u, 8u, 59u, 0xFFFFFFFFu}) {
    Case c{"an entry size too small or too large changes nothing", 764, {}, {}};
    AppendU32(c.block, entrySize);
    for (int i = 0; i < kFontSlotCount; ++i) {
      auto e = entry(60, "Bad", 76, 1, 2);
      c.block.insert(c.block.end(), e.begin(), e.end());
    }
    c.expected.fill(before);
    cases.push_back(c);
  }
  {
    Case c{"a block cut by the end of the file", 764, {}, {}};
    AppendU32(c.block, 76);
    for (int i = 0; i < 2; ++i) {
      auto e = entry(70 + i, "Cut", 76, 3, 4);
      c.block.insert(c.block.end(), e.begin(), e.end());
    }
    // The header promises 764 bytes, but the file holds 4 + 2 * 76 + 10 = 166 of them. The third
    // entry is incomplete, so reading stops after two slots.
    c.block.resize(c.block.size() + 10, 0);
    c.expected.fill(before);
    c.expected[0] = with(70, "Cut", 3, 4);
    c.expected[1] = with(71, "Cut", 3, 4);
    cases.push_back(c);
  }
  {
    Case c{"a face name without its NUL is cut to 31 bytes", 764, {}, {}};
    AppendU32(c.block, 76);
    auto e = entry(22, "", 76, 7, 7);
    // Overwrites all 32 bytes of the face name, leaving no terminator. The reader keeps 31 of them
    // so that the last byte can be NUL.
    std::fill(e.begin() + 28, e.begin() + 60, 'F');
    c.block.insert(c.block.end(), e.begin(), e.end());
    c.block.resize(764, 0);
    c.expected.fill(before);
    c.expected[0] = with(22, std::string(31, 'F'), 7, 7);
    cases.push_back(c);
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file(104, 0);
    PutU32(file, 16, 104);
    PutU32(file, 32, 104);
    PutU32(file, 36, c.blockSize);
    file.insert(file.end(), c.block.begin(), c.block.end());
    FileWrite("System.dat", file);
    Fresh();
    // Has to come after Fresh, which would set the slots back to their defaults.
    gFontSlots.fill(before);
    ASSERT_TRUE(SystemFileRead(s()));
    for (int i = 0; i < kFontSlotCount; ++i) EXPECT_EQ(gFontSlots[i], c.expected[i]) << "slot " << i;
  }
}

// A short file still counts as read: words beyond its end are taken as 0, and complete flags and
// index rows before the cut are kept.
TEST_F(SystemFileTest, TruncatedFileIsReadAsFarAsItGoes) {
  const SystemFixture fixture = RichFixture();
  const std::vector<uint8_t> full = fixture.Bytes();
  const uint32_t index = GetU32(full, 80);
  const uint32_t fonts = GetU32(full, 32);
  // The cuts lie on and beside the borders: the header size word ends at 20, text speed begins at
  // 44, the header ends at 104 and the flags at 40104. Two more cut row 0 of the index after three
  // bytes and the index right after row 7.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{19}, size_t{20}, size_t{44}, size_t{45}, size_t{103}, size_t{104},
                     size_t{105}, size_t{20000}, size_t{40103}, size_t{40104}, size_t{40120}, size_t{index + 3},
                     size_t{index + 8 * 7 + 8}, size_t{fonts + 100}, full.size() - 1}) {
    SCOPED_TRACE(cut);
    FileWrite("System.dat", std::vector<uint8_t>(full.begin(), full.begin() + cut));
    Fresh();
    s().gGlobalStrings[7] = "before";
    ASSERT_TRUE(SystemFileRead(s()));
    const bool headerRead = cut >= 20;  // the header size word is there
    for (int i = 0; i < kGlobalFlagCount; ++i) {
      const size_t end = 104 + 4 * i + 4;
      if (headerRead && end <= cut) {
        ASSERT_EQ(s().gGlobalFlags[i], fixture.flags[i]) << i;
      }
      // A flag split by the cut meets neither condition and is not checked. With a cut at 105,
      // flag 0 has one of its four bytes, while flag 1 starts at 108 and must be 0.
      if (end - 4 >= cut) {
        ASSERT_EQ(s().gGlobalFlags[i], 0) << i;
      }
    }
    // A missing word replaces the default 30 with 0. With a cut at 45 the low byte, 60, is present
    // and the three missing bytes count as zero.
    EXPECT_EQ(s().gTextSpeed, cut >= 45 ? 60u : 0u);  // 60 fits in the first byte
    // Index rows that lie in the file bring their strings; the rest are gone.
    if (cut >= 88) {  // the index offset and size are there
      for (int i : {0, 7, 9999}) {
        if (index + 8 * i + 8 <= cut) {
          EXPECT_EQ(s().gGlobalStrings[i], fixture.strings.at(i)) << i;
        } else {
          EXPECT_FALSE(s().gGlobalStrings[i].has_value()) << i;
        }
      }
    } else {
      EXPECT_EQ(s().gGlobalStrings[7], "before");  // no index named: strings untouched
    }
    // The longest cut removes just the final NUL, and the name is still accepted. The other cuts
    // end before the name begins.
    EXPECT_EQ(s().gProtagonistName, cut == full.size() - 1 ? kProtagonist : "");
  }
}

// Each case changes a few header or index words of a good file, and the read must still succeed.
// Blocks are limited to the file and to their known maximum, and damage to one block leaves the
// others readable.
TEST_F(SystemFileTest, DamagedHeaderFieldsAreBounded) {
  const SystemFixture fixture = RichFixture();
  const std::vector<uint8_t> full = fixture.Bytes();
  const uint32_t index = GetU32(full, 80);
  const uint32_t nameOffset = GetU32(full, 68);
  const uint32_t size = static_cast<uint32_t>(full.size());
  struct Patch {
    size_t offset;
    uint32_t value;
  };
  struct Case {
    const char* what;
    std::vector<Patch> patches;
    std::function<void(AppSettings&)> check;
  };
  // The offset size - 3 points at the file's last three bytes, 8C F6 00, which are the end of the
  // name and its NUL. A row of length 3 fits and yields the two bytes before the NUL. A row of
  // length 4 goes one byte too far, and its string is dropped, not shortened.
  const Case cases[] = {
      {"header size 40 leaves later fields 0",
       {{16, 40}},
       [&](AppSettings& s) {
         EXPECT_EQ(s.gGlobalFlags, fixture.flags);
         EXPECT_EQ(s.gFullScreen, 0);
         EXPECT_EQ(s.gTextSpeed, 0u);
         // A header of 40 bytes ends before the index words at 80 and 84, so no index is named and
         // the strings stay untouched.
         EXPECT_EQ(s.gGlobalStrings[7], "before");
         EXPECT_EQ(s.gProtagonistName, "");
         EXPECT_EQ(gFontSlots[0], *fixture.fonts[0]);  // its words lie before 40
       }},
      {"header size above 104 reads 104 bytes",
       {{16, 5000}},
       [&](AppSettings& s) {
         EXPECT_EQ(s.gTextSpeed, 60u);
         EXPECT_EQ(s.gProtagonistName, kProtagonist);
       }},
      {"flag block past the end", {{24, 0xFFFFFFF0}}, [](AppSettings& s) { EXPECT_EQ(s.gGlobalFlags[9999], 0); }},
      {"flag block size beyond 40000", {{28, 0xFFFFFFFF}}, [&](AppSettings& s) { EXPECT_EQ(s.gGlobalFlags, fixture.flags); }},
      {"short flag block", {{28, 8}},
       [&](AppSettings& s) {
         // Eight bytes hold flags 0 and 1; the flags after them become 0.
         EXPECT_EQ(s.gGlobalFlags[1], -5);
         EXPECT_EQ(s.gGlobalFlags[9999], 0);
       }},
      {"string index past the end",
       {{80, size + 100}},
       [](AppSettings& s) {
         for (const auto& t : s.gGlobalStrings) ASSERT_FALSE(t.has_value());
       }},
      {"string index size beyond 10000 rows", {{84, 0xFFFFFFFF}}, [](AppSettings& s) { EXPECT_EQ(s.gGlobalStrings[9999], "last"); }},
      {"string row running past the end",
       {{index, size - 3}, {index + 4, 0xFFFFFFFF}},
       [](AppSettings& s) {
         // In 32 bits, offset plus length would wrap round to size - 4 and seem to lie inside the
         // file, so the bound has to hold without that sum. The other rows are still read.
         EXPECT_FALSE(s.gGlobalStrings[0].has_value());
         EXPECT_EQ(s.gGlobalStrings[7], "\x82\xa0\x82\xa2");
       }},
      {"string row one byte past the end",
       {{index, size - 3}, {index + 4, 4}},
       [](AppSettings& s) { EXPECT_FALSE(s.gGlobalStrings[0].has_value()); }},
      {"string row ending at the end", {{index, size - 3}, {index + 4, 3}},
       [](AppSettings& s) { EXPECT_EQ(s.gGlobalStrings[0], std::string("\x8c\xf6", 2)); }},
      {"string row far outside", {{index, 0xFFFFFFFF}, {index + 4, 0xFFFFFFFF}},
       [](AppSettings& s) { EXPECT_FALSE(s.gGlobalStrings[0].has_value()); }},
      {"font block past the end", {{32, 0xFFFFFFFF}}, [](AppSettings&) { EXPECT_EQ(gFontSlots[0], FontSlot{}); }},
      {"font block size huge", {{36, 0xFFFFFFFF}}, [](AppSettings&) { EXPECT_EQ(gFontSlots[9].font.height, 25); }},
      {"name past the end", {{68, 0xFFFFFFF0}, {72, 100}}, [](AppSettings& s) { EXPECT_EQ(s.gProtagonistName, ""); }},
      {"name length huge", {{72, 0xFFFFFFFF}}, [](AppSettings& s) { EXPECT_EQ(s.gProtagonistName, kProtagonist); }},
      {"name without its NUL at the end",
       {{68, nameOffset + 2}, {72, 4}},
       [](AppSettings& s) { EXPECT_EQ(s.gProtagonistName, kProtagonist.substr(2)); }},
      {"flags stored as other non-zero values", {{40, 2}, {60, 0x100}},
       [](AppSettings& s) {
         EXPECT_EQ(s.gFullScreen, 1);
         // The stored word is 0x100, whose low byte is 0. It has to be tested against zero as a
         // whole word, since narrowing it to a byte would lose the flag.
         EXPECT_EQ(s.gChoiceFlags[0], 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = full;
    for (const Patch& p : c.patches) PutU32(file, p.offset, p.value);
    FileWrite("System.dat", file);
    Fresh();
    // Tells strings left alone, which still say "before", from strings that were cleared or
    // loaded.
    s().gGlobalStrings[7] = "before";
    ASSERT_TRUE(SystemFileRead(s()));
    c.check(s());
  }
}

// Rows that all point at one block can ask for far more text than the file
// holds; what they read and what is written back stay within its size.
TEST_F(SystemFileTest, RowsSharingOneBlockCannotBlowUpTheFile) {
  // The first length fits the shared block of 20000 characters and two NULs; the second is far
  // longer than the file. Ten thousand rows of the first kind would ask for 200 MB from a file of
  // 140871 bytes.
  for (uint32_t rowLength : {20000u + 2u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(rowLength);
    std::vector<uint8_t> file = SystemFixture().Bytes();
    const uint32_t index = GetU32(file, 80);
    const uint32_t block = static_cast<uint32_t>(file.size());
    file.insert(file.end(), 20000, 'x');
    file.push_back(0);
    file.push_back(0);
    for (uint32_t i = 0; i < kGlobalStringCount; ++i) {
      PutU32(file, index + 8 * i, block);
      PutU32(file, index + 8 * i + 4, rowLength);
    }
    FileWrite("System.dat", file);
    Fresh();
    ASSERT_TRUE(SystemFileRead(s()));
    size_t total = 0;
    for (const auto& text : s().gGlobalStrings) total += text ? text->size() : 0;
    // With 20000 characters per row, this limit leaves room for at most seven strings.
    EXPECT_LE(total, file.size());
    if (rowLength < file.size()) {
      EXPECT_EQ(s().gGlobalStrings[0], std::string(20000, 'x'));
    }
    ASSERT_TRUE(SystemFileWrite(s()));
    EXPECT_LT(FileBytes("System.dat").size(), 2 * file.size());
  }
}

// Holds the file as another opener would.
class HeldFile {
 public:
  // The lock belongs to this separate open of the file and lasts until Release or the end of the
  // object. EXPECT is used because the ASSERT macros cannot be used in a constructor.
  explicit HeldFile(const std::string& path) {
    EXPECT_TRUE(file_.Open(path, FileOpenMode::Read));
    EXPECT_TRUE(file_.LockExclusive());
  }
  void Release() { file_.Close(); }

 private:
  FileHandle file_;
};

TEST_F(SystemFileTest, GiveUpAtOnceShowsNoBoxAndDoesNotWait) {
  FileWrite("System.dat", RichFixture().Bytes());
  const std::vector<uint8_t> old = FileBytes("System.dat");
  // With this set, a failed access returns false at the first attempt, without waiting or asking.
  s().FileWriteFalseContinue = 1;
  s().gGlobalFlags[0] = 5;
  HeldFile held("System.dat");

  EXPECT_FALSE(SystemFileRead(s()));
  // A failed read still clears the flags and sets the read flag, so later writes go ahead.
  EXPECT_EQ(s().gGlobalFlags[0], 0);
  EXPECT_EQ(gSystemFileReadFlag, 1);
  EXPECT_FALSE(SystemFileWrite(s()));
  EXPECT_EQ(ClockMs(), kClockStart);  // nothing was retried
  EXPECT_TRUE(noBoxes_.seen().empty());
  EXPECT_EQ(FileBytes("System.dat"), old);
  EXPECT_EQ(FileBytes("System.dat.bak"), old);  // a failed write keeps the backup

  held.Release();
  EXPECT_TRUE(SystemFileWrite(s()));
  EXPECT_FALSE(dir_.Exists("System.dat.bak"));
  // The file that could not be read is kept beside the new one, once.
  EXPECT_EQ(FileBytes("System.dat.unread"), old);
  s().gGlobalFlags[0] = 6;
  EXPECT_TRUE(SystemFileWrite(s()));
  EXPECT_EQ(FileBytes("System.dat.unread"), old);
  EXPECT_EQ(GetU32(FileBytes("System.dat"), 104), 6u);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"System.dat", "System.dat.unread"}));
}

TEST_F(SystemFileTest, UnreadFileThatCannotBeKeptIsNotReplaced) {
  FileWrite("System.dat", RichFixture().Bytes());
  const std::vector<uint8_t> old = FileBytes("System.dat");
  HeldFile held("System.dat");
  {
    BoxScript boxes({{IDIGNORE, nullptr}});
    UseBoxes(boxes);
    EXPECT_FALSE(SystemFileRead(s()));
  }
  // Released before the write, so that the blocked move to ".unread" is the one thing left to
  // fail. The write then has to stop and leave "System.dat" as it was.
  held.Release();
  // A folder with something in it cannot be renamed over.
  dir_.MakeDir("System.dat.unread");
  dir_.WriteFile("System.dat.unread/x", "x");
  BoxScript boxes({{IDCANCEL, nullptr}});
  UseBoxes(boxes);
  EXPECT_FALSE(SystemFileWrite(s()));
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].request.flags, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
  EXPECT_EQ(FileBytes("System.dat"), old);
}

// Ten waits of 100 ms pass before a box appears, and Retry starts another ten. The boxes therefore
// come 1000 and 2000 ms after the start; the second releases the lock before it answers, so the
// following attempt succeeds.
TEST_F(SystemFileTest, ReadRetriesThenAsksAndRetryGoesOn) {
  FileWrite("System.dat", RichFixture().Bytes());
  HeldFile held("System.dat");
  BoxScript boxes({{IDRETRY, nullptr}, {IDRETRY, [&] { held.Release(); }}});
  UseBoxes(boxes);

  ASSERT_TRUE(SystemFileRead(s()));
  EXPECT_EQ(s().gTextSpeed, 60u);
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(boxes.seen()[0].clockMs, kClockStart + 10 * 100);
  EXPECT_EQ(boxes.seen()[1].clockMs, kClockStart + 20 * 100);
  const MessageBoxRequest& box = boxes.seen()[0].request;
  EXPECT_EQ(box.caption, "File Access Error");
  EXPECT_EQ(box.flags, static_cast<uint32_t>(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION));
  // The error code is printed in hexadecimal: EWOULDBLOCK is 11 on Linux, hence "b".
  EXPECT_EQ(box.text, "filename:System.dat\nerrorcode:b\n\nerrorcomment:" + SystemErrorText(EWOULDBLOCK) + "\n");
}

// Ignore, Abort and a closed box all end in a failed read with cleared flags and default settings.
// Abort also calls the hook, which merely counts here and returns, so the read can finish and be
// checked.
TEST_F(SystemFileTest, ReadGivenUpByThePlayer) {
  struct Case {
    int answer;
    int aborts;
  } cases[] = {{IDIGNORE, 0}, {IDABORT, 1}, {0, 0} /* box closed */};
  FileWrite("System.dat", RichFixture().Bytes());
  HeldFile held("System.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Fresh();
    gAbortCount = 0;
    s().gGlobalFlags[1] = 3;
    BoxScript boxes({{c.answer, nullptr}});
    UseBoxes(boxes);
    EXPECT_FALSE(SystemFileRead(s()));
    EXPECT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(gAbortCount, c.aborts);
    EXPECT_EQ(s().gGlobalFlags[1], 0);
    EXPECT_EQ(s().gTextSpeed, 30u);
    EXPECT_EQ(gSystemFileReadFlag, 1);
  }
}

TEST_F(SystemFileTest, AbortEndsTheProcessWithCodeThree) {
  FileWrite("System.dat", RichFixture().Bytes());
  HeldFile held("System.dat");
  // The statement runs in a child process, so neither the exit nor the removed hook reaches the
  // other tests. Without a hook, Abort really ends that process.
  EXPECT_EXIT(
      {
        StoreFileAbortHookSet(nullptr);
        BoxScript boxes({{IDABORT, nullptr}});
        UseBoxes(boxes);
        SystemFileRead(s());
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(SystemFileTest, WriteRetriesThenAsksWithRetryAndCancel) {
  FileWrite("System.dat", RichFixture().Bytes());
  // A successful read first means that the file need not be kept as ".unread", so the folder holds
  // a single file at the end.
  ASSERT_TRUE(SystemFileRead(s()));
  const std::vector<uint8_t> old = FileBytes("System.dat");
  s().gGlobalFlags[0] = 42;
  HeldFile held("System.dat");
  {
    BoxScript boxes({{IDCANCEL, nullptr}});
    UseBoxes(boxes);
    EXPECT_FALSE(SystemFileWrite(s()));
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].request.flags, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes.seen()[0].clockMs, kClockStart + 1000);
    EXPECT_EQ(FileBytes("System.dat"), old);
    // The backup is made before the new file is attempted and stays after a failure. The
    // successful write further down removes it.
    EXPECT_EQ(FileBytes("System.dat.bak"), old);
  }
  BoxScript boxes({{IDRETRY, [&] { held.Release(); }}});
  UseBoxes(boxes);
  EXPECT_TRUE(SystemFileWrite(s()));
  EXPECT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(GetU32(FileBytes("System.dat"), 104), 42u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"System.dat"});
}

TEST_F(SystemFileTest, WriteIntoAFullDiskKeepsTheOldFile) {
  FileWrite("System.dat", {'o', 'l', 'd'});
  // Three bytes are enough for a successful read, because missing contents count as zeros.
  ASSERT_TRUE(SystemFileRead(s()));
  struct Case {
    bool giveUpAtOnce;
    size_t boxes;
    uint32_t waited;
  } cases[] = {{true, 0, 0}, {false, 1, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.giveUpAtOnce);
    s().FileWriteFalseContinue = c.giveUpAtOnce;
    BoxScript boxes({{IDCANCEL, nullptr}});
    UseBoxes(boxes);
    const uint32_t start = ClockMs();
    {
      // The new file needs over 120000 bytes and breaks the limit, while the three-byte backup
      // fits. The inner block lifts the limit again before the results are checked.
      FileSizeLimit limit(4096);
      EXPECT_FALSE(SystemFileWrite(s()));
    }
    EXPECT_EQ(ClockMs() - start, c.waited);
    ASSERT_EQ(boxes.seen().size(), c.boxes);
    if (c.boxes) {
      // EFBIG is 27, which the box shows in hexadecimal as 1b.
      EXPECT_NE(boxes.seen()[0].request.text.find("errorcode:1b\n"), std::string::npos);  // EFBIG
    }
    EXPECT_EQ(dir_.ReadFile("System.dat"), "old");
    EXPECT_EQ(dir_.ReadFile("System.dat.bak"), "old");
    // No temporary file may remain from the failed attempt; the old file and its backup are all
    // that is left.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"System.dat", "System.dat.bak"}));
  }
}

TEST_F(SystemFileTest, LivesInTheSaveDirectoryWhateverItsCase) {
  dir_.MakeDir("save");
  s().gSaveDataDirectory = "SAVE\\";
  // The path keeps the spelling of the setting, backslash included. Matching it to the folder
  // "save" happens when the file is opened, so "SAVE\\" and "Save\\" reach the same file.
  EXPECT_EQ(SystemFilePath(s()), "SAVE\\System.dat");
  ASSERT_FALSE(SystemFileRead(s()));
  s().gGlobalFlags[5] = 55;
  ASSERT_TRUE(SystemFileWrite(s()));
  EXPECT_EQ(FolderEntries("save"), std::vector<std::string>{"System.dat"});
  EXPECT_FALSE(dir_.Exists("System.dat"));

  Fresh();
  s().gSaveDataDirectory = "Save\\";
  ASSERT_TRUE(SystemFileRead(s()));
  EXPECT_EQ(s().gGlobalFlags[5], 55);

  // A save directory that does not exist makes writes fail.
  s().gSaveDataDirectory = "missing\\";
  // Makes the failing write return at once; otherwise it would ask, and a box without a script
  // fails the test.
  s().FileWriteFalseContinue = 1;
  EXPECT_FALSE(SystemFileWrite(s()));
  s().gSaveDataDirectory.reset();
  EXPECT_EQ(SystemFilePath(s()), "System.dat");
}

}  // namespace
