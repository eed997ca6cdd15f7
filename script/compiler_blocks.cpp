// Block targets and labels: the two passes over the code array after parsing.
// Braces, "else" and labels are word tokens; their targets are u32 entries of
// the pool, so compiled images carry them resolved.
#include <string>
#include <vector>

#include "platform/window/message_box.h"
#include "script/compiler.h"
#include "script/compiler_scan.h"

using namespace compiler_scan;

namespace {

// What the passes need to know of a token, found once per token rather than
// from its text at every entry that names it.
constexpr uint8_t kClassOther = 0;     // no command and no word (or no token at all)
constexpr uint8_t kClassCommand = 1;
constexpr uint8_t kClassIf = 2;        // the command "if"
constexpr uint8_t kClassJump = 3;      // a command whose name starts with ScriptJump or ScriptCall
constexpr uint8_t kClassWord = 4;      // a word that may name a label
constexpr uint8_t kClassOperator = 5;  // the words "=", "+", "-", "/", "*", "%", "<" and ">"
constexpr uint8_t kClassOpen = 6;      // "{"
constexpr uint8_t kClassClose = 7;     // "}"
constexpr uint8_t kClassElse = 8;      // "else"

std::vector<uint8_t> TokenClasses(const ScriptProgram& program) {
  static const char* const kOperators[] = {"=", "+", "-", "/", "*", "%", "<", ">"};
  std::vector<uint8_t> classes(program.tokens.size(), kClassOther);
  for (size_t t = 0; t < program.tokens.size(); ++t) {
    const uint32_t kind = program.tokens[t].kind;
    if (kind != kTokenCommand && kind != kTokenWord) continue;
    const std::string_view text = ScriptTokenText(program, static_cast<uint32_t>(t));
    if (kind == kTokenCommand) {
      classes[t] = text == "if"                                                       ? kClassIf
                   : text.starts_with("ScriptJump") || text.starts_with("ScriptCall") ? kClassJump
                                                                                      : kClassCommand;
      continue;
    }
    uint8_t c = text == "{" ? kClassOpen : text == "}" ? kClassClose : text == "else" ? kClassElse : kClassWord;
    for (const char* op : kOperators) {
      if (text == op) c = kClassOperator;
    }
    classes[t] = c;
  }
  return classes;
}

// The passes' view of the code: each entry's class and the instruction steps.
struct CodeWalk {
  const ScriptProgram& program;
  const std::vector<uint8_t> classes;
  explicit CodeWalk(const ScriptProgram& p) : program(p), classes(TokenClasses(p)) {}

  uint8_t ClassAt(size_t i) const {
    if (i >= program.code.size()) return kClassOther;
    const uint32_t entry = program.code[i];
    return entry < classes.size() ? classes[entry] : kClassOther;
  }
  bool IsCommandEntry(size_t i) const {
    const uint8_t c = ClassAt(i);
    return c == kClassCommand || c == kClassIf || c == kClassJump;
  }
  uint32_t ArgumentCount(size_t i) const { return i + 1 < program.code.size() ? program.code[i + 1] : 0; }
  // Start of the instruction after the command at i, bounded by the code.
  size_t CommandNext(size_t i) const {
    uint64_t next = static_cast<uint64_t>(i) + 2 + ArgumentCount(i);
    return next < program.code.size() ? static_cast<size_t>(next) : program.code.size();
  }
};

void WordTargetSet(ScriptProgram& program, size_t i, uint32_t target) {
  ScriptPoolU32Set(program.pool, program.tokens[program.code[i]].b, target);
}

// For every "{" of the code, the index of the "}" that closes it (kNotFound
// when none does), found in one walk.
std::vector<size_t> BlockEnds(const CodeWalk& walk) {
  const size_t count = walk.program.code.size();
  std::vector<size_t> ends(count, kNotFound);
  std::vector<size_t> open;
  for (size_t j = 0; j < count;) {
    if (walk.IsCommandEntry(j)) {
      j = walk.CommandNext(j);
      continue;
    }
    const uint8_t c = walk.ClassAt(j);
    if (c == kClassOpen) {
      open.push_back(j);
    } else if (c == kClassClose && !open.empty()) {
      ends[open.back()] = j;
      open.pop_back();
    }
    ++j;
  }
  return ends;
}

}  // namespace

void ScriptBlockTargetsResolve(ScriptProgram& program) {
  const size_t count = program.code.size();
  const CodeWalk walk(program);
  const std::vector<size_t> blockEnds = BlockEnds(walk);
  for (size_t i = 0; i < count;) {
    const uint8_t c = walk.ClassAt(i);
    if (walk.IsCommandEntry(i)) {
      if (c == kClassIf) {
        uint64_t after = static_cast<uint64_t>(i) + 2 + walk.ArgumentCount(i);
        if (after >= count || walk.ClassAt(static_cast<size_t>(after)) != kClassOpen) {
          CompilerErrorBox("\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[", MB_OK);
        }
      }
      i = walk.CommandNext(i);
      continue;
    }
    if (c == kClassOther) {
      ++i;  // a variable written alone
      continue;
    }
    if (c == kClassOpen) {
      size_t j = blockEnds[i];
      if (j == kNotFound) {
        WordTargetSet(program, i, static_cast<uint32_t>(count));  // an unmatched block runs to the end
      } else {
        bool elseBlock = j + 2 < count && walk.ClassAt(j + 1) == kClassElse && walk.ClassAt(j + 2) == kClassOpen;
        WordTargetSet(program, i, static_cast<uint32_t>(elseBlock ? j + 2 : j));
        WordTargetSet(program, j, static_cast<uint32_t>(i));
      }
    } else if (c != kClassClose && c != kClassElse) {
      const uint32_t entry = program.code[i];
      if (ScriptWordTarget(program, entry) != kScriptNoTarget) {
        CompilerErrorBox(
            "LABEL repetition (\x93\xAF\x88\xEA\x83\x89\x83x\x83\x8B\x82\xAA\x8F"
            "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7) \n\nString:[" +
                std::string(ScriptTokenText(program, entry)) + "]",
            MB_OK);
      } else {
        WordTargetSet(program, i, static_cast<uint32_t>(i));
      }
    }
    ++i;
  }
}

void ScriptLabelReferencesCheck(ScriptProgram& program) {
  const size_t count = program.code.size();
  const CodeWalk walk(program);
  for (size_t i = 0; i < count;) {
    if (!walk.IsCommandEntry(i)) {
      ++i;
      continue;
    }
    const bool jump = walk.ClassAt(i) == kClassJump;
    size_t next = walk.CommandNext(i);
    for (size_t k = 0; i + 2 + k < next; ++k) {
      // Operators, braces, "else" and the label of another script need no label here.
      const uint8_t c = walk.ClassAt(i + 2 + k);
      if (c != kClassWord || (k == 1 && jump)) continue;
      uint32_t argument = program.code[i + 2 + k];
      if (ScriptWordTarget(program, argument) != kScriptNoTarget) continue;
      CompilerErrorBox(
          "LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
          "\x82\xF1) \n\nString:[" +
              std::string(ScriptTokenText(program, argument)) + "]",
          MB_OK);
    }
    i = next;
  }
}
