// The code, tokens and pool the compiler emits for each construct of the
// language, written out by hand. Stored already-read records and saves
// depend on this exact layout.
#include <functional>

#include "compiler_test_support.h"

namespace {

struct GoldenCase {
  const char* source;
  std::function<void(ExpectedProgram&)> build;
};

const GoldenCase kGolden[] = {
    {"KeyWait()",
     [](ExpectedProgram& g) {
       uint32_t keyWait = g.Cmd("KeyWait");
       g.Code({keyWait, 0});
     }},
    {"KeyWait( )",
     [](ExpectedProgram& g) {
       uint32_t keyWait = g.Cmd("KeyWait");
       g.Code({keyWait, 0});
     }},
    // Double-byte text with trail bytes that look like braces and brackets.
    {"StrOut(\"" CP_MA CP_BO CP_LONG_BAR "\")",
     [](ExpectedProgram& g) {
       uint32_t strOut = g.Cmd("StrOut");
       uint32_t text = g.Str(CP_MA CP_BO CP_LONG_BAR);
       g.Code({strOut, 1, text});
     }},
    {"Flag[1] = 5",
     [](ExpectedProgram& g) {
       uint32_t flag = g.Flag();
       g.Index(flag, g.Num(1));
       uint32_t five = g.Num(5);
       uint32_t assign = g.Cmd("=");
       g.Code({flag, assign, 1, five});
     }},
    // A single call: the "=" without arguments leaves the target pending.
    {"Flag[2] = Random(6)",
     [](ExpectedProgram& g) {
       uint32_t flag = g.Flag();
       g.Index(flag, g.Num(2));
       uint32_t random = g.Cmd("Random");
       uint32_t six = g.Num(6);
       g.Temp();  // made for the call, then replaced by the target
       uint32_t assign = g.Cmd("=");
       g.Code({flag, assign, 0, random, 1, six});
     }},
    // A call into a temporary, then the sum into the target.
    {"Flag[3] = Flag[1] + Random(6)",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(3));
       uint32_t one = g.Num(1);
       uint32_t flag1 = g.Flag();
       g.Index(flag1, one);
       uint32_t plus = g.Word("+");
       uint32_t random = g.Cmd("Random");
       uint32_t six = g.Num(6);
       uint32_t t1 = g.Temp();
       uint32_t assign = g.Cmd("=");
       g.Temp();  // replaced by the target
       g.Code({t1, assign, 0, random, 1, six, target, assign, 3, flag1, plus, t1});
     }},
    // A computed index written as a statement: the store S gets the index.
    {"Flag[Flag[0]+1] = 2",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       uint32_t zero = g.Num(0);
       uint32_t flag0 = g.Flag();
       g.Index(flag0, zero);
       uint32_t plus = g.Word("+");
       uint32_t one = g.Num(1);
       uint32_t t = g.Temp();
       uint32_t assign = g.Cmd("=");
       uint32_t store = g.Num(0);
       g.Index(target, store);
       uint32_t two = g.Num(2);
       g.Code({t, assign, 3, flag0, plus, one, store, assign, 1, t, target, assign, 1, two});
     }},
    // A computed index inside an expression: S takes the temporary's place.
    {"Flag[1] = Flag[Flag[0] + 1] * 2",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(1));
       uint32_t zero = g.Num(0);
       uint32_t flag0 = g.Flag();
       g.Index(flag0, zero);
       uint32_t plus = g.Word("+");
       uint32_t one = g.Num(1);
       g.Temp();  // replaced by the store
       uint32_t assign = g.Cmd("=");
       uint32_t store = g.Num(0);
       uint32_t indexed = g.Flag();
       g.Index(indexed, store);
       uint32_t times = g.Word("*");
       uint32_t two = g.Num(2);
       g.Temp();  // replaced by the target
       g.Code({store, assign, 3, flag0, plus, one, target, assign, 3, indexed, times, two});
     }},
    {"Flag[1] = 2 + 3 * 4",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(1));
       uint32_t two = g.Num(2);
       uint32_t plus = g.Word("+");
       uint32_t three = g.Num(3);
       uint32_t times = g.Word("*");
       uint32_t four = g.Num(4);
       g.Temp();
       uint32_t assign = g.Cmd("=");
       g.Code({target, assign, 5, two, plus, three, times, four});
     }},
    // A group with one argument: its instructions, its value in the sum.
    {"Flag[2] = (2 + 3) * 4",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(2));
       uint32_t two = g.Num(2);
       uint32_t plus = g.Word("+");
       uint32_t three = g.Num(3);
       uint32_t inner = g.Temp();
       uint32_t assign = g.Cmd("=");
       uint32_t times = g.Word("*");
       uint32_t four = g.Num(4);
       g.Temp();
       g.Code({inner, assign, 3, two, plus, three, target, assign, 3, inner, times, four});
     }},
    // A group with several arguments: S with a pending "=" stands for it.
    {"Flag[1] = (1, 2) + 3",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(1));
       g.Num(1);
       g.Num(2);
       uint32_t store = g.Num(0);
       uint32_t assign = g.Cmd("=");
       uint32_t plus = g.Word("+");
       uint32_t three = g.Num(3);
       g.Temp();
       g.Code({store, assign, 0, target, assign, 3, store, plus, three});
     }},
    // Hexadecimal, octal and a sign folded after an operator.
    {"Flag[3] = 0x10 + 010 + -1",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(3));
       uint32_t hex = g.Num(16);
       uint32_t plus = g.Word("+");
       uint32_t octal = g.Num(8);
       uint32_t minusOne = g.Num(-1);
       g.Temp();
       uint32_t assign = g.Cmd("=");
       g.Code({target, assign, 5, hex, plus, octal, plus, minusOne});
     }},
    // A lone signed number is one literal.
    {"Flag[4] = -1",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(4));
       uint32_t minusOne = g.Num(-1);
       uint32_t assign = g.Cmd("=");
       g.Code({target, assign, 1, minusOne});
     }},
    // A sign at the start of a longer expression stays an operator.
    {"Flag[5] = -1 + 2",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(5));
       uint32_t minus = g.Word("-");
       uint32_t one = g.Num(1);
       uint32_t plus = g.Word("+");
       uint32_t two = g.Num(2);
       g.Temp();
       uint32_t assign = g.Cmd("=");
       g.Code({target, assign, 4, minus, one, plus, two});
     }},
    // Text joined with a call whose single indexed argument needs no copy.
    {"String[0] = \"n=\" + NumberToString(Flag[1])",
     [](ExpectedProgram& g) {
       uint32_t target = g.StrVar("String");
       g.Index(target, g.Num(0));
       uint32_t text = g.Str("n=");
       uint32_t plus = g.Word("+");
       uint32_t toString = g.Cmd("NumberToString");
       uint32_t one = g.Num(1);
       uint32_t flag1 = g.Flag();
       g.Index(flag1, one);
       g.Temp();  // the dropped copy of the argument
       uint32_t assign = g.Cmd("=");
       uint32_t call = g.Temp();
       g.Temp();  // replaced by the target
       g.Code({call, assign, 0, toString, 1, flag1, target, assign, 3, text, plus, call});
     }},
    // A bare variable is the target of the next command's result.
    {"Flag[7] StringLength(tempglobalstring)",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(7));
       uint32_t length = g.Cmd("StringLength");
       uint32_t named = g.StrVar("tempglobalstring");
       g.Code({target, length, 1, named});
     }},
    {"tempglobalstring = String[0]",
     [](ExpectedProgram& g) {
       uint32_t target = g.StrVar("tempglobalstring");
       uint32_t zero = g.Num(0);
       uint32_t string0 = g.StrVar("String");
       g.Index(string0, zero);
       g.Temp();
       uint32_t assign = g.Cmd("=");
       g.Code({target, assign, 1, string0});
     }},
    {CP_PROTAGONIST " = \"" CP_NAMAE "\"",
     [](ExpectedProgram& g) {
       uint32_t target = g.StrVar(CP_PROTAGONIST);
       uint32_t text = g.Str(CP_NAMAE);
       uint32_t assign = g.Cmd("=");
       g.Code({target, assign, 1, text});
     }},
    // A name after a number ends the expression: two statements.
    {"Flag[1] = 1 KeyWait()",
     [](ExpectedProgram& g) {
       uint32_t target = g.Flag();
       g.Index(target, g.Num(1));
       uint32_t one = g.Num(1);
       uint32_t assign = g.Cmd("=");
       uint32_t keyWait = g.Cmd("KeyWait");
       g.Code({target, assign, 1, one, keyWait, 0});
     }},
    // The quoted bytes are kept exactly; the sum is an argument of its own.
    {"StrOut(\"a\"+1)",
     [](ExpectedProgram& g) {
       uint32_t strOut = g.Cmd("StrOut");
       uint32_t text = g.Str("a");
       uint32_t plus = g.Word("+");
       uint32_t one = g.Num(1);
       uint32_t t = g.Temp();
       uint32_t assign = g.Cmd("=");
       g.Code({t, assign, 3, text, plus, one, strOut, 1, t});
     }},
    // Sub-instructions of all arguments come before the call; a comma inside
    // quotes does not split.
    {"GraphicMove(1, Flag[2] + 1, \"x,y\")",
     [](ExpectedProgram& g) {
       uint32_t move = g.Cmd("GraphicMove");
       uint32_t one = g.Num(1);
       uint32_t two = g.Num(2);
       uint32_t flag2 = g.Flag();
       g.Index(flag2, two);
       uint32_t plus = g.Word("+");
       uint32_t oneAgain = g.Num(1);
       uint32_t t = g.Temp();
       uint32_t assign = g.Cmd("=");
       uint32_t text = g.Str("x,y");
       g.Code({t, assign, 3, flag2, plus, oneAgain, move, 3, one, t, text});
     }},
    // Statements separated by ";" and ":"; a command there is a call without
    // arguments, a variable a bare target.
    {"KeyWait;Flag[1]:LF()",
     [](ExpectedProgram& g) {
       uint32_t keyWait = g.Cmd("KeyWait");
       uint32_t flag = g.Flag();
       g.Index(flag, g.Num(1));
       uint32_t lf = g.Cmd("LF");
       g.Code({keyWait, 0, flag, lf, 0});
     }},
    // Shared tokens: one per command name and per word text, new literals,
    // a new token for every brace.
    {"LOOP Wait(1) Wait(1) { } { } ScriptJump(LOOP)",
     [](ExpectedProgram& g) {
       uint32_t loop = g.Word("LOOP", 0);
       uint32_t wait = g.Cmd("Wait");
       uint32_t oneA = g.Num(1);
       uint32_t oneB = g.Num(1);
       uint32_t open1 = g.Word("{", 8);
       uint32_t close1 = g.Word("}", 7);
       uint32_t open2 = g.Word("{", 10);
       uint32_t close2 = g.Word("}", 9);
       uint32_t jump = g.Cmd("ScriptJump");
       g.Code({loop, wait, 1, oneA, wait, 1, oneB, open1, close1, open2, close2, jump, 1, loop});
     }},
    // Numbers and quoted words at statement level are labels.
    {"\"abc\" 123 " CP_GE CP_LONG_BAR CP_MU,
     [](ExpectedProgram& g) {
       uint32_t abc = g.Word("abc", 0);
       uint32_t number = g.Word("123", 1);
       uint32_t label = g.Word(CP_GE CP_LONG_BAR CP_MU, 2);
       g.Code({abc, number, label});
     }},
    // if with an else block: "{" jumps to the else block's "{".
    {"if(Flag[0]) { KeyWait() } else { LF() }",
     [](ExpectedProgram& g) {
       uint32_t ifCommand = g.Cmd("if");
       uint32_t zero = g.Num(0);
       uint32_t flag0 = g.Flag();
       g.Index(flag0, zero);
       g.Temp();  // the dropped copy of the argument
       g.Cmd("=");
       uint32_t open1 = g.Word("{", 8);
       uint32_t keyWait = g.Cmd("KeyWait");
       uint32_t close1 = g.Word("}", 3);
       uint32_t elseWord = g.Word("else");
       uint32_t open2 = g.Word("{", 11);
       uint32_t lf = g.Cmd("LF");
       uint32_t close2 = g.Word("}", 8);
       g.Code({ifCommand, 1, flag0, open1, keyWait, 0, close1, elseWord, open2, lf, 0, close2});
     }},
    {"Case(\"a\") { KeyWait() }",
     [](ExpectedProgram& g) {
       uint32_t caseCommand = g.Cmd("Case");
       uint32_t text = g.Str("a");
       uint32_t open = g.Word("{", 6);
       uint32_t keyWait = g.Cmd("KeyWait");
       uint32_t close = g.Word("}", 3);
       g.Code({caseCommand, 1, text, open, keyWait, 0, close});
     }},
    // Comments, line ends and tabs are gone before parsing.
    {"// heading (\r\nKeyWait()\t// tail {\n\tLF()",
     [](ExpectedProgram& g) {
       uint32_t keyWait = g.Cmd("KeyWait");
       uint32_t lf = g.Cmd("LF");
       g.Code({keyWait, 0, lf, 0});
     }},
};

TEST(CompilerGolden, EveryConstructEmitsItsExactCode) {
  for (const GoldenCase& c : kGolden) {
    CompileResult result = CompileRecorded(c.source);
    ExpectedProgram expected;
    c.build(expected);
    EXPECT_TRUE(result.ok) << c.source;
    EXPECT_TRUE(result.boxes.empty()) << c.source << ": " << (result.boxes.empty() ? "" : result.boxes[0].text);
    ExpectSameProgram(result.program, expected.program, c.source);
  }
}

TEST(CompilerGolden, FrameGetsProgramAndOneSlotPerTemporary) {
  std::string text = "Flag[3] = Flag[1] + Random(6)\n";
  ScriptFrame frame;
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  ASSERT_TRUE(ScriptCompile(text, frame));
  EXPECT_EQ(frame.codeCount(), 12);
  EXPECT_EQ(frame.tokenCount(), 10);
  EXPECT_EQ(frame.slots.size(), 2u);
  for (const ScriptValue& slot : frame.slots) EXPECT_EQ(slot.type, kValueNone);
  EXPECT_EQ(responder.BoxCount(), 0u);
}

}  // namespace
