// The statement parser: one left-to-right walk over the normalised text that
// appends instructions to the code array. A command or variable name stays
// pending until what follows it settles its role: an argument list makes a
// call, "=" an assignment, "[" an index, anything else a bare instruction.
#include <span>
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/compiler_scan.h"

using namespace compiler_scan;

namespace {

constexpr size_t kAfterStringMax = 128;

bool IsOperatorChar(char c) {
  return c == '+' || c == '-' || c == '<' || c == '>' || c == '=' || c == '*' || c == '/' || c == '^' || c == '%';
}

// End of the number that starts with a digit at i.
size_t NumberEnd(std::string_view text, size_t i) {
  size_t end = i;
  NumberRead(text, i, &end);
  return end > i ? end : i + 1;
}

// Where the expression of an assignment that starts at i ends.
size_t AssignmentEnd(std::string_view text, size_t i) {
  bool afterOperator = true;  // the "=" itself counts as one
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == ')') {
      ++i;
    } else if (c == ':' || c == ';' || c == ',' || c == '{' || c == '}') {
      break;
    } else if (IsOperatorChar(c)) {
      afterOperator = true;
      ++i;
    } else if (c == '(' || c == '[' || c == '"') {
      size_t e = c == '"' ? QuoteEnd(text, i) : MatchPairOutsideQuotes(text, i, c, c == '(' ? ')' : ']');
      i = e == kNotFound ? text.size() : e + 1;
      afterOperator = false;
    } else if (IsDigit(c)) {
      i = NumberEnd(text, i);
      afterOperator = false;
    } else if (ScriptIsDelimiter(c)) {
      break;
    } else {
      size_t e = NameEnd(text, i);
      std::string_view name = text.substr(i, e - i);
      if (!afterOperator || !(ScriptIsCommandName(name) || ScriptIsFlagName(name) || ScriptIsStringName(name))) break;
      i = e;
      afterOperator = false;
    }
  }
  return i;
}

}  // namespace

void ScriptCommandParse(std::string_view text, ScriptProgram& program) {
  std::vector<uint32_t>& code = program.code;
  uint32_t pending = kScriptNoToken;
  std::string_view lastName;
  ExpressionScratch scratch;
  scratch.text = text;

  auto pendingKind = [&]() { return program.tokens[pending].kind; };
  // Appends the pending token as a bare instruction. A command without an
  // argument list is reported and stands as a word of its own (the command's
  // shared token stays a command, so its other calls are untouched).
  auto settle = [&]() {
    if (pending == kScriptNoToken) return;
    if (pendingKind() == kTokenCommand) {
      std::string name(ScriptTokenText(program, pending));
      pending = WordTokenFromCommand(program, pending, static_cast<uint32_t>(code.size()));
      CompilerErrorBox(
          "Command Parameter not found (\x96\xBD\x97\xDF\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x88\xF8\x90\x94\x83G\x83\x8A\x83"
          "A\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nString:[" +
              name + "]",
          MB_OK);
    }
    code.push_back(pending);
    pending = kScriptNoToken;
  };

  size_t p = 0;
  while (p < text.size()) {
    char c = text[p];
    if (c == ' ') {
      ++p;
      continue;
    }
    if (c == ';' || c == ':') {
      // A pending command here is a call without arguments; a variable is bare.
      if (pending != kScriptNoToken) {
        code.push_back(pending);
        if (pendingKind() == kTokenCommand) code.push_back(0);
        pending = kScriptNoToken;
      }
      ++p;
      continue;
    }
    if (c == '[') {
      size_t e = MatchPair(text, p, '[', ']');
      size_t innerEnd = e == kNotFound ? text.size() : e;
      const size_t listBase = code.size();
      uint32_t index = ExpressionParse(text.substr(p + 1, innerEnd - p - 1), code, program, scratch);
      if (code.size() > listBase) {
        uint32_t store = ScriptTokenNumberAdd(program, 0);
        uint32_t assign = ScriptTokenCommandAdd(program, "=");
        code.insert(code.end(), {store, assign, 1, index});
        index = store;
      }
      if (pending != kScriptNoToken && (pendingKind() == kTokenFlagName || pendingKind() == kTokenNamedString)) {
        ScriptToken& token = program.tokens[pending];
        token.kind = token.kind == kTokenFlagName ? kTokenIndexedFlag : kTokenIndexedString;
        token.c = program.tokens[index].b;
      }
      p = e == kNotFound ? text.size() : e + 1;
      continue;
    }
    if (c == '=') {
      size_t e = AssignmentEnd(text, p + 1);
      if (pending != kScriptNoToken && pendingKind() != kTokenCommand && pendingKind() != kTokenWord) {
        const size_t listBase = code.size();
        uint32_t value = ExpressionParse(text.substr(p + 1, e - p - 1), code, program, scratch);
        size_t producer =
            code.size() == listBase ? kNotFound : InstructionFind(program, std::span(code).subspan(listBase), value);
        if (producer != kNotFound) {
          code[listBase + producer] = pending;
        } else {
          uint32_t assign = ScriptTokenCommandAdd(program, "=");
          code.insert(code.end(), {pending, assign, 1, value});
        }
        pending = kScriptNoToken;
      }
      p = e;
      continue;
    }
    if (c == '(') {
      size_t e = MatchPairOutsideQuotes(text, p, '(', ')');
      size_t groupEnd = e == kNotFound ? text.size() : e + 1;
      if (pending != kScriptNoToken && pendingKind() == kTokenCommand) {
        uint32_t n = static_cast<uint32_t>(ArgumentParse(text.substr(p, groupEnd - p), code, program, scratch));
        code.insert(code.end() - n, {pending, n});
        pending = kScriptNoToken;
      } else {
        // A variable is no command: it stands bare and its group is reported.
        settle();
        std::string after(text.substr(p, kAfterStringMax));
        if (after.size() < kAfterStringMax) after.insert(0, kAfterStringMax - after.size(), ' ');
        CompilerErrorBox(
            "Command not found (\x88\xF8\x90\x94\x83G\x83\x8A\x83"
            "A\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x96\xBD\x97\xDF\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
            "\x82\xF1) \n\nBeforeString:[" +
                std::string(lastName) + "]\nAfter String:[" + after + "]",
            MB_OK);
      }
      p = groupEnd;
      continue;
    }

    settle();
    if (c == '{' || c == '}') {
      code.push_back(ScriptTokenWordAdd(program, std::string_view(&text[p], 1)));
      ++p;
      continue;
    }
    size_t e = NameEnd(text, p);
    if (e == p) {
      ++p;
      continue;
    }
    std::string_view name = text.substr(p, e - p);
    lastName = name;
    if (ScriptIsCommandName(name)) {
      pending = ScriptTokenCommandAdd(program, name);
    } else if (ScriptIsFlagName(name)) {
      pending = ScriptTokenFlagNameAdd(program, name);
    } else if (ScriptIsStringName(name)) {
      pending = ScriptTokenStringNameAdd(program, name);
    } else {
      code.push_back(ScriptTokenWordAdd(program, name));
    }
    p = e;
  }
  settle();
}
