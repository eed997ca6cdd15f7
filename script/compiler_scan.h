// Scanning helpers shared by the compiler's files. Every scan is bounded by
// its text and steps over double-byte characters as one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/codepage.h"
#include "shell/number_text.h"

struct ScriptProgram;

namespace compiler_scan {

constexpr size_t kNotFound = std::string_view::npos;

// Index of the character after the one at i (2 bytes for a lead byte with a
// byte after it).
inline size_t CharNext(std::string_view text, size_t i) { return i + CodePageCharLength(text, i); }

// End of the name that starts at i: the first delimiter (or the end).
size_t NameEnd(std::string_view text, size_t i);

// Index of the closer matching the opener at i, counting only that pair.
size_t MatchPair(std::string_view text, size_t i, char open, char close);
// The same, but openers and closers inside double quotes are not counted.
size_t MatchPairOutsideQuotes(std::string_view text, size_t i, char open, char close);
// Index of the double quote that closes the one at i.
size_t QuoteEnd(std::string_view text, size_t i);

bool IsDigit(char c);

// Start of the instruction after the one at k of a list of code entries.
size_t InstructionNext(const ScriptProgram& program, std::span<const uint32_t> list, size_t k);
// Index of the instruction of a list whose first entry is value, or kNotFound.
size_t InstructionFind(const ScriptProgram& program, std::span<const uint32_t> list, uint32_t value);

// A new word token of its own that reads the name of a command token, with a
// new target entry holding target.
uint32_t WordTokenFromCommand(ScriptProgram& program, uint32_t command, uint32_t target);

// Shows a "Quez Compiler Error" box with the stop icon; returns the answer.
int CompilerErrorBox(const std::string& text, uint32_t buttons);

// One item of an expression: its text is text, after sign when a sign was
// folded onto a number, then pad spaces (a text that runs to the end of an
// expression carries the spaces that stood for the openers and closers taken
// off around that expression).
struct ExpressionItem {
  std::string_view text;
  uint32_t pad = 0;
  char sign = 0;
  bool removed = false;
  uint32_t value = 0;
};

// Working space of the expression parser, shared by the expressions of one
// statement walk: each level of an expression works on the items it appends
// and takes them off again when done, so nothing is copied per level.
//
// Deeply nested text would be scanned again at every level to find where its
// groups end. Once the parser is deep, each scan notes the ends of the groups
// it passes (by offset in text, the whole text being parsed), so that the
// levels below step over them instead.
struct ExpressionScratch {
  std::vector<ExpressionItem> items;
  std::vector<uint32_t> values;
  std::vector<size_t> openers;
  std::string_view text;
  uint32_t notesDepth = 8;  // the parser depth from which the notes are kept
  // Offset + 1 of the closer of the group opened at an offset, 0 if not yet
  // known: counting that pair only, and counting parentheses outside quotes.
  std::vector<uint32_t> pairEnds, argumentEnds;
};

// ScriptExpressionParse and ScriptArgumentParse on given working space.
uint32_t ExpressionParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program,
                         ExpressionScratch& scratch);
int32_t ArgumentParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program,
                      ExpressionScratch& scratch);

// "%12d".
std::string Field12(int32_t value);

}  // namespace compiler_scan
