// Block targets, labels and the errors the parser and the label passes
// report in boxes without failing the compile.
#include "compiler_test_support.h"
#include "script/compiler_scan.h"

namespace {

const std::string kCommandNotFound =
    "Command not found (\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x96\xBD\x97\xDF\x82\xAA"
    "\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\n";
const std::string kParameterNotFound =
    "Command Parameter not found (\x96\xBD\x97\xDF\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x88\xF8\x90\x94\x83G\x83\x8A\x83"
    "A\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nString:[";
const std::string kLabelRepetition =
    "LABEL repetition (\x93\xAF\x88\xEA\x83\x89\x83x\x83\x8B\x82\xAA\x8F" "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7) \n\nString:[";
const std::string kLabelNotFound =
    "LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
    "\x82\xF1) \n\nString:[";
const std::string kBraceError = "\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[";

// The target of every brace and label word, by code position.
std::vector<std::pair<size_t, int32_t>> WordTargets(const ScriptProgram& program) {
  std::vector<std::pair<size_t, int32_t>> targets;
  for (size_t i = 0; i < program.code.size();) {
    uint32_t entry = program.code[i];
    if (program.tokens[entry].kind == kTokenCommand) {
      i += 2 + program.code[i + 1];
      continue;
    }
    if (program.tokens[entry].kind == kTokenWord) {
      targets.emplace_back(i, static_cast<int32_t>(ScriptWordTarget(program, entry)));
    }
    ++i;
  }
  return targets;
}

std::vector<std::string> BoxTexts(const CompileResult& result) {
  std::vector<std::string> texts;
  for (const MessageBoxRequest& box : result.boxes) {
    EXPECT_EQ(box.caption, kCompilerCaption);
    EXPECT_EQ(box.flags, MB_OK | MB_ICONSTOP);
    texts.push_back(box.text);
  }
  return texts;
}

TEST(CompilerBlocks, BraceAndElseTargets) {
  using Targets = std::vector<std::pair<size_t, int32_t>>;
  struct Case {
    const char* source;
    Targets targets;
  } cases[] = {
      // [if,1,L]0 {3 [KeyWait,0]4 }6
      {"if(1) { KeyWait() }", {{3, 6}, {6, 3}}},
      // "{" of an if with else jumps to the else block's "{".
      {"if(0) { KeyWait() } else { LF() }", {{3, 8}, {6, 3}, {7, -1}, {8, 11}, {11, 8}}},
      // "else if" is no chain: the else is a plain word before a command.
      {"if(0) { KeyWait() } else if(1) { LF() }", {{3, 6}, {6, 3}, {7, -1}, {11, 14}, {14, 11}}},
      // Nested blocks, and a block inside an else block.
      {"if(1) { if(2) { KeyWait() } } else { if(3) { LF() } }",
       {{3, 13}, {7, 10}, {10, 7}, {11, 3}, {12, -1}, {13, 21}, {17, 20}, {20, 17}, {21, 13}}},
      // Braces of a case row and of TTE.
      {"Case(\"a\") { } TTE(500) { Wait(1) }", {{3, 4}, {4, 3}, {8, 12}, {12, 8}}},
      // An unmatched "{" (its "}" sits in a text) runs to the end of the code.
      {"StrOut(\"}\") { KeyWait()", {{3, 6}}},
  };
  for (const Case& c : cases) {
    CompileResult result = CompileRecorded(c.source);
    EXPECT_TRUE(result.ok) << c.source;
    EXPECT_TRUE(result.boxes.empty()) << c.source;
    EXPECT_EQ(WordTargets(result.program), c.targets) << c.source << "\n" << ProgramDump(result.program);
  }
}

TEST(CompilerBlocks, LabelsAndTheirReferences) {
  struct Case {
    const char* source;
    std::vector<std::string> boxes;
  } cases[] = {
      {"LOOP KeyWait() ScriptJump(LOOP)", {}},
      {"ScriptCall(SUB) KeyWait() SUB Return()", {}},
      {"ScriptJump(NOWHERE)", {kLabelNotFound + "NOWHERE]"}},
      {"ScriptCall(NOWHERE)", {kLabelNotFound + "NOWHERE]"}},
      // The second argument names a label of another script.
      {"ScriptJump(\"end.qzs\", ENTRY) ScriptCall(\"sub.qzs\", ENTRY)", {}},
      {"StrOut(LATER, ENTRY)", {kLabelNotFound + "LATER]", kLabelNotFound + "ENTRY]"}},
      // Operator words are exempt, a caret and other delimiters are not.
      {"Flag[1] = 1 + 2 - 3 * 4 / 5 % 6 < 7 > 8 = 9", {}},
      {"Flag[1] = 1 ^ 2", {kLabelNotFound + "^]"}},
      {"StrOut(1 ! 2)", {kLabelNotFound + "!]"}},
      // A label defined twice keeps its first position, with one box.
      {"TWICE KeyWait() TWICE ScriptJump(TWICE)", {kLabelRepetition + "TWICE]"}},
      // Lowercase if must be followed by a block; If is not checked.
      {"if(1) KeyWait()", {kBraceError}},
      {"if(1)", {kBraceError}},
      {"If(1) KeyWait()", {}},
  };
  for (const Case& c : cases) {
    CompileResult result = CompileRecorded(c.source);
    EXPECT_TRUE(result.ok) << c.source;
    EXPECT_EQ(BoxTexts(result), c.boxes) << c.source;
  }
  CompileResult twice = CompileRecorded("TWICE KeyWait() TWICE ScriptJump(TWICE)");
  EXPECT_EQ(WordTargets(twice.program), (std::vector<std::pair<size_t, int32_t>>{{0, 0}, {3, 0}}));
}

TEST(CompilerBlocks, ParserErrorsAreReportedAndParsingGoesOn) {
  // A group with nothing before it.
  CompileResult lone = CompileRecorded("(1) KeyWait()");
  EXPECT_TRUE(lone.ok);
  ASSERT_EQ(lone.boxes.size(), 1u);
  EXPECT_EQ(lone.boxes[0].text, kCommandNotFound + "BeforeString:[]\nAfter String:[" + std::string(115, ' ') +
                                    "(1) KeyWait()]");
  ExpectedProgram keyWaitOnly;
  keyWaitOnly.Code({keyWaitOnly.Cmd("KeyWait"), 0});
  ExpectSameProgram(lone.program, keyWaitOnly.program, "(1) KeyWait()");

  // A group after a word: the word is a label, the group is passed over.
  std::string longTail = "Foo(" + std::string(200, 'x') + ")";
  CompileResult word = CompileRecorded(longTail);
  ASSERT_EQ(word.boxes.size(), 1u);
  EXPECT_EQ(word.boxes[0].text,
            kCommandNotFound + "BeforeString:[Foo]\nAfter String:[(" + std::string(127, 'x') + "]");
  EXPECT_EQ(word.program.code.size(), 1u);

  // A group after a variable: the variable stands bare.
  CompileResult variable = CompileRecorded("Flag[1](2) KeyWait()");
  ASSERT_EQ(variable.boxes.size(), 1u);
  EXPECT_EQ(variable.boxes[0].text.compare(0, kCommandNotFound.size() + 20,
                                           kCommandNotFound + "BeforeString:[Flag]\n"),
            0);
  ASSERT_EQ(variable.program.code.size(), 3u);
  EXPECT_EQ(variable.program.tokens[variable.program.code[0]].kind, kTokenIndexedFlag);
  EXPECT_EQ(variable.program.tokens[variable.program.code[1]].kind, kTokenCommand);
}

TEST(CompilerBlocks, CommandWithoutArgumentsBecomesAWordOfItsOwn) {
  // The first KeyWait has no argument list: a word that stands where it was,
  // with its target set there (so the label pass reports it once more); the
  // command's own token stays a command, so the calls before and after it
  // still run.
  CompileResult result = CompileRecorded("KeyWait() KeyWait KeyWait()");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(BoxTexts(result),
            (std::vector<std::string>{kParameterNotFound + "KeyWait]", kLabelRepetition + "KeyWait]"}));
  ExpectedProgram g;
  uint32_t keyWait = g.Cmd("KeyWait");
  uint32_t word = static_cast<uint32_t>(g.program.tokens.size());
  g.program.tokens.push_back(ScriptToken{kTokenWord, 0, static_cast<uint32_t>(g.program.pool.size()), kScriptNoTarget});
  g.program.pool.insert(g.program.pool.end(), {2, 0, 0, 0});
  g.Code({keyWait, 0, word, keyWait, 0});
  ExpectSameProgram(result.program, g.program, "KeyWait() KeyWait KeyWait()");
}

TEST(CompilerTokens, EmittersFindersAndPool) {
  ScriptProgram program;
  uint32_t command = ScriptTokenCommandAdd(program, "KeyWait");
  uint32_t word = ScriptTokenWordAdd(program, "LABEL");
  uint32_t open1 = ScriptTokenWordAdd(program, "{");
  uint32_t open2 = ScriptTokenWordAdd(program, "{");
  uint32_t variable = ScriptTokenVariableAdd(program, "count", -5);
  EXPECT_EQ(ScriptTokenCommandAdd(program, "KeyWait"), command);
  EXPECT_EQ(ScriptTokenWordAdd(program, "LABEL"), word);
  EXPECT_EQ(ScriptTokenVariableAdd(program, "count", 9), variable);
  EXPECT_NE(open1, open2);
  // Finders look at their own kind only.
  EXPECT_EQ(ScriptTokenWordFind(program, "KeyWait"), kScriptNoToken);
  EXPECT_EQ(ScriptTokenCommandFind(program, "LABEL"), kScriptNoToken);
  EXPECT_EQ(ScriptTokenVariableFind(program, "count"), variable);
  uint32_t number1 = ScriptTokenNumberAdd(program, 7);
  uint32_t number2 = ScriptTokenNumberAdd(program, 7);
  EXPECT_NE(number1, number2);
  uint32_t temp0 = ScriptTokenTempAdd(program);
  uint32_t temp1 = ScriptTokenTempAdd(program);
  EXPECT_EQ(program.tokens[temp0].b, 0u);
  EXPECT_EQ(program.tokens[temp1].b, 1u);
  EXPECT_EQ(program.tempCount, 2u);

  const std::vector<uint8_t> pool = {'K', 'e', 'y', 'W', 'a', 'i', 't', 0, 'L', 'A', 'B', 'E', 'L', 0,
                                     0xFF, 0xFF, 0xFF, 0xFF, '{', 0, 0xFF, 0xFF, 0xFF, 0xFF, '{', 0,
                                     0xFF, 0xFF, 0xFF, 0xFF, 'c', 'o', 'u', 'n', 't', 0, 0xFB, 0xFF, 0xFF, 0xFF,
                                     7, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(program.pool, pool);
  EXPECT_EQ(program.tokens[word].b, 14u);
  EXPECT_EQ(program.tokens[word].c, kScriptNoTarget);
  EXPECT_EQ(program.tokens[variable].b, 36u);

  // Pool reads are bounded by the pool.
  EXPECT_EQ(ScriptPoolU32(program.pool, static_cast<uint32_t>(program.pool.size()) - 3), kScriptNoTarget);
  std::vector<uint8_t> unterminated = {'a', 'b'};
  EXPECT_EQ(ScriptPoolText(unterminated, 0), "ab");
  EXPECT_EQ(ScriptPoolText(unterminated, 5), "");
}

// Thousands of labels, each named by jumps before and after its definition:
// one shared token per text, with the definition's position as its target.
TEST(CompilerTokens, ManyLabelsShareOneTokenEach) {
  constexpr int kLabels = 3000;
  std::string text;
  for (int i = 0; i < kLabels; ++i) {
    text += "ScriptJump(L" + std::to_string((i + 7) % kLabels) + ")\nL" + std::to_string(i) + "\nWait(" +
            std::to_string(i) + ")\n";
  }
  const CompileResult result = CompileRecorded(text);
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.boxes.empty());
  const ScriptProgram& program = result.program;
  std::vector<uint32_t> tokenOf(kLabels, kScriptNoToken);
  uint32_t commands = 0;
  for (uint32_t t = 0; t < program.tokens.size(); ++t) {
    const std::string_view name = ScriptTokenText(program, t);
    if (program.tokens[t].kind == kTokenCommand) ++commands;
    if (program.tokens[t].kind != kTokenWord || !name.starts_with("L")) continue;
    const int label = std::stoi(std::string(name.substr(1)));
    EXPECT_EQ(tokenOf[label], kScriptNoToken) << name << " has two tokens";
    tokenOf[label] = t;
  }
  EXPECT_EQ(commands, 2u);  // ScriptJump and Wait, each once
  // Each definition is the bare word right after its jump (3 entries) in a
  // block of 3 + 1 + 3 entries.
  for (int i = 0; i < kLabels; ++i) {
    ASSERT_NE(tokenOf[i], kScriptNoToken);
    EXPECT_EQ(ScriptWordTarget(program, tokenOf[i]), static_cast<uint32_t>(i * 7 + 3)) << i;
    EXPECT_EQ(program.code[i * 7 + 2], tokenOf[(i + 7) % kLabels]);
  }
}

TEST(CompilerTokens, NameClassesAndOperands) {
  struct Case {
    const char* text;
    uint32_t kind;
    int32_t value;  // literals
  } cases[] = {
      {"Flag", kTokenFlagName, 0},
      {"GlobalFlag", kTokenFlagName, 0},
      {"String", kTokenNamedString, 0},
      {"GlobalString", kTokenNamedString, 0},
      {"tempglobalstring", kTokenNamedString, 0},
      {CP_PROTAGONIST, kTokenNamedString, 0},
      {"\x94\xC4\x97p\x95\xB6\x8E\x9A\x95\xCF\x90\x94", kTokenNamedString, 0},
      {"flag", kTokenWord, 0},
      {"StrOut", kTokenCommand, 0},
      {"=", kTokenCommand, 0},
      {"12", kTokenIntegerLiteral, 12},
      {"-12", kTokenIntegerLiteral, -12},
      {"+0x1f", kTokenIntegerLiteral, 31},
      {"0X1F", kTokenIntegerLiteral, 31},
      {"017", kTokenIntegerLiteral, 15},
      {"019", kTokenIntegerLiteral, 1},
      {"0x", kTokenIntegerLiteral, 0},
      {"12abc", kTokenIntegerLiteral, 12},
      {"99999999999", kTokenIntegerLiteral, 2147483647},
      {"-99999999999", kTokenIntegerLiteral, -2147483647 - 1},
      {"-2147483648", kTokenIntegerLiteral, -2147483647 - 1},
      {"0xFFFFFFFF", kTokenIntegerLiteral, 2147483647},
      {"-x", kTokenWord, 0},
      {"\"a b\"", kTokenStringLiteral, 0},
  };
  for (const Case& c : cases) {
    ScriptProgram program;
    uint32_t token = ScriptTokenOperandAdd(c.text, program);
    EXPECT_EQ(program.tokens[token].kind, c.kind) << c.text;
    if (c.kind == kTokenIntegerLiteral) {
      EXPECT_EQ(static_cast<int32_t>(ScriptPoolU32(program.pool, program.tokens[token].b)), c.value) << c.text;
    }
  }
  ScriptProgram program;
  EXPECT_EQ(ScriptPoolText(program.pool, program.tokens[ScriptTokenOperandAdd("\"a b\"", program)].b), "a b");
  EXPECT_EQ(ScriptPoolText(program.pool, program.tokens[ScriptTokenOperandAdd("\"open", program)].b), "open");
  for (char c : std::string(" +-*=/()\"?^|&!%[]><;:{}")) EXPECT_TRUE(ScriptIsDelimiter(c)) << c;
  for (char c : std::string(",._@#$\\'~`")) EXPECT_FALSE(ScriptIsDelimiter(c)) << c;
}

// Spaces, ";" and ":" only separate the items of an expression: the spaced
// form of each text gives the same code, tokens and pool.
TEST(CompilerExpressions, SpacingOnlySeparatesItems) {
  struct Case {
    const char* text;
    const char* spaced;
  } cases[] = {
      {"Flag[0]+1", "Flag [0] + 1"},
      {"\"a+b\"+(1+2)*x", "\"a+b\" + ( 1 + 2 ) * x"},
      {"a;b:c", "a  b  c"},
      {"1!2", "1 ! 2"},
      {"2*-3+Random(6,-1)", "2 * - 3 + Random ( 6 , - 1 )"},
      {CP_GE CP_LONG_BAR "+1", CP_GE CP_LONG_BAR " + 1"},
  };
  for (const Case& c : cases) {
    ScriptProgram plain, spaced;
    std::vector<uint32_t> plainOut, spacedOut;
    EXPECT_EQ(ScriptExpressionParse(c.text, plainOut, plain), ScriptExpressionParse(c.spaced, spacedOut, spaced))
        << c.text;
    EXPECT_EQ(plainOut, spacedOut) << c.text;
    EXPECT_EQ(plain.pool, spaced.pool) << c.text;
    EXPECT_EQ(plain.tokens.size(), spaced.tokens.size()) << c.text;
  }
}

// The notes of group ends kept deep in an expression give the code, tokens
// and pool the plain scans give, whatever quotes, commas and closers the
// groups hold.
TEST(CompilerExpressions, GroupEndNotesChangeNothing) {
  const char* const texts[] = {
      "(Random(1, (2)), Wait((3, 4), \"a,b\"), 5)",
      "(Random(\")\", 1), NumberToString((2), ))",
      "(Wait(Flag[Flag[(1, 2)]], \"(\"), 3)",
      "((((((1 + 2) * 3) - Random(4, (5))) / 6), 7)",
      "(Random(1)), Wait(2)), (3)",
      "(Random((1, \"x ), 2)",
      "(Wait((1" CP_ZO "), (2" CP_LONG_BAR ")), 3)",
  };
  std::vector<std::string> cases(std::begin(texts), std::end(texts));
  // And random texts of the characters that open, close and cut groups.
  const char* const pieces[] = {"(", ")", "(", ")", ",", "\"", "[", "]", "Flag", "Random", "1", " ", "+", CP_ZO};
  uint32_t state = 21;
  for (int n = 0; n < 3000; ++n) {
    std::string text = "(";
    for (int k = 0; k < 24; ++k) {
      state = state * 1664525u + 1013904223u;
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    cases.push_back(text + ")");
  }
  for (const std::string& text : cases) {
    ScriptProgram plain, noted;
    std::vector<uint32_t> plainOut, notedOut;
    compiler_scan::ExpressionScratch plainScratch, notedScratch;
    plainScratch.text = notedScratch.text = text;
    plainScratch.notesDepth = 0xFFFFFFFFu;
    notedScratch.notesDepth = 0;
    EXPECT_EQ(compiler_scan::ArgumentParse(text, plainOut, plain, plainScratch),
              compiler_scan::ArgumentParse(text, notedOut, noted, notedScratch))
        << text;
    EXPECT_EQ(plainOut, notedOut) << text;
    EXPECT_EQ(plain.pool, noted.pool) << text;
    EXPECT_EQ(plain.tokens.size(), noted.tokens.size()) << text;
  }
}

// A string left open at the end of the script runs to the end of its
// expression, where the closers taken off around it stand as spaces.
TEST(CompilerExpressions, OpenStringKeepsTheClosersAsSpaces) {
  struct Case {
    const char* source;
    const char* text;
  } cases[] = {
      {"StrOut(\"abc)", "abc "},
      {"StrOut((\"abc))", "abc "},
      {"Wait(Random(\"x ))", "x  "},
      {"Flag[1] = (\"abc )", "abc  "},
      {"Wait((1,\"a ) )", "a  "},
  };
  for (const Case& c : cases) {
    CompileResult result = CompileRecorded(c.source);
    ASSERT_TRUE(result.ok) << c.source;
    std::vector<std::string> strings;
    for (const ScriptToken& token : result.program.tokens) {
      if (token.kind == kTokenStringLiteral) strings.emplace_back(ScriptPoolText(result.program.pool, token.b));
    }
    EXPECT_EQ(strings, std::vector<std::string>{c.text}) << c.source;
  }
}

}  // namespace
