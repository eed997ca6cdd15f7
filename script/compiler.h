// The built-in script compiler: turns the CP932 text of a script into the
// code array, token table, pool and slot count of a frame.
//
// Stages: seven checks of the raw text (each can stop the compile with a
// "Quez Compiler Error" box), two normalising passes that rewrite the text in
// place, one left-to-right parse that emits instructions, tokens and pool
// entries, and two passes that resolve block targets and check labels.
// The code layout is the one stored files depend on (already-read records and
// saves that recompile a script), so every entry, temporary and token is
// produced in a fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/script_types.h"

// The arrays a compile fills, with the running temporary count.
struct ScriptProgram {
  std::vector<uint32_t> code;
  std::vector<ScriptToken> tokens;
  std::vector<uint8_t> pool;
  uint32_t tempCount = 0;  // temporaries made so far; the slot count once done
  uint32_t depth = 0;      // groups and indexes being parsed, bounded by kScriptNestingMax

  // The tokens of the shared kinds by their text, for the finders.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using TokenIndex = std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>;
  TokenIndex commandTokens;
  TokenIndex wordTokens;
  TokenIndex variableTokens;
};

constexpr uint32_t kScriptNoTarget = 0xFFFFFFFFu;
constexpr uint32_t kScriptNoToken = 0xFFFFFFFFu;
// Deepest nesting of parentheses and brackets a script may use; the parser
// recurses once per level, so deeper text is refused before parsing.
constexpr uint32_t kScriptNestingMax = 256;

// --- Whole compile ----------------------------------------------------------

// Compiles text[0..length) (up to a NUL), rewriting the buffer in place.
// False only when a source check failed; errors found later are shown in
// boxes and the compile still completes.
bool ScriptCompile(char* text, size_t length, ScriptProgram& program);
// The same for a frame: fills its code, tokens, pool and slots (one empty
// value per temporary).
bool ScriptCompile(std::string& text, ScriptFrame& frame);

// --- Source checks and normalisation ----------------------------------------

bool ScriptCheckQuotation(const char* text, size_t length);
bool ScriptCheckParenthesis(const char* text, size_t length);
bool ScriptCheckBracket(const char* text, size_t length);
bool ScriptCheckBrace(const char* text, size_t length);
bool ScriptCheckNesting(const char* text, size_t length);
bool ScriptCheckCalculation(const char* text, size_t length);
bool ScriptCheckDoubleByteSpace(const char* text, size_t length);

// In-place rewrites; the bytes behind the shortened text up to length become 0.
void ScriptSourceNormalize(char* text, size_t length);
void ScriptSpaceCollapse(char* text, size_t length);

// --- Tokens and pool --------------------------------------------------------

// Finders: exact bytes, tokens of their own kind only; kScriptNoToken if none.
uint32_t ScriptTokenCommandFind(const ScriptProgram& program, std::string_view name);
uint32_t ScriptTokenWordFind(const ScriptProgram& program, std::string_view text);
uint32_t ScriptTokenVariableFind(const ScriptProgram& program, std::string_view name);

// Emitters; each returns the token index. Command, word (except "{" and "}")
// and variable tokens are shared per text; the others are new each time.
uint32_t ScriptTokenCommandAdd(ScriptProgram& program, std::string_view name);
uint32_t ScriptTokenWordAdd(ScriptProgram& program, std::string_view text);
uint32_t ScriptTokenVariableAdd(ScriptProgram& program, std::string_view name, int32_t value);
uint32_t ScriptTokenNumberAdd(ScriptProgram& program, int32_t value);
uint32_t ScriptTokenStringAdd(ScriptProgram& program, std::string_view text);
uint32_t ScriptTokenFlagNameAdd(ScriptProgram& program, std::string_view name);
uint32_t ScriptTokenStringNameAdd(ScriptProgram& program, std::string_view name);
uint32_t ScriptTokenTempAdd(ScriptProgram& program);

// Pool access, bounded by the pool: a text ends at its NUL or at the pool's end;
// a u32 outside the pool reads as kScriptNoTarget and is not written.
std::string_view ScriptPoolText(const std::vector<uint8_t>& pool, uint32_t offset);
uint32_t ScriptPoolU32(const std::vector<uint8_t>& pool, uint32_t offset);
void ScriptPoolU32Set(std::vector<uint8_t>& pool, uint32_t offset, uint32_t value);

// The text a token names (pool + a) and the target of a word (u32 at pool + b).
std::string_view ScriptTokenText(const ScriptProgram& program, uint32_t token);
uint32_t ScriptWordTarget(const ScriptProgram& program, uint32_t token);

// --- Name classes -----------------------------------------------------------

bool ScriptIsFlagName(std::string_view name);    // Flag, GlobalFlag
bool ScriptIsStringName(std::string_view name);  // the five string variable names
// The 23 characters that end a name; a comma is not one of them.
struct ScriptDelimiterTable {
  bool is[256] = {};
  constexpr ScriptDelimiterTable() {
    for (const char* c = " +-*=/()\"?^|&!%[]><;:{}"; *c; ++c) is[static_cast<unsigned char>(*c)] = true;
  }
};
inline constexpr ScriptDelimiterTable kScriptDelimiters;
inline bool ScriptIsDelimiter(char c) { return kScriptDelimiters.is[static_cast<unsigned char>(c)]; }

// --- Parser -----------------------------------------------------------------

// Parses normalised text, appending instructions to program.code.
void ScriptCommandParse(std::string_view text, ScriptProgram& program);
// Appends the sub-instructions that compute an expression to out and returns
// the token that holds its value.
uint32_t ScriptExpressionParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program);
// Parses a parenthesised argument list: appends the sub-instructions of all
// arguments, then the argument value tokens, to out; returns their number.
int32_t ScriptArgumentParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program);
// The token of one operand: literal, command, variable name or word.
uint32_t ScriptTokenOperandAdd(std::string_view text, ScriptProgram& program);

// --- Blocks and labels ------------------------------------------------------

// Pass 1: brace targets, else linking, label definitions, the lowercase if check.
void ScriptBlockTargetsResolve(ScriptProgram& program);
// Pass 2: every word argument (but operators and the label of another
// script) must name a label.
void ScriptLabelReferencesCheck(ScriptProgram& program);
