// The seven checks of the raw text, their boxes and answers, the order in which
// a compile runs them, and the normalising passes.
#include <chrono>
#include <cstring>

#include "compiler_test_support.h"

namespace {

using CheckFunction = bool (*)(const char*, size_t);

// The title bytes are spelled as hex escapes so the expected text does not depend on the encoding
// of this source. The literal is split before "e" because a hex escape takes every hex digit that
// follows it; joined, \x83 and "e" would be read as one escape.
const std::string kQuotationTitle =
    "Quotation Symmetry Error\x81i\x83N\x83H\x81[\x83" "e\x81[\x83V\x83\x87\x83\x93\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
const std::string kParenthesisTitle =
    "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA()\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
// The parenthesis, bracket and brace titles share their English words and differ only in the bytes
// after them, so a test must compare the whole title to tell which check spoke.
const std::string kBracketTitle = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA[]\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
const std::string kBraceTitle = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA{}\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
const std::string kFlagNameTitle =
    "Flag Discrimination search Error\x81iFlag\x8E\xAF\x95\xCA\x8Eq\x83G\x83\x89\x81[ []\x82\xCC\x91O\x82\xC9"
    "\"Flag\"\"GlobalFlag\"\x93\x99\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j";
const std::string kCalculationTitle = "Calculation Method Error\x81i\x8Cv\x8EZ\x8BL\x8D\x86\x83G\x83\x89\x81[\x81j";
const std::string kWideSpaceTitle =
    "Double-byte Space Character Error\x81i\x91S\x8Ap\x83X\x83y\x81[\x83X\x83G\x83\x89\x81[\x81j";

// Expected text of a box with two fields. The line arrives as text already padded to twelve
// columns, counted from zero, so the third line is eleven spaces and "2".
std::string LineBox(const std::string& title, const char* line, const std::string& string) {
  return title + "\nLine:  [" + line + "]\nString:[" + string + "]";
}

// Expected text of a box that also shows the difference, openings minus closings: "A())" has one
// opening and two closings and gives -1. Count and line are padded to twelve columns, the sign
// included, and the spacing of the labels is part of the comparison.
std::string SymmetryBox(const std::string& title, const char* count, const char* line, const std::string& string) {
  return title + "\nSymmetry Difference Count:[" + count + "]\nLine:                     [" + line +
         "]\nString:                   [" + string + "]";
}

// One fixture: a text, the check to run on it and the exact boxes it must show. The members are
// filled by position in the table below, so their order matters.
struct CheckCase {
  const char* name;
  CheckFunction check;
  std::string source;
  std::vector<std::string> boxes;  // empty: the check passes
  // The boxes with a symmetry count offer OK only. Rows whose box lets the user go on must name
  // MB_RETRYCANCEL themselves.
  uint32_t buttons = MB_OK;
};

std::vector<CheckCase> Cases() {
  return {
      // Quotes close on their line; a quote in a comment does not count.
      {"quotes closed", ScriptCheckQuotation,
       "StrOut(\"" CP_MA CP_BO CP_LONG_BAR "\")\n// \"open in a comment\nStrOut(\"//\")", {}},
      {"quote open over a line end", ScriptCheckQuotation, "KeyWait()\nStrOut(\"abc\n\")",
       {LineBox(kQuotationTitle, "           2", "\")")}, MB_RETRYCANCEL},

      // Parentheses count inside quotes, not in comments.
      {"parenthesis in a comment", ScriptCheckParenthesis, "// (\nStrOut(\"" CP_LONG_BAR "\")", {}},
      {"parenthesis inside quotes", ScriptCheckParenthesis, "StrOut(\"(\")",
       {SymmetryBox(kParenthesisTitle, "           1", "           0", "StrOut(\"(\")")}},
      {"parenthesis missing after balanced lines", ScriptCheckParenthesis, "A()\nB(\nC)\nD(",
       {SymmetryBox(kParenthesisTitle, "           1", "           3", "D(")}},
      {"closing parenthesis too many", ScriptCheckParenthesis, "A())",
       {SymmetryBox(kParenthesisTitle, "          -1", "           0", "A())")}},

      // Brackets count outside quotes only and must follow a variable name.
      {"brackets after variable names", ScriptCheckBracket,
       "Flag[1] GlobalFlag[2] String[Flag[3]] GlobalString[4] MyFlag[5] StrOut(\"[\") " CP_GE CP_LONG_BAR CP_MU
       " " CP_ZO " // x[\n",
       {}},
      {"space between Flag and bracket", ScriptCheckBracket, "Flag [1]",
       {kFlagNameTitle + "\nSymmetry Difference Count:[           1]\nLine:                     [           0]\n"
                         "String:                   [Flag [1]]"}},
      {"bracket after a double-byte name", ScriptCheckBracket, "A()\n" CP_GE CP_LONG_BAR "[1]",
       {kFlagNameTitle + "\nSymmetry Difference Count:[           1]\nLine:                     [           1]\n"
                         "String:                   [" CP_GE CP_LONG_BAR "[1]]"}},
      {"bracket left open", ScriptCheckBracket, "Flag[1\nKeyWait()",
       {SymmetryBox(kBracketTitle, "           1", "           0", "Flag[1\nKeyWait()")}},

      // Braces count inside quotes; trail bytes are not braces.
      {"braces with double-byte trail bytes", ScriptCheckBrace,
       "if(1) { StrOut(\"" CP_MA CP_BO "\") } // {\n", {}},
      {"brace inside quotes", ScriptCheckBrace, "StrOut(\"{\")",
       {SymmetryBox(kBraceTitle, "           1", "           0", "StrOut(\"{\")")}},

      // Doubled operators are refused; signs after an operator are not.
      {"signs after operators", ScriptCheckCalculation,
       "Flag[1] = -1 Flag[2] = 3 * -2 Flag[3] = 4 / 2 // a == b\nStrOut(\"a==b<=\")", {}},
      {"greater-or-equal", ScriptCheckCalculation, "KeyWait()\nif(Flag[0] >= 1) { }",
       {LineBox(kCalculationTitle, "           1", ">=")}, MB_RETRYCANCEL},
      {"operator continued after a comment", ScriptCheckCalculation, "Flag[1] = // c\n= 2",
       {LineBox(kCalculationTitle, "           0", "==")}, MB_RETRYCANCEL},
      {"asterisk then slash", ScriptCheckCalculation, "Flag[1] = 2 */ 3",
       {LineBox(kCalculationTitle, "           0", "*/")}, MB_RETRYCANCEL},

      // Full-width spaces are allowed inside quotes only.
      {"wide space inside quotes", ScriptCheckDoubleByteSpace,
       "StrOut(\"a" CP_WIDE_SPACE "b\") // " CP_WIDE_SPACE "\n", {}},
      {"wide space between statements", ScriptCheckDoubleByteSpace, "A()\nKeyWait()" CP_WIDE_SPACE "LF()\r\nB()",
       {LineBox(kWideSpaceTitle, "           1", "KeyWait()" CP_WIDE_SPACE "LF()")}, MB_RETRYCANCEL},
      {"wide space after a quote left open", ScriptCheckDoubleByteSpace, "StrOut(\"abc\n" CP_WIDE_SPACE "KeyWait()",
       {LineBox(kWideSpaceTitle, "           1", CP_WIDE_SPACE "KeyWait()")}, MB_RETRYCANCEL},
  };
}

// Every row gets a fresh responder, so its boxes can be counted from zero. No answer is set; the
// rows with a Retry button hold a single fault each and so show one box whichever button is
// returned.
TEST(CompilerChecks, PassingAndFailingFixtures) {
  for (const CheckCase& c : Cases()) {
    ScriptedUiResponder responder;
    // Declared after the responder, so it is destroyed first and does not outlive the object it
    // points to.
    ScopedUiResponder scope(&responder);
    bool passed = c.check(c.source.data(), c.source.size());
    EXPECT_EQ(passed, c.boxes.empty()) << c.name;
    std::vector<MessageBoxRequest> boxes = responder.Boxes();
    // An assertion, not an expectation, because the loop below indexes both lists with one
    // counter. A mismatch ends the test and leaves the later rows unrun.
    ASSERT_EQ(boxes.size(), c.boxes.size()) << c.name;
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].text, c.boxes[i]) << c.name;
      EXPECT_EQ(boxes[i].caption, kCompilerCaption) << c.name;
      // MB_OK is zero, so rows with the default buttons expect the stop icon flag alone.
      EXPECT_EQ(boxes[i].flags, c.buttons | MB_ICONSTOP) << c.name;
    }
  }
}

TEST(CompilerChecks, StopAtLengthAndAtNul) {
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  // Three unmatched parentheses stand behind the NUL. The size is taken with sizeof, 13 bytes
  // without the terminator, because strlen would stop at 9 and hide them from the check by length
  // instead of by the NUL.
  const char text[] = "KeyWait()\0(((";
  EXPECT_TRUE(ScriptCheckParenthesis(text, sizeof text - 1));
  // The length covers "A()" only; counting the fourth byte would leave one parenthesis open.
  EXPECT_TRUE(ScriptCheckParenthesis("A()(", 3));
  // A lone lead byte at the end is one character and reads nothing beyond.
  std::string lone = "KeyWait() \x81";
  EXPECT_TRUE(ScriptCheckDoubleByteSpace(lone.data(), lone.size()));
  EXPECT_TRUE(ScriptCheckBracket(lone.data(), lone.size()));
  // A failing check shows a box, so one count at the end covers all the calls above.
  EXPECT_EQ(responder.BoxCount(), 0u);
}

// The checks pass over long runs of bytes they do not look at in blocks; a
// double-byte character whose second byte looks like a stop is one character
// wherever it falls in a block, after single- or double-byte text.
TEST(CompilerChecks, DoubleByteCharactersAtEveryOffset) {
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  for (const char* unit : {"a", CP_GE}) {
    // The run moves the critical character by 0 to 39 units, so it falls before, on and after the
    // edges of a block whichever way the text is divided.
    for (int k = 0; k < 40; ++k) {
      std::string run;
      for (int n = 0; n < k; ++n) run += unit;
      // The first ")" is the second byte of the character begun by \x83, and only the last one
      // closes the parenthesis. Counting single bytes would give -1 and a box. The bracket and
      // brace texts below are built the same way.
      const std::string paren = "(" + run + "\x83)" + ")";
      EXPECT_TRUE(ScriptCheckParenthesis(paren.data(), paren.size())) << unit << k;
      const std::string bracket = "Flag[" + run + CP_ZO "]";
      EXPECT_TRUE(ScriptCheckBracket(bracket.data(), bracket.size())) << unit << k;
      const std::string brace = "{" + run + CP_MA "}";
      EXPECT_TRUE(ScriptCheckBrace(brace.data(), brace.size())) << unit << k;
      // The wide space must be recognised as quoted after a run of any length, so the quote state
      // has to survive bytes skipped in blocks.
      const std::string quoted = "\"" + run + CP_WIDE_SPACE "\"";
      EXPECT_TRUE(ScriptCheckDoubleByteSpace(quoted.data(), quoted.size())) << unit << k;
      EXPECT_EQ(responder.BoxCount(), 0u) << unit << k;
      // The same character without quotes must be found at every offset, which shows that skipping
      // does not jump over it.
      const std::string wide = "a" + run + CP_WIDE_SPACE;
      EXPECT_FALSE(ScriptCheckDoubleByteSpace(wide.data(), wide.size())) << unit << k;
      EXPECT_EQ(responder.BoxCount(), 1u) << unit << k;
      // The next round expects zero boxes again, so the one just provoked has to be dropped.
      responder.Clear();
    }
  }
}

TEST(CompilerChecks, RetryGoesOnAndCancelStops) {
  struct Case {
    CheckFunction check;
    std::string source;
    int answer;
    std::vector<std::string> lines;  // the Line fields of the boxes shown
  } cases[] = {
      // Retry keeps the quote open: every further line feed is reported.
      {ScriptCheckQuotation, "\"a\nb\nc\"\nd", IDRETRY, {"           1", "           2"}},
      {ScriptCheckQuotation, "\"a\nb\nc\"\nd", IDCANCEL, {"           1"}},
      {ScriptCheckCalculation, "a == b\nc <= d", IDRETRY, {"           0", "           1"}},
      {ScriptCheckCalculation, "a == b\nc <= d", IDCANCEL, {"           0"}},
      {ScriptCheckDoubleByteSpace, CP_WIDE_SPACE "\n" CP_WIDE_SPACE, IDRETRY, {"           0", "           1"}},
      {ScriptCheckDoubleByteSpace, CP_WIDE_SPACE "\n" CP_WIDE_SPACE, IDCANCEL, {"           0"}},
  };
  for (const Case& c : cases) {
    ScriptedUiResponder responder;
    responder.Answer(kCompilerCaption, c.answer);
    ScopedUiResponder scope(&responder);
    // Retry only continues the search for further faults; the check still fails at its end.
    EXPECT_FALSE(c.check(c.source.data(), c.source.size())) << c.source;
    std::vector<MessageBoxRequest> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), c.lines.size()) << c.source;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // Only the line field is compared here, since title and string are covered by the fixtures
      // above.
      EXPECT_NE(boxes[i].text.find("\nLine:  [" + c.lines[i] + "]"), std::string::npos) << boxes[i].text;
    }
  }
}

TEST(CompilerChecks, BoxStringShowsAtMost511Bytes) {
  std::string source = "\"open\n" + std::string(600, 'x') + "\"";
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  EXPECT_FALSE(ScriptCheckQuotation(source.data(), source.size()));
  ASSERT_EQ(responder.BoxCount(), 1u);
  EXPECT_EQ(responder.Boxes()[0].text, LineBox(kQuotationTitle, "           1", std::string(511, 'x')));
}

// Each text but the last also contains a fault for a later check, so a changed order would show a
// different title. "Flag [1] {" for example fails on the flag name before its open brace is
// considered.
TEST(CompilerChecks, CompileStopsAtFirstFailingCheck) {
  struct Case {
    const char* source;
    const std::string* title;
  } cases[] = {
      {"StrOut(\"(\n", &kQuotationTitle},  // also unbalanced parentheses
      {"StrOut(\"(\") Flag [1]", &kParenthesisTitle},
      {"Flag [1] {", &kFlagNameTitle},
      {"{ Flag[1] = 2 >= 1", &kBraceTitle},
      {"Flag[1] = 2 >= 1" CP_WIDE_SPACE, &kCalculationTitle},
      {"KeyWait()" CP_WIDE_SPACE, &kWideSpaceTitle},
  };
  for (const Case& c : cases) {
    ScriptedUiResponder responder;
    // Cancel ends the failing check at its first fault, which keeps the count below at exactly one
    // box.
    responder.Answer(kCompilerCaption, IDCANCEL);
    CompileResult result = CompileRecorded(c.source, &responder);
    EXPECT_FALSE(result.ok) << c.source;
    ASSERT_EQ(result.boxes.size(), 1u) << c.source;
    // Only the start of the box is compared; the fields after the title depend on the kind of
    // check.
    EXPECT_EQ(result.boxes[0].text.compare(0, c.title->size(), *c.title), 0) << c.source;
    // A refused compile must hand back no partial program that a caller could run.
    EXPECT_TRUE(result.program.code.empty() && result.program.tokens.empty()) << c.source;
  }
}

// Repeats the opening and closing parts equally often: depth 2 with "Flag[", "0" and "]" gives
// "Flag[Flag[0]]". The symmetry checks therefore pass and the depth is the only thing left to
// refuse.
std::string Nested(size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// Deep nesting is refused with a box before the recursive parser sees it, and
// deep or long block structures compile in time near linear.
TEST(CompilerChecks, NestingIsBoundedAndDeepBlocksCompileQuickly) {
  // The first two rows pin the limit: exactly kScriptNestingMax levels compile, one more does not.
  // Index brackets and the parentheses of a call such as Random count as levels too. In the quoted
  // rows the symmetry check and the depth count differ: parentheses in quotes must balance but add
  // no depth.
  struct Case {
    std::string source;
    bool ok;
  } cases[] = {
      {"Flag[0] = " + Nested(kScriptNestingMax, "(", "1", ")"), true},
      {"Flag[0] = " + Nested(kScriptNestingMax + 1, "(", "1", ")"), false},
      {"Flag[0] = " + Nested(30000, "(", "1", ")"), false},
      {"Flag[0] = 1\nFlag[0] = " + Nested(30000, "Flag[", "0", "]"), false},
      {"Flag[0] = " + Nested(kScriptNestingMax + 1, "Random(", "1", ", 2)"), false},
      {"StrOut(\"" + std::string(30000, '(') + "\")" + std::string(30000, ')'), true},  // counted outside quotes only
      {"StrOut(\"" + std::string(300, '[') + "\")", true},
  };
  for (const Case& c : cases) {
    ScriptedUiResponder responder;
    CompileResult result = CompileRecorded(c.source, &responder);
    // The texts run to many thousands of bytes, so a failure prints only their first 40.
    EXPECT_EQ(result.ok, c.ok) << c.source.substr(0, 40);
    if (!c.ok) {
      ASSERT_FALSE(result.boxes.empty());
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      EXPECT_EQ(result.boxes.back().text.rfind("Nesting Too Deep Error\nLine:  [", 0), 0u) << result.boxes.back().text.substr(0, 80);
    }
  }
  // The parser itself stays bounded when called on deep text directly.
  ScriptProgram program;
  std::vector<uint32_t> out;
  ScriptExpressionParse(Nested(30000, "(", "1", ")"), out, program);
  // The depth counter has to return to zero even when the parser gives up at its limit, or the
  // next expression parsed into this program would start with levels already used.
  EXPECT_EQ(program.depth, 0u);

  // A steady clock is used because adjusting the system time must not change the measured span.
  auto started = std::chrono::steady_clock::now();
  // Blocks do not fall under the nesting limit: 50000 levels pass here, while 30000 parentheses
  // are refused above. The text has 350009 bytes, so rescanning it for each brace would read
  // billions of them and miss the generous time bound.
  CompileResult braces = CompileRecorded(Nested(50000, "if(1){", "KeyWait()", "}"));
  EXPECT_TRUE(braces.ok);
  EXPECT_TRUE(braces.boxes.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The outermost block's "{" jumps to its closing "}", the last entry.
  ASSERT_FALSE(braces.program.code.empty());
  // Entry 0 is the if command, entry 1 its argument count, entry 2 the one argument and entry 3
  // the opening brace. The target is an index into the code, not into the tokens.
  EXPECT_EQ(ScriptWordTarget(braces.program, braces.program.code[3]), braces.program.code.size() - 1);
}

// Both passes work in place and leave the length alone, filling the freed tail with NUL. Quoted
// text keeps its tabs and double spaces, a "//" in quotes starts no comment, and a quote in a
// comment opens nothing. A space before a final comment remains as one trailing space.
TEST(CompilerNormalize, LineEndsTabsAndCommentsBecomeSingleSpaces) {
  struct Case {
    std::string source;
    std::string normalized;  // after both passes
  } cases[] = {
      {"A\r\n\tB  C // comment (\nD \"x  \t y\"  //end", "A B C D \"x  \t y\" "},
      {"A\r\n\t  B", "A B"},
      {"\"//\"  //\"\nZ", "\"//\" Z"},
      {CP_MA "\t" CP_BO "  \"" CP_WIDE_SPACE "  \"", CP_MA " " CP_BO " \"" CP_WIDE_SPACE "  \""},
      {"// only a comment", ""},
  };
  for (const Case& c : cases) {
    std::string buffer = c.source + std::string(4, 'Z');  // bytes behind the length stay as they are
    size_t length = c.source.size();
    ScriptSourceNormalize(buffer.data(), length);
    ScriptSpaceCollapse(buffer.data(), length);
    // This reads up to the first NUL, so every case must shrink by at least one byte; otherwise
    // the Z bytes would be read as part of the result.
    EXPECT_EQ(std::string(buffer.data()), c.normalized) << c.source;
    for (size_t i = c.normalized.size(); i < length; ++i) EXPECT_EQ(buffer[i], '\0') << c.source << " at " << i;
    EXPECT_EQ(buffer.substr(length), "ZZZZ");
  }
}

}  // namespace
