// Expressions: spacing, items, sign folding, operands, calls, groups and
// argument lists. An expression becomes sub-instructions that compute its
// value into temporaries with the "=" command.
#include <cstring>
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
bool EndsWithTrivialCopy(const ScriptProgram& program, const std::vector<uint32_t>& list, uint32_t value) {
  size_t size = list.size();
  if (size < 4 || list[size - 4] != value || !IsAssignCommand(program, list[size - 3]) || list[size - 2] != 1) {
    return false;
  }
  size_t k = 0;
  while (k < size - 4) k = InstructionNext(program, list, k);
  return k == size - 4 && !IsCommandToken(program, value);
}

void Append(std::vector<uint32_t>& out, const std::vector<uint32_t>& list) {
  out.insert(out.end(), list.begin(), list.end());
}

std::vector<std::string> ItemsCut(std::string_view s) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    size_t j;
    if (c == '"') {
      size_t e = QuoteEnd(s, i);
      j = e == kNotFound ? s.size() : e + 1;
    } else if (c == '(' || c == '[') {
      size_t e = MatchPair(s, i, c, c == '(' ? ')' : ']');
      j = e == kNotFound ? s.size() : e + 1;
    } else if (IsOperatorItem(c)) {
      j = i + 1;
    } else {
      j = NameEnd(s, i);
      if (j == i) j = i + 1;  // a delimiter of no other use is an item of its own
    }
    items.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return items;
}

bool IsSign(const std::string& item) { return item == "+" || item == "-"; }

void SignsFold(std::vector<std::string>& items) {
  if (items.size() == 2) {
    if (IsSign(items[0]) && IsDigit(items[1][0])) {
      items[0] += items[1];
      items.pop_back();
    }
    return;
  }
  static const char* const kBefore[] = {"<", ">", "=", "*", "/", "+", "-", "%", "&", "|", "^"};
  for (size_t i = 0; i + 2 < items.size(); ++i) {
    bool operatorBefore = false;
    for (const char* op : kBefore) operatorBefore |= items[i] == op;
    if (operatorBefore && IsSign(items[i + 1]) && IsDigit(items[i + 2][0])) {
      items[i + 1] += items[i + 2];
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
  }
}

// The inside of a group item: its outer opener and closer replaced by spaces.
std::string GroupInside(const std::string& item, char close) {
  std::string inside = item;
  inside[0] = ' ';
  if (inside.size() > 1 && inside.back() == close) inside.back() = ' ';
  return inside;
}

}  // namespace

void ScriptExpressionSpaceInsert(std::string& text) {
  const std::string s = text;
  std::string out;
  out.reserve(s.size() * 2);
  auto spaceUnlessFollowed = [&](size_t next) {
    if (next < s.size() && s[next] != ' ') out += ' ';
  };
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"' || c == '(' || c == '[') {
      size_t e = c == '"' ? QuoteEnd(s, i) : MatchPair(s, i, c, c == '(' ? ')' : ']');
      if (e == kNotFound) {  // a missing closer ends the pass
        out.append(s, i, std::string::npos);
        break;
      }
      out.append(s, i, e + 1 - i);
      i = e + 1;
      spaceUnlessFollowed(i);
    } else if (IsOperatorItem(c)) {
      out += c;
      ++i;
      spaceUnlessFollowed(i);
    } else if (c == ';' || c == ':') {
      out += ' ';
      ++i;
    } else if (c == ' ') {
      out += ' ';
      ++i;
    } else if (ScriptIsDelimiter(c)) {
      out += c;
      ++i;
      spaceUnlessFollowed(i);
    } else {
      size_t e = NameEnd(s, i);
      out.append(s, i, e - i);
      i = e;
      if (i < s.size()) out += ' ';
    }
  }
  text = std::move(out);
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

uint32_t ScriptExpressionParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program) {
  // The nesting check refuses deeper text; this bound keeps direct callers safe.
  if (program.depth >= 2 * kScriptNestingMax) return ScriptTokenNumberAdd(program, 0);
  struct Level {
    uint32_t& depth;
    explicit Level(uint32_t& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(program.depth);
  std::string work(text);
  ScriptExpressionSpaceInsert(work);
  std::vector<std::string> items = ItemsCut(work);
  SignsFold(items);

  if (items.size() == 1) {
    if (items[0][0] == '(') return ScriptExpressionParse(GroupInside(items[0], ')'), out, program);
    return ScriptTokenOperandAdd(items[0], program);
  }

  std::vector<bool> removed(items.size(), false);
  std::vector<uint32_t> values(items.size(), kScriptNoToken);
  bool firstIsCall = false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (removed[i]) continue;
    const std::string& item = items[i];
    bool hasNext = i + 1 < items.size();
    if (hasNext && items[i + 1][0] == '[') {
      // An indexed variable.
      std::vector<uint32_t> list;
      uint32_t index = ScriptExpressionParse(GroupInside(items[i + 1], ']'), list, program);
      if (!list.empty()) {
        size_t producer = InstructionFind(program, list, index);
        if (producer != kNotFound) {
          uint32_t store = ScriptTokenNumberAdd(program, 0);
          list[producer] = store;
          index = store;
        }
      }
      Append(out, list);
      uint32_t token = ScriptTokenOperandAdd(item, program);
      ScriptToken& t = program.tokens[token];
      if (t.kind == kTokenFlagName || t.kind == kTokenNamedString) {
        t.kind = t.kind == kTokenFlagName ? kTokenIndexedFlag : kTokenIndexedString;
        t.c = program.tokens[index].b;
      }
      values[i] = token;
      removed[i + 1] = true;
    } else if (hasNext && items[i + 1][0] == '(' && item != "=" && ScriptIsCommandName(item)) {
      // A call into a new temporary.
      uint32_t command = ScriptTokenCommandAdd(program, item);
      std::vector<uint32_t> list;
      int32_t n = ScriptArgumentParse(items[i + 1], list, program);
      out.insert(out.end(), list.begin(), list.end() - n);
      uint32_t temp = ScriptTokenTempAdd(program);
      uint32_t assign = ScriptTokenCommandAdd(program, "=");
      out.insert(out.end(), {temp, assign, 0, command, static_cast<uint32_t>(n)});
      out.insert(out.end(), list.end() - n, list.end());
      values[i] = temp;
      removed[i + 1] = true;
      if (i == 0) firstIsCall = true;
    } else if (item == "=") {
      values[i] = ScriptTokenWordAdd(program, "=");
    } else if (item[0] == '(') {
      std::vector<uint32_t> list;
      int32_t n = ScriptArgumentParse(item, list, program);
      out.insert(out.end(), list.begin(), list.end() - n);
      if (n == 1) {
        values[i] = list.back();
      } else {
        uint32_t store = ScriptTokenNumberAdd(program, 0);
        uint32_t assign = ScriptTokenCommandAdd(program, "=");
        out.insert(out.end(), {store, assign, 0});
        values[i] = store;
      }
    } else {
      values[i] = ScriptTokenOperandAdd(item, program);
    }
  }

  std::vector<uint32_t> left;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!removed[i]) left.push_back(values[i]);
  }
  if (firstIsCall && left.size() == 1) return left[0];
  uint32_t temp = ScriptTokenTempAdd(program);
  uint32_t assign = ScriptTokenCommandAdd(program, "=");
  out.insert(out.end(), {temp, assign, static_cast<uint32_t>(left.size())});
  Append(out, left);
  return temp;
}

int32_t ScriptArgumentParse(std::string_view text, std::vector<uint32_t>& out, ScriptProgram& program) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string body(text.substr(i));
  if (!body.empty() && body[0] == '(') {
    body[0] = ' ';
    size_t last = body.find_last_not_of(' ');
    if (last != std::string::npos && body[last] == ')') body[last] = ' ';
  }

  // Split at commas outside quotes and nested parentheses.
  std::vector<std::string_view> arguments;
  std::string_view b(body);
  size_t start = 0;
  int32_t depth = 0;
  bool quoted = false;
  for (size_t k = 0; k < b.size(); k = CharNext(b, k)) {
    char c = b[k];
    if (CodePageIsLeadByte(c)) continue;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (!quoted && c == ')') {
      --depth;
    } else if (!quoted && depth <= 0 && c == ',') {
      arguments.push_back(b.substr(start, k - start));
      start = k + 1;
    }
  }
  arguments.push_back(b.substr(start));
  for (std::string_view& argument : arguments) {
    size_t lead = argument.find_first_not_of(' ');
    argument.remove_prefix(lead == std::string_view::npos ? argument.size() : lead);
  }
  if (arguments.back().empty()) arguments.pop_back();

  std::vector<uint32_t> values;
  for (std::string_view argument : arguments) {
    std::vector<uint32_t> list;
    uint32_t value = ScriptExpressionParse(argument, list, program);
    if (EndsWithTrivialCopy(program, list, value)) {
      value = list.back();
      list.resize(list.size() - 4);
    }
    Append(out, list);
    values.push_back(value);
  }
  Append(out, values);
  return static_cast<int32_t>(values.size());
}
