// Whole scripts from loose files through every construct of the language, as
// text and as compiled images.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "script/assign.h"
#include "script/compiler.h"
#include "script/script_image.h"
#include "script_files_fixture.h"

namespace {

const char kStart[] =
    "Flag[20] = 5 FlagReset() ScriptSkipMode(1)\n"
    "Flag[0] = 0 ; Flag[1] = 2 + 3 * 4\n"
    "Flag[2] = (2 + 3) * 4\n"
    "Flag[3] = 0x10 + 010 + -1\n"
    "Flag[Flag[0] + 4] = 7\n"
    "Flag[5] = 7 / 2 + 7 % 2 * 10\n"
    "Flag[6] = 1 + 2 = 3\n"
    "Flag[16] = 9 - 2 * 3 / 2 % 4 Flag[17] = 5 > 3 Flag[18] = 2 < 1 Flag[19] = 4 = 5 - 1\n"
    "String[0] = \"n=\" + NumberToString(Flag[1])\n"
    "tempglobalstring = String[0]\n"
    "String[1] = tempglobalstring + \"/\" + String[0] + Flag[1]\n"
    "Flag[7] StringLength(tempglobalstring)\n"
    "// a comment line\n"
    "LOOP\n"
    "Flag[0] = Flag[0] + 1\n"
    "if(Flag[0] < 3) { ScriptJump(LOOP) }\n"
    "if(Flag[1] = 14) { Flag[8] = 1 } else { Flag[8] = 2 }\n"
    "If(0) { Flag[8] = 99 }\n"
    "Case(\"never\") { Flag[9] = 99 }\n"
    "TTE(500) { Flag[9] = 98 }\n"
    "ScriptCall(SUB)\n"
    "ScriptCall(\"sub.qzs\")\n"
    "ScriptCall(\"sub.qzs\", ENTRY)\n"
    "TimerStart(0) Wait(20) Flag[10] = TimerGet(0) > 19 Flag[21] = TimerGet(0)\n"
    "Flag[11] = Random(1, 6)\n"
    "Flag[12] = sin(30) + cos(60)\n"
    "GlobalFlag[0] = Flag[1] + Flag[8]\n"
    "ScriptJump(\"end.qzs\")\n"
    "Flag[22] = 99\n"
    "SUB\n"
    "Flag[13] = Flag[13] + 1\n"
    "Return()\n";
const char kSub[] = "Flag[14] = Flag[14] + 1  Return()  ENTRY  Flag[15] = 42  Return()";
const char kEnd[] = "Flag[23] = 23 ScriptExit(1) Flag[24] = 24";

// What a run leaves behind.
struct Outcome {
  std::array<int32_t, 25> flags{};
  std::optional<std::string> string0, string1;
  int32_t globalFlag0 = 0;
  bool operator==(const Outcome&) const = default;
};

class WholeScriptTest : public ScriptFilesTest {
 protected:
  Outcome RunStart() {
    engine().Flag.fill(0);
    engine().String[0].reset();
    engine().String[1].reset();
    engine().tempglobalstring.reset();
    gAppSettings->gGlobalFlags[0] = 0;
    gAppSettings->gExitRequest = 0;
    RandomSeed(1);
    EXPECT_FALSE(Run("start.qzs"));  // ScriptExit(1) ends the program
    ScriptFramesRemoveAll(engine());
    Outcome outcome;
    for (size_t i = 0; i < outcome.flags.size(); ++i) outcome.flags[i] = engine().Flag[i];
    outcome.string0 = engine().String[0];
    outcome.string1 = engine().String[1];
    outcome.globalFlag0 = gAppSettings->gGlobalFlags[0];
    return outcome;
  }
  void WriteImage(const std::string& name, const char* text, bool scramble) {
    std::string source = text;
    ScriptProgram program;
    ASSERT_TRUE(ScriptCompile(source.data(), source.size(), program));
    std::vector<uint8_t> image = ScriptImageWrite(program.code, program.tokens, program.pool, program.tempCount, scramble);
    Write(name, std::string(image.begin(), image.end()));
  }
};

TEST_F(WholeScriptTest, EveryConstructFromLooseTextFiles) {
  Write("start.qzs", kStart);
  Write("sub.qzs", kSub);
  Write("end.qzs", kEnd);
  const Outcome outcome = RunStart();
  const std::array<int32_t, 25> expected = {3, 14, 20, 23, 7,  13, 1, 4,  1, 0,  1,  7,  1000,
                                            1, 1,  42, 6,  1,  0,  1, 0,  20, 0, 23, 0};
  EXPECT_EQ(outcome.flags, expected);
  EXPECT_EQ(outcome.string0, "n=14");
  EXPECT_EQ(outcome.string1, "n=14/n=14");
  EXPECT_EQ(outcome.globalFlag0, 15);
  EXPECT_EQ(gAppSettings->gExitRequest.load(), 1);
  EXPECT_EQ(boxes_.BoxCount(), 0u);
}

TEST_F(WholeScriptTest, CompiledImagesRunLikeTheirTexts) {
  Write("start.qzs", kStart);
  Write("sub.qzs", kSub);
  Write("end.qzs", kEnd);
  const Outcome fromText = RunStart();
  const size_t records = gAlreadyStore->records.size();

  WriteImage("start.qzs", kStart, false);
  WriteImage("sub.qzs", kSub, true);
  WriteImage("end.qzs", kEnd, false);
  const Outcome fromImages = RunStart();
  EXPECT_EQ(fromImages, fromText);
  // Same names and code counts: the images read and mark the texts' records.
  EXPECT_EQ(gAlreadyStore->records.size(), records);
  EXPECT_EQ(boxes_.BoxCount(), 0u);
}

TEST_F(WholeScriptTest, IndexOperandOnTextDataStaysInsideThePool) {
  // The index of Flag["a"] is read from the bytes of a text; at the end of the
  // pool its four bytes are not all there and nothing is read or stored.
  Write("start.qzs", "Flag[1] = 1 Flag[\"a\"] = 5 Flag[2] = Flag[\"b\"] + 2");
  EXPECT_TRUE(Run("start.qzs"));
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(2), 2);
}

// A string doubled in a loop stops growing at the bound with one box per
// refused step; the script goes on and ends by itself.
TEST_F(WholeScriptTest, StringDoubledInALoopStopsAtTheBound) {
  Write("start.qzs",
        "String[0] = \"ab\" Flag[0] = 0\n"
        "LOOP String[0] = String[0] + String[0] Flag[0] = Flag[0] + 1\n"
        "if(Flag[0] < 40) { ScriptJump(LOOP) }\n"
        "Flag[1] = StringLength(String[0])\n");
  engine().String[0].reset();
  EXPECT_TRUE(Run("start.qzs"));
  EXPECT_EQ(Flag(0), 40);
  ASSERT_TRUE(engine().String[0].has_value());
  EXPECT_EQ(engine().String[0]->size(), kScriptStringMax);  // 2 << 15, the last doubling that fits
  EXPECT_EQ(Flag(1), static_cast<int32_t>(kScriptStringMax));
  ASSERT_EQ(boxes_.BoxCount(), 40u - 15u);
  EXPECT_EQ(boxes_.Boxes()[0].caption, "String Length Error");
  EXPECT_EQ(boxes_.Boxes()[0].text, "String Length Over Error\n\n  Length:[131072] (at most 65536 bytes)");
}

}  // namespace
