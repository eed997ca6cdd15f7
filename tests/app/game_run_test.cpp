// Whole games played by the real Fernmoor binary, headless, in game folders
// the test makes: every construct of the language as loose texts, packed into
// FM01.dat and as compiled images; a missing start script; returns to the
// title. The stores the program leaves are read back with readers of the
// test's own.
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "script/compiler.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

std::string FileRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

uint32_t U32(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) {
    ADD_FAILURE() << "read past the end at " << at;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The 10000 global flags of "System.dat": the flag block its header points at.
std::vector<int32_t> SystemFileGlobalFlags(const std::string& bytes) {
  std::vector<int32_t> flags;
  if (bytes.size() < 104 || U32(bytes, 16) != 104) {
    ADD_FAILURE() << "System.dat header";
    return flags;
  }
  const uint32_t offset = U32(bytes, 24), size = U32(bytes, 28);
  EXPECT_EQ(size, 40000u);
  if (size != 40000 || offset > bytes.size() || bytes.size() - offset < size) {
    ADD_FAILURE() << "System.dat flag block outside the file";
    return flags;
  }
  for (uint32_t i = 0; i < 10000; ++i) flags.push_back(static_cast<int32_t>(U32(bytes, offset + 4 * i)));
  return flags;
}

// The records of "Already.dat": name to data, through the index.
std::map<std::string, std::string> AlreadyFileRecords(const std::string& bytes) {
  std::map<std::string, std::string> records;
  if (bytes.size() < 20 || std::memcmp(bytes.data(), "QZALREADY01\0", 12) != 0) {
    ADD_FAILURE() << "Already.dat magic";
    return records;
  }
  const uint32_t rows = U32(bytes, 12), index = U32(bytes, 16);
  if (index > bytes.size() || (bytes.size() - index) / 16 < rows) {
    ADD_FAILURE() << "Already.dat index outside the file";
    return records;
  }
  for (uint32_t row = 0; row < rows; ++row) {
    const size_t at = index + 16 * row;
    const uint32_t nameOffset = U32(bytes, at), nameLength = U32(bytes, at + 4);
    const uint32_t dataSize = U32(bytes, at + 8), dataOffset = U32(bytes, at + 12);
    if (nameLength < 2 || nameOffset > bytes.size() || bytes.size() - nameOffset < nameLength ||
        dataOffset > bytes.size() || bytes.size() - dataOffset < dataSize) {
      ADD_FAILURE() << "Already.dat row " << row << " outside the file";
      continue;
    }
    records[bytes.substr(nameOffset, nameLength - 2)] = bytes.substr(dataOffset, dataSize);
  }
  return records;
}

// Every construct of the language. Statements that must never run write
// Flag[90] and above; the results are copied into global flags 1 to 17 before
// the end so that "System.dat" carries them.
const char kStart[] =
    "// every construct\n"
    "ScriptSkipMode(1)\n"
    "Flag[0] = 0 ; Flag[1] = 2 + 3 * 4\n"
    "Flag[2] = (2 + 3) * 4\n"
    "Flag[3] = 0x10 + 010 + -1\n"
    "Flag[Flag[0] + 4] = 7\n"
    "Flag[5] = 7 / 2 + 7 % 2 * 10\n"
    "Flag[6] = 1 + 2 = 3\n"
    "String[0] = \"n=\" + NumberToString(Flag[1])\n"
    "tempglobalstring = String[0]\n"
    "Flag[7] StringLength(tempglobalstring)\n"
    "LOOP\n"
    "Flag[0] = Flag[0] + 1\n"
    "if(Flag[0] < 3) { ScriptJump(LOOP) }\n"
    "if(Flag[1] = 14) { Flag[8] = 1 } else { Flag[98] = 2 }\n"
    "If(0) { Flag[97] = 99 }\n"
    "Case(\"\x82\xdc\x82\xbe\") { Flag[96] = 99 }\n"  // まだ
    "TTE(500) { Flag[95] = 98 }\n"
    "ScriptCall(SUB)\n"
    "ScriptCall(\"sub.qzs\")\n"
    "ScriptCall(\"sub.qzs\", ENTRY)\n"
    "TimerStart(0) Wait(20) Flag[10] = TimerGet(0) > 19\n"
    "Flag[11] = Random(1, 6)\n"
    "Flag[12] = sin(30) + cos(60)\n"
    "GlobalFlag[0] = Flag[1] + Flag[8]\n"
    "GlobalFlag[1] = Flag[0] GlobalFlag[2] = Flag[1] GlobalFlag[3] = Flag[2] GlobalFlag[4] = Flag[3]\n"
    "GlobalFlag[5] = Flag[4] GlobalFlag[6] = Flag[5] GlobalFlag[7] = Flag[6] GlobalFlag[8] = Flag[7]\n"
    "GlobalFlag[9] = Flag[8] GlobalFlag[10] = Flag[9] GlobalFlag[11] = Flag[10] GlobalFlag[12] = Flag[11]\n"
    "GlobalFlag[13] = Flag[12] GlobalFlag[14] = Flag[13] GlobalFlag[15] = Flag[14] GlobalFlag[16] = Flag[15]\n"
    "GlobalFlag[17] StringLength(String[0])\n"
    "ScriptJump(\"end.qzs\")\n"
    "Flag[94] = 99\n"
    "SUB\n"
    "Flag[13] = Flag[13] + 1\n"
    "Return()\n";
const char kSub[] = "Flag[14] = Flag[14] + 1  Return()  ENTRY  Flag[15] = 42  Return()";
const char kEnd[] = "GlobalFlag[18] = 18 ScriptExit(1) Flag[93] = 93";

// A 1 x 1 24-bit BMP, named "system.qzg": decoded by its first bytes.
std::string OnePixelBmp() {
  std::string bmp(58, '\0');
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, 58);
  put(10, 54);
  put(14, 40);
  put(18, 1);
  put(22, 1);
  bmp[26] = 1;
  bmp[28] = 24;
  put(34, 4);
  return bmp;
}

// What the already-read bytes of a script must be: for each code entry,
// 1 (must have run), 0 (must not have run, or not the start of an
// instruction) or -1 (not checked: braces, labels and else).
std::vector<int> ExpectedReadBytes(const std::string& text, size_t& codeCount) {
  std::string source = text;
  ScriptProgram program;
  EXPECT_TRUE(ScriptCompile(source.data(), source.size(), program));
  codeCount = program.code.size();
  std::vector<int> expected(codeCount, 0);
  auto poolText = [&](uint32_t at) {
    return at < program.pool.size() ? std::string(reinterpret_cast<const char*>(program.pool.data()) + at) : "";
  };
  auto poolInt = [&](uint32_t at) {
    if (at + 4 > program.pool.size()) return 0;
    return static_cast<int32_t>(program.pool[at] | program.pool[at + 1] << 8 | program.pool[at + 2] << 16 |
                                static_cast<uint32_t>(program.pool[at + 3]) << 24);
  };
  bool dead = false;  // the instruction after a never-run target
  for (size_t pc = 0; pc < codeCount;) {
    const ScriptToken& token = program.tokens.at(program.code[pc]);
    size_t length = 1;
    if (token.kind == kTokenCommand) {
      length = pc + 1 < codeCount ? program.code[pc + 1] + 2 : 1;
      expected[pc] = dead ? 0 : 1;
      dead = false;
    } else if (token.kind == kTokenWord) {
      expected[pc] = -1;
    } else {
      dead = token.kind == kTokenIndexedFlag && poolText(token.a) == "Flag" && poolInt(token.c) >= 90;
      expected[pc] = dead ? 0 : 1;
    }
    pc += length;
  }
  return expected;
}

class GameRunTest : public testing::Test {
 protected:
  GameRunTest() : dir_(false) {}

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const { dir_.WriteFile(name, bytes); }

  // Runs the game in the folder; its exit status.
  int Play(const std::string& answers = "File Access Error\t\tIgnore\n",
           std::map<std::string, std::string> env = {}) const {
    dir_.WriteFile("answers.txt", answers);
    env["FERNMOOR_UI_ANSWERS"] = Path("answers.txt");
    env["FERNMOOR_UI_RECORD"] = Path("record.txt");
    return ProgramRun(dir_.path(), {FERNMOOR_BINARY}, env);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> lines;
    std::istringstream in(FileRead(Path("record.txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<int32_t> GlobalFlags() const { return SystemFileGlobalFlags(FileRead(Path("System.dat"))); }

  // Checks the global flags and the already-read records after the game of kStart.
  void ExpectEveryConstructResults() const {
    const std::vector<int32_t> flags = GlobalFlags();
    ASSERT_EQ(flags.size(), 10000u);
    EXPECT_EQ(flags[0], 15);
    const int32_t expected[16] = {3, 14, 20, 23, 7, 13, 1, 4, 1, 0, 1, -1, 1000, 1, 1, 42};
    for (int i = 0; i < 16; ++i) {
      if (expected[i] < 0) continue;
      EXPECT_EQ(flags[1 + i], expected[i]) << "Flag[" << i << "]";
    }
    EXPECT_GE(flags[12], 2);  // Random(1, 6) gives 2 to 7
    EXPECT_LE(flags[12], 7);
    EXPECT_EQ(flags[17], 4);
    EXPECT_EQ(flags[18], 18);

    const std::map<std::string, std::string> records = AlreadyFileRecords(FileRead(Path("Already.dat")));
    for (const auto& [name, text] : std::map<std::string, std::string>{
             {"start.qzs", kStart}, {"sub.qzs", kSub}, {"end.qzs", kEnd}}) {
      SCOPED_TRACE(name);
      size_t codeCount = 0;
      const std::vector<int> wanted = ExpectedReadBytes(text, codeCount);
      const auto record = records.find(name);
      ASSERT_NE(record, records.end());
      ASSERT_EQ(record->second.size(), codeCount);
      for (size_t pc = 0; pc < codeCount; ++pc) {
        const int byte = static_cast<uint8_t>(record->second[pc]);
        if (wanted[pc] >= 0) {
          EXPECT_EQ(byte, wanted[pc]) << "code entry " << pc;
        } else {
          EXPECT_LE(byte, 1) << "code entry " << pc;
        }
      }
    }
  }

  void WriteGame(const std::string& folder) const {
    Write(folder + "start.qzs", kStart);
    Write(folder + "sub.qzs", kSub);
    Write(folder + "end.qzs", kEnd);
  }

  TempDir dir_;
};

TEST_F(GameRunTest, EveryConstructFromLooseFiles) {
  WriteGame("");
  Write("system.qzg", OnePixelBmp());
  ASSERT_EQ(Play(), 0);
  ExpectEveryConstructResults();
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameRunTest, EveryConstructFromTheArchive) {
  // Members under names in another letter case: found without regard to case.
  Write("members/START.QZS", kStart);
  Write("members/Sub.qzs", kSub);
  Write("members/end.qzs", kEnd);
  Write("members/System.QZG", OnePixelBmp());
  const std::string pack = std::string(QZPACK_BINARY) + " create '" + Path("FM01.dat") + "' '" + Path("members") + "'";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  std::filesystem::remove_all(Path("members"));
  ASSERT_EQ(Play(), 0);
  ExpectEveryConstructResults();
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameRunTest, EveryConstructFromCompiledImages) {
  WriteGame("texts/");
  Write("system.qzg", OnePixelBmp());
  for (const char* name : {"start.qzs", "sub.qzs", "end.qzs"}) {
    const std::string compile = std::string(QZSC_BINARY) + " compile '" + Path(std::string("texts/") + name) + "' '" +
                                Path(name) + "'" + (std::string(name) == "sub.qzs" ? " --scramble" : "");
    ASSERT_EQ(std::system(compile.c_str()), 0) << name;
  }
  std::filesystem::remove_all(Path("texts"));
  ASSERT_EQ(Play(), 0);
  ExpectEveryConstructResults();  // same code counts: the records of the texts
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameRunTest, MissingStartScriptShowsTheBoxAndEnds) {
  Write("system.qzg", OnePixelBmp());
  ASSERT_EQ(Play(), 0);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("File Access Error\tfilename:start.qzs"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("\tAbort Retry Ignore\tIgnore"), std::string::npos) << boxes[0];
  // The program still ended in order: the settings store written.
  EXPECT_EQ(GlobalFlags().size(), 10000u);
}

TEST_F(GameRunTest, ThreeReturnsToTheTitle) {
  // Global flags count every start of the story; script flags keep their
  // values across a return to the title.
  Write("start.qzs",
        "GlobalFlag[50] = GlobalFlag[50] + 1 Flag[50] = Flag[50] + 1\n"
        "if(Flag[50] < 4) { Restart(1) }\n"
        "GlobalFlag[51] = Flag[50] ScriptExit(1)\n");
  Write("system.qzg", OnePixelBmp());
  ASSERT_EQ(Play(), 0);
  const std::vector<int32_t> flags = GlobalFlags();
  ASSERT_EQ(flags.size(), 10000u);
  EXPECT_EQ(flags[50], 4);
  EXPECT_EQ(flags[51], 4);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameRunTest, SoundGoesToTheWavFileOfTheEnvironment) {
  Write("start.qzs", "Wait(400) ScriptExit(1)\n");
  Write("system.qzg", OnePixelBmp());
  ASSERT_EQ(Play("File Access Error\t\tIgnore\n", {{"FERNMOOR_AUDIO_WAV", Path("sound.wav")}}), 0);
  EXPECT_TRUE(Boxes().empty());
  // The whole run as 44100 Hz 16-bit stereo: at least the 400 ms waited, and
  // silence, since nothing played.
  const std::string wav = FileRead(Path("sound.wav"));
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(wav, 24), 44100u);
  EXPECT_EQ(U32(wav, 40), wav.size() - 44);
  EXPECT_GE(wav.size() - 44, 4u * 44100 * 4 / 10);
  EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos);

  // A file that cannot be written: the game says so and runs without sound.
  ASSERT_EQ(Play("File Access Error\t\tIgnore\n", {{"FERNMOOR_AUDIO_WAV", Path("no-folder/sound.wav")}}), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].substr(0, Boxes()[0].find('\t')), "確認");
  EXPECT_NE(Boxes()[0].find("DirectSound"), std::string::npos);
}

// The sample game asks one question; a click on either answer goes on
// differently, and the answer stays in global flag 2 of "System.dat".
TEST_F(GameRunTest, TheSampleGameGoesOnByTheAnswerClicked) {
  for (const auto& [y, answer] : std::vector<std::pair<int, int32_t>>{{420, 1}, {450, 2}}) {
    SCOPED_TRACE(answer);
    for (const char* name : {"FM01.dat", "default.ini"}) {
      std::filesystem::copy_file(std::string(FERNMOOR_DEMO_DIR) + "/" + name, Path(name),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(Path("System.dat"));
    std::filesystem::remove(Path("Already.dat"));
    // The answer is clicked until the question has come and been answered.
    std::string clicks;
    for (int ms = 500; ms <= 60000; ms += 250) clicks += std::to_string(ms) + " click 300 " + std::to_string(y) + "\n";
    Write("clicks.txt", clicks);
    ASSERT_EQ(Play("File Access Error\t\tIgnore\n", {{"FERNMOOR_INPUT_SCRIPT", Path("clicks.txt")}}), 0);
    const std::vector<int32_t> flags = GlobalFlags();
    ASSERT_EQ(flags.size(), 10000u);
    EXPECT_EQ(flags[2], answer);
    EXPECT_EQ(flags[0], 1);  // the story ran on to its end
  }
}

}  // namespace

namespace {

// The already-read bytes of the key waits of a script, in code order.
std::vector<int> KeyWaitReadBytes(const std::string& text, const std::string& record) {
  std::string source = text;
  ScriptProgram program;
  EXPECT_TRUE(ScriptCompile(source.data(), source.size(), program));
  EXPECT_EQ(record.size(), program.code.size());
  std::vector<int> bytes;
  for (size_t pc = 0; pc < program.code.size() && pc < record.size();) {
    const ScriptToken& token = program.tokens.at(program.code[pc]);
    if (token.kind != kTokenCommand) {
      ++pc;
      continue;
    }
    const char* name = reinterpret_cast<const char*>(program.pool.data()) + token.a;
    if (std::string(name) == "KeyWait") bytes.push_back(static_cast<uint8_t>(record[pc]));
    pc += pc + 1 < program.code.size() ? program.code[pc + 1] + 2 : 1;
  }
  return bytes;
}

}  // namespace

TEST_F(GameRunTest, TheSampleGameClickedThroughItsPagesEndsByItself) {
  for (const auto& entry : std::filesystem::directory_iterator(FERNMOOR_DEMO_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "System.dat" || name == "Already.dat" || !entry.is_regular_file()) continue;
    std::filesystem::copy_file(entry.path(), Path(name));
  }
  // Clicks away from the answers turn the pages; the key 1 answers the question.
  std::string clicks;
  for (int t = 500; t <= 30000; t += 250) {
    clicks += std::to_string(t) + " click 320 240\n";
    clicks += std::to_string(t) + " key press 1\n";
  }
  Write("clicks.input", clicks);
  // The title, the pages before the question and the route's pages; the
  // second start has one page more: the one shown from the second start on.
  const std::map<std::string, std::vector<std::vector<int>>> pages = {
      {"start.qzs", {{1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}}}, {"north.qzs", {{1, 1, 1}, {1, 1, 1}}}};
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_EQ(Play("File Access Error\t\tIgnore\n", {{"FERNMOOR_INPUT_SCRIPT", Path("clicks.input")}}), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(GlobalFlags().at(0), start + 1) << "the story ran to its end";
    const std::map<std::string, std::string> records = AlreadyFileRecords(FileRead(Path("Already.dat")));
    for (const auto& [name, shown] : pages) {
      SCOPED_TRACE(name);
      const auto record = records.find(name);
      ASSERT_NE(record, records.end());
      const std::string text = FileRead(std::string(FERNMOOR_SOURCE_DIR) + "/samples/demo/" + name);
      EXPECT_EQ(KeyWaitReadBytes(text, record->second), shown[static_cast<size_t>(start)]);
    }
  }
}
