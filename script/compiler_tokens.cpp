// Token emitters and finders, name classes, pool access and the scanning
// helpers of the compiler.
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/system/codepage.h"
#include "platform/window/message_box.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/compiler_scan.h"

namespace compiler_scan {

// Delimiters are tested only on the first byte of a character, so a second byte with the same
// value does not end the name. A start that is itself a delimiter returns i, an empty name.
size_t NameEnd(std::string_view text, size_t i) {
  while (i < text.size() && !ScriptIsDelimiter(text[i])) i = CharNext(text, i);
  return i;
}

// i must stand on the opener, because that opener brings the depth to 1 and the match is where it
// returns to 0. In "((a)b)" from 0 the closer at 3 leaves depth 1 and the one at 5 is returned.
// Quotes mean nothing here, so a closer inside a string counts.
size_t MatchPair(std::string_view text, size_t i, char open, char close) {
  int32_t depth = 0;
  for (; i < text.size(); i = CharNext(text, i)) {
    if (CodePageIsLeadByte(text[i])) continue;
    if (text[i] == open) {
      ++depth;
    } else if (text[i] == close) {
      if (--depth == 0) return i;
    }
  }
  return kNotFound;
}

size_t MatchPairOutsideQuotes(std::string_view text, size_t i, char open, char close) {
  int32_t depth = 0;
  // The scan assumes i lies outside a string. An unclosed quote hides every later closer, which
  // gives kNotFound.
  bool quoted = false;
  for (; i < text.size(); i = CharNext(text, i)) {
    char c = text[i];
    if (CodePageIsLeadByte(c)) continue;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == open) {
      ++depth;
    } else if (!quoted && c == close) {
      if (--depth == 0) return i;
    }
  }
  return kNotFound;
}

// Starts one character on so that the opening quote is not taken for its own end; there is no
// escape for a quote inside. For "ab" in quotes at 0 the result is 3, from which
// ScriptTokenOperandAdd takes the 2 characters between.
size_t QuoteEnd(std::string_view text, size_t i) {
  for (i = CharNext(text, i); i < text.size(); i = CharNext(text, i)) {
    if (text[i] == '"') return i;
  }
  return kNotFound;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int CompilerErrorBox(const std::string& text, uint32_t buttons) {
  return MessageBox(0, text, "Quez Compiler Error", buttons | MB_ICONSTOP);
}

size_t InstructionNext(const ScriptProgram& program, std::span<const uint32_t> list, size_t k) {
  uint32_t entry = list[k];
  if (entry < program.tokens.size() && program.tokens[entry].kind == kTokenCommand) {
    // A command is followed by its operand count and then the operands: a command at k with count
    // 2 gives k + 4. A missing count is taken as 0, and the count is not clipped to the list, so
    // the result can lie past the end and callers must compare with the size.
    return k + 2 + (k + 1 < list.size() ? list[k + 1] : 0);
  }
  return k + 1;
}

// Only first entries are compared, so a value used as an operand is not found. In {temp, "=", 1,
// x} the walk visits 0 and 1 and then leaves the list, so x gives kNotFound.
size_t InstructionFind(const ScriptProgram& program, std::span<const uint32_t> list, uint32_t value) {
  for (size_t k = 0; k < list.size(); k = InstructionNext(program, list, k)) {
    if (list[k] == value) return k;
  }
  return kNotFound;
}

std::string Field12(int32_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%12d", value);
  return buffer;
}

}  // namespace compiler_scan

using namespace compiler_scan;

// --- Name classes -------------------------------------------------------------

bool ScriptIsFlagName(std::string_view name) { return name == "Flag" || name == "GlobalFlag"; }

bool ScriptIsStringName(std::string_view name) {
  return name == "\x8E\xE5\x90l\x8C\xF6" ||                       // the protagonist's name
         name == "tempglobalstring" ||                              //
         name == "\x94\xC4\x97p\x95\xB6\x8E\x9A\x95\xCF\x90\x94" ||  // the general string variable
         name == "String" || name == "GlobalString";
}

// --- Pool ---------------------------------------------------------------------

std::string_view ScriptPoolText(const std::vector<uint8_t>& pool, uint32_t offset) {
  // The result is a view into the pool, so appending to the pool can leave it dangling; copy the
  // text first if it must last.
  if (offset >= pool.size()) return {};
  const char* start = reinterpret_cast<const char*>(pool.data()) + offset;
  size_t limit = pool.size() - offset;
  const void* nul = std::memchr(start, 0, limit);
  return {start, nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : limit};
}

uint32_t ScriptPoolU32(const std::vector<uint8_t>& pool, uint32_t offset) {
  // The size is tested first because size - 4 is unsigned and would wrap for a smaller pool. With
  // 10 bytes the last readable offset is 6.
  if (pool.size() < 4 || offset > pool.size() - 4) return kScriptNoTarget;
  return static_cast<uint32_t>(pool[offset]) | static_cast<uint32_t>(pool[offset + 1]) << 8 |
         static_cast<uint32_t>(pool[offset + 2]) << 16 | static_cast<uint32_t>(pool[offset + 3]) << 24;
}

void ScriptPoolU32Set(std::vector<uint8_t>& pool, uint32_t offset, uint32_t value) {
  if (pool.size() < 4 || offset > pool.size() - 4) return;
  // Lowest byte first, matching ScriptPoolU32: 0x01020304 is stored as 04 03 02 01.
  for (int k = 0; k < 4; ++k) pool[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

namespace {

// A zero byte inside text would cut it short when ScriptPoolText reads it back. Text must not be a
// view of this same pool, which may move while it grows.
uint32_t PoolTextAppend(ScriptProgram& program, std::string_view text) {
  uint32_t offset = static_cast<uint32_t>(program.pool.size());
  program.pool.insert(program.pool.end(), text.begin(), text.end());
  program.pool.push_back(0);
  return offset;
}

uint32_t PoolU32Append(ScriptProgram& program, uint32_t value) {
  uint32_t offset = static_cast<uint32_t>(program.pool.size());
  for (int k = 0; k < 4; ++k) program.pool.push_back(static_cast<uint8_t>(value >> (8 * k)));
  return offset;
}

uint32_t TokenAppend(ScriptProgram& program, uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
  program.tokens.push_back(ScriptToken{kind, a, b, c});
  return static_cast<uint32_t>(program.tokens.size() - 1);
}

// Shared tokens never change kind or text once made, so the index by text
// stands for a scan of the token table.
uint32_t FindIn(const ScriptProgram::TokenIndex& index, std::string_view text) {
  const auto found = index.find(text);
  return found == index.end() ? kScriptNoToken : found->second;
}

}  // namespace

std::string_view ScriptTokenText(const ScriptProgram& program, uint32_t token) {
  // Check the kind first: numbers, string literals and temporaries keep 0 in a, so for them this
  // reads whatever stands at the start of the pool.
  if (token >= program.tokens.size()) return {};
  return ScriptPoolText(program.pool, program.tokens[token].a);
}

// Meant for word tokens, whose b is the offset of a target entry; other kinds use b differently.
uint32_t ScriptWordTarget(const ScriptProgram& program, uint32_t token) {
  if (token >= program.tokens.size()) return kScriptNoTarget;
  return ScriptPoolU32(program.pool, program.tokens[token].b);
}

// --- Finders ------------------------------------------------------------------

uint32_t ScriptTokenCommandFind(const ScriptProgram& program, std::string_view name) {
  return FindIn(program.commandTokens, name);
}

uint32_t ScriptTokenWordFind(const ScriptProgram& program, std::string_view text) {
  return FindIn(program.wordTokens, text);
}

uint32_t ScriptTokenVariableFind(const ScriptProgram& program, std::string_view name) {
  return FindIn(program.variableTokens, name);
}

// --- Emitters -----------------------------------------------------------------

uint32_t ScriptTokenCommandAdd(ScriptProgram& program, std::string_view name) {
  uint32_t found = ScriptTokenCommandFind(program, name);
  if (found != kScriptNoToken) return found;
  uint32_t a = PoolTextAppend(program, name);
  uint32_t index = TokenAppend(program, kTokenCommand, a, 0, 0);
  program.commandTokens.emplace(name, index);
  return index;
}

uint32_t ScriptTokenWordAdd(ScriptProgram& program, std::string_view text) {
  // Each brace gets its own token and target entry, and stays out of the index, so setting the
  // target of one leaves the others alone. Other words with equal text share both.
  bool brace = text == "{" || text == "}";
  if (!brace) {
    uint32_t found = ScriptTokenWordFind(program, text);
    if (found != kScriptNoToken) return found;
  }
  uint32_t a = PoolTextAppend(program, text);
  uint32_t b = PoolU32Append(program, kScriptNoTarget);
  uint32_t index = TokenAppend(program, kTokenWord, a, b, kScriptNoTarget);
  if (!brace) program.wordTokens.emplace(text, index);
  return index;
}

uint32_t ScriptTokenVariableAdd(ScriptProgram& program, std::string_view name, int32_t value) {
  uint32_t found = ScriptTokenVariableFind(program, name);
  // The first value stays: adding a name with 3 and again with 5 returns the same token, still
  // holding 3.
  if (found != kScriptNoToken) return found;
  uint32_t a = PoolTextAppend(program, name);
  uint32_t b = PoolU32Append(program, static_cast<uint32_t>(value));
  uint32_t index = TokenAppend(program, kTokenNamedInteger, a, b, 0);
  program.variableTokens.emplace(name, index);
  return index;
}

// Never shared, even for equal values, since the expression parser also uses fresh zeros as places
// to store results.
uint32_t ScriptTokenNumberAdd(ScriptProgram& program, int32_t value) {
  uint32_t b = PoolU32Append(program, static_cast<uint32_t>(value));
  return TokenAppend(program, kTokenIntegerLiteral, 0, b, 0);
}

uint32_t ScriptTokenStringAdd(ScriptProgram& program, std::string_view text) {
  uint32_t b = PoolTextAppend(program, text);
  return TokenAppend(program, kTokenStringLiteral, 0, b, 0);
}

// Not shared, because the parser turns this token into an indexed one in place and sets its c; two
// uses with different indexes need two tokens.
uint32_t ScriptTokenFlagNameAdd(ScriptProgram& program, std::string_view name) {
  uint32_t a = PoolTextAppend(program, name);
  return TokenAppend(program, kTokenFlagName, a, 0, 0);
}

uint32_t ScriptTokenStringNameAdd(ScriptProgram& program, std::string_view name) {
  uint32_t a = PoolTextAppend(program, name);
  return TokenAppend(program, kTokenNamedString, a, 0, 0);
}

uint32_t ScriptTokenTempAdd(ScriptProgram& program) {
  // Here b is the temporary's running number, not a pool offset.
  return TokenAppend(program, kTokenTemporary, 0, program.tempCount++, 0);
}

// Reuses the command's pool text and is not entered in wordTokens, so ScriptTokenWordFind does not
// return it. The command index is not checked.
uint32_t compiler_scan::WordTokenFromCommand(ScriptProgram& program, uint32_t command, uint32_t target) {
  uint32_t b = PoolU32Append(program, target);
  return TokenAppend(program, kTokenWord, program.tokens[command].a, b, kScriptNoTarget);
}
