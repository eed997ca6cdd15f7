/*
 * Turns tokens of a script frame into readable arguments and checks what the accessors give back,
 * including for values that are missing, out of range or of the other type. A test builds its
 * tokens in builder_, loads them into frame_, and only then resolves them, because resolving reads
 * the frame together with the engine's tables and the stored settings. Resolving can itself change
 * state: it can fill an unset string element or show a message box, which the fixture records in
 * boxes_. The final test resolves and stores values on one thread while another writes the
 * settings to disk.
 */
#include "script/arguments.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "program_builder.h"
#include "shell/system_file.h"
#include "tests/support/temp_dir.h"

namespace {

// At most one member is set per case. Leaving both empty means the token resolves to no value at
// all, and the accessors must then give 0 and the empty text.
struct Expected {
  std::optional<int32_t> integer;   // an integer argument with this value
  std::optional<std::string> text;  // a text argument with this text
};

class ArgumentsTest : public EngineTest {
 protected:
  ScriptArgument Resolve(uint32_t token) { return ScriptArgumentResolve(engine(), frame_, token); }
  // Wraps a single token in a list so that tests can read it through the accessors. Each call
  // resolves anew, so any box or filled-in string happens again with it.
  ScriptArguments One(uint32_t token) {
    ScriptArguments args;
    args.count = 1;
    args.items[0] = Resolve(token);
    return args;
  }
  // Call it after the last token is built and before the first Resolve.
  void Load() { builder_.LoadInto(frame_); }

  ProgramBuilder builder_;
  ScriptFrame frame_;
};

}  // namespace

TEST_F(ArgumentsTest, ResolutionByTokenKind) {
  ScriptEngine& e = engine();
  ScriptSettings().gProtagonistName = "Taro";
  // 9999 and 65535 are the last valid indexes of their tables; the test for indexes outside the
  // tables starts at 10000 and 65536.
  ScriptSettings().gGlobalFlags[9999] = 6;
  ScriptSettings().gGlobalStrings[2] = "global";
  e.Flag[65535] = 5;
  e.Flag[0] = 4;
  e.generalString = "general";
  struct Case {
    const char* what;
    uint32_t token;
    Expected expected;
  } cases[] = {
      {"word", builder_.Word("label"), {std::nullopt, "label"}},
      {"named integer", builder_.NamedInteger("count", 7), {7, std::nullopt}},
      {"string constant", builder_.StringConstant("const"), {std::nullopt, "const"}},
      {"integer literal", builder_.Int(-42), {-42, std::nullopt}},
      {"string literal", builder_.Str("abc"), {std::nullopt, "abc"}},
      {"Flag without index", builder_.FlagName("Flag"), {}},
      {"protagonist", builder_.NamedString(kProtagonistVariableName), {std::nullopt, "Taro"}},
      {"unset tempglobalstring", builder_.NamedString(kTempGlobalStringName), {}},
      {"set general string", builder_.NamedString(kGeneralStringName), {std::nullopt, "general"}},
      {"other string name", builder_.NamedString("other"), {}},
      {"last Flag", builder_.FlagAt("Flag", 65535), {5, std::nullopt}},
      {"first Flag", builder_.FlagAt("Flag", 0), {4, std::nullopt}},
      {"last GlobalFlag", builder_.FlagAt("GlobalFlag", 9999), {6, std::nullopt}},
      {"other integer table", builder_.FlagAt("Other", 0), {}},
      {"GlobalString", builder_.StringAt("GlobalString", 2), {std::nullopt, "global"}},
      {"unassigned temporary", builder_.Temporary(), {}},
      {"command", builder_.Command("Wait"), {}},
      {"integer past the pool", builder_.RawToken({kTokenIntegerLiteral, 0, 100000, 0}), {}},
      {"text past the pool", builder_.RawToken({kTokenStringLiteral, 0, 100000, 0}), {}},
      {"unknown kind", builder_.RawToken({13, 0, 0, 0}), {}},
  };
  // The initializers of the table above have created the tokens by now, so the frame receives all
  // of them.
  Load();
  for (const Case& c : cases) {
    ScriptArguments args = One(c.token);
    EXPECT_EQ(args.IsInteger(0), c.expected.integer.has_value()) << c.what;
    EXPECT_EQ(args.IsText(0), c.expected.text.has_value()) << c.what;
    // The type that was not expected is read as well: the literal -42 must give an empty text, and
    // the word "label" must give the integer 0.
    EXPECT_EQ(args.Int(0), c.expected.integer.value_or(0)) << c.what;
    EXPECT_STREQ(args.Text(0), c.expected.text.value_or("").c_str()) << c.what;
    // Kind and token number are kept even where no value was found, so the row with kind 13 still
    // reports 13.
    EXPECT_EQ(args.Kind(0), frame_.tokens[c.token].kind) << c.what;
    EXPECT_EQ(args.Token(0), c.token) << c.what;
  }
  // Unresolvable tokens, among them the two that point past the pool, stay silent. A box belongs
  // to table indexes out of range.
  EXPECT_EQ(boxes_.BoxCount(), 0u);
}

TEST_F(ArgumentsTest, TemporariesFollowTheirSlot) {
  // Temporaries take slots in the order they are made: this one gets slot 0, the next slot 1.
  uint32_t integer = builder_.Temporary();
  uint32_t text = builder_.Temporary();
  Load();
  // Token kind and slot are set by hand to the state of a temporary that already holds a result.
  // Both must agree on the type; with the kind left as built, the token would count as unassigned.
  frame_.tokens[integer].kind = kTokenTemporaryInteger;
  frame_.slots[0].type = kValueInteger;
  frame_.slots[0].integer = 31;
  frame_.tokens[text].kind = kTokenTemporaryString;
  frame_.slots[1].type = kValueString;
  frame_.slots[1].string = "slot";
  EXPECT_EQ(One(integer).Int(0), 31);
  EXPECT_TRUE(One(text).IsText(0));
  EXPECT_STREQ(One(text).Text(0), "slot");
}

TEST_F(ArgumentsTest, UnsetStringElementBecomesEmptyText) {
  // Resolving an element that was never set stores an empty string in the table, so a read here is
  // also a write.
  uint32_t token = builder_.StringAt("String", 3);
  uint32_t global = builder_.StringAt("GlobalString", 4);
  Load();
  ScriptArguments args = One(token);
  EXPECT_TRUE(args.IsText(0));
  EXPECT_STREQ(args.Text(0), "");
  // Stops the test if the element is still unset, since the next line dereferences the optional.
  ASSERT_TRUE(engine().String[3].has_value());
  EXPECT_EQ(*engine().String[3], "");
  EXPECT_TRUE(One(global).IsText(0));
  EXPECT_TRUE(ScriptSettings().gGlobalStrings[4].has_value());
}

TEST_F(ArgumentsTest, IndexOutsideItsTableShowsTheBoxAndReadsEmpty) {
  struct Case {
    uint32_t token;
    bool integer;
    const char* text;
    const char* caption;
  } cases[] = {
      {builder_.FlagAt("Flag", 65536), true, "NomalFlag Out Of Area\n\n  Flag[65536]", "NomalFlag Out Of Area Error"},
      {builder_.FlagAt("Flag", -1), true, "NomalFlag Out Of Area\n\n  Flag[-1]", "NomalFlag Out Of Area Error"},
      {builder_.FlagAt("GlobalFlag", 10000), true, "GlobalFlag Out Of Area\n\n  GlobalFlag[10000]",
       "GlobalFlag Out Of Area Error"},
      {builder_.StringAt("String", 65536), false, "NomalString Out Of Area\n\n  String[65536]",
       "NomalFlag Out Of Area Error"},
      {builder_.StringAt("GlobalString", 10000), false, "GlobalString Out Of Area\n\n  GlobalString[10000]",
       "GlobalString Out Of Area Error"},
  };
  Load();
  for (const Case& c : cases) {
    // The recorder keeps boxes from earlier rows, and the count below must be this row's alone.
    boxes_.Clear();
    ScriptArguments args = One(c.token);
    // The argument keeps the type of its table even when the index is bad: Flag[65536] is still an
    // integer, reading 0.
    EXPECT_EQ(args.IsInteger(0), c.integer) << c.text;
    EXPECT_EQ(args.IsText(0), !c.integer) << c.text;
    EXPECT_EQ(args.Int(0), 0) << c.text;
    EXPECT_STREQ(args.Text(0), "") << c.text;
    // Four accessor calls have run since the token was resolved, so a count of one shows that
    // resolving raises the box and reading does not.
    ASSERT_EQ(boxes_.BoxCount(), 1u) << c.text;
    MessageBoxRequest box = boxes_.Boxes()[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(box.owner, 0u);
  }
}

TEST_F(ArgumentsTest, AccessorsOfWrongTypeOrMissingArgumentsReadEmpty) {
  uint32_t integer = builder_.Int(12);
  uint32_t text = builder_.Str("12");
  Load();
  ScriptArguments args;
  args.count = 2;
  args.items[0] = Resolve(integer);
  args.items[1] = Resolve(text);
  // Nothing is converted between types: the text "12" read as an integer gives 0, not 12.
  EXPECT_STREQ(args.Text(0), "");  // an integer read as text
  EXPECT_EQ(args.Int(1), 0);       // a text read as integer
  EXPECT_EQ(args.Int(2), 0);       // beyond the count
  EXPECT_STREQ(args.Text(-1), "");
  EXPECT_TRUE(args.IsNull(2));
  EXPECT_EQ(args.Kind(2), kArgumentNoToken);
}

TEST_F(ArgumentsTest, PoolAccessIsBoundsChecked) {
  ScriptFrame frame;
  // Offsets 0 to 2 hold "ab" with its NUL, 3 to 6 an integer stored low byte first, and 7 a lone
  // character with no terminator.
  frame.pool = {'a', 'b', 0, 1, 2, 3, 4, 'c'};
  EXPECT_STREQ(ScriptPoolText(frame, 0), "ab");
  EXPECT_EQ(ScriptPoolText(frame, 7), nullptr);  // no NUL before the end
  EXPECT_EQ(ScriptPoolText(frame, 8), nullptr);
  int32_t value = 0;
  ASSERT_TRUE(ScriptPoolInt32Get(frame, 3, value));  // unaligned
  EXPECT_EQ(value, 0x04030201);
  // Four bytes from offset 5 would need offset 8, one past the end of the eight-byte pool.
  EXPECT_FALSE(ScriptPoolInt32Get(frame, 5, value));
  // Adding 4 to this offset wraps round to 2 in 32 bits, so a bounds check that merely adds would
  // let it through.
  EXPECT_FALSE(ScriptPoolInt32Set(frame, 0xFFFFFFFEu, 1));
  // Offset 4 is the last place an integer fits. Storing -1 sets all four bytes to 0xFF, the former
  // 'c' included.
  EXPECT_TRUE(ScriptPoolInt32Set(frame, 4, -1));
  EXPECT_EQ(frame.pool[7], 0xFF);
}

TEST_F(ArgumentsTest, ChangingStoredGlobalsDoesNotRaceTheSystemFileWriter) {
  // The game thread keeps changing the stored globals while another thread
  // writes System.dat from them; the written file is always whole.
  TempDir dir;
  ASSERT_FALSE(SystemFileRead(ScriptSettings()));  // no file yet: writes may start
  uint32_t flag = builder_.FlagAt("GlobalFlag", 7);
  uint32_t text = builder_.StringAt("GlobalString", 5);
  std::vector<uint32_t> unset;  // each set to the empty text when first read
  for (int32_t k = 0; k < 100; ++k) unset.push_back(builder_.StringAt("GlobalString", 100 + k));
  uint32_t name = builder_.NamedString("\x8E\xE5\x90\x6C\x8C\xF6");  // 主人公
  Load();
  std::atomic<bool> stop{false};
  std::thread game([&] {
    for (int32_t i = 0; !stop; ++i) {
      ScriptResultStore(engine(), frame_, flag, ScriptValue{kValueInteger, i, {}});
      // Lengths run from 0 to 63, so the string keeps changing size while the writer may be
      // copying it.
      ScriptResultStore(engine(), frame_, text, ScriptValue{kValueString, 0, std::string(static_cast<size_t>(i % 64), 'x')});
      ScriptResultStore(engine(), frame_, name, ScriptValue{kValueString, 0, std::string(static_cast<size_t>(i % 32), 'n')});
      // Only the first pass over these 100 elements changes the table; later passes find the empty
      // text already there.
      Resolve(unset[static_cast<size_t>(i) % unset.size()]);
    }
  });
  // EXPECT rather than ASSERT: an early return would destroy a thread that is still joinable,
  // which ends the process.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(SystemFileWrite(ScriptSettings()));
  stop = true;
  // The game thread must be finished before the settings are read back, as it changes the same
  // globals.
  game.join();
  EXPECT_TRUE(SystemFileRead(ScriptSettings()));
}
