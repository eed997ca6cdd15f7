// Expressions: items, sign folding, operands, calls, groups and argument
// lists. An expression becomes sub-instructions that compute its value into
// temporaries with the "=" command. Every level works on views of the one
// normalised text and writes straight into the caller's list.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/compiler_scan.h"

using namespace compiler_scan;

namespace {

bool IsOperatorItem(char c) {
  switch (c) {
    case '+': case '-': case '<': case '>': case '=': case '*': case '/': case ')': case '^': case '%': return true;
    default: return false;
  }
}

bool IsAssignCommand(const ScriptProgram& program, uint32_t token) {
  return token < program.tokens.size() && program.tokens[token].kind == kTokenCommand &&
         ScriptTokenText(program, token) == "=";
}

bool IsCommandToken(const ScriptProgram& program, uint32_t token) {
  return token < program.tokens.size() && program.tokens[token].kind == kTokenCommand;
}

// True when the list ends with the bare value followed by "=", 1 and one operand.
bool EndsWithTrivialCopy(const ScriptProgram& program, std::span<const uint32_t> list, uint32_t value) {
  size_t size = list.size();
  if (size < 4 || list[size - 4] != value || !IsAssignCommand(program, list[size - 3]) || list[size - 2] != 1) {
    return false;
  }
  size_t k = 0;
  while (k < size - 4) k = InstructionNext(program, list, k);
  return k == size - 4 && !IsCommandToken(program, value);
}

// A text followed by pad spaces: the spaces stand for the openers and closers
// taken off around a group or an argument list. They count only where an item
// runs to the end of its text (an open string keeps them, a lone lead byte
// takes one as its second byte).
struct Span {
  std::string_view text;
  uint32_t pad = 0;
};

char ItemFirst(const ExpressionItem& item) { return item.sign ? item.sign : item.text[0]; }

// The whole text of an item; built in buffer only for a folded sign or pad.
std::string_view ItemText(const ExpressionItem& item, std::string& buffer) {
  if (!item.sign && !item.pad) return item.text;
  buffer.clear();
  if (item.sign) buffer += item.sign;
  buffer.append(item.text);
  buffer.append(item.pad, ' ');
  return buffer;
}

// True for an item that is exactly the one character c.
bool ItemIs(const ExpressionItem& item, char c) {
  return !item.sign && !item.pad && item.text.size() == 1 && item.text[0] == c;
}

// Starts the notes of group ends when the parser is deep in text it can
// place in the whole text.
void GroupNotesStart(const ScriptProgram& program, ExpressionScratch& scratch, std::string_view s) {
  if (!scratch.pairEnds.empty() || program.depth < scratch.notesDepth || scratch.text.size() >= 0xFFFFFFFFu) return;
  const auto at = reinterpret_cast<uintptr_t>(s.data()), base = reinterpret_cast<uintptr_t>(scratch.text.data());
  if (at < base || at + s.size() > base + scratch.text.size()) return;
  scratch.pairEnds.assign(scratch.text.size(), 0);
  scratch.argumentEnds.assign(scratch.text.size(), 0);
}

// Offset in the whole text of s[i] (s lies inside it once notes are kept).
size_t WholeOffset(const ExpressionScratch& scratch, std::string_view s, size_t i) {
  return static_cast<size_t>(s.data() - scratch.text.data()) + i;
}

// The closer noted for the opener at s[i], as an index of s, or kNotFound
// when none is noted; a closer past the end of s is none for s.
size_t NotedEnd(const std::vector<uint32_t>& ends, const ExpressionScratch& scratch, std::string_view s, size_t i,
                bool* noted) {
  *noted = false;
  if (ends.empty()) return kNotFound;
  const uint32_t end = ends[WholeOffset(scratch, s, i)];
  if (!end) return kNotFound;
  *noted = true;
  const size_t local = end - 1 - static_cast<size_t>(s.data() - scratch.text.data());
  return local < s.size() ? local : kNotFound;
}

// MatchPair, noting the ends of the groups of the same pair it passes and
// stepping over those already noted.
size_t PairEnd(std::string_view s, size_t i, char open, char close, ExpressionScratch& scratch) {
  std::vector<uint32_t>& ends = scratch.pairEnds;
  if (ends.empty()) return MatchPair(s, i, open, close);
  bool noted;
  size_t end = NotedEnd(ends, scratch, s, i, &noted);
  if (noted) return end;
  std::vector<size_t>& openers = scratch.openers;
  const size_t base = openers.size();
  for (size_t k = i; k < s.size(); k = CharNext(s, k)) {
    const char c = s[k];
    if (CodePageIsLeadByte(c)) continue;
    if (c == open) {
      if (k != i) {
        end = NotedEnd(ends, scratch, s, k, &noted);
        if (noted && end != kNotFound) {
          k = end;  // a closer is one byte, so the walk goes on after it
          continue;
        }
      }
      openers.push_back(k);
    } else if (c == close && openers.size() > base) {
      ends[WholeOffset(scratch, s, openers.back())] = static_cast<uint32_t>(WholeOffset(scratch, s, k) + 1);
      openers.pop_back();
      if (openers.size() == base) return k;
    }
  }
  openers.resize(base);
  return kNotFound;
}

// Cuts the items of an expression in one walk: strings, groups, single
// operators, names, and any other delimiter alone. Spaces, ";" and ":"
// separate items.
void ItemsCut(Span span, std::vector<ExpressionItem>& items, ExpressionScratch& scratch) {
  const std::string_view s = span.text;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == ';' || c == ':') {
      ++i;
      continue;
    }
    size_t j;
    uint32_t pad = 0;
    if (c == '"' || c == '(' || c == '[') {
      size_t e = c == '"' ? QuoteEnd(s, i) : PairEnd(s, i, c, c == '(' ? ')' : ']', scratch);
      j = e == kNotFound ? s.size() : e + 1;
      if (e == kNotFound) pad = span.pad;
    } else if (IsOperatorItem(c)) {
      j = i + 1;
    } else {
      size_t last = i;
      for (j = i; j < s.size() && !ScriptIsDelimiter(s[j]); j = CharNext(s, j)) last = j;
      if (j == i) {
        j = i + 1;  // a delimiter of no other use is an item of its own
      } else if (j == s.size() && span.pad && last == j - 1 && CodePageIsLeadByte(s[last])) {
        pad = 1;  // a lead byte that ends the text takes the first pad space
      }
    }
    items.push_back(ExpressionItem{s.substr(i, j - i), pad});
    i = j;
  }
}

bool IsSign(const ExpressionItem& item) { return ItemIs(item, '+') || ItemIs(item, '-'); }

bool IsOperatorBefore(const ExpressionItem& item) {
  return !item.sign && !item.pad && item.text.size() == 1 && std::strchr("<>=*/+-%&|^", item.text[0]);
}

// Folds a sign onto the number after it: at the start of a two-item
// expression, and after an operator.
void SignsFold(std::vector<ExpressionItem>& items, size_t base) {
  const auto fold = [&](size_t sign) {
    ExpressionItem& number = items[sign + 1];
    items[sign] = ExpressionItem{number.text, number.pad, items[sign].text[0]};
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(sign) + 1);
  };
  if (items.size() - base == 2) {
    if (IsSign(items[base]) && IsDigit(ItemFirst(items[base + 1]))) fold(base);
    return;
  }
  for (size_t i = base; i + 2 < items.size(); ++i) {
    if (IsOperatorBefore(items[i]) && IsSign(items[i + 1]) && IsDigit(ItemFirst(items[i + 2]))) fold(i + 1);
  }
}

// The inside of a group item without its opener and closer (the closer only
// when it ends the item), which stand as spaces.
Span GroupInside(const ExpressionItem& item, char close) {
  Span inside{item.text.substr(1), item.pad};
  if (!item.pad && item.text.size() > 1 && item.text.back() == close) {
    inside.text.remove_suffix(1);
    inside.pad = 1;
  }
  return inside;
}

uint32_t OperandAdd(const ExpressionItem& item, ScriptProgram& program) {
  std::string buffer;
  return ScriptTokenOperandAdd(ItemText(item, buffer), program);
}

uint32_t ExpressionSpanParse(Span span, std::vector<uint32_t>& out, ScriptProgram& program,
                             ExpressionScratch& scratch);
int32_t ArgumentSpanParse(Span span, std::vector<uint32_t>& out, ScriptProgram& program,
                          ExpressionScratch& scratch);

// Takes a level's items off the working space when the level is done.
struct ItemsLevel {
  std::vector<ExpressionItem>& items;
  size_t base;
  explicit ItemsLevel(std::vector<ExpressionItem>& v) : items(v), base(v.size()) {}
  ~ItemsLevel() { items.resize(base); }
};

uint32_t ExpressionSpanParse(Span span, std::vector<uint32_t>& out, ScriptProgram& program,
                             ExpressionScratch& scratch) {
  // The nesting check refuses deeper text; this bound keeps direct callers safe.
  if (program.depth >= 2 * kScriptNestingMax) return ScriptTokenNumberAdd(program, 0);
  struct Level {
    uint32_t& depth;
    explicit Level(uint32_t& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(program.depth);
  std::vector<ExpressionItem>& items = scratch.items;
  const ItemsLevel own(items);
  const size_t base = own.base;
  GroupNotesStart(program, scratch, span.text);
  ItemsCut(span, items, scratch);
  SignsFold(items, base);
  const size_t count = items.size() - base;

  if (count == 1) {
    if (ItemFirst(items[base]) == '(') return ExpressionSpanParse(GroupInside(items[base], ')'), out, program, scratch);
    return OperandAdd(items[base], program);
  }

  // Items are read by index: the levels below append to the same array.
  bool firstIsCall = false;
  std::string buffer;
  for (size_t i = base; i < items.size(); ++i) {
    if (items[i].removed) continue;
    bool hasNext = i + 1 < items.size();
    char next = hasNext ? ItemFirst(items[i + 1]) : 0;
    std::string_view text = ItemText(items[i], buffer);
    if (next == '[') {
      // An indexed variable.
      const size_t listBase = out.size();
      uint32_t index = ExpressionSpanParse(GroupInside(items[i + 1], ']'), out, program, scratch);
      if (out.size() > listBase) {
        size_t producer = InstructionFind(program, std::span(out).subspan(listBase), index);
        if (producer != kNotFound) {
          uint32_t store = ScriptTokenNumberAdd(program, 0);
          out[listBase + producer] = store;
          index = store;
        }
      }
      uint32_t token = ScriptTokenOperandAdd(ItemText(items[i], buffer), program);
      ScriptToken& t = program.tokens[token];
      if (t.kind == kTokenFlagName || t.kind == kTokenNamedString) {
        t.kind = t.kind == kTokenFlagName ? kTokenIndexedFlag : kTokenIndexedString;
        t.c = program.tokens[index].b;
      }
      items[i].value = token;
      items[i + 1].removed = true;
    } else if (next == '(' && text != "=" && ScriptIsCommandName(text)) {
      // A call into a new temporary.
      uint32_t command = ScriptTokenCommandAdd(program, text);
      const Span arguments{items[i + 1].text, items[i + 1].pad};
      uint32_t n = static_cast<uint32_t>(ArgumentSpanParse(arguments, out, program, scratch));
      uint32_t temp = ScriptTokenTempAdd(program);
      uint32_t assign = ScriptTokenCommandAdd(program, "=");
      out.insert(out.end() - n, {temp, assign, 0, command, n});
      items[i].value = temp;
      items[i + 1].removed = true;
      if (i == base) firstIsCall = true;
    } else if (text == "=") {
      items[i].value = ScriptTokenWordAdd(program, "=");
    } else if (text[0] == '(') {
      const Span group{items[i].text, items[i].pad};
      uint32_t n = static_cast<uint32_t>(ArgumentSpanParse(group, out, program, scratch));
      uint32_t last = n ? out.back() : kScriptNoToken;
      out.resize(out.size() - n);
      if (n == 1) {
        items[i].value = last;
      } else {
        uint32_t store = ScriptTokenNumberAdd(program, 0);
        uint32_t assign = ScriptTokenCommandAdd(program, "=");
        out.insert(out.end(), {store, assign, 0});
        items[i].value = store;
      }
    } else {
      items[i].value = ScriptTokenOperandAdd(text, program);
    }
  }

  uint32_t left = 0, only = kScriptNoToken;
  for (size_t i = base; i < items.size(); ++i) {
    if (!items[i].removed) {
      ++left;
      only = items[i].value;
    }
  }
  if (firstIsCall && left == 1) return only;
  uint32_t temp = ScriptTokenTempAdd(program);
  uint32_t assign = ScriptTokenCommandAdd(program, "=");
  out.insert(out.end(), {temp, assign, left});
  for (size_t i = base; i < items.size(); ++i) {
    if (!items[i].removed) out.push_back(items[i].value);
  }
  return temp;
}

// Parses one argument into out and keeps its value in the working space.
void ArgumentAdd(Span argument, std::vector<uint32_t>& out, ScriptProgram& program, ExpressionScratch& scratch) {
  const size_t listBase = out.size();
  uint32_t value = ExpressionSpanParse(argument, out, program, scratch);
  if (EndsWithTrivialCopy(program, std::span(out).subspan(listBase), value)) {
    value = out.back();
    out.resize(out.size() - 4);
  }
  scratch.values.push_back(value);
}

int32_t ArgumentSpanParse(Span span, std::vector<uint32_t>& out, ScriptProgram& program,
                          ExpressionScratch& scratch) {
  std::string_view body = span.text;
  uint32_t pad = span.pad;
  size_t lead = body.find_first_not_of(' ');
  body.remove_prefix(lead == std::string_view::npos ? body.size() : lead);
  if (!body.empty() && body[0] == '(') {
    body.remove_prefix(1);
    size_t last = body.find_last_not_of(' ');
    if (last != std::string_view::npos && body[last] == ')') {
      pad += static_cast<uint32_t>(body.size() - last);
      body = body.substr(0, last);
    }
  }

  // Each argument ends at a comma outside quotes and nested parentheses and
  // is parsed as soon as it is cut; a last argument left empty is none.
  const size_t valuesBase = scratch.values.size();
  const auto add = [&](size_t start, size_t end, uint32_t argumentPad) {
    std::string_view argument = body.substr(start, end - start);
    size_t first = argument.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      argument = {};
      argumentPad = 0;
    } else {
      argument.remove_prefix(first);
    }
    ArgumentAdd(Span{argument, argumentPad}, out, program, scratch);
  };
  // Groups whose end is noted are stepped over while the depth is not below
  // zero (below it a comma inside would count); the others' ends are noted.
  GroupNotesStart(program, scratch, body);
  std::vector<uint32_t>& ends = scratch.argumentEnds;
  std::vector<size_t>& openers = scratch.openers;
  const size_t openersBase = openers.size();
  size_t start = 0;
  int32_t depth = 0;
  bool quoted = false;
  for (size_t k = 0; k < body.size(); k = CharNext(body, k)) {
    char c = body[k];
    if (CodePageIsLeadByte(c)) continue;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      bool noted;
      const size_t end = depth >= 0 ? NotedEnd(ends, scratch, body, k, &noted) : kNotFound;
      if (end != kNotFound) {
        k = end;  // the walk is outside quotes again after the closer
        continue;
      }
      ++depth;
      if (!ends.empty()) openers.push_back(k);
    } else if (!quoted && c == ')') {
      --depth;
      if (openers.size() > openersBase) {
        ends[WholeOffset(scratch, body, openers.back())] = static_cast<uint32_t>(WholeOffset(scratch, body, k) + 1);
        openers.pop_back();
      }
    } else if (!quoted && depth <= 0 && c == ',') {
      add(start, k, 0);
      start = k + 1;
    }
  }
  openers.resize(openersBase);
  size_t lastFirst = body.find_first_not_of(' ', start);
  if (lastFirst != std::string_view::npos) add(start, body.size(), pad);

  const size_t n = scratch.values.size() - valuesBase;
  out.insert(out.end(), scratch.values.begin() + static_cast<std::ptrdiff_t>(valuesBase), scratch.values.end());
  scratch.values.resize(valuesBase);
  return static_cast<int32_t>(n);
}

}  // namespace

uint32_t compiler_scan::ExpressionParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program,
                                        ExpressionScratch& scratch) {
  return ExpressionSpanParse(Span{text, 0}, out, program, scratch);
}

int32_t compiler_scan::ArgumentParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program,
                                     ExpressionScratch& scratch) {
  return ArgumentSpanParse(Span{text, 0}, out, program, scratch);
}

uint32_t ScriptExpressionParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program) {
  ExpressionScratch scratch;
  scratch.text = text;
  return ExpressionParse(text, out, program, scratch);
}

int32_t ScriptArgumentParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program) {
  ExpressionScratch scratch;
  scratch.text = text;
  return ArgumentParse(text, out, program, scratch);
}

uint32_t ScriptTokenOperandAdd(std::string_view text, ScriptProgram& program) {
  if (!text.empty() && text[0] == '"') {
    size_t e = QuoteEnd(text, 0);
    return ScriptTokenStringAdd(program, text.substr(1, e == kNotFound ? std::string_view::npos : e - 1));
  }
  if (!text.empty() &&
      (IsDigit(text[0]) || ((text[0] == '+' || text[0] == '-') && text.size() > 1 && IsDigit(text[1])))) {
    return ScriptTokenNumberAdd(program, NumberRead(text, 0, nullptr));
  }
  if (ScriptIsCommandName(text)) return ScriptTokenCommandAdd(program, text);
  if (ScriptIsFlagName(text)) return ScriptTokenFlagNameAdd(program, text);
  if (ScriptIsStringName(text)) return ScriptTokenStringNameAdd(program, text);
  return ScriptTokenWordAdd(program, text);
}
