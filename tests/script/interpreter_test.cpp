/*
 * Runs the interpreter over small programs built in memory and checks which commands were called,
 * where their results went and where the program counter stopped. The replacement handlers log
 * through Note into the shared gCalls, which also holds what they return and an action to run
 * during the call, so a test prepares gCalls before it starts the interpreter. InterpreterTest
 * mostly steps one frame with ScriptStep; ScriptRunTest runs whole frame stacks with ScriptRun,
 * logs the hooks in gHookLog and uses a virtual clock. The ScriptRunHooksTest cases install the
 * default hooks instead and put the saved ones back at the end.
 */
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "audio/cd_player.h"
#include "graphics/graphic_layer.h"
#include "graphics/window_layers.h"
#include "engine_fixture.h"
#include "platform/system/clock.h"
#include "program_builder.h"
#include "script/arguments.h"
#include "script/interpreter_hooks.h"
#include "shell/game_window.h"

namespace {

// What the test handlers saw and what they return.
struct Calls {
  std::vector<std::string> commands;          // one entry per call, by handler
  std::vector<std::vector<int32_t>> integers;  // arguments read as integers
  std::vector<uint8_t> alreadyRead;           // the engine's byte at each call
  // Taken from the front, one per call. An empty entry makes that call return none; it does not
  // fall back to result.
  std::vector<std::optional<ScriptValue>> queued;  // returned first, in order
  std::optional<ScriptValue> result;               // returned afterwards (none when empty)
  // Runs after the call has been logged and before the result is chosen. An action therefore finds
  // its own command in commands.back(), and may still change result or queued for the same call.
  std::function<void(ScriptEngine&, const ScriptArguments&)> action;
};
Calls gCalls;

// Shared body of the test handlers: logs the name, the arguments and the engine's already-read
// byte, runs the action, then picks the return value. With queued = {7, 3} and result = 5,
// successive calls return 7, 3, 5, 5.
std::unique_ptr<ScriptValue> Note(const char* name, ScriptEngine& engine, const ScriptArguments& args) {
  gCalls.commands.push_back(name);
  std::vector<int32_t> integers;
  for (int32_t i = 0; i < args.Count(); ++i) integers.push_back(args.Int(i));
  gCalls.integers.push_back(integers);
  gCalls.alreadyRead.push_back(engine.instructionAlreadyRead);
  if (gCalls.action) gCalls.action(engine, args);
  std::optional<ScriptValue> result = gCalls.result;
  if (!gCalls.queued.empty()) {
    result = gCalls.queued.front();
    gCalls.queued.erase(gCalls.queued.begin());
  }
  return result ? std::make_unique<ScriptValue>(*result) : nullptr;
}

// Registered on rows with flag 1 ("Random") and flag 0 ("Wait", "TimerWait"),
// on "=" and on the text output command.
std::unique_ptr<ScriptValue> RandomHandler(ScriptEngine& e, const ScriptArguments& a) { return Note("Random", e, a); }
std::unique_ptr<ScriptValue> WaitHandler(ScriptEngine& e, const ScriptArguments& a) { return Note("Wait", e, a); }
std::unique_ptr<ScriptValue> TimerWaitHandler(ScriptEngine& e, const ScriptArguments& a) {
  return Note("TimerWait", e, a);
}
std::unique_ptr<ScriptValue> AssignHandler(ScriptEngine& e, const ScriptArguments& a) { return Note("=", e, a); }
// Writes one more character of each text per run, as the text output does,
// and records whether a text is still unfinished.
bool TextStep(const ScriptArguments& a, int32_t i, uint32_t& progress) {
  // progress counts the bytes written so far. For "abc" three runs take it to 1, 2 and 3 and
  // return true, true, false. An empty text is finished at once and leaves progress at 0.
  const size_t length = std::strlen(a.Text(i));
  if (progress < length) ++progress;
  return progress < length;
}
std::unique_ptr<ScriptValue> StrOutHandler(ScriptEngine& e, const ScriptArguments& a) {
  Note("StrOut", e, a);
  ScriptFrame& f = *e.topFrame;
  bool unfinished = false;
  // A single argument is the text itself. Otherwise the arguments are pairs with the text second,
  // at index 2 * i + 1, and pair i has its own progress. With no arguments the loop does not run
  // and the output counts as finished.
  if (a.Count() == 1) {
    unfinished = TextStep(a, 0, f.textProgress[0]);
  } else {
    // TextStep stands on the left of || so that it runs for each pair. The other way round, an
    // unfinished first text would short-circuit the call and the later texts would stand still.
    for (int32_t i = 0; i < a.Count() / 2; ++i) unfinished = TextStep(a, 2 * i + 1, f.textProgress[i]) || unfinished;
  }
  // This mark asks the interpreter to run the same instruction again; at 0 it goes on to the next
  // one.
  f.textUnfinished = unfinished ? 1 : 0;
  return nullptr;
}
// The same, but the text it was given is assigned anew while it runs, as a
// nested frame may do: the argument pointer is stale afterwards.
std::unique_ptr<ScriptValue> StrOutReassigningHandler(ScriptEngine& e, const ScriptArguments& a) {
  std::unique_ptr<ScriptValue> result = StrOutHandler(e, a);
  // The text is copied before the reset, because the reset destroys the string the argument may
  // point into.
  const std::string text = a.Text(0);
  e.String[0].reset();
  e.String[0] = text;
  return result;
}

ScriptValue Integer(int32_t v) { return ScriptValue{kValueInteger, v, {}}; }
ScriptValue Text(const std::string& s) { return ScriptValue{kValueString, 0, s}; }

class InterpreterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // gCalls is global, so queued results or an action left by an earlier test would otherwise act
    // here.
    gCalls = Calls{};
    ScriptCommandHandlerSet("Random", RandomHandler);
    ScriptCommandHandlerSet("Wait", WaitHandler);
    ScriptCommandHandlerSet("TimerWait", TimerWaitHandler);
    ScriptCommandHandlerSet("=", AssignHandler);
    ScriptCommandHandlerSet("StrOut", StrOutHandler);
  }
  void TearDown() override {
    // An action may hold references to locals of the finished test, so it is dropped before
    // anything can call it again.
    gCalls = Calls{};
    EngineTest::TearDown();
  }

  // Pushes a new top frame and fills it from the builder. The reference is good until the frame is
  // removed: ScriptStep leaves a finished frame on the stack, while ScriptRun takes it off.
  ScriptFrame& Load(const ProgramBuilder& builder) {
    ScriptFrame* frame = ScriptFramePush(engine());
    builder.LoadInto(*frame);
    return *frame;
  }
  // The token's b field locates the integer in the frame's pool. A read that fails also fails the
  // test.
  int32_t PoolInt(const ScriptFrame& f, uint32_t token) {
    int32_t value = 0;
    EXPECT_TRUE(ScriptPoolInt32Get(f, f.tokens[token].b, value));
    return value;
  }
};

}  // namespace

TEST_F(InterpreterTest, ResultStorageByTargetKind) {
  struct Case {
    const char* what;
    ScriptValue result;
    std::function<uint32_t(ProgramBuilder&)> target;
    std::function<void(ScriptedUiResponder&, ScriptEngine&, ScriptFrame&, uint32_t)> check;
  };
  // The table's lambdas have no access to the fixture, so they capture this local reader where the
  // other tests use PoolInt.
  auto pool = [](ScriptFrame& f, uint32_t t) {
    int32_t v = 0;
    ScriptPoolInt32Get(f, f.tokens[t].b, v);
    return v;
  };
  // Each row builds one target token, stores one result in it and checks the outcome. A result of
  // the wrong type is not converted: an integer store receives 0, even for the text "9", and a
  // string store stays without a value. Past the table's end the flags show an error box, while
  // String drops the value silently.
  const Case cases[] = {
      {"integer into temporary", Integer(5), [](ProgramBuilder& b) { return b.Temporary(); },
       [](ScriptedUiResponder&, ScriptEngine&, ScriptFrame& f, uint32_t t) {
         // A temporary takes on the type of what it receives: the token's kind changes along with
         // the slot. A type-0 value leaves the kind at kTokenTemporary.
         EXPECT_EQ(f.tokens[t].kind, kTokenTemporaryInteger);
         EXPECT_EQ(f.slots[0].type, kValueInteger);
         EXPECT_EQ(f.slots[0].integer, 5);
       }},
      {"string into temporary", Text("abc"), [](ProgramBuilder& b) { return b.Temporary(); },
       [](ScriptedUiResponder&, ScriptEngine&, ScriptFrame& f, uint32_t t) {
         EXPECT_EQ(f.tokens[t].kind, kTokenTemporaryString);
         EXPECT_EQ(f.slots[0].type, kValueString);
         EXPECT_EQ(f.slots[0].string, "abc");
       }},
      {"type-0 value into temporary", ScriptValue{}, [](ProgramBuilder& b) { return b.Temporary(); },
       [](ScriptedUiResponder&, ScriptEngine&, ScriptFrame& f, uint32_t t) {
         EXPECT_EQ(f.tokens[t].kind, kTokenTemporary);
         EXPECT_EQ(f.slots[0].type, kValueNone);
       }},
      {"integer into named integer", Integer(-8), [](ProgramBuilder& b) { return b.NamedInteger("n", 1); },
       [pool](ScriptedUiResponder&, ScriptEngine&, ScriptFrame& f, uint32_t t) { EXPECT_EQ(pool(f, t), -8); }},
      {"string into named integer", Text("9"), [](ProgramBuilder& b) { return b.NamedInteger("n", 1); },
       [pool](ScriptedUiResponder&, ScriptEngine&, ScriptFrame& f, uint32_t t) { EXPECT_EQ(pool(f, t), 0); }},
      {"type-0 value into literal store", ScriptValue{}, [](ProgramBuilder& b) { return b.Int(3); },
       [pool](ScriptedUiResponder&, ScriptEngine&, ScriptFrame& f, uint32_t t) { EXPECT_EQ(pool(f, t), 0); }},
      {"integer into literal store", Integer(77), [](ProgramBuilder& b) { return b.Int(3); },
       [pool](ScriptedUiResponder&, ScriptEngine&, ScriptFrame& f, uint32_t t) { EXPECT_EQ(pool(f, t), 77); }},
      {"last Flag", Integer(4), [](ProgramBuilder& b) { return b.FlagAt("Flag", 65535); },
       [](ScriptedUiResponder& boxes, ScriptEngine& e, ScriptFrame&, uint32_t) {
         // Flag has 65536 entries, so 65535 is the last valid index and must not bring up the box.
         EXPECT_EQ(e.Flag[65535], 4);
         EXPECT_EQ(boxes.BoxCount(), 0u);
       }},
      {"Flag past the table", Integer(4), [](ProgramBuilder& b) { return b.FlagAt("Flag", 65536); },
       [](ScriptedUiResponder& boxes, ScriptEngine& e, ScriptFrame&, uint32_t) {
         // 65536 cut down to 16 bits is 0, so Flag[0] is checked to show that the index did not
         // wrap round.
         EXPECT_EQ(e.Flag[0], 0);
         ASSERT_EQ(boxes.BoxCount(), 1u);
         EXPECT_EQ(boxes.Boxes()[0].caption, "NomalFlag Out Of Area Error");
         EXPECT_EQ(boxes.Boxes()[0].text, "NomalFlag Out Of Area\n\n  Flag[65536]");
       }},
      {"string into Flag", Text("x"), [](ProgramBuilder& b) { return b.FlagAt("Flag", 2); },
       [](ScriptedUiResponder&, ScriptEngine& e, ScriptFrame&, uint32_t) { EXPECT_EQ(e.Flag[2], 0); }},
      {"GlobalFlag", Integer(2), [](ProgramBuilder& b) { return b.FlagAt("GlobalFlag", 9999); },
       [](ScriptedUiResponder&, ScriptEngine&, ScriptFrame&, uint32_t) { EXPECT_EQ(ScriptSettings().gGlobalFlags[9999], 2); }},
      {"GlobalFlag past the table", Integer(2), [](ProgramBuilder& b) { return b.FlagAt("GlobalFlag", 10000); },
       [](ScriptedUiResponder& boxes, ScriptEngine&, ScriptFrame&, uint32_t) {
         // GlobalFlag is smaller than Flag: index 9999 in the row above is still stored, 10000 is
         // refused.
         ASSERT_EQ(boxes.BoxCount(), 1u);
         EXPECT_EQ(boxes.Boxes()[0].caption, "GlobalFlag Out Of Area Error");
       }},
      {"String", Text("s"), [](ProgramBuilder& b) { return b.StringAt("String", 65535); },
       [](ScriptedUiResponder&, ScriptEngine& e, ScriptFrame&, uint32_t) { EXPECT_EQ(e.String[65535].value_or("?"), "s"); }},
      {"String past the table", Text("s"), [](ProgramBuilder& b) { return b.StringAt("String", 65536); },
       [](ScriptedUiResponder& boxes, ScriptEngine&, ScriptFrame&, uint32_t) { EXPECT_EQ(boxes.BoxCount(), 0u); }},
      {"GlobalString", Text("g"), [](ProgramBuilder& b) { return b.StringAt("GlobalString", 1); },
       [](ScriptedUiResponder&, ScriptEngine&, ScriptFrame&, uint32_t) {
         EXPECT_EQ(ScriptSettings().gGlobalStrings[1].value_or("?"), "g");
       }},
      {"integer into String", Integer(5), [](ProgramBuilder& b) { return b.StringAt("String", 5); },
       [](ScriptedUiResponder&, ScriptEngine& e, ScriptFrame&, uint32_t) { EXPECT_FALSE(e.String[5].has_value()); }},
      {"protagonist", Text("Hero"), [](ProgramBuilder& b) { return b.NamedString(kProtagonistVariableName); },
       [](ScriptedUiResponder&, ScriptEngine&, ScriptFrame&, uint32_t) { EXPECT_EQ(ScriptSettings().gProtagonistName, "Hero"); }},
      {"tempglobalstring", Text("t"), [](ProgramBuilder& b) { return b.NamedString(kTempGlobalStringName); },
       [](ScriptedUiResponder&, ScriptEngine& e, ScriptFrame&, uint32_t) { EXPECT_EQ(e.tempglobalstring.value_or("?"), "t"); }},
      {"general string", Text("u"), [](ProgramBuilder& b) { return b.NamedString(kGeneralStringName); },
       [](ScriptedUiResponder&, ScriptEngine& e, ScriptFrame&, uint32_t) { EXPECT_EQ(e.generalString.value_or("?"), "u"); }},
      {"integer into named string", Integer(1), [](ProgramBuilder& b) { return b.NamedString(kTempGlobalStringName); },
       [](ScriptedUiResponder&, ScriptEngine& e, ScriptFrame&, uint32_t) { EXPECT_FALSE(e.tempglobalstring.has_value()); }},
      {"Flag without index", Integer(1), [](ProgramBuilder& b) { return b.FlagName("Flag"); },
       [](ScriptedUiResponder&, ScriptEngine& e, ScriptFrame& f, uint32_t) {
         // A flag name with no index gives no place to store to. The result is dropped, and the
         // pending mark is still cleared so that it cannot catch a later result.
         EXPECT_EQ(e.Flag[0], 0);
         EXPECT_EQ(f.pendingFlag, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.Clear();
    ProgramBuilder b;
    uint32_t target = c.target(b);
    // A bare token becomes the pending target, and the next command that is called stores its
    // result there. Here that is Random, returning c.result.
    b.Bare(target).Call("Random");
    ScriptFrame& f = Load(b);
    gCalls.result = c.result;
    EXPECT_TRUE(ScriptStep(engine()));
    EXPECT_EQ(f.pendingFlag, 0);
    c.check(boxes_, engine(), f, target);
    ScriptFramesRemoveAll(engine());
    // The engine is shared by the rows, so what they wrote is cleared by hand. Otherwise a value
    // from one row could satisfy or spoil the check of another.
    engine().Flag.fill(0);
    engine().String[65535].reset();
    engine().tempglobalstring.reset();
    engine().generalString.reset();
    ResetSettings();
  }
}

TEST_F(InterpreterTest, ComputedIndexReachesTheIndexedFlag) {
  // S := 7; Flag[S] := 3; Random(S) reads the stored 7.
  ProgramBuilder b;
  uint32_t index = b.Int(0);
  uint32_t flag = b.IndexedFlag("Flag", index);
  b.Bare(index).Call("Wait").Bare(flag).Call("Random").Call("TimerWait", {index});
  ScriptFrame& f = Load(b);
  // Wait returns 7, which goes into the index's own store. Random then returns 3 for Flag[index],
  // and the index is read at that point, so the value lands in Flag[7] and not in Flag[0], where
  // the starting index pointed. TimerWait returns none and shows that the argument reads 7 as
  // well.
  gCalls.queued = {Integer(7), Integer(3), std::nullopt};
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(engine().Flag[7], 3);
  EXPECT_EQ(PoolInt(f, index), 7);
  ASSERT_EQ(gCalls.integers.size(), 3u);
  EXPECT_EQ(gCalls.integers[2], std::vector<int32_t>{7});
}

TEST_F(InterpreterTest, PendingTargetSurvivesSkippedCommands) {
  ProgramBuilder b;
  uint32_t flag = b.FlagAt("Flag", 1);
  // Between the target and Random stand three things that are not called: a "=" without arguments,
  // a name missing from the table, and a command barred by the block mode. None of them may use up
  // the pending target, so Random's 8 still reaches Flag[1].
  b.Bare(flag).Call("=").Call("NoSuchCommand", {b.Int(1)}).Call("TimerWait", {b.Int(2)}).Call("Random");
  ScriptFrame& f = Load(b);
  engine().interruptBlockMode = 1;  // TimerWait may not run inside a timed block
  gCalls.result = Integer(8);
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.commands, std::vector<std::string>{"Random"});
  EXPECT_EQ(engine().Flag[1], 8);
  EXPECT_EQ(f.pc, f.codeCount());
}

TEST_F(InterpreterTest, AssignmentWithArgumentsIsCalled) {
  ProgramBuilder b;
  // With an argument "=" is a command like the others and reaches its handler; without one it is
  // passed over, as in the test above.
  b.Call("=", {b.Int(1)});
  Load(b);
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.commands, std::vector<std::string>{"="});
}

TEST_F(InterpreterTest, RestrictedCommandIsPassedOverPastItsArguments) {
  ProgramBuilder b;
  // A call takes one entry for the command, one for the argument count and one per argument. Wait
  // with two arguments fills entries 0 to 3, so Random starts at 4.
  b.Call("Wait", {b.Int(1), b.Int(2)}).Call("Random", {b.Int(3)});
  ScriptFrame& f = Load(b);
  engine().interruptBlockMode = 1;
  f.blockEnd = 4;  // the timed block ends before Random
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_TRUE(gCalls.commands.empty());
  // The barred command must be passed over together with its arguments. Stopping at 2 would make
  // the interpreter take an argument for an instruction.
  EXPECT_EQ(f.pc, 4);
  // With -1 no block end stops the step. The block mode is still 1, and Random runs all the same
  // because it is not a restricted command.
  f.blockEnd = -1;
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.commands, std::vector<std::string>{"Random"});
}

TEST_F(InterpreterTest, RowIsCachedInTheTokenAndEmptyAfterReload) {
  ProgramBuilder b;
  uint32_t command = b.Command("Random");
  uint32_t unknown = b.Command("NoSuchCommand");
  b.CallToken(command).CallToken(unknown).CallToken(command);
  ScriptFrame& f = Load(b);
  // The token's c field caches the command's table row plus 1, so that 0 can mean "not looked up"
  // even for row 0.
  EXPECT_EQ(f.tokens[command].c, 0u);
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(f.tokens[command].c, static_cast<uint32_t>(ScriptCommandFind("Random")) + 1);
  EXPECT_EQ(f.tokens[unknown].c, 0u);  // nothing cached for a name not in the table
  EXPECT_EQ(gCalls.commands.size(), 2u);

  // The cache is what the next run uses: point it at another row.
  f.tokens[command].c = static_cast<uint32_t>(ScriptCommandFind("Wait")) + 1;
  // The step ran to the end of the code, so the counter goes back to 0 to run the same tokens
  // again with the changed cache.
  f.pc = 0;
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.commands.back(), "Wait");

  // A reload brings a fresh token table: looked up again by name.
  ScriptFrameRelease(f);
  b.LoadInto(f);
  EXPECT_EQ(f.tokens[command].c, 0u);
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.commands.back(), "Random");
}

TEST_F(InterpreterTest, EachRequestFlagStopsTheStep) {
  std::atomic<uint8_t>* flags[] = {&ScriptSettings().gExitRequest, &ScriptSettings().gLoadRequest,
                                   &ScriptSettings().gRestartRequest, &ScriptSettings().gShutdownRequest};
  for (std::atomic<uint8_t>* flag : flags) {
    gCalls = Calls{};
    ProgramBuilder b;
    b.Call("Random").Call("Random").Call("Random");
    ScriptFrame& f = Load(b);
    // The flag is raised from inside the first handler, so the request arrives in the middle of a
    // step and not before it.
    gCalls.action = [flag](ScriptEngine&, const ScriptArguments&) { *flag = 1; };
    // ScriptStep returns false when a request stopped it and true when it reached the end of the
    // code.
    EXPECT_FALSE(ScriptStep(engine()));
    EXPECT_EQ(gCalls.commands.size(), 1u);
    // Random without arguments takes two entries, the command and the count 0, so the next
    // instruction starts at 2. A later step goes on there without repeating the first call.
    EXPECT_EQ(f.pc, 2);  // the instruction that set the request is done
    *flag = 0;
    // Without this the resumed step would call the action again and stop at the second Random.
    gCalls.action = nullptr;
    EXPECT_TRUE(ScriptStep(engine()));
    EXPECT_EQ(f.pc, f.codeCount());
    ScriptFramesRemoveAll(engine());
  }
}

// Ctrl is held before the step begins. With kind 2 the frame jumps to its end before the first
// instruction, so no command is called; with kinds 0 and 1 the three calls still happen.
TEST_F(InterpreterTest, CtrlEndsOnlyAFrameWithSkipKindTwo) {
  struct Case {
    int32_t skipKind;
    size_t callsExpected;
  } cases[] = {{0, 3}, {1, 3}, {2, 0}};
  for (const Case& c : cases) {
    gCalls = Calls{};
    ProgramBuilder b;
    b.Call("Random").Call("Wait").Call("Random");
    ScriptFrame& f = Load(b);
    f.skipKind = c.skipKind;
    HoldCtrl(true);
    EXPECT_TRUE(ScriptStep(engine())) << c.skipKind;
    EXPECT_EQ(gCalls.commands.size(), c.callsExpected) << c.skipKind;
    EXPECT_EQ(f.pc, f.codeCount()) << c.skipKind;
    HoldCtrl(false);
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(InterpreterTest, SkipKindTwoEndsAfterTheInstructionThatSkips) {
  ProgramBuilder b;
  b.Call("Random").Call("Random").Call("Random");
  ScriptFrame& f = Load(b);
  f.skipKind = 2;
  // Skipping starts during the first instruction, so the check has to take place after it as well:
  // one call is made and the counter goes straight to the end.
  gCalls.action = [](ScriptEngine&, const ScriptArguments&) { ScriptSettings().gSkipMode = 1; };
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.commands.size(), 1u);
  EXPECT_EQ(f.pc, f.codeCount());
}

// Enter and the left click turn off just the modes whose byte in gLeftClickCancel is set, and stay
// pending for whatever reads them next. Space and the right click turn off the three modes
// regardless of those bytes and are used up.
TEST_F(InterpreterTest, InputCancelsPlayModes) {
  struct Case {
    const char* what;
    ScriptInput input;
    std::array<uint8_t, 3> cancel;  // auto, already-read skip, skip
    std::array<uint8_t, 3> after;   // modes left on
    bool stillPending;
  } cases[] = {
      {"Enter, no cancel bytes", ScriptInput::kEnter, {0, 0, 0}, {1, 1, 1}, true},
      {"Enter cancels auto", ScriptInput::kEnter, {1, 0, 0}, {0, 1, 1}, true},
      {"left click cancels already-read skip", ScriptInput::kMouseLeft, {0, 1, 0}, {1, 0, 1}, true},
      {"left click cancels skip", ScriptInput::kMouseLeft, {0, 0, 1}, {1, 1, 0}, true},
      {"Enter cancels all", ScriptInput::kEnter, {1, 1, 1}, {0, 0, 0}, true},
      {"Space cancels all", ScriptInput::kSpace, {0, 0, 0}, {0, 0, 0}, false},
      {"right click cancels all", ScriptInput::kMouseRight, {0, 0, 0}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    // The modes and cancel bytes of the previous row would otherwise carry over into this one.
    ResetSettings();
    AppSettings& s = ScriptSettings();
    s.gLeftClickCancel = c.cancel;
    s.gAutoMode = 1;
    s.gAlreadySkipMode = 1;
    s.gSkipMode = 1;
    ProgramBuilder b;
    b.Call("Random");
    Load(b);
    Press(c.input);
    EXPECT_TRUE(ScriptStep(engine())) << c.what;
    EXPECT_EQ(s.gAutoMode.load(), c.after[0]) << c.what;
    EXPECT_EQ(s.gAlreadySkipMode.load(), c.after[1]) << c.what;
    EXPECT_EQ(s.gSkipMode.load(), c.after[2]) << c.what;
    EXPECT_EQ(ScriptInputPending(c.input), c.stillPending) << c.what;
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(InterpreterTest, WaitSkippedConditions) {
  EXPECT_FALSE(ScriptWaitSkipped(engine()));  // empty stack
  struct Case {
    const char* what;
    std::function<void(ScriptEngine&, ScriptFrame&)> setUp;
    bool skipped;
  } cases[] = {
      {"nothing", [](ScriptEngine&, ScriptFrame&) {}, false},
      {"skip mode", [](ScriptEngine&, ScriptFrame&) { ScriptSettings().gSkipMode = 1; }, true},
      {"already-read skip, unread", [](ScriptEngine&, ScriptFrame&) { ScriptSettings().gAlreadySkipMode = 1; },
       false},
      {"already-read skip, read",
       [](ScriptEngine& e, ScriptFrame&) {
         ScriptSettings().gAlreadySkipMode = 1;
         e.instructionAlreadyRead = 1;
       },
       true},
      {"Enter", [](ScriptEngine&, ScriptFrame&) { Press(ScriptInput::kEnter); }, true},
      {"left click", [](ScriptEngine&, ScriptFrame&) { Press(ScriptInput::kMouseLeft); }, true},
      {"Space", [](ScriptEngine&, ScriptFrame&) { Press(ScriptInput::kSpace); }, false},
      {"right click without sub menu", [](ScriptEngine&, ScriptFrame&) { Press(ScriptInput::kMouseRight); }, false},
      {"right click, sub menu not enabled",
       [](ScriptEngine& e, ScriptFrame&) {
         e.subMenuScript = "menu.qzs";
         Press(ScriptInput::kMouseRight);
       },
       false},
      {"right click with sub menu",
       [](ScriptEngine& e, ScriptFrame& f) {
         e.subMenuScript = "menu.qzs";
         f.subMenuEnabled = 1;
         Press(ScriptInput::kMouseRight);
       },
       true},
      {"Ctrl", [](ScriptEngine&, ScriptFrame&) { HoldCtrl(true); }, true},
  };
  for (const Case& c : cases) {
    // Each condition is tried with both kinds. With kind 0 nothing may skip a wait, whatever is
    // pressed or switched on; with kind 1 the row's own expectation holds.
    for (int32_t skipKind : {0, 1}) {
      ResetSettings();
      // The sub menu script and the already-read byte belong to the engine, not to the settings,
      // so they are cleared separately.
      engine().subMenuScript.reset();
      engine().instructionAlreadyRead = 0;
      ScriptFrame* f = ScriptFramePush(engine());
      f->skipKind = skipKind;
      c.setUp(engine(), *f);
      EXPECT_EQ(ScriptWaitSkipped(engine()), c.skipped && skipKind != 0) << c.what << " kind " << skipKind;
      ScriptFramesRemoveAll(engine());
    }
  }
}

TEST_F(InterpreterTest, RunGateBlocksTheInterpreter) {
  ProgramBuilder b;
  b.Call("Random");
  Load(b);
  RunGate& gate = *engine().runGate;
  RunGateReset(gate);
  // The step runs on a second thread because the closed gate blocks it; on this thread the test
  // could not go on to open the gate.
  auto step = std::async(std::launch::async, [&] { return ScriptStep(engine()); });
  // Waits until the interpreter has really arrived at the gate. Without this the 50 ms check below
  // could pass merely because the thread had not started yet.
  ASSERT_TRUE(RunGateWaitForWaiter(gate, 5000));
  EXPECT_EQ(step.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_TRUE(gCalls.commands.empty());
  RunGateSet(gate);
  ASSERT_EQ(step.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(step.get());
  EXPECT_EQ(gCalls.commands.size(), 1u);
}

TEST_F(InterpreterTest, ElseAfterAnIfBlockSkipsTheElseBlock) {
  // } else { Wait } Random
  ProgramBuilder b;
  uint32_t open = b.Word("{");
  uint32_t close = b.Word("}");
  b.Bare(b.Word("}")).Bare(b.Word("else")).Bare(open).Call("Wait").Bare(close).Call("Random");
  // The entries are: 0 the closing brace, 1 else, 2 the opening brace, 3 and 4 Wait with its
  // count, 5 the closing brace, 6 and 7 Random. Reaching else in sequence means the block before
  // it has run, so the interpreter goes by the opening brace's target 5 and misses Wait.
  b.SetTarget(open, 5);  // the code index of the closing brace
  ScriptFrame& f = Load(b);
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.commands, std::vector<std::string>{"Random"});
  EXPECT_EQ(f.pc, f.codeCount());
}

TEST_F(InterpreterTest, ElseWithTargetOutsideTheCodeEndsTheFrame) {
  ProgramBuilder b;
  uint32_t open = b.Word("{");
  b.Bare(b.Word("else")).Bare(open).Call("Wait");
  ScriptFrame& f = Load(b);  // the brace has no target (-1)
  // A jump to -1 would leave the code, and running on would enter the else block. The frame is
  // ended instead, with no command called.
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_TRUE(gCalls.commands.empty());
  EXPECT_EQ(f.pc, f.codeCount());
}

// The interpreter repeats a text command for as long as its handler marks the frame as unfinished.
// "ab" beside "wxyz" therefore takes four runs, as many as the longer text needs.
TEST_F(InterpreterTest, TextOutputRunsOncePerCharacter) {
  struct Case {
    const char* what;
    std::function<void(ProgramBuilder&)> build;
    size_t runs;
  } cases[] = {
      {"one text of five", [](ProgramBuilder& b) { b.Call("StrOut", {b.Str("abcde")}); }, 5},
      {"pairs: the longest text", [](ProgramBuilder& b) {
         b.Call("StrOut", {b.Int(0), b.Str("ab"), b.Int(1), b.Str("wxyz")});
       }, 4},
      {"no arguments", [](ProgramBuilder& b) { b.Call("StrOut"); }, 1},
      {"an integer where the text goes", [](ProgramBuilder& b) { b.Call("StrOut", {b.Int(65)}); }, 1},
      {"a text assigned anew during the run",
       [](ProgramBuilder& b) { b.Call("StrOutNW", {b.StringAt("String", 0)}); }, 3},
      {"a handler that records nothing runs once", [](ProgramBuilder& b) { b.Call("StrOutNWC", {b.Str("abc")}); }, 0},
  };
  // Just the row with the reassigned text uses this handler. StrOutNWC gets no logging handler in
  // this file, so its row expects 0 logged runs.
  ScriptCommandHandlerSet("StrOutNW", StrOutReassigningHandler);
  for (const Case& c : cases) {
    gCalls = Calls{};
    // This is the text of the row with the reassigned string: "abc" gives three runs. It is set
    // anew for each row because the handler replaces it.
    engine().String[0] = "abc";
    ProgramBuilder b;
    c.build(b);
    b.Call("Random");
    ScriptFrame& f = Load(b);
    EXPECT_TRUE(ScriptStep(engine())) << c.what;
    // The extra call is the Random at the end, which shows that the interpreter moved on after the
    // last run of the text.
    EXPECT_EQ(gCalls.commands.size(), c.runs + 1) << c.what;
    // The progress must be back at 0 once the text is done, or the next text command would start
    // partway through its text.
    for (uint32_t progress : f.textProgress) EXPECT_EQ(progress, 0u) << c.what;
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(InterpreterTest, AlreadyReadMarkIsTakenWhenAnInstructionStarts) {
  ProgramBuilder b;
  b.Call("Random").Call("StrOut", {b.Str("abc")}).Call("Random");
  ScriptFrame& f = Load(b);
  // There is one byte per code entry. Random fills entries 0 and 1, StrOut entries 2 to 4 and the
  // second Random 5 and 6, so instructions start at 0, 2 and 5.
  std::vector<uint8_t> marks(f.code.size(), 0);
  marks[0] = 1;
  // The frame gets a bare pointer, so the vector must stay alive and keep its size while the frame
  // runs.
  f.alreadyRead = marks.data();
  EXPECT_TRUE(ScriptStep(engine()));
  // Random (read before), StrOut three times (unread, also on its re-runs), Random (unread).
  EXPECT_EQ(gCalls.alreadyRead, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
  EXPECT_EQ(marks[0], 1);
  EXPECT_EQ(marks[2], 1);
  EXPECT_EQ(marks[5], 1);
  EXPECT_EQ(marks[1], 0);  // argument entries are no instruction starts
  // On the second pass the three starts are marked, so the five calls, 1 + 3 + 1, all see 1. In
  // the first pass StrOut kept the 0 from its start through its re-runs, although its mark was set
  // meanwhile.
  f.pc = 0;
  gCalls.alreadyRead.clear();
  EXPECT_TRUE(ScriptStep(engine()));
  EXPECT_EQ(gCalls.alreadyRead, (std::vector<uint8_t>{1, 1, 1, 1, 1}));
}

TEST_F(InterpreterTest, TooManyArgumentsShowTheBoxAndPassTheCommandOver) {
  ProgramBuilder full;
  uint32_t arg = full.Int(1);
  uint32_t wait = full.Command("Wait");
  uint32_t random = full.Command("Random");
  // Written entry by entry: the command, the count 129, then 129 references to one and the same
  // argument token. The count is one more than the 128 a call may have.
  full.Entry(wait).Entry(129);
  for (int i = 0; i < 129; ++i) full.Entry(arg);
  full.CallToken(random);
  ScriptFrame& g = Load(full);
  EXPECT_TRUE(ScriptStep(engine()));
  // That Random is called shows that the refused command was skipped with its 129 argument
  // entries; the interpreter did not stop among them.
  EXPECT_EQ(gCalls.commands, std::vector<std::string>{"Random"});
  EXPECT_EQ(g.pc, g.codeCount());
  ASSERT_EQ(boxes_.BoxCount(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "ParameterCount \n\n [129]");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "Parameter Area OverFlow");

  // 128 arguments still reach the handler.
  gCalls = Calls{};
  ProgramBuilder most;
  uint32_t value = most.Int(6);
  most.Entry(most.Command("Wait")).Entry(128);
  for (int i = 0; i < 128; ++i) most.Entry(value);
  // ScriptStep left the finished frame on the stack. It is removed here, which ends the life of g.
  ScriptFramesRemoveAll(engine());
  Load(most);
  EXPECT_TRUE(ScriptStep(engine()));
  ASSERT_EQ(gCalls.integers.size(), 1u);
  EXPECT_EQ(gCalls.integers[0], std::vector<int32_t>(128, 6));
}

namespace {

std::vector<std::string> gHookLog;
// What the slot load does; its result is the load's (none: the slot cannot be loaded).
std::function<bool(ScriptEngine&)> gOnSlotLoad;

void InstallRecordingHooks() {
  gHookLog.clear();
  gScriptRunHooks.drawingStop = [](ScriptEngine&) { gHookLog.push_back("drawingStop"); };
  gScriptRunHooks.saveDataSlotLoad = [](ScriptEngine& e, uint32_t slot) {
    gHookLog.push_back("load " + std::to_string(slot));
    // Without a gOnSlotLoad the load counts as failed.
    return gOnSlotLoad ? gOnSlotLoad(e) : false;
  };
  gScriptRunHooks.screenTransition = [](ScriptEngine&, int32_t type, int32_t time, int32_t value) {
    gHookLog.push_back("transition " + std::to_string(type) + " " + std::to_string(time) + " " +
                       std::to_string(value));
  };
  gScriptRunHooks.cdPlay = [](uint32_t track, uint32_t mode) {
    gHookLog.push_back("cd " + std::to_string(track) + " " + std::to_string(mode));
  };
  gScriptRunHooks.cdStop = [] { gHookLog.push_back("cd stop"); };
  gScriptRunHooks.soundsFadeOut = [](ScriptEngine&, uint32_t ms) {
    // The clock is logged with the call, so a test can check how much time passes between the fade
    // and the deletion.
    gHookLog.push_back("fade " + std::to_string(ms) + " at " + std::to_string(ClockMs()));
  };
  gScriptRunHooks.soundsDelete = [](ScriptEngine&) { gHookLog.push_back("delete at " + std::to_string(ClockMs())); };
}

class ScriptRunTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    InstallRecordingHooks();
    // Waits advance the virtual clock instead of taking real time, so the logged times are exact
    // and count from 1000.
    ClockUseVirtual(1000);
  }
  void TearDown() override {
    ClockUseReal();
    // The function may refer to locals of the finished test, so it is not kept for the next one.
    gOnSlotLoad = nullptr;
    InterpreterTest::TearDown();
  }
};

}  // namespace

TEST_F(ScriptRunTest, CalledFrameRunsAndTheCallerResumes) {
  ProgramBuilder caller;
  caller.Call("Wait").Call("Random").Call("Wait");
  ProgramBuilder called;
  called.Call("TimerWait").Call("TimerWait");
  Load(caller);
  // Random pushes the called frame, as a script call does.
  gCalls.action = [&](ScriptEngine& e, const ScriptArguments&) {
    // The action also runs for Wait and TimerWait. Without the name check each of those calls
    // would push another frame and the run would not end.
    if (gCalls.commands.back() == "Random") called.LoadInto(*ScriptFramePush(e), "called.qzs");
  };
  EXPECT_TRUE(ScriptRun(engine()));
  EXPECT_EQ(gCalls.commands, (std::vector<std::string>{"Wait", "Random", "TimerWait", "TimerWait", "Wait"}));
  // ScriptRun takes each frame off when it has ended, so the stack is empty although the test
  // removes nothing itself.
  EXPECT_EQ(engine().topFrame, nullptr);
  EXPECT_TRUE(gHookLog.empty());
}

TEST_F(ScriptRunTest, AFrameEndedBelowTheTopIsRemoved) {
  ProgramBuilder jumping;
  jumping.Call("Random").Call("Wait");
  ProgramBuilder target;
  target.Call("TimerWait");
  ScriptFrame& first = Load(jumping);
  // Random pushes a frame and ends its own, as a jump to another file does.
  gCalls.action = [&](ScriptEngine& e, const ScriptArguments&) {
    if (gCalls.commands.back() != "Random") return;
    ScriptFrame* next = ScriptFramePush(e);
    target.LoadInto(*next, "target.qzs");
    // The calling frame is finished by moving its next position to the end of its code, while the
    // new frame already lies above it. When control comes back down, the frame is removed and its
    // Wait is not called.
    first.nextPc = first.codeCount();
  };
  EXPECT_TRUE(ScriptRun(engine()));
  EXPECT_EQ(gCalls.commands, (std::vector<std::string>{"Random", "TimerWait"}));
  EXPECT_EQ(engine().topFrame, nullptr);
}

TEST_F(ScriptRunTest, ExitAndShutdownEndTheRun) {
  for (std::atomic<uint8_t>* flag : {&ScriptSettings().gExitRequest, &ScriptSettings().gShutdownRequest}) {
    gCalls.commands.clear();
    ProgramBuilder b;
    b.Call("Random").Call("Random");
    Load(b);
    gCalls.action = [flag](ScriptEngine&, const ScriptArguments&) { *flag = 1; };
    // False tells the caller that the run was ended by a request. The second Random has not been
    // called by then.
    EXPECT_FALSE(ScriptRun(engine()));
    EXPECT_EQ(gCalls.commands.size(), 1u);
    *flag = 0;
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(ScriptRunTest, RestartRemovesFramesFadesWaitsAndDeletesSounds) {
  ProgramBuilder b;
  b.Call("Random").Call("Random");
  Load(b);
  ProgramBuilder upper;  // a second frame above the first: both are removed
  upper.Call("Wait").Call("Wait");
  upper.LoadInto(*ScriptFramePush(engine()));
  gCalls.action = [](ScriptEngine&, const ScriptArguments&) { ScriptSettings().gRestartRequest = 1; };
  EXPECT_TRUE(ScriptRun(engine()));
  EXPECT_EQ(gCalls.commands, std::vector<std::string>{"Wait"});
  EXPECT_EQ(engine().topFrame, nullptr);
  EXPECT_EQ(engine().bottomFrame, nullptr);
  // The fade is asked for at 1000 with a length of 500 ms, and the sounds are deleted at 1700.
  // That is 200 ms after the fade is over, so no sound is cut off while it is still audible.
  EXPECT_EQ(gHookLog, (std::vector<std::string>{"fade 500 at 1000", "delete at 1700"}));
  EXPECT_EQ(ScriptSettings().gRestartRequest.load(), 1);  // cleared by the game main
}

TEST_F(ScriptRunTest, LoadRequestRestoresAndRunsTheLoadedFrames) {
  // The two rows cover both choices after a successful load. The transition runs unless the state
  // was restored while drawing was stopped, and track 0 stops the CD, while another track is
  // played with the restored mode: track 4 in mode 1 logs "cd 4 1".
  struct Case {
    const char* what;
    uint8_t restoredWhileDrawingStopped;
    uint32_t cdTrack;
    std::vector<std::string> log;
  } cases[] = {
      {"transition and CD stop", 0, 0, {"load 3", "transition 1 -1 0", "cd stop"}},
      {"no transition, CD track", 1, 4, {"load 3", "cd 4 1"}},
  };
  for (const Case& c : cases) {
    gHookLog.clear();
    gCalls.commands.clear();
    ProgramBuilder running;
    running.Call("Random").Call("Random");
    ProgramBuilder saved;
    saved.Call("TimerWait");
    Load(running);
    gCalls.action = [](ScriptEngine&, const ScriptArguments&) {
      ScriptSettings().gLoadSlot = 3;
      ScriptSettings().gLoadRequest = 1;
    };
    gOnSlotLoad = [&](ScriptEngine& e) {
      // The running frames stay until the load has read the slot; it replaces them.
      EXPECT_NE(e.topFrame, nullptr) << c.what;
      ScriptFramesRemoveAll(e);
      // The loaded TimerWait would otherwise run the same action and ask for another load, again
      // and again.
      gCalls.action = nullptr;
      saved.LoadInto(*ScriptFramePush(e), "saved.qzs");
      e.restoredWhileDrawingStopped = c.restoredWhileDrawingStopped;
      e.cdTrack = c.cdTrack;
      e.cdPlayMode = 1;
      return true;
    };
    EXPECT_TRUE(ScriptRun(engine())) << c.what;
    EXPECT_EQ(gHookLog, c.log) << c.what;
    // The second Random belonged to the replaced frame, so it is not called after the load.
    EXPECT_EQ(gCalls.commands, (std::vector<std::string>{"Random", "TimerWait"})) << c.what;
    EXPECT_EQ(ScriptSettings().gLoadRequest.load(), 0) << c.what;
    EXPECT_EQ(engine().topFrame, nullptr) << c.what;
  }
}

// A slot that cannot be loaded clears the request; the story goes on after
// the instruction that asked, with no transition and no CD request.
TEST_F(ScriptRunTest, AFailedLoadLeavesTheStoryRunning) {
  ProgramBuilder running;
  running.Call("Random").Call("Wait").Call("Random");
  ScriptFrame& frame = Load(running);
  gCalls.action = [](ScriptEngine&, const ScriptArguments&) {
    // Just the first call asks for the load. Without this check the Wait and the second Random
    // would ask again and "load 5" would be logged three times.
    if (gCalls.commands.size() == 1) {
      ScriptSettings().gLoadSlot = 5;
      ScriptSettings().gLoadRequest = 1;
    }
  };
  gOnSlotLoad = [&](ScriptEngine& e) {
    // The frame must still be the same one during the attempt, since a failed load has to continue
    // it.
    EXPECT_EQ(e.topFrame, &frame);
    return false;
  };
  EXPECT_TRUE(ScriptRun(engine()));
  EXPECT_EQ(gHookLog, std::vector<std::string>{"load 5"});
  EXPECT_EQ(gCalls.commands, (std::vector<std::string>{"Random", "Wait", "Random"}));
  EXPECT_EQ(ScriptSettings().gLoadRequest.load(), 0);
}

TEST_F(ScriptRunTest, EmptyStackEndsAtOnce) {
  // With no frame and no request there is nothing to do: the result is true and no hook is called.
  EXPECT_TRUE(ScriptRun(engine()));
  EXPECT_TRUE(gHookLog.empty());
}

TEST_F(InterpreterTest, WithoutAGameWindowNothingIsPending) {
  InputRecord* record = ScriptInputRecordGet();
  // Enter and Ctrl are set in the record before it is detached, so the false answers below come
  // from the missing record and not from missing input.
  Press(ScriptInput::kEnter);
  HoldCtrl(true);
  ScriptInputRecordSet(nullptr);
  EXPECT_FALSE(ScriptInputPending(ScriptInput::kEnter));
  EXPECT_FALSE(ScriptInputCtrlHeld());
  ScriptInputAcknowledge(ScriptInput::kEnter);  // nothing to acknowledge, no crash
  // Kind 1 allows a wait to be skipped. With kind 0 the next check would be false for another
  // reason.
  ScriptFramePush(engine())->skipKind = 1;
  EXPECT_FALSE(ScriptWaitSkipped(engine()));
  // With the record back, the same key press counts again. The acknowledgement made in between
  // must have left it alone, which is why seen is still 0.
  ScriptInputRecordSet(record);
  EXPECT_TRUE(ScriptWaitSkipped(engine()));
  EXPECT_EQ(record->enter.seen.load(), 0u);
}

// After a load the run loop asks the CD state for the saved track, or stops it.
TEST(ScriptRunHooksTest, LoadAsksTheCdStateForTheSavedTrack) {
  // The hooks are global and this test has no fixture to restore them, so a copy is kept and put
  // back at the end.
  const ScriptRunHooks saved = gScriptRunHooks;
  CDPlayerReset();
  ScriptRunHooksSetDefaults();
  gScriptRunHooks.cdPlay(7, 1);
  EXPECT_EQ(gCDPlayer.track.load(), 7u);
  EXPECT_EQ(gCDPlayMode.load(), 1u);
  // Stopping is expressed as track 0, the same value a loaded state uses for "no CD".
  gScriptRunHooks.cdStop();
  EXPECT_EQ(gCDPlayer.track.load(), 0u);
  CDPlayerReset();
  gScriptRunHooks = saved;
}

// After a load the game window changes to the restored picture by a dither
// dissolve of 16 default steps.
TEST(ScriptRunHooksTest, LoadShowsTheRestoredPictureByTransitionOne) {
  const ScriptRunHooks saved = gScriptRunHooks;
  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  LayerWindowGraphicsInstall();
  GameWindowObjectCreate();
  GameWindow& window = *gGameWindow;
  ASSERT_TRUE(ImageCreate(window.backBuffer, 32, 16, 32));
  ASSERT_TRUE(ImageCreate(window.composition, 32, 16, 32));
  window.clientWidth = 32;
  window.clientHeight = 16;
  ASSERT_NE(window.layerList, nullptr);
  GraphicLayer* layer = GraphicLayerCreate(*window.layerList, 0);
  ASSERT_TRUE(ImageCreate(layer->image, 32, 16, 32));
  // One colour over the whole picture lets single pixels prove that the dissolve is complete.
  ImageFill(layer->image, 0x00336699);
  layer->visible = 1;
  // Drawing is stopped beforehand, and the transition has to switch it on again by its end.
  window.drawingStopped = 1;
  ClockUseVirtual(5000);
  ScriptRunHooksSetDefaults();
  ScriptEngine engine;
  // Type 1 is the dissolve. The time of -1 selects the default, which the next check measures as
  // 50 ms per step: 16 * 50 = 800 ms on the virtual clock.
  gScriptRunHooks.screenTransition(engine, 1, -1, 0);
  EXPECT_EQ(ClockMs() - 5000, 16u * 50);
  EXPECT_EQ(window.backBuffer.colourPixels()[0], 0x00336699u);
  // The back buffer has 32 * 16 = 512 pixels, so 511 is the last. Together with pixel 0 it shows
  // that both ends of the buffer were reached.
  EXPECT_EQ(window.backBuffer.colourPixels()[32 * 16 - 1], 0x00336699u);
  EXPECT_EQ(window.drawingStopped.load(), 0);
  ClockUseReal();
  // Taken down in the reverse order of the set-up: the window goes first, then the layer graphics
  // it was created with, then the settings.
  GameWindowObjectDestroy();
  LayerWindowGraphicsUninstall();
  AppSettingsDestroy();
  gScriptRunHooks = saved;
}

// Without save files nothing loads: the request is cleared and the drawing
// is not held.
TEST(ScriptRunHooksTest, WithoutASlotLoadNothingLoads) {
  const ScriptRunHooks saved = gScriptRunHooks;
  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  GameWindowObjectCreate();
  ScriptRunHooksSetDefaults();
  // The default leaves this hook empty, so ScriptRun has to treat a missing loader like a failed
  // load and must not call it.
  EXPECT_EQ(gScriptRunHooks.saveDataSlotLoad, nullptr);
  static int transitions;
  // A static keeps its value between runs of the test in one process, so it is set to 0 here.
  // Being static, it can be used by the lambda below without a capture.
  transitions = 0;
  gScriptRunHooks.screenTransition = [](ScriptEngine&, int32_t, int32_t, int32_t) { ++transitions; };
  ScriptEngine engine;
  gAppSettings->gLoadRequest = 1;
  // The engine has no frames, so after the request is cleared the run ends at once with true. A
  // request left standing would be answered again on the next run.
  EXPECT_TRUE(ScriptRun(engine));
  EXPECT_EQ(gAppSettings->gLoadRequest.load(), 0);
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
  EXPECT_EQ(transitions, 0);
  GameWindowObjectDestroy();
  AppSettingsDestroy();
  gScriptRunHooks = saved;
}
