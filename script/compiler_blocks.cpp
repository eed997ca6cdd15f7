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

bool IsCommandEntry(const ScriptProgram& program, size_t i) {
  uint32_t entry = program.code[i];
  return entry < program.tokens.size() && program.tokens[entry].kind == kTokenCommand;
}

uint32_t ArgumentCount(const ScriptProgram& program, size_t i) {
  return i + 1 < program.code.size() ? program.code[i + 1] : 0;
}

// Start of the instruction after the command at i, bounded by the code.
size_t CommandNext(const ScriptProgram& program, size_t i) {
  uint64_t next = static_cast<uint64_t>(i) + 2 + ArgumentCount(program, i);
  return next < program.code.size() ? static_cast<size_t>(next) : program.code.size();
}

bool IsWordEntry(const ScriptProgram& program, size_t i, std::string_view text) {
  if (i >= program.code.size()) return false;
  uint32_t entry = program.code[i];
  return entry < program.tokens.size() && program.tokens[entry].kind == kTokenWord &&
         ScriptTokenText(program, entry) == text;
}

void WordTargetSet(ScriptProgram& program, size_t i, uint32_t target) {
  ScriptPoolU32Set(program.pool, program.tokens[program.code[i]].b, target);
}

// For every "{" of the code, the index of the "}" that closes it (kNotFound
// when none does), found in one walk.
std::vector<size_t> BlockEnds(const ScriptProgram& program) {
  std::vector<size_t> ends(program.code.size(), kNotFound);
  std::vector<size_t> open;
  for (size_t j = 0; j < program.code.size();) {
    if (IsCommandEntry(program, j)) {
      j = CommandNext(program, j);
      continue;
    }
    if (IsWordEntry(program, j, "{")) {
      open.push_back(j);
    } else if (IsWordEntry(program, j, "}") && !open.empty()) {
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
  const std::vector<size_t> blockEnds = BlockEnds(program);
  for (size_t i = 0; i < count;) {
    if (IsCommandEntry(program, i)) {
      if (ScriptTokenText(program, program.code[i]) == "if") {
        uint64_t after = static_cast<uint64_t>(i) + 2 + ArgumentCount(program, i);
        if (after >= count || !IsWordEntry(program, static_cast<size_t>(after), "{")) {
          CompilerErrorBox("\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[", MB_OK);
        }
      }
      i = CommandNext(program, i);
      continue;
    }
    uint32_t entry = program.code[i];
    bool word = entry < program.tokens.size() && program.tokens[entry].kind == kTokenWord;
    if (!word) {
      ++i;  // a variable written alone
      continue;
    }
    std::string_view text = ScriptTokenText(program, entry);
    if (text == "{") {
      size_t j = blockEnds[i];
      if (j == kNotFound) {
        WordTargetSet(program, i, static_cast<uint32_t>(count));  // an unmatched block runs to the end
      } else {
        bool elseBlock = j + 2 < count && IsWordEntry(program, j + 1, "else") && IsWordEntry(program, j + 2, "{");
        WordTargetSet(program, i, static_cast<uint32_t>(elseBlock ? j + 2 : j));
        WordTargetSet(program, j, static_cast<uint32_t>(i));
      }
    } else if (text != "}" && text != "else") {
      if (ScriptWordTarget(program, entry) != kScriptNoTarget) {
        CompilerErrorBox(
            "LABEL repetition (\x93\xAF\x88\xEA\x83\x89\x83x\x83\x8B\x82\xAA\x8F"
            "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7) \n\nString:[" +
                std::string(text) + "]",
            MB_OK);
      } else {
        WordTargetSet(program, i, static_cast<uint32_t>(i));
      }
    }
    ++i;
  }
}

void ScriptLabelReferencesCheck(ScriptProgram& program) {
  static const char* const kExempt[] = {"{", "}", "=", "+", "-", "/", "*", "%", "<", ">", "else"};
  const size_t count = program.code.size();
  for (size_t i = 0; i < count;) {
    if (!IsCommandEntry(program, i)) {
      ++i;
      continue;
    }
    std::string_view name = ScriptTokenText(program, program.code[i]);
    bool jump = name.starts_with("ScriptJump") || name.starts_with("ScriptCall");
    size_t next = CommandNext(program, i);
    for (size_t k = 0; i + 2 + k < next; ++k) {
      uint32_t argument = program.code[i + 2 + k];
      if (argument >= program.tokens.size() || program.tokens[argument].kind != kTokenWord) continue;
      if (ScriptWordTarget(program, argument) != kScriptNoTarget) continue;
      std::string_view text = ScriptTokenText(program, argument);
      bool exempt = false;
      for (const char* word : kExempt) exempt |= text == word;
      if (exempt || (k == 1 && jump)) continue;
      CompilerErrorBox(
          "LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
          "\x82\xF1) \n\nString:[" +
              std::string(text) + "]",
          MB_OK);
    }
    i = next;
  }
}
