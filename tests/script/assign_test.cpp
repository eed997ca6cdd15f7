/*
 * Runs the "=" command on small built programs and checks what reaches the target: arithmetic,
 * comparison, string joining, plain copies and results put in a temporary. Assign turns a list of
 * terms into tokens, lays out one statement, runs it in a frame of its own and removes that frame;
 * IntegerOf and StringOf preset the target and read it back from the engine afterwards. The
 * storage tests skip the command and ask ScriptOperandStorageGet directly where an operand's value
 * lives.
 */
#include "script/assign.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "program_builder.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"

namespace {

// One term of an expression as the compiler hands it to "=".
struct Term {
  // Selects the builder call Assign makes for the term, and with it which of the two members below
  // is read.
  enum Kind { kInt, kOp, kFlag, kText, kNamedString, kFlagName, kTemporary } kind;
  // The number for kInt and the table index for kFlag; other kinds ignore it.
  int32_t value = 0;
  std::string text;
};
Term I(int32_t v) { return {Term::kInt, v, {}}; }
Term Op(const char* op) { return {Term::kOp, 0, op}; }
Term F(int32_t index) { return {Term::kFlag, index, {}}; }
Term S(const char* text) { return {Term::kText, 0, text}; }
Term Named(const char* name) { return {Term::kNamedString, 0, name}; }
// The table name without an index, which stands for no element.
Term FlagName() { return {Term::kFlagName, 0, "Flag"}; }
// A temporary that no statement has stored into yet.
Term Unassigned() { return {Term::kTemporary, 0, {}}; }

class AssignTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Rows of the command table start without a handler, so "=" could not run until the core
    // commands are registered.
    ScriptCoreCommandsRegister();
  }

  // Runs "<target> = terms" with the target built by makeTarget.
  void Assign(const std::function<uint32_t(ProgramBuilder&)>& makeTarget, const std::vector<Term>& terms) {
    ProgramBuilder b;
    std::vector<uint32_t> args;
    for (const Term& t : terms) {
      switch (t.kind) {
        case Term::kInt: args.push_back(b.Int(t.value)); break;
        case Term::kOp: args.push_back(b.Word(t.text)); break;
        case Term::kFlag: args.push_back(b.FlagAt("Flag", t.value)); break;
        case Term::kText: args.push_back(b.Str(t.text)); break;
        case Term::kNamedString: args.push_back(b.NamedString(t.text)); break;
        case Term::kFlagName: args.push_back(b.FlagName(t.text)); break;
        case Term::kTemporary: args.push_back(b.Temporary()); break;
      }
    }
    // The target token is made after the terms, yet it comes first in the code. That is fine
    // because code entries refer to tokens by number, not by order of creation.
    const uint32_t target = makeTarget(b);
    const uint32_t command = b.Command("=");
    // One statement is laid out as target, command, argument count, arguments. "Flag[0] = 2 + 3"
    // becomes the target, "=", 3, and then the tokens for 2, + and 3.
    b.Bare(target).Entry(command).Entry(static_cast<uint32_t>(args.size()));
    for (uint32_t a : args) b.Entry(a);
    ScriptFrame* frame = ScriptFramePush(engine());
    b.LoadInto(*frame);
    // ASSERT_TRUE needs a function that returns void, so the result is not returned from here but
    // read from the engine's tables by the callers.
    ASSERT_TRUE(ScriptStep(engine()));
    ScriptFrameRemove(engine(), frame);
  }
  int32_t IntegerOf(const std::vector<Term>& terms) {
    // No case expects 12345, so a target that was never written shows up as a mismatch.
    engine().Flag[0] = 12345;
    Assign([](ProgramBuilder& b) { return b.FlagAt("Flag", 0); }, terms);
    return engine().Flag[0];
  }
  std::optional<std::string> StringOf(const std::vector<Term>& terms, const char* before = "old") {
    // The old text tells "no result" apart from an empty one: if the command yields nothing, it is
    // still there afterwards.
    engine().String[0] = before;
    Assign([](ProgramBuilder& b) { return b.StringAt("String", 0); }, terms);
    return engine().String[0];
  }
};

TEST_F(AssignTest, IntegerExpressions) {
  // Supplies a negative left operand from a variable. Division cuts toward zero, so -7 / 2 is -3,
  // and the remainder keeps the sign of the left side, -1.
  engine().Flag[9] = -7;
  struct Case {
    const char* what;
    std::vector<Term> terms;
    int32_t expected;
  };
  // Multiplying operators bind tighter than + and -, which bind tighter than comparisons: 3 < 2 +
  // 2 compares 3 with 4 and gives 1. Equal ranks go left to right, so 8 / 2 * 3 % 5 is 12 % 5, or
  // 2. Dividing by zero gives 0. Overflow wraps to 32 bits: -INT_MAX * 3 is -6442450941, and
  // adding 2^32 gives -2147483645, which is INT_MIN + 3. INT_MIN / -1 needs its own rule, since
  // C++ leaves that division undefined.
  const Case cases[] = {
      {"2 + 3 * 4", {I(2), Op("+"), I(3), Op("*"), I(4)}, 14},
      {"10 - 4 - 3", {I(10), Op("-"), I(4), Op("-"), I(3)}, 3},
      {"7 / 2", {I(7), Op("/"), I(2)}, 3},
      {"-7 / 2", {F(9), Op("/"), I(2)}, -3},
      {"-7 % 2", {F(9), Op("%"), I(2)}, -1},
      {"1 + 2 = 3", {I(1), Op("+"), I(2), Op("="), I(3)}, 1},
      {"3 < 2 + 2", {I(3), Op("<"), I(2), Op("+"), I(2)}, 1},
      {"5 > 2 * 3", {I(5), Op(">"), I(2), Op("*"), I(3)}, 0},
      {"5 % 0", {I(5), Op("%"), I(0)}, 0},
      {"0 / 5", {I(0), Op("/"), I(5)}, 0},
      {"5 / 0", {I(5), Op("/"), I(0)}, 0},
      {"8 / 2 * 3 % 5", {I(8), Op("/"), I(2), Op("*"), I(3), Op("%"), I(5)}, 2},
      {"words that are no operator are ignored", {I(4), Op("?"), Op("+"), I(1)}, 5},
      {"operator word read by its first byte", {I(4), Op("+="), I(1)}, 5},
      {"INT_MIN / -1", {I(INT_MIN), Op("/"), I(-1)}, INT_MIN},
      {"INT_MIN % -1", {I(INT_MIN), Op("%"), I(-1)}, 0},
      {"INT_MAX + 1", {I(INT_MAX), Op("+"), I(1)}, INT_MIN},
      {"INT_MIN - 1", {I(INT_MIN), Op("-"), I(1)}, INT_MAX},
      {"65536 * 65536", {I(65536), Op("*"), I(65536)}, 0},
      {"-INT_MAX * 3 wraps", {I(-INT_MAX), Op("*"), I(3)}, INT_MIN + 3},
      {"integer + string variable gives the integer", {I(1), Op("+"), S("x")}, 1},
      {"operator without its right operand", {I(6), Op("*")}, 0},
      {"doubled operator: its missing operand is 0, (0 - 6) - 2", {I(6), Op("-"), Op("-"), I(2)}, -8},
      {"Flag name without index counts as 0", {FlagName(), Op("+"), I(4)}, 4},
      {"unassigned temporary is ignored", {I(3), Op("+"), Unassigned(), Op("*"), I(2)}, 6},
  };
  for (const Case& c : cases) {
    // Names the case in failures raised inside Assign too, not just in the comparison below.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IntegerOf(c.terms), c.expected);
  }
}

TEST_F(AssignTest, SingleArgumentCopies) {
  EXPECT_EQ(IntegerOf({I(-9)}), -9);
  EXPECT_EQ(IntegerOf({FlagName()}), 0);
  // A word gives a value of type 0, which stores 0 into an integer target.
  EXPECT_EQ(IntegerOf({Op("+")}), 0);
  // The target held 12345 before, so the 0 proves that a store took place. A lone unset string, by
  // contrast, stores nothing.
  EXPECT_EQ(IntegerOf({Unassigned()}), 0);
  EXPECT_EQ(StringOf({S("abc")}), "abc");
  // An unset named string gives no result: the target keeps its value.
  EXPECT_EQ(StringOf({Named("tempglobalstring")}), "old");
  // Set on the engine, not on a frame, so it outlasts the frame that each Assign call removes.
  engine().tempglobalstring = "t";
  EXPECT_EQ(StringOf({Named("tempglobalstring")}), "t");
}

TEST_F(AssignTest, StringConcatenation) {
  // tempglobalstring is unset in this test; it adds nothing and does not stop the join.
  EXPECT_EQ(StringOf({S("ab"), Op("+"), Named("tempglobalstring"), Op("+"), S("cd")}), "abcd");
  EXPECT_EQ(StringOf({S("n="), Op("+"), I(5)}), "n=");
  engine().generalString = "\x94\xC4";  // a double-byte character joins whole
  EXPECT_EQ(StringOf({Named(kGeneralStringName), Op("+"), S("!")}), "\x94\xC4!");
  // Nothing joined: no result, the target keeps its value.
  EXPECT_EQ(StringOf({Named("tempglobalstring"), Op("+"), Named("tempglobalstring")}), "old");
  EXPECT_EQ(StringOf({S(""), Op("+"), S("")}), "old");
  // The first term decides the class: a string first ignores integers, an
  // integer first ignores strings.
  EXPECT_EQ(IntegerOf({I(2), Op("+"), S("abc"), Op("+"), I(3)}), 5);
}

TEST_F(AssignTest, ResultIntoATemporaryTakesItsClass) {
  ProgramBuilder b;
  const uint32_t temp = b.Temporary();
  // Stores 4 * 5 = 20 in the temporary. The next statement reads it as an operand and gets 20 + 1
  // = 21.
  b.Bare(temp).Call("=", {b.Int(4), b.Word("*"), b.Int(5)});
  const uint32_t flag = b.FlagAt("Flag", 1);
  b.Bare(flag).Call("=", {temp, b.Word("+"), b.Int(1)});
  ScriptFrame* frame = ScriptFramePush(engine());
  b.LoadInto(*frame);
  // A single step carries out both statements, in code order.
  ASSERT_TRUE(ScriptStep(engine()));
  // Looks at the frame's token because storing a result changes the kind there; the temporary was
  // built without a class.
  EXPECT_EQ(frame->tokens[temp].kind, kTokenTemporaryInteger);
  EXPECT_EQ(engine().Flag[1], 21);
}

TEST_F(AssignTest, OperandStorageByKind) {
  ProgramBuilder b;
  const uint32_t word = b.Word("LABEL");
  const uint32_t literal = b.Int(33);
  const uint32_t text = b.Str("txt");
  const uint32_t flagName = b.FlagName("Flag");
  const uint32_t flag = b.FlagAt("Flag", 2);
  const uint32_t global = b.FlagAt("GlobalFlag", 3);
  const uint32_t unsetString = b.StringAt("String", 4);
  const uint32_t setString = b.StringAt("GlobalString", 5);
  const uint32_t named = b.NamedString(kProtagonistVariableName);
  const uint32_t temp = b.Temporary();
  ScriptFrame frame;
  b.LoadInto(frame);
  engine().Flag[2] = 22;
  gAppSettings->gGlobalFlags[3] = 44;
  gAppSettings->gGlobalStrings[5] = "g";
  gAppSettings->gProtagonistName = "hero";

  auto get = [&](uint32_t token) { return ScriptOperandStorageGet(engine(), frame, token); };
  // Storage is handed out as a byte pointer, so the value is read through an argument list of one.
  auto integer = [&](uint32_t token) {
    ScriptArguments args;
    args.count = 1;
    args.items[0] = get(token);
    return args.Int(0);
  };
  EXPECT_STREQ(get(word).text, "LABEL");
  EXPECT_EQ(integer(literal), 33);
  EXPECT_STREQ(get(text).text, "txt");
  // A table name without an index has no storage, although "=" counts it as 0.
  EXPECT_EQ(get(flagName).integer, nullptr);
  EXPECT_EQ(get(flagName).text, nullptr);
  // The pointer must lead to the table element itself, not to a copy of its value.
  EXPECT_EQ(get(flag).integer, reinterpret_cast<const uint8_t*>(&engine().Flag[2]));
  EXPECT_EQ(integer(global), 44);
  // A string never set stays unset: no empty string is made.
  EXPECT_EQ(get(unsetString).text, nullptr);
  EXPECT_FALSE(engine().String[4].has_value());
  EXPECT_STREQ(get(setString).text, "g");
  EXPECT_STREQ(get(named).text, "hero");
  EXPECT_EQ(get(temp).integer, nullptr);
  EXPECT_EQ(get(temp).text, nullptr);
  // A token number past the end of the frame's list gives the no-token kind and, as the box count
  // below confirms, no box.
  EXPECT_EQ(get(9999).kind, kArgumentNoToken);
  EXPECT_EQ(boxes_.BoxCount(), 0u);
}

// An index outside its table gives one box and null pointers, where resolving an argument would
// give 0 or an empty text. The box wording also differs from that of resolving, so the two sets of
// expected strings are not interchangeable.
TEST_F(AssignTest, OperandStorageRangeBoxes) {
  struct Case {
    const char* table;
    int32_t index;
    bool text;
    const char* boxText;
    const char* caption;
  };
  const Case cases[] = {
      {"GlobalFlag", 10000, false, "GlobalFlagTable Out Of Area\n\n  GlobalFlag[10000]", "GlobalFlag Out Of Area Error"},
      {"Flag", 65536, false, "FlagTable Out Of Area\n\n  Flag[65536]", "Flag Out Of Area Error"},
      {"Flag", -1, false, "FlagTable Out Of Area\n\n  Flag[-1]", "Flag Out Of Area Error"},
      {"GlobalString", 10000, true, "GlobalStringTable Out Of Area\n\n  GlobalStringFlag[10000]",
       "GlobalFlag Out Of Area Error"},
      {"String", 65536, true, "StringTable Out Of Area\n\n  StringFlag[65536]", "NomalFlag Out Of Area Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxText);
    ProgramBuilder b;
    // The builder has separate calls for string and integer tables; the row's text member picks
    // the one that fits.
    const uint32_t token = c.text ? b.StringAt(c.table, c.index) : b.FlagAt(c.table, c.index);
    ScriptFrame frame;
    b.LoadInto(frame);
    boxes_.Clear();
    ScriptArgument storage = ScriptOperandStorageGet(engine(), frame, token);
    EXPECT_EQ(storage.integer, nullptr);
    EXPECT_EQ(storage.text, nullptr);
    ASSERT_EQ(boxes_.BoxCount(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, c.boxText);
    EXPECT_EQ(boxes_.Boxes()[0].caption, c.caption);
    EXPECT_EQ(boxes_.Boxes()[0].flags, MB_OK | MB_ICONSTOP);
  }
  // The last elements are inside.
  ProgramBuilder b;
  const uint32_t last = b.FlagAt("Flag", 65535);
  ScriptFrame frame;
  b.LoadInto(frame);
  boxes_.Clear();
  // 65535 is the highest index of Flag, so this catches a range check that stops one element
  // early.
  EXPECT_NE(ScriptOperandStorageGet(engine(), frame, last).integer, nullptr);
  EXPECT_EQ(boxes_.BoxCount(), 0u);
}

}  // namespace
