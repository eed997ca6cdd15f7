// Random and truncated texts: the compiler always returns, and every code
// entry, token operand and jump target it emits lies inside its arrays.
#include <random>

#include "compiler_test_support.h"

namespace {

// Checks the structure of a program; returns a description of the first fault.
std::string ProgramFault(const ScriptProgram& program) {
  // The tokens are checked before the code, because the walk over the code uses its entries as
  // token indexes and reads their kind.
  const size_t pool = program.pool.size();
  const size_t tokens = program.tokens.size();
  for (size_t i = 0; i < tokens; ++i) {
    const ScriptToken& t = program.tokens[i];
    // The range test relies on the declaration order of the token kinds; a kind inserted between
    // the two ends is treated as named as well.
    bool named = t.kind == kTokenCommand || t.kind == kTokenWord || (t.kind >= kTokenFlagName && t.kind <= kTokenIndexedString);
    if (named && t.a >= pool) return "name offset of token " + std::to_string(i);
    // A value takes four bytes. With a pool of 10 the last valid offset is 6, covering bytes 6 to
    // 9. The size is tested first because pool - 4 would wrap around for a smaller pool.
    if ((t.kind == kTokenWord || t.kind == kTokenIntegerLiteral) && (pool < 4 || t.b > pool - 4)) {
      return "value offset of token " + std::to_string(i);
    }
    if (t.kind == kTokenStringLiteral && t.b >= pool) return "text offset of token " + std::to_string(i);
    if ((t.kind == kTokenIndexedFlag || t.kind == kTokenIndexedString) && t.c >= pool) {
      return "index offset of token " + std::to_string(i);
    }
    if (t.kind == kTokenTemporary && t.b >= program.tempCount) return "slot of token " + std::to_string(i);
    if (t.kind == kTokenWord) {
      uint32_t target = ScriptWordTarget(program, static_cast<uint32_t>(i));
      // A target equal to the code size is accepted: it lies just behind the last entry, at the
      // end of the program.
      if (target != kScriptNoTarget && target > program.code.size()) return "target of token " + std::to_string(i);
    }
    // These kinds must not be left in a finished program.
    if (t.kind > kTokenTemporary || t.kind == kTokenNamedInteger || t.kind == kTokenStringConstant) {
      return "kind of token " + std::to_string(i);
    }
  }
  // The loop has no step of its own because entries differ in length: a command takes its token,
  // an argument count and the arguments, any other entry takes one place.
  for (size_t i = 0; i < program.code.size();) {
    uint32_t entry = program.code[i];
    if (entry >= tokens) return "code entry " + std::to_string(i);
    if (program.tokens[entry].kind != kTokenCommand) {
      ++i;
      continue;
    }
    if (i + 1 >= program.code.size()) return "argument count missing at " + std::to_string(i);
    // The count is a plain number, not a token index, and must be stepped over. A command at 5
    // with count 3 has its arguments at 7, 8 and 9 and the next entry at 10. The sum is 64 bits
    // wide so that a huge count cannot wrap back into range.
    uint64_t next = static_cast<uint64_t>(i) + 2 + program.code[i + 1];
    if (next > program.code.size()) return "arguments beyond the code at " + std::to_string(i);
    for (size_t k = i + 2; k < next; ++k) {
      if (program.code[k] >= tokens) return "argument entry " + std::to_string(k);
    }
    i = static_cast<size_t>(next);
  }
  return {};
}

// Space and "=" are listed twice to be drawn twice as often. Single bytes such as \x81 can leave
// half a character at the end of a text or join with the fragment that follows.
const char* const kFragments[] = {
    "Flag", "GlobalFlag", "String", "GlobalString", "tempglobalstring", CP_PROTAGONIST, "[", "]", "(", ")", "{",
    "}", "\"", "=", "+", "-", "*", "/", "%", "<", ">", "^", "&", "|", "!", "?", ";", ":", ",", " ", " ", "\n",
    "\r\n", "\t", "//", "0x1F", "07", "123", "9", "KeyWait", "if", "If", "else", "ScriptJump", "ScriptCall",
    "StrOut", "Random", "=", "LOOP", CP_LONG_BAR, CP_MA, CP_BO, CP_ZO, "\x81", CP_WIDE_SPACE, "\x80", "\xFF"};

std::string RandomText(std::mt19937& random) {
  std::uniform_int_distribution<size_t> count(0, 40);
  // Both bounds of the distribution are inclusive, hence the size minus one.
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  std::string text;
  for (size_t n = count(random); n > 0; --n) text += kFragments[pick(random)];
  return text;
}

// Compiles through the checks, and parses the normalised text directly so
// that texts the checks refuse still reach the parser.
void CompileBothWays(const std::string& text, ScriptedUiResponder& responder) {
  responder.Clear();
  // The compiler gets a writable copy, since the original text is needed again for the second
  // route and for the message.
  std::string buffer = text;
  ScriptProgram program;
  if (ScriptCompile(buffer.data(), buffer.size(), program)) {
    std::string fault = ProgramFault(program);
    // An assertion returns from this helper only, so callers have to ask HasFatalFailure before
    // they go on.
    ASSERT_TRUE(fault.empty()) << fault << "\n" << ProgramDump(program) << "source: " << text;
  }
  buffer = text;
  ScriptSourceNormalize(buffer.data(), buffer.size());
  ScriptSpaceCollapse(buffer.data(), buffer.size());
  ScriptProgram direct;
  // Going through c_str cuts the text at the first NUL and so drops the padding left by the two
  // passes. Block targets are resolved afterwards because they refer to the code the parser has
  // just produced.
  ScriptCommandParse(std::string(buffer.c_str()), direct);
  ScriptBlockTargetsResolve(direct);
  ScriptLabelReferencesCheck(direct);
  // Unlike the compiled program, this one is checked whatever the text was: even after errors the
  // parser may not leave an index outside its arrays.
  std::string fault = ProgramFault(direct);
  ASSERT_TRUE(fault.empty()) << fault << "\n" << ProgramDump(direct) << "source: " << text;
}

TEST(CompilerFuzz, RandomTextsGiveProgramsInsideTheirArrays) {
  ScriptedUiResponder responder;
  responder.Answer("", IDCANCEL);
  ScopedUiResponder scope(&responder);
  // The fixed seed makes a failure repeatable. The standard leaves the method of the distributions
  // open, so another library may draw other texts from it.
  std::mt19937 random(20240611);
  for (int round = 0; round < 10000; ++round) {
    CompileBothWays(RandomText(random), responder);
    if (HasFatalFailure()) return;
  }
}

// Cutting after every byte ends the text inside comments, quotes, line ends, numbers and
// double-byte characters in turn.
TEST(CompilerFuzz, EveryPrefixOfAScript) {
  const std::string script =
      "// sample (with every construct)\r\n"
      "ScriptSkipMode(1)\r\n"
      "Flag[0] = 0 ; Flag[1] = 2 + 3 * 4\r\n"
      "Flag[Flag[0] + 4] = 7 Flag[3] = 0x10 + 010 + -1\r\n"
      "String[0] = \"" CP_MA CP_BO CP_LONG_BAR "=\" + NumberToString(Flag[1])\r\n"
      CP_PROTAGONIST " = String[0]\r\n"
      "Flag[7] StringLength(tempglobalstring)\r\n"
      "LOOP\r\n"
      "Flag[0] = Flag[0] + 1\r\n"
      "if(Flag[0] < 3) { ScriptJump(LOOP) }\r\n"
      "if(Flag[1] = 14) { Flag[8] = 1 } else { Flag[8] = (2) }\r\n"
      "Case(\"" CP_GE CP_LONG_BAR CP_MU "\") { Flag[9] = Random(1, 6) }\r\n"
      "ScriptCall(\"sub.qzs\", ENTRY) Return()\r\n";
  ScriptedUiResponder responder;
  responder.Answer("", IDCANCEL);
  ScopedUiResponder scope(&responder);
  // The whole script compiles cleanly.
  CompileResult whole = CompileRecorded(script, &responder);
  EXPECT_TRUE(whole.ok);
  // The message is evaluated only on failure, when the list holds at least one box, so front() has
  // an element to return.
  EXPECT_TRUE(whole.boxes.empty()) << whole.boxes.front().text;
  // Both ends are included: the empty text and the whole script.
  for (size_t length = 0; length <= script.size(); ++length) {
    CompileBothWays(script.substr(0, length), responder);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
