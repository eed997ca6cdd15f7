/*
 * Exercises the script commands for branching, calls, jumps, waiting, timers, random numbers,
 * trigonometry and text in two ways. RunText writes a whole script as start.qzs, runs it and
 * leaves its results in the engine's flags and strings, while Command calls one table handler
 * directly with integers. Timing tests read the virtual clock before and after a handler, so no
 * real time has to pass. The engine, the settings, gReactionTime and the recorded boxes keep their
 * state within a test, so loops over cases clear what an earlier case could have left behind.
 */
#include "script/flow_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "script/command_table.h"
#include "script_files_fixture.h"

namespace {

// The direct route skips the compiler and the run loop, which lets a test pass argument counts and
// skip kinds of its own choosing.
class FlowTest : public ScriptFilesTest {
 protected:
  // Calls a command's handler directly with integer arguments, on a frame of
  // the skip kind.
  std::unique_ptr<ScriptValue> Command(const char* name, std::vector<int32_t> integers, int32_t skipKind = 0) {
    // The handler runs against a top frame. One is pushed only if none exists and later calls in
    // the same test reuse it, so the skip kind has to be set again on each call.
    if (engine().topFrame == nullptr) ScriptFramePush(engine());
    engine().topFrame->skipKind = skipKind;
    // The arguments point into this vector rather than holding the numbers. It must be filled
    // before the addresses are taken and stay unchanged until the handler returns.
    values_ = std::move(integers);
    ScriptArguments args;
    args.count = static_cast<int32_t>(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
      args.items[i].kind = kTokenIntegerLiteral;
      args.items[i].integer = reinterpret_cast<const uint8_t*>(&values_[i]);
    }
    const int32_t row = ScriptCommandFind(name);
    EXPECT_GE(row, 0) << name;
    return gScriptCommandTable[row].handler(engine(), args);
  }
  int32_t IntegerCommand(const char* name, std::vector<int32_t> integers) {
    std::unique_ptr<ScriptValue> value = Command(name, std::move(integers));
    EXPECT_TRUE(value && value->type == kValueInteger) << name;
    // A missing value has already failed the check above. INT32_MIN alone would not show it,
    // because the tangent of 90 degrees is expected to return that same number.
    return value ? value->integer : INT32_MIN;
  }
  // Milliseconds the virtual clock moved while running the command.
  uint32_t Elapsed(const char* name, std::vector<int32_t> integers, int32_t skipKind = 0) {
    const uint32_t start = ClockMs();
    Command(name, std::move(integers), skipKind);
    return ClockMs() - start;
  }
  // Runs the text as start.qzs.
  bool RunText(const std::string& text) {
    Write("start.qzs", text);
    return Run("start.qzs");
  }

  // Backing store for the argument pointers of the latest Command call; the next call replaces it.
  std::vector<int32_t> values_;
};

TEST_F(FlowTest, ConditionsRunOneBlock) {
  struct Case {
    const char* text;
    int32_t flag1;
  };
  // The fourth row shows that "=" inside a condition compares. The last one nests a block in the
  // skipped branch: passing over it must end at the outer brace and not at the inner one, or the
  // else branch would be missed.
  const Case cases[] = {
      {"if(1) { Flag[1] = 1 } else { Flag[1] = 2 } Flag[2] = 3", 1},
      {"if(0) { Flag[1] = 1 } else { Flag[1] = 2 } Flag[2] = 3", 2},
      {"If(0) { Flag[1] = 1 } Flag[2] = 3", 0},
      {"Flag[5] = 4 if(Flag[5] = 4) { Flag[1] = 7 } Flag[2] = 3", 7},
      {"if(1 < 0) { Flag[1] = 1 if(1) { Flag[1] = 5 } } else { Flag[1] = 6 } Flag[2] = 3", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this the third row, which expects 0, would still see the 2 stored by the second.
    engine().Flag.fill(0);
    EXPECT_TRUE(RunText(c.text));
    EXPECT_EQ(Flag(1), c.flag1);
    EXPECT_EQ(Flag(2), 3);
  }
}

// Reached in plain sequence, these rows do not enter their block, and the script continues behind
// the closing brace.
TEST_F(FlowTest, CaseRowsInSequencePassOverTheirBlocks) {
  for (const char* row : {"Case", "Case2", "MouseCase", "MouseCase2", "MouseKeyCase", "KeyCase", "KeyTableCase",
                          "IndicateUsualCase", "IndicateCase", "IndicateUsualTimeCase", "TimeInterrupt",
                          "AlreadyIndicatePreceding"}) {
    SCOPED_TRACE(row);
    engine().Flag.fill(0);
    EXPECT_TRUE(RunText(std::string(row) + "(\"x\") { Flag[1] = 1 } Flag[2] = 2"));
    EXPECT_EQ(Flag(1), 0);
    EXPECT_EQ(Flag(2), 2);
  }
}

TEST_F(FlowTest, TTERunsItsBlockOnlyForAQuickReaction) {
  struct Case {
    uint32_t reaction;
    bool runs;
    uint32_t after;
  };
  // The block runs for a reaction above 0 and strictly below the limit: 499 runs, 500 does not.
  // Running it uses the reaction up and sets it to 0, while a reaction that is too slow keeps its
  // value.
  const Case cases[] = {{0, false, 0}, {300, true, 0}, {500, false, 500}, {499, true, 0}, {900, false, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reaction);
    engine().Flag.fill(0);
    gReactionTime = c.reaction;
    EXPECT_TRUE(RunText("TTE(500) { Flag[1] = 1 } Flag[2] = 2"));
    EXPECT_EQ(Flag(1), c.runs ? 1 : 0);
    EXPECT_EQ(Flag(2), 2);
    EXPECT_EQ(gReactionTime, c.after);
  }
  // Without a limit the stored reaction stays untouched, even though 300 would have counted as
  // quick above.
  gReactionTime = 300;
  EXPECT_TRUE(RunText("TTE() Flag[2] = 5"));
  EXPECT_EQ(gReactionTime, 300u);
}

TEST_F(FlowTest, CallsRunInNewFramesAndTheCallerGoesOnBehind) {
  // The first call starts at the top, raises Flag[4] to 1 and returns before ENTRY. The second
  // starts at ENTRY, so it sets only Flag[5], and the sum is 1 + 42 = 43. In the calling script,
  // the jump to END keeps it from running on into SUB, which would raise Flag[1] to 2.
  Write("sub.qzs", "Flag[4] = Flag[4] + 1 Return() ENTRY Flag[5] = 42 Return()");
  EXPECT_TRUE(RunText(
      "ScriptCall(SUB) Flag[2] = Flag[1] + 10 "
      "ScriptCall(\"sub.qzs\") ScriptCall(\"sub.qzs\", ENTRY) Flag[6] = Flag[4] + Flag[5] "
      "ScriptJump(END) "
      "SUB Flag[1] = Flag[1] + 1 Return() "
      "END"));
  EXPECT_EQ(Flag(1), 1);  // the label ran once, in its own frame
  EXPECT_EQ(Flag(2), 11);
  EXPECT_EQ(Flag(4), 1);
  EXPECT_EQ(Flag(5), 42);
  EXPECT_EQ(Flag(6), 43);
  EXPECT_TRUE(BoxesCaptioned("Label Error").empty());
}

TEST_F(FlowTest, JumpToAFileEndsTheFrameAndToALabelStaysInIt) {
  Write("end.qzs", "Flag[3] = Flag[2] + 1");
  Write("entry.qzs", "Flag[8] = 1 ENTRY Flag[9] = 9");
  // The label jump passes over the 99, so Flag[2] becomes 1 and end.qzs computes 2. Flag[4] stays
  // 0 because nothing behind a jump to a file runs.
  EXPECT_TRUE(RunText("Flag[1] = 1 ScriptJump(L) Flag[1] = 99 L Flag[2] = Flag[1] ScriptJump(\"end.qzs\") Flag[4] = 4"));
  EXPECT_EQ(Flag(2), 1);
  EXPECT_EQ(Flag(3), 2);
  EXPECT_EQ(Flag(4), 0);
  EXPECT_TRUE(RunText("ScriptJump(\"entry.qzs\", ENTRY) Flag[4] = 4"));
  EXPECT_EQ(Flag(8), 0);
  EXPECT_EQ(Flag(9), 9);
  EXPECT_EQ(Flag(4), 0);
}

TEST_F(FlowTest, MissingLabelsAndBadParametersShowLabelErrors) {
  Write("sub.qzs", "Flag[7] = 7");
  struct Case {
    const char* text;
    const char* box;
  };
  // A number is neither a label nor a string, and both commands answer it with the same box text.
  const Case cases[] = {
      {"ScriptCall(NOPE) Flag[1] = 1",
       "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[start.qzs]\n\nCallLabel[NOPE]"},
      {"ScriptCall(\"sub.qzs\", NOPE) Flag[1] = 1",
       "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[start.qzs]\n\nCallFile[sub.qzs]\nCallLabel[NOPE]"},
      {"ScriptJump(NOPE) Flag[1] = 1",
       "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[start.qzs]\n\nJumpLabel[NOPE]"},
      {"ScriptJump(\"sub.qzs\", NOPE) Flag[1] = 1",
       "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[start.qzs]\n\nJumpFile[sub.qzs]\nJumpLabel[NOPE]"},
      {"ScriptCall(5) Flag[1] = 1",
       "ScriptJump Parameter Error\n\nCommand[ScriptJump]\nScripte[start.qzs]\n\nParameter is NotLabelType and "
       "NotStringType"},
      {"ScriptJump(5) Flag[1] = 1",
       "ScriptJump Parameter Error\n\nCommand[ScriptJump]\nScripte[start.qzs]\n\nParameter is NotLabelType and "
       "NotStringType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    engine().Flag.fill(0);
    // Boxes accumulate over the test, so the count of one below holds only if earlier cases are
    // cleared.
    boxes_.Clear();
    EXPECT_TRUE(RunText(c.text));
    const std::vector<MessageBoxRequest> shown = BoxesCaptioned("Label Error");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.box);
    EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(Flag(1), 1);  // the caller went on
    EXPECT_EQ(Flag(7), 0);  // the new frame ended at once
  }
}

TEST_F(FlowTest, ReturnValueGoesToTheEndingFramesOwnTarget) {
  Write("ret.qzs", "Flag[7] = Return(3) Flag[9] = 9");
  // The 3 lands in Flag[7], the target written before Return in the called script. The caller's
  // own target Flag[8] keeps its 5, which is then copied to Flag[1].
  EXPECT_TRUE(RunText("Flag[8] = 5 Flag[8] = ScriptCall(\"ret.qzs\") Flag[1] = Flag[8]"));
  EXPECT_EQ(Flag(7), 3);
  EXPECT_EQ(Flag(9), 0);
  EXPECT_EQ(Flag(1), 5);
  // Without a value the own target gets a value of type 0: an integer 0.
  Write("ret0.qzs", "Flag[7] = 6 Flag[7] = Return()");
  EXPECT_TRUE(RunText("ScriptCall(\"ret0.qzs\")"));
  EXPECT_EQ(Flag(7), 0);
}

TEST_F(FlowTest, ExitEndsEveryFrame) {
  Write("exit.qzs", "ScriptExit(1) Flag[2] = 1");
  Write("start.qzs", "ScriptCall(\"exit.qzs\") Flag[1] = 1");
  // Loading and running are separate here so that the bottom frame can be noted before the run and
  // compared afterwards.
  ScriptLoad(engine(), "start.qzs");
  ScriptFrame* bottom = engine().bottomFrame;
  EXPECT_FALSE(ScriptRun(engine()));
  EXPECT_EQ(gAppSettings->gExitRequest.load(), 1);
  EXPECT_EQ(Flag(1), 0);
  EXPECT_EQ(Flag(2), 0);
  // A pc equal to the code count means the frame has nothing left to run. The frames themselves
  // are still linked.
  for (ScriptFrame* f = engine().bottomFrame; f != nullptr; f = f->above) EXPECT_EQ(f->pc, f->codeCount());
  EXPECT_EQ(engine().bottomFrame, bottom);
}

TEST_F(FlowTest, WaitRunsItsTimeUnlessARequestOrASkipEndsIt) {
  EXPECT_EQ(Elapsed("Wait", {250}), 250u);
  EXPECT_EQ(Elapsed("Wait", {0}), 0u);
  EXPECT_EQ(Elapsed("Wait", {-5}), 0u);
  // Each request is raised alone and lowered again, so every one of them is shown to end the wait
  // by itself.
  for (std::atomic<uint8_t>* request : {&gAppSettings->gLoadRequest, &gAppSettings->gRestartRequest,
                                        &gAppSettings->gShutdownRequest, &gAppSettings->gExitRequest}) {
    *request = 1;
    EXPECT_EQ(Elapsed("Wait", {5000}), 0u);
    *request = 0;
  }
  HoldCtrl(true);
  EXPECT_EQ(Elapsed("Wait", {5000}, 1), 0u);
  EXPECT_EQ(Elapsed("Wait", {300}, 0), 300u);  // skip kind 0 is never cut short
  HoldCtrl(false);
}

TEST_F(FlowTest, WaitAcknowledgesPressesUnlessSkipKindTwo) {
  // Kind 1 is ended by the press and acknowledges it. Kind 0 also clears presses, though they do
  // not shorten it. Kind 2 ends at once but leaves the press pending for whoever asks next.
  Press(ScriptInput::kEnter);
  EXPECT_EQ(Elapsed("Wait", {5000}, 1), 0u);
  EXPECT_FALSE(ScriptInputPending(ScriptInput::kEnter));
  Press(ScriptInput::kMouseRight);
  Press(ScriptInput::kMouseLeft);
  Elapsed("Wait", {10}, 0);
  EXPECT_FALSE(ScriptInputPending(ScriptInput::kMouseLeft));
  EXPECT_FALSE(ScriptInputPending(ScriptInput::kMouseRight));
  Press(ScriptInput::kEnter);
  EXPECT_EQ(Elapsed("Wait", {5000}, 2), 0u);
  EXPECT_TRUE(ScriptInputPending(ScriptInput::kEnter));
}

TEST_F(FlowTest, Timers) {
  Command("TimerStart", {3});
  ClockAdvance(40);
  EXPECT_EQ(IntegerCommand("TimerGet", {3}), 40);
  EXPECT_EQ(IntegerCommand("TimerGet", {4}), 0);   // not started
  EXPECT_EQ(IntegerCommand("TimerGet", {16}), 0);  // no such timer
  EXPECT_EQ(IntegerCommand("TimerGet", {-1}), 0);
  EXPECT_EQ(IntegerCommand("TimerGet", {3, 0}), 0);
  // A timer number out of range or an extra argument starts nothing, so timer 5 keeps its 0.
  Command("TimerStart", {16});
  Command("TimerStart", {5, 1});
  EXPECT_EQ(gAppSettings->gTimers[5], 0u);

  // 40 ms have already passed since the start, so 210 remain. Afterwards the timer stands at 250,
  // which is why the next wait, for 100, takes no time.
  EXPECT_EQ(Elapsed("TimerWait", {3, 250}), 210u);  // up to 250 ms after the start
  EXPECT_EQ(Elapsed("TimerWait", {3, 100}), 0u);
  EXPECT_EQ(Elapsed("TimerWait", {4, 250}), 0u);
  EXPECT_EQ(Elapsed("TimerWait", {16, 250}), 0u);
  EXPECT_EQ(Elapsed("TimerWait", {3}), 0u);
  // A skip or a request ends it after one slice.
  Command("TimerStart", {3});
  HoldCtrl(true);
  EXPECT_EQ(Elapsed("TimerWait", {3, 5000}, 1), 100u);
  HoldCtrl(false);
  gAppSettings->gLoadRequest = 1;
  // The timer stands at 100 from the wait before, still far from 5000, so the request costs one
  // more slice of 100 ms.
  EXPECT_EQ(Elapsed("TimerWait", {3, 5000}), 100u);
  gAppSettings->gLoadRequest = 0;
}

TEST_F(FlowTest, RandomWithAFixedSeed) {
  RandomSeed(1);
  // This is the well-known sequence of the Microsoft C runtime's rand for seed 1.
  for (int32_t expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(IntegerCommand("Random", {}), expected);
  RandomSeed(1);
  // One argument n gives 0 to n inclusive: 41 % 7 = 6.
  EXPECT_EQ(IntegerCommand("Random", {6}), 41 % 7);
  RandomSeed(1);
  // Two arguments give the low end plus 1 up to the high end plus 1. For 1 and 6 the span is 6 and
  // the result 41 % 6 + 2 = 7.
  EXPECT_EQ(IntegerCommand("Random", {1, 6}), 41 % 6 + 2);

  std::set<int32_t> seen;
  for (int i = 0; i < 600; ++i) {
    const int32_t v = IntegerCommand("Random", {1, 6});
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 7);
    seen.insert(v);
  }
  // All six values from 2 to 7 must turn up in the 600 draws.
  EXPECT_EQ(seen.size(), 6u);
  // Empty ranges give their low end; wide ones still end and stay inside.
  EXPECT_EQ(IntegerCommand("Random", {0}), 0);
  EXPECT_EQ(IntegerCommand("Random", {-1}), 0);
  EXPECT_EQ(IntegerCommand("Random", {-40}), 0);
  // The span is 4 - 5 + 1 = 0, so the result is the low end plus 1.
  EXPECT_EQ(IntegerCommand("Random", {5, 4}), 6);
  EXPECT_EQ(IntegerCommand("Random", {5, -100}), 6);
  for (int i = 0; i < 50; ++i) {
    const int32_t v = IntegerCommand("Random", {32767});
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
    const int32_t w = IntegerCommand("Random", {1000000});
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 1000000);
  }
  // These spans do not fit in 32 bits; the check is only that the command ends and returns an
  // integer.
  IntegerCommand("Random", {INT_MIN, INT_MAX});
  IntegerCommand("Random", {INT_MAX});
}

TEST_F(FlowTest, Trigonometry) {
  struct Case {
    const char* name;
    int32_t degrees;
    int32_t expected;
  };
  // Results are scaled by 1000. The expected -999 for -1 beside 1000 for 1 fits adding a half and
  // then cutting toward zero. The tangent of 90 degrees is too large for an int and is expected as
  // INT_MIN.
  const Case cases[] = {
      {"sin", 90, 1000}, {"cos", 90, 0},   {"sin", -90, -999}, {"cos", 180, -999},   {"sin", 30, 500},
      {"tan", 45, 1000}, {"tan", 90, INT_MIN}, {"cos", 0, 1000}, {"sin", 0, 0}, {"cos", 60, 500},
      {"tan", -45, -999}, {"sin", 270, -999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.degrees));
    EXPECT_EQ(IntegerCommand(c.name, {c.degrees}), c.expected);
  }
  // A wrong argument count gives no value at all, not a zero.
  EXPECT_EQ(Command("sin", {}), nullptr);
  EXPECT_EQ(Command("cos", {1, 2}), nullptr);
}

TEST_F(FlowTest, TextHelpers) {
  EXPECT_TRUE(RunText(
      "Flag[1] = StringLength(\"abc\") Flag[2] = StringLength(\"\x8A\xBF\x8E\x9A\") Flag[3] = StringLength() "
      "Flag[4] = StringLength(12) String[1] = NumberToString(-120) String[2] = \"keep\" "
      "String[2] = NumberToString()"));
  // Length counts bytes, so two double-byte characters make 4. Missing or non-text arguments give
  // 0, whereas NumberToString without an argument leaves its target as it was.
  EXPECT_EQ(Flag(1), 3);
  EXPECT_EQ(Flag(2), 4);
  EXPECT_EQ(Flag(3), 0);
  EXPECT_EQ(Flag(4), 0);
  EXPECT_EQ(engine().String[1], "-120");
  EXPECT_EQ(engine().String[2], "keep");
}

TEST_F(FlowTest, FlagResetClearsFlagsAndHistory) {
  engine().Flag[0] = 1;
  engine().Flag[65535] = 2;
  engine().textHistory[3].items.resize(2);
  engine().historyWriteIndex = 4;
  gAppSettings->gGlobalFlags[1] = 5;
  Command("FlagReset", {});
  EXPECT_EQ(engine().Flag[0], 0);
  EXPECT_EQ(engine().Flag[65535], 0);
  EXPECT_TRUE(engine().textHistory[3].items.empty());
  EXPECT_EQ(engine().historyWriteIndex, 0u);
  // Global flags live in the settings and survive the reset.
  EXPECT_EQ(gAppSettings->gGlobalFlags[1], 5);
}

// The sizes of the records the store holds under a name, in creation order.
std::vector<uint32_t> RecordSizes(const std::string& name) {
  std::vector<uint32_t> sizes;
  for (const auto& record : gAlreadyStore->records) {
    // One name can match several records, because growing adds a larger record and leaves the
    // smaller ones in the store.
    if (record->name == name) sizes.push_back(record->size);
  }
  return sizes;
}

TEST_F(FlowTest, ChoicesTakenAreRecordedAndGrow) {
  EXPECT_FALSE(SelectChoiceAlreadyCheck(7, 0));
  // Merely asking creates a record of 4 bytes.
  EXPECT_EQ(RecordSizes(".SELECT:7"), std::vector<uint32_t>({4}));

  EXPECT_FALSE(SelectChoiceAlreadySet(7, 3, 1, 1));
  // The requested size of 3 produced a record of 5, while the size of 8 below is taken as it is.
  EXPECT_EQ(RecordSizes(".SELECT:7"), std::vector<uint32_t>({4, 5}));
  EXPECT_TRUE(SelectChoiceAlreadyCheck(7, 1));
  EXPECT_FALSE(SelectChoiceAlreadyCheck(7, 0));
  EXPECT_FALSE(SelectChoiceAlreadyCheck(7, 5));
  EXPECT_FALSE(SelectChoiceAlreadyCheck(7, -1));

  SelectChoiceAlreadySet(7, 8, 6, 1);
  EXPECT_EQ(RecordSizes(".SELECT:7"), std::vector<uint32_t>({4, 5, 8}));
  EXPECT_TRUE(SelectChoiceAlreadyCheck(7, 1));  // copied into the larger array
  EXPECT_TRUE(SelectChoiceAlreadyCheck(7, 6));
  SelectChoiceAlreadySet(7, 2, 6, 0);  // a smaller size uses the array as it is
  EXPECT_FALSE(SelectChoiceAlreadyCheck(7, 6));
  EXPECT_EQ(RecordSizes(".SELECT:7"), std::vector<uint32_t>({4, 5, 8}));

  // An index outside the record is not written anywhere.
  SelectChoiceAlreadySet(9, 5, 12, 1);
  EXPECT_FALSE(SelectChoiceAlreadyCheck(9, 12));
  EXPECT_EQ(RecordSizes(".SELECT:9"), std::vector<uint32_t>({4, 5}));
  // A negative number is accepted too and gets a record under its own name.
  EXPECT_FALSE(SelectChoiceAlreadyCheck(-3, 0));
  EXPECT_EQ(RecordSizes(".SELECT:-3"), std::vector<uint32_t>({4}));
}

}  // namespace
