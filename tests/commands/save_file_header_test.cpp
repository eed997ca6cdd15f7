// The header reader of the save files: the slot paths, the checked header
// and the single-block readers the menus and the save slot cards use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/save_file_header.h"
#include "shell/app_settings.h"
#include "shell/little_endian.h"
#include "tests/script/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A file built by hand: header, comment, index text, caption, a 4-byte
// stand-in thumbnail and one byte of engine state.
struct HandFile {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(72, 0);
  uint32_t Append(const std::string& text, bool nul = true) {
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (nul) bytes.push_back(0);
    return at;
  }
  void Pair(uint32_t field, uint32_t offset, uint32_t size) {
    LeU32Put(bytes.data() + field, offset);
    LeU32Put(bytes.data() + field + 4, size);
  }
  HandFile() {
    std::memcpy(bytes.data(), "Quez  \0\0", 8);
    LeU32Put(bytes.data() + 8, 72);
    Pair(16, Append("comment"), 8);
    Pair(24, Append("index"), 6);
    Pair(64, Append("caption"), 8);
    Pair(48, Append("BMxx", false), 4);
    Pair(32, Append("", true), 1);
  }
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

class SaveFileHeaderTest : public EngineTest {
 protected:
  TempDir dir_;
};

TEST_F(SaveFileHeaderTest, SlotPathsFollowTheSaveDirectory) {
  EXPECT_EQ(SaveDataPathMake(3), "savedata.003");
  EXPECT_EQ(SaveDataPathMake(-1), "savedata.-001");
  EXPECT_EQ(SaveDataPathMake(1000), "savedata.1000");
  gAppSettings->gSaveDataDirectory = std::string("save\\");
  EXPECT_EQ(SaveDataPathMake(0), "save\\savedata.000");
  EXPECT_EQ(SaveDataNamedPathMake(kSaveDataSnapshotName), "save\\savedata.---");
  gAppSettings->gSaveDataDirectory = std::string(5000, 'd');
  EXPECT_EQ(SaveDataPathMake(1), "");
}

TEST_F(SaveFileHeaderTest, ReadsCommentSecondLineTimeAndThumbnail) {
  HandFile file;
  dir_.WriteFile("savedata.001", file.Text());
  std::string comment, second;
  ASSERT_TRUE(SaveDataCommentsGet(1, comment, 256, second, 256));
  EXPECT_EQ(comment, "comment");
  EXPECT_EQ(second, "index");
  std::vector<uint8_t> thumbnail;
  ASSERT_TRUE(SaveDataThumbnailGet(1, thumbnail));
  EXPECT_EQ(std::string(thumbnail.begin(), thumbnail.end()), "BMxx");
  uint64_t time = 0;
  ASSERT_TRUE(SaveDataTimeGet(1, time));
  EXPECT_GT(time, 0u);
  // Without an index text the second line is the caption; buffers cut the texts.
  file.Pair(24, 0, 0);
  dir_.WriteFile("savedata.002", file.Text());
  ASSERT_TRUE(SaveDataCommentsGet(2, comment, 4, second, 256));
  EXPECT_EQ(comment, "com");
  EXPECT_EQ(second, "caption");
  // A missing slot cannot be opened.
  EXPECT_FALSE(SaveDataCommentGet(9, comment, 256));
  EXPECT_FALSE(SaveDataTimeGet(9, time));
}

TEST_F(SaveFileHeaderTest, ACutNeverSplitsADoubleByteCharacter) {
  HandFile file;
  // "a" and two double-byte characters: four bytes of text keep "a" and the first one, two only "a".
  file.Pair(16, file.Append("a\x82\xA0\x82\xA2"), 6);
  dir_.WriteFile("savedata.001", file.Text());
  std::string comment;
  ASSERT_TRUE(SaveDataCommentGet(1, comment, 5));
  EXPECT_EQ(comment, "a\x82\xA0");
  ASSERT_TRUE(SaveDataCommentGet(1, comment, 3));
  EXPECT_EQ(comment, "a");
}

TEST_F(SaveFileHeaderTest, DamagedHeadersGiveEmptyOutputs) {
  struct Case {
    const char* what;
    void (*damage)(HandFile&);
  } cases[] = {
      {"bad magic", [](HandFile& f) { f.bytes[3] = 'Z'; }},
      {"zero header", [](HandFile& f) { std::fill(f.bytes.begin(), f.bytes.begin() + 72, 0); }},
      {"comment past the end", [](HandFile& f) { f.Pair(16, static_cast<uint32_t>(f.bytes.size()), 1); }},
      {"comment size wraps", [](HandFile& f) { f.Pair(16, 80, 0xFFFFFFF0u); }},
      {"thumbnail inside the header", [](HandFile& f) { f.Pair(48, 4, 4); }},
      {"only the header", [](HandFile& f) { f.bytes.resize(72); }},
  };
  for (const Case& c : cases) {
    HandFile file;
    c.damage(file);
    dir_.WriteFile("savedata.001", file.Text());
    std::string comment = "x", second = "x";
    std::vector<uint8_t> thumbnail(3);
    EXPECT_TRUE(SaveDataCommentsGet(1, comment, 256, second, 256)) << c.what;
    EXPECT_EQ(comment, "") << c.what;
    EXPECT_EQ(second, "") << c.what;
    EXPECT_TRUE(SaveDataThumbnailGet(1, thumbnail)) << c.what;
    EXPECT_TRUE(thumbnail.empty()) << c.what;
  }
}

TEST_F(SaveFileHeaderTest, AShortHeaderSizeReadsTheLaterPairsAsZero) {
  HandFile file;
  LeU32Put(file.bytes.data() + 8, 40);  // comment, index text and engine state only
  SaveDataHeader header;
  ASSERT_TRUE(SaveDataHeaderParse(file.bytes, header));
  EXPECT_TRUE(header.comment.present());
  EXPECT_TRUE(header.indexText.present());
  EXPECT_FALSE(header.caption.present());
  EXPECT_FALSE(header.thumbnail.present());
  EXPECT_EQ(header.headerSize, 40u);
}

}  // namespace
