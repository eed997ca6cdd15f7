// The save files as whole files: the bytes a save writes (read back by a
// reader of the test's own), what a load restores of the file's own blocks
// and what it does with the select-point save, damaged files refused with the
// engine untouched, the block replacers, and writes that fail or are cut
// short leaving the old slot whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commands/save_files.h"
#include "graphics/graphic_layer.h"
#include "script/command_table.h"
#include "platform/system/atomic_file.h"
#include "tests/commands/layer_commands_fixture.h"

namespace {

using Bytes8 = std::vector<uint8_t>;

uint32_t U32(const Bytes8& b, size_t at) {
  if (at > b.size() || b.size() - at < 4) {
    ADD_FAILURE() << "read past the end at " << at;
    return 0;
  }
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
void Put32(Bytes8& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
std::string Text(const Bytes8& b, size_t at, size_t size) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, size);
}

// The header as the test reads it: the seven pairs by their field offsets.
struct Pair {
  uint32_t at, size;
  uint32_t end() const { return at + size; }
};
struct Header {
  Pair comment, index, state, history, thumbnail, selectPoint, caption;
};
Header HeaderOf(const Bytes8& b) {
  auto pair = [&](size_t field) { return Pair{U32(b, field), U32(b, field + 4)}; };
  return {pair(16), pair(24), pair(32), pair(40), pair(48), pair(56), pair(64)};
}

TextHistoryItem Glyph(int32_t layer, char c, int32_t x) {
  TextHistoryItem item;
  item.layer = layer;
  item.kind = 3;
  item.x = x;
  item.y = 4;
  item.character[0] = c;
  item.fontNumber = 2;
  item.textColour = 0xFFFFFF;
  return item;
}

class SaveFilesTest : public LayerCommandsTest {
 protected:
  void SetUp() override {
    LayerCommandsTest::SetUp();
    SaveFilesHooksInstall();
    // A screen of one colour for the thumbnail.
    std::lock_guard lock(gScreenLock);
    GraphicLayer* back = GraphicLayerCreate(List(), 0);
    ImageCreate(back->image, 160, 120, 32);
    ImageFill(back->image, 0x00336699);
    back->visible = 1;
  }

  Bytes8 FileBytes(const std::string& name) {
    const std::string text = dir_.ReadFile(name);
    return Bytes8(text.begin(), text.end());
  }
  void FileBytesWrite(const std::string& name, const Bytes8& bytes) {
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  // Two pages of history, the second with its voices.
  void HistoryFill() {
    ScriptEngine& e = engine();
    TextHistoryClear(e);
    e.textHistory[0].items = {Glyph(10, 'a', 0), Glyph(10, 'b', 16)};
    e.textHistory[1].items = {Glyph(11, 'c', 0)};
    e.textHistory[1].voiceNames = "v1.ogg\tv2.ogg";
    e.historyWriteIndex = 2;
  }
  std::vector<TextHistoryRow> HistoryRows() {
    std::vector<TextHistoryRow> rows;
    for (uint32_t i = engine().historyReadIndex; i != engine().historyWriteIndex; i = (i + 1) % kTextHistoryRows)
      rows.push_back(engine().textHistory[i]);
    return rows;
  }
};

bool SameRows(const std::vector<TextHistoryRow>& a, const std::vector<TextHistoryRow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (a[r].voiceNames != b[r].voiceNames || a[r].items.size() != b[r].items.size()) return false;
    for (size_t i = 0; i < a[r].items.size(); ++i) {
      uint8_t x[kTextHistoryItemSize], y[kTextHistoryItemSize];
      TextHistoryItemWrite(a[r].items[i], x);
      TextHistoryItemWrite(b[r].items[i], y);
      if (std::memcmp(x, y, sizeof x) != 0) return false;
    }
  }
  return true;
}

TEST_F(SaveFilesTest, EverySaveDataCommandHasItsHandler) {
  for (const char* name : {"SaveDataSave", "SaveDataLoad", "SaveDataCheck", "SaveDataDelete", "SaveDataCopy",
                           "SaveDataCommentChange", "SaveDataThumbnailChange"}) {
    const int32_t row = ScriptCommandFind(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << name;
  }
}

TEST_F(SaveFilesTest, AWholeFileReadsBackFieldByField) {
  gAppSettings->SelectPointSaveDataEnable = 1;
  engine().Flag[1] = 5;
  ASSERT_TRUE(SaveDataSlotWrite(0, engine()));
  const Bytes8 slot0 = FileBytes("savedata.000");
  engine().indexText = "index";
  HistoryFill();

  Bytes8 file;
  ASSERT_TRUE(SaveDataImageBuild(engine(), "savedata.003", std::string(300, 'c'), file));
  ASSERT_GT(file.size(), 72u);
  EXPECT_EQ(Text(file, 0, 8), std::string("Quez  \0\0", 8));
  EXPECT_EQ(U32(file, 8), 72u);
  EXPECT_EQ(U32(file, 12), 0u);
  const Header h = HeaderOf(file);
  // The blocks in writing order, each where the one before ended.
  EXPECT_EQ(h.comment.at, 72u);
  ASSERT_EQ(h.comment.size, 256u);  // 255 bytes and the NUL
  EXPECT_EQ(Text(file, h.comment.at, 256), std::string(255, 'c') + '\0');
  EXPECT_EQ(h.index.at, h.comment.end());
  EXPECT_EQ(Text(file, h.index.at, h.index.size), std::string("index\0", 6));
  EXPECT_EQ(h.caption.at, h.index.end());
  EXPECT_EQ(Text(file, h.caption.at, h.caption.size), std::string("caption\0", 8));

  // The thumbnail: a 24-bit BMP of 80 x 60 stretched from the screen.
  const Pair t = h.thumbnail;
  EXPECT_EQ(t.at, h.caption.end());
  ASSERT_EQ(t.size, 54u + 240u * 60u);
  EXPECT_EQ(Text(file, t.at, 2), "BM");
  EXPECT_EQ(U32(file, t.at + 2), t.size);
  EXPECT_EQ(U32(file, t.at + 10), 54u);
  EXPECT_EQ(U32(file, t.at + 18), 80u);
  EXPECT_EQ(U32(file, t.at + 22), 60u);
  EXPECT_EQ(file[t.at + 28], 24);
  for (uint32_t pixel : {0u, 80u * 30u + 40u, 80u * 60u - 1u}) {
    const size_t at = t.at + 54 + pixel / 80 * 240 + pixel % 80 * 3;
    EXPECT_EQ(file[at] | file[at + 1] << 8 | file[at + 2] << 16, 0x336699) << pixel;
  }

  // The engine-state section follows, its own header first (332 bytes, positions absolute).
  EXPECT_EQ(h.state.at, t.end());
  EXPECT_EQ(U32(file, h.state.at), 332u);
  EXPECT_EQ(U32(file, h.state.at + 20), h.state.at + 332);  // the Flag block right after it
  EXPECT_EQ(U32(file, U32(file, h.state.at + 20) + 4), 5u);  // Flag[1]

  // The history rows: count, items, voice-names length, voice names.
  EXPECT_EQ(h.history.at, h.state.end());
  size_t at = h.history.at;
  EXPECT_EQ(U32(file, at), 2u);
  EXPECT_EQ(U32(file, at + 4), 10u);       // layer
  EXPECT_EQ(U32(file, at + 8), 3u);        // kind
  EXPECT_EQ(U32(file, at + 28 + 4 + 8), 16u);  // second item's x
  EXPECT_EQ(Text(file, at + 4 + 16, 4), std::string("a\0\0\0", 4));
  at += 4 + 2 * 28;
  EXPECT_EQ(U32(file, at), 0u);  // no voices
  at += 4;
  EXPECT_EQ(U32(file, at), 1u);
  at += 4 + 28;
  EXPECT_EQ(U32(file, at), 14u);
  EXPECT_EQ(Text(file, at + 4, 14), std::string("v1.ogg\tv2.ogg\0", 14));
  at += 4 + 14;
  EXPECT_EQ(h.history.end(), at);

  // The select-point save, whole, and nothing after it.
  EXPECT_EQ(h.selectPoint.at, h.history.end());
  ASSERT_EQ(h.selectPoint.size, slot0.size());
  EXPECT_TRUE(std::equal(slot0.begin(), slot0.end(), file.begin() + h.selectPoint.at));
  EXPECT_EQ(file.size(), h.selectPoint.end());
  // That copy is itself a whole file, without a copy of its own.
  EXPECT_EQ(HeaderOf(slot0).selectPoint.size, 0u);
}

TEST_F(SaveFilesTest, TextsAreCutAtACharacterBoundary) {
  // 254 bytes and a double-byte character: the character does not fit.
  const std::string comment = std::string(254, 'a') + "\x82\xA0";
  ASSERT_TRUE(SaveDataSlotWriteWithComment(1, engine(), comment));
  const Bytes8 file = FileBytes("savedata.001");
  EXPECT_EQ(HeaderOf(file).comment.size, 255u);
  std::string read;
  ASSERT_TRUE(SaveDataCommentGet(1, read, 256));
  EXPECT_EQ(read, std::string(254, 'a'));
}

TEST_F(SaveFilesTest, ALoadRestoresTheFileBlocksAndHandsOnTheSelectPointSave) {
  gAppSettings->SelectPointSaveDataEnable = 1;
  engine().Flag[2] = 1;
  ASSERT_TRUE(SaveDataSlotWrite(0, engine()));
  const Bytes8 slot0 = FileBytes("savedata.000");
  engine().Flag[2] = 2;
  engine().indexText = "chapter";
  HistoryFill();
  const std::vector<TextHistoryRow> rows = HistoryRows();
  ASSERT_TRUE(SaveDataSlotWriteWithComment(3, engine(), "note"));

  // Everything changes, slot 0 too.
  engine().Flag[2] = 9;
  engine().indexText.reset();
  gGameWindow->caption = "other";
  TextHistoryClear(engine());
  engine().textHistory[0].items = {Glyph(10, 'z', 0)};
  engine().historyWriteIndex = 1;
  FileBytesWrite("savedata.000", Bytes8{1, 2, 3});

  ASSERT_TRUE(SaveDataSlotLoad(3, engine()));
  EXPECT_EQ(engine().Flag[2], 2);
  EXPECT_EQ(engine().indexText, std::optional<std::string>("chapter"));
  EXPECT_EQ(gGameWindow->caption, "caption");
  EXPECT_TRUE(SameRows(HistoryRows(), rows));
  EXPECT_EQ(FileBytes("savedata.000"), slot0);  // the copy the save carried

  // Loading slot 0 itself uses it up; a save without an index text loads none.
  ASSERT_TRUE(SaveDataSlotLoad(0, engine()));
  EXPECT_EQ(engine().Flag[2], 1);
  EXPECT_FALSE(engine().indexText.has_value());
  EXPECT_FALSE(dir_.Exists("savedata.000"));

  // Without the option no copy is written back, and slot 0 goes all the same.
  FileBytesWrite("savedata.000", slot0);
  gAppSettings->SelectPointSaveDataEnable = 0;
  ASSERT_TRUE(SaveDataSlotLoad(3, engine()));
  EXPECT_FALSE(dir_.Exists("savedata.000"));
}

TEST_F(SaveFilesTest, WithoutHistoryDataTheHistoryPairIsEmpty) {
  gAppSettings->SaveDataIntoHistoryData = 0;
  HistoryFill();
  ASSERT_TRUE(SaveDataSlotWrite(1, engine()));
  const Bytes8 file = FileBytes("savedata.001");
  const Header h = HeaderOf(file);
  EXPECT_EQ(h.history.at, h.state.end());
  EXPECT_EQ(h.history.size, 0u);
  ASSERT_TRUE(SaveDataSlotLoad(1, engine()));
  EXPECT_TRUE(HistoryRows().empty());
}

// Each damage refused: the engine, the screen and slot 0 stay as they were.
TEST_F(SaveFilesTest, DamagedFilesAreRefusedWithTheEngineUntouched) {
  gAppSettings->SelectPointSaveDataEnable = 1;
  ASSERT_TRUE(SaveDataSlotWrite(0, engine()));
  engine().indexText = "saved";
  HistoryFill();
  engine().Flag[1] = 1;
  ASSERT_TRUE(SaveDataSlotWrite(2, engine()));
  const Bytes8 good = FileBytes("savedata.002");
  const Header h = HeaderOf(good);
  ASSERT_GT(h.selectPoint.size, 0u);
  ASSERT_GT(h.history.size, 0u);

  struct Case {
    std::string what;
    Bytes8 bytes;
  };
  std::vector<Case> cases;
  auto cut = [&](const std::string& what, size_t size) {
    cases.push_back({what + " (" + std::to_string(size) + " bytes)", Bytes8(good.begin(), good.begin() + size)});
  };
  for (const auto& [name, pair] : std::vector<std::pair<std::string, Pair>>{{"comment", h.comment},
                                                                             {"index", h.index},
                                                                             {"caption", h.caption},
                                                                             {"thumbnail", h.thumbnail},
                                                                             {"state", h.state},
                                                                             {"history", h.history},
                                                                             {"select point", h.selectPoint}}) {
    cut("cut inside " + name, pair.at + pair.size / 2);
    if (pair.end() < good.size()) cut("cut at the end of " + name, pair.end());
    cut("cut one short of the end of " + name, pair.end() - 1);
  }
  cut("header only", 72);
  cut("half a header", 40);
  auto damaged = [&](const std::string& what, auto change) {
    Bytes8 bytes = good;
    change(bytes);
    cases.push_back({what, bytes});
  };
  for (uint32_t field = 16; field < 72; field += 8) {
    const std::string f = "pair at " + std::to_string(field);
    damaged(f + " past the end", [&](Bytes8& b) { Put32(b, field, static_cast<uint32_t>(b.size())); });
    damaged(f + " longer than the file", [&](Bytes8& b) { Put32(b, field + 4, static_cast<uint32_t>(b.size())); });
    damaged(f + " wrapping", [&](Bytes8& b) { Put32(b, field, 0xFFFFFFF0u); });
  }
  damaged("no engine state", [&](Bytes8& b) { Put32(b, 36, 0); });
  damaged("a zero header", [](Bytes8& b) { std::fill(b.begin(), b.begin() + 72, 0); });
  damaged("a bad magic", [](Bytes8& b) { b[0] = 'q'; });
  damaged("a history row of too many items", [&](Bytes8& b) { Put32(b, h.history.at, 0x10000000u); });
  damaged("a history row's voices past the block",
          [&](Bytes8& b) { Put32(b, h.history.at + 4 + 2 * 28, h.history.size); });
  damaged("a damaged select-point save", [&](Bytes8& b) { b[h.selectPoint.at] = 'q'; });
  damaged("a select-point save without state", [&](Bytes8& b) { Put32(b, h.selectPoint.at + 36, 0); });

  // The running game's state, different from the file's.
  engine().Flag[1] = 7;
  engine().indexText = "running";
  TextHistoryClear(engine());
  engine().textHistory[0].items = {Glyph(10, 'r', 0)};
  engine().historyWriteIndex = 1;
  const std::vector<TextHistoryRow> rows = HistoryRows();
  const Bytes8 slot0 = {9, 9, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileBytesWrite("savedata.002", c.bytes);
    FileBytesWrite("savedata.000", slot0);
    EXPECT_FALSE(SaveDataSlotLoad(2, engine()));
    EXPECT_EQ(engine().Flag[1], 7);
    EXPECT_EQ(engine().indexText, std::optional<std::string>("running"));
    EXPECT_EQ(gGameWindow->caption, "caption");
    EXPECT_TRUE(SameRows(HistoryRows(), rows));
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
    EXPECT_EQ(FileBytes("savedata.000"), slot0);
  }
  // A missing slot is refused the same way.
  EXPECT_FALSE(SaveDataSlotLoad(8, engine()));
  EXPECT_EQ(FileBytes("savedata.000"), slot0);
}

// A script that loads a damaged slot goes on with its next line.
TEST_F(SaveFilesTest, TheGameGoesOnAfterAFailedLoad) {
  dir_.WriteFile("savedata.004", std::string("Quez  \0\0", 8) + std::string(100, '\0'));
  RunOnGameThread("Flag[1] = 1\nSaveDataLoad(4)\nFlag[2] = SaveDataCheck(4)\nSaveDataLoad(6)\nFlag[3] = 1\n");
  EXPECT_EQ(Flag(2), 1);
  EXPECT_EQ(Flag(3), 1);
  EXPECT_EQ(gAppSettings->gLoadRequest.load(), 0);
}

// Saved with SaveDataSave, loaded with SaveDataLoad: the story goes on after
// the save with the saved flags (a global flag, which no save holds, tells
// the second pass from the first).
TEST_F(SaveFilesTest, SaveDataLoadResumesAfterTheSave) {
  RunOnGameThread(
      "Flag[1] = 3\n"
      "SaveDataSave(4, \"here\")\n"
      "Flag[2] = Flag[2] + 1\n"
      "if(GlobalFlag[0] = 0) {\n"
      "  GlobalFlag[0] = 1\n"
      "  Flag[1] = 9\n"
      "  SaveDataLoad(4)\n"
      "  Flag[5] = 1\n"
      "}\n"
      "Flag[3] = Flag[1]\n");
  EXPECT_EQ(Flag(3), 3);
  EXPECT_EQ(Flag(2), 1);  // the saved count, plus the second pass
  EXPECT_EQ(Flag(5), 0);
  std::string comment;
  ASSERT_TRUE(SaveDataCommentGet(4, comment, 256));
  EXPECT_EQ(comment, "here");
}

TEST_F(SaveFilesTest, CommentAndThumbnailChangesAppendBlocks) {
  ASSERT_TRUE(SaveDataSlotWriteWithComment(1, engine(), "first"));
  const Bytes8 before = FileBytes("savedata.001");
  ASSERT_TRUE(SaveDataCommentSet(1, "second"));
  ASSERT_TRUE(SaveDataCommentSet(1, "third"));
  const Bytes8 after = FileBytes("savedata.001");
  // Three comment blocks; only the last is referenced; the rest of the file is as it was.
  ASSERT_EQ(after.size(), before.size() + 7 + 6);
  EXPECT_TRUE(std::equal(before.begin() + 72, before.end(), after.begin() + 72));
  EXPECT_EQ(Text(after, before.size(), 13), std::string("second\0third\0", 13));
  EXPECT_EQ(HeaderOf(after).comment.at, before.size() + 7);
  EXPECT_EQ(HeaderOf(after).comment.size, 6u);

  // A PNG with transparency gives the thumbnail its colours, not black.
  PngLayout png;
  png.width = png.height = 8;
  png.colourType = 6;  // RGBA
  png.samples.assign(8, {});
  for (auto& row : png.samples)
    for (int x = 0; x < 8; ++x) row.insert(row.end(), {0x11, 0x22, 0x33, 0x80});
  WritePicture("face.png", PngBuild(png));
  ASSERT_TRUE(SaveDataFileThumbnailReplace("savedata.001", "face.png"));
  std::vector<uint8_t> thumbnail;
  ASSERT_TRUE(SaveDataThumbnailGet(1, thumbnail));
  ASSERT_EQ(thumbnail.size(), 54u + 240u * 60u);
  EXPECT_EQ(thumbnail[54] | thumbnail[55] << 8 | thumbnail[56] << 16, 0x112233);

  // Files that are no saves are left alone.
  FileBytesWrite("savedata.005", Bytes8(100, 'x'));
  EXPECT_FALSE(SaveDataCommentSet(5, "no"));
  EXPECT_FALSE(SaveDataFileThumbnailReplace("savedata.005", "face.png"));
  EXPECT_EQ(FileBytes("savedata.005"), Bytes8(100, 'x'));
  EXPECT_FALSE(SaveDataCommentSet(6, "missing"));
  EXPECT_FALSE(dir_.Exists("savedata.006"));
}

// During a choice or a sub menu SaveDataSave stores the snapshot under the
// new comment; without a snapshot the slot stays as it was.
TEST_F(SaveFilesTest, SaveDataSaveDuringAChoiceTakesTheSnapshot) {
  ASSERT_TRUE(SaveDataSlotWriteWithComment(5, engine(), "old"));
  const Bytes8 old = FileBytes("savedata.005");
  engine().selectKind = 1;
  RunOnGameThread("SaveDataSave(5, \"new\")\n");
  EXPECT_EQ(FileBytes("savedata.005"), old);

  engine().Flag[1] = 4;
  ASSERT_TRUE(SaveDataNamedWrite(kSaveDataSnapshotName, engine()));
  const Bytes8 snapshot = FileBytes("savedata.---");
  RunOnGameThread("Flag[1] = 8\nSaveDataSave(5, \"new\")\n");
  engine().selectKind = 0;
  const Bytes8 saved = FileBytes("savedata.005");
  ASSERT_EQ(saved.size(), snapshot.size() + 4);
  EXPECT_TRUE(std::equal(snapshot.begin() + 72, snapshot.end(), saved.begin() + 72));
  std::string comment;
  ASSERT_TRUE(SaveDataCommentGet(5, comment, 256));
  EXPECT_EQ(comment, "new");
}

TEST_F(SaveFilesTest, CopyDeleteAndCheck) {
  ASSERT_TRUE(SaveDataSlotWriteWithComment(1, engine(), "one"));
  RunOnGameThread(
      "SaveDataCopy(1, 7)\nSaveDataCopy(2, 8)\nFlag[1] = SaveDataCheck(7)\nFlag[2] = SaveDataCheck(8)\n"
      "SaveDataDelete(1)\nFlag[3] = SaveDataCheck(1)\nSaveDataCommentChange(7, \"seven\")\n");
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(2), 0);
  EXPECT_EQ(Flag(3), 0);
  EXPECT_FALSE(dir_.Exists("savedata.001"));
  std::string comment;
  ASSERT_TRUE(SaveDataCommentGet(7, comment, 256));
  EXPECT_EQ(comment, "seven");
}

// A write beyond the file-size limit fails: the old slot is kept byte for
// byte, no temporary is left and the write says so.
TEST_F(SaveFilesTest, AFailedWriteKeepsTheOldSlot) {
  ASSERT_TRUE(SaveDataSlotWriteWithComment(1, engine(), "old"));
  const Bytes8 old = FileBytes("savedata.001");
  engine().Flag[1] = 12;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileSizeLimitSignalIgnore();  // as the program does at its start
    const rlimit limit{static_cast<rlim_t>(old.size() / 2), RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(SaveDataSlotWriteWithComment(1, engine(), "new") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
  EXPECT_EQ(FileBytes("savedata.001"), old);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A save killed at any moment leaves the old file or the new one.
TEST_F(SaveFilesTest, AKilledSaveLeavesTheOldOrTheNewFile) {
  engine().Flag[1] = 100;
  ASSERT_TRUE(SaveDataSlotWrite(1, engine()));
  for (int run = 0; run < 6; ++run) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int32_t n = 101;; ++n) {
        engine().Flag[1] = n;
        SaveDataSlotWrite(1, engine());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * run));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const Bytes8 file = FileBytes("savedata.001");
    SaveDataImage image;
    ASSERT_TRUE(SaveDataImageParse(engine(), file, image)) << "run " << run;
    ASSERT_TRUE(SaveDataSlotLoad(1, engine()));
    EXPECT_GE(engine().Flag[1], 100);
  }
}

}  // namespace
