// Saving and loading played by the real Fernmoor binary, headless, in a
// fixture game: a script saves a slot and a second run loads it and goes on
// with the saved flags and layers; the player saves from the popup menu
// inside a wait, a key wait and a choice, and loads from the menu. What the
// runs leave (System.dat, the slot files, the screenshot) is read back with
// readers of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <tuple>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_decode.h"
#include "tests/graphics/test_pictures.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr uint32_t kDay = 0x2080C0;
constexpr uint32_t kNight = 0x101040;
constexpr uint32_t kMark = 0x30C050;

uint32_t U32(const std::string& b, size_t at) {
  if (at > b.size() || b.size() - at < 4) {
    ADD_FAILURE() << "read past the end at " << at;
    return 0;
  }
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

class SaveRunTest : public testing::Test {
 protected:
  SaveRunTest() : dir_(false) {}

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Pictures() const {
    dir_.WriteFile("default.ini", "WindowSize=160,120\n");
    const auto write = [&](const std::string& name, const Bytes& bytes) {
      dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    };
    write("system.qzg", Bmp24Build(1, 1, [](int32_t, int32_t) { return 0u; }));
    write("day.bmp", Bmp24Build(kWidth, kHeight, [](int32_t, int32_t) { return kDay; }));
    write("night.bmp", Bmp24Build(kWidth, kHeight, [](int32_t, int32_t) { return kNight; }));
    write("mark.bmp", Bmp24Build(8, 8, [](int32_t, int32_t) { return kMark; }));
  }

  // Plays the game; false when it did not end by itself with 0.
  bool Play(const std::string& answers, const std::string& input = "") const {
    dir_.WriteFile("answers.txt", answers);
    std::map<std::string, std::string> env{{"FERNMOOR_UI_ANSWERS", Path("answers.txt")},
                                           {"FERNMOOR_UI_RECORD", Path("record.txt")},
                                           {"FERNMOOR_SCREENSHOT", Path("shot.bmp")},
                                           {"TMPDIR", dir_.path()}};
    if (!input.empty()) {
      dir_.WriteFile("input.txt", input);
      env["FERNMOOR_INPUT_SCRIPT"] = Path("input.txt");
    }
    return ProgramRun(dir_.path(), {FERNMOOR_BINARY}, env, 90) == 0;
  }

  // Global flag n of System.dat.
  int32_t GlobalFlag(uint32_t n) const {
    const std::string bytes = Read("System.dat");
    if (bytes.size() < 104 || U32(bytes, 16) != 104) {
      ADD_FAILURE() << "System.dat header";
      return -1;
    }
    return static_cast<int32_t>(U32(bytes, U32(bytes, 24) + 4 * n));
  }
  // Flag n as the slot file's engine state holds it.
  int32_t SavedFlag(const std::string& slotFile, uint32_t n) const {
    const std::string bytes = Read(slotFile);
    if (bytes.size() <= 72 || bytes.compare(0, 6, "Quez  ") != 0) {
      ADD_FAILURE() << slotFile << " is no save file";
      return -1;
    }
    const uint32_t state = U32(bytes, 32);
    return static_cast<int32_t>(U32(bytes, U32(bytes, state + 20) + 4 * n));
  }
  // A pixel of the slot file's thumbnail (80 x 60, 24 bits, rows bottom-up).
  uint32_t ThumbnailPixel(const std::string& slotFile, int32_t x, int32_t y) const {
    const std::string bytes = Read(slotFile);
    const uint32_t at = U32(bytes, 48), size = U32(bytes, 52);
    if (size != 54 + 240 * 60 || at > bytes.size() || bytes.size() - at < size || bytes.compare(at, 2, "BM") != 0) {
      ADD_FAILURE() << slotFile << " has no 80 x 60 thumbnail";
      return 0;
    }
    const size_t p = at + 54 + static_cast<size_t>(59 - y) * 240 + static_cast<size_t>(x) * 3;
    return static_cast<uint8_t>(bytes[p]) | static_cast<uint8_t>(bytes[p + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 2])) << 16;
  }
  uint32_t ShotPixel(int32_t x, int32_t y) const {
    const std::string bmp = Read("shot.bmp");
    Image shot;
    if (!ImageDecodeBuffer(shot, reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()) || shot.width != kWidth ||
        shot.height != kHeight) {
      ADD_FAILURE() << "no screenshot";
      return 0;
    }
    return shot.colourPixels()[shot.WordIndex(x, y)] & 0xFFFFFF;
  }

  TempDir dir_;
};

// The first run saves with SaveDataSave; the second changes the scene, loads
// the slot and goes on after the save with its flags and layers, so that the
// line after the load never runs.
TEST_F(SaveRunTest, ASecondRunLoadsTheSlotAndGoesOn) {
  Pictures();
  const std::string saved =
      "GraphicLoad(0, \"day.bmp\")\n"
      "GraphicLoad(20, \"mark.bmp\", 40, 30)\n"
      "Flag[1] = 3\n"
      "SaveDataSave(1, \"saved here\")\n"
      "GlobalFlag[1] = Flag[1]\n"
      "GlobalFlag[2] = GlobalFlag[2] + 1\n"
      "ScriptExit(1)\n";
  dir_.WriteFile("start.qzs", saved);
  ASSERT_TRUE(Play(""));
  EXPECT_EQ(GlobalFlag(1), 3);
  EXPECT_EQ(GlobalFlag(2), 1);
  EXPECT_EQ(SavedFlag("savedata.001", 1), 3);
  // The thumbnail is the screen at half size: the mark at (20, 15).
  EXPECT_EQ(ThumbnailPixel("savedata.001", 2, 2), kDay);
  EXPECT_EQ(ThumbnailPixel("savedata.001", 21, 16), kMark);

  dir_.WriteFile("start.qzs",
                 "GraphicLoad(0, \"night.bmp\")\n"
                 "GraphicDelete(20)\n"
                 "Flag[1] = 8\n"
                 "SaveDataLoad(1)\n"
                 "GlobalFlag[3] = 99\n"
                 "ScriptExit(1)\n");
  ASSERT_TRUE(Play(""));
  EXPECT_EQ(GlobalFlag(1), 3);
  EXPECT_EQ(GlobalFlag(2), 2);
  EXPECT_EQ(GlobalFlag(3), 0);
  // The saved scene: the day picture with the mark where it stood.
  EXPECT_EQ(ShotPixel(2, 2), kDay);
  EXPECT_EQ(ShotPixel(43, 33), kMark);
}

// Drawing mode 1 as the SYSTEM CONFIG dialog keeps it: the device draws the
// screen, and the thumbnail is taken from the frame it captured.
TEST_F(SaveRunTest, WithTheDisplayDeviceTheThumbnailShowsTheScreen) {
  Pictures();
  std::string system(104, '\0');
  system[16] = 104;  // header size
  system[92] = 1;    // drawing mode
  dir_.WriteFile("System.dat", system);
  dir_.WriteFile("start.qzs",
                 "GraphicLoad(0, \"day.bmp\")\n"
                 "GraphicLoad(20, \"mark.bmp\", 40, 30)\n"
                 "Wait(200)\n"
                 "SaveDataSave(1)\n"
                 "ScriptExit(1)\n");
  ASSERT_TRUE(Play(""));
  for (const auto& [x, y, want] : {std::tuple{2, 2, kDay}, std::tuple{21, 16, kMark}, std::tuple{70, 50, kDay}}) {
    const uint32_t got = ThumbnailPixel("savedata.001", x, y);
    for (int shift : {0, 8, 16})
      EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)), 2)
          << x << "," << y << ": " << std::hex << got;
  }
}

// The player saves from the popup menu inside a Wait (slot 1), a key wait
// (slot 2) and a choice (slot 3); each slot holds that moment. Then the
// menu loads slot 2: the story waits for the key again with the flags of
// then, and a click lets it go on.
TEST_F(SaveRunTest, MenuSavesHoldTheirMomentAndAMenuLoadResumesThere) {
  Pictures();
  dir_.WriteFile("start.qzs",
                 "SaveEnableMode(1)\n"
                 "LoadEnableMode(1)\n"
                 "GraphicLoad(0, \"day.bmp\")\n"
                 "Flag[1] = 1\n"
                 "Wait(3500)\n"
                 "Flag[1] = 2\n"
                 "KeyWait()\n"
                 "GlobalFlag[1] = GlobalFlag[1] + 1\n"
                 "GlobalFlag[2] = Flag[1]\n"
                 "Flag[1] = 3\n"
                 "if(GlobalFlag[1] = 1) {\n"
                 "  Select(5000) { Case(\"a\", 100, 100, 10, 100, 110, 110) { Flag[5] = 1 } }\n"
                 "}\n"
                 "GlobalFlag[3] = Flag[1]\n"
                 "ScriptExit(1)\n");
  const std::string answers =
      "@menu\t#48001\n"
      "\t\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\tOK\n"  // セーブ
      "\t\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\tOK\n"  // ロード
      "@menu\t#48002\n"
      "@menu\t#48003\n"
      "@menu\t#49002\n";
  // A second or so between the steps, so that a slow start does not move them.
  const std::string input =
      "1000 click 20 20 right\n"
      "4500 click 20 20 right\n"
      "5500 click 80 60\n"
      "6500 click 20 20 right\n"
      "7500 click 20 20 right\n"
      "9000 click 80 60\n";
  dir_.WriteFile("savedata.---", "left by an earlier run");
  ASSERT_TRUE(Play(answers, input)) << Read("record.txt");
  EXPECT_EQ(SavedFlag("savedata.001", 1), 1) << Read("record.txt");
  EXPECT_EQ(SavedFlag("savedata.002", 1), 2);
  EXPECT_EQ(SavedFlag("savedata.003", 1), 3);
  // The key wait ended twice, both times with the flag of the key wait.
  EXPECT_EQ(GlobalFlag(1), 2);
  EXPECT_EQ(GlobalFlag(2), 2);
  EXPECT_EQ(GlobalFlag(3), 3);
  // The choice's select-point save and the snapshot go when the program ends.
  EXPECT_FALSE(dir_.Exists("savedata.000"));
  EXPECT_FALSE(dir_.Exists("savedata.---"));
}

}  // namespace
