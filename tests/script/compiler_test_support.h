// Helpers for the compiler tests: compiling with recorded boxes, a builder
// for expected programs written by hand, and a readable dump for failures.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/window/ui_responder.h"
#include "script/compiler.h"

// CP932 bytes used by the fixtures.
#define CP_PROTAGONIST "\x8E\xE5\x90l\x8C\xF6"  // 主人公
#define CP_LONG_BAR "\x81["                     // ー (trail byte '[')
#define CP_MA "\x83}"                           // マ (trail byte '}')
#define CP_BO "\x83{"                           // ボ (trail byte '{')
#define CP_ZO "\x83]"                           // ゾ (trail byte ']')
#define CP_GE "\x83Q"                           // ゲ
#define CP_MU "\x83\x80"                        // ム
#define CP_WIDE_SPACE "\x81@"                   // full-width space
#define CP_NAMAE "\x96\xBC\x91O"                // 名前

constexpr const char* kCompilerCaption = "Quez Compiler Error";

// Compiles a copy of text with every box answered by its default button and
// recorded in boxes.
struct CompileResult {
  bool ok = false;
  ScriptProgram program;
  std::vector<MessageBoxRequest> boxes;
};

inline CompileResult CompileRecorded(const std::string& text, ScriptedUiResponder* responder = nullptr) {
  ScriptedUiResponder local;
  ScriptedUiResponder& used = responder ? *responder : local;
  ScopedUiResponder scope(&used);
  CompileResult result;
  std::string buffer = text;
  result.ok = ScriptCompile(buffer.data(), buffer.size(), result.program);
  result.boxes = used.Boxes();
  return result;
}

// An expected program, written token by token in creation order.
class ExpectedProgram {
 public:
  uint32_t Cmd(const std::string& name) { return Token(0, Text(name), 0, 0); }
  uint32_t Word(const std::string& text, uint32_t target = kScriptNoTarget) {
    uint32_t a = Text(text);
    return Token(1, a, U32(target), kScriptNoTarget);
  }
  uint32_t Num(int32_t value) { return Token(4, 0, U32(static_cast<uint32_t>(value)), 0); }
  uint32_t Str(const std::string& text) { return Token(5, 0, Text(text), 0); }
  uint32_t Flag(const std::string& name = "Flag") { return Token(6, Text(name), 0, 0); }
  uint32_t StrVar(const std::string& name) { return Token(7, Text(name), 0, 0); }
  uint32_t Temp() { return Token(10, 0, program.tempCount++, 0); }
  // Makes a variable indexed by the value that index holds.
  void Index(uint32_t variable, uint32_t index) {
    ScriptToken& t = program.tokens[variable];
    t.kind = t.kind == 6 ? 8 : 9;
    t.c = program.tokens[index].b;
  }
  void Target(uint32_t word, uint32_t target) {
    uint32_t b = program.tokens[word].b;
    for (int k = 0; k < 4; ++k) program.pool[b + k] = static_cast<uint8_t>(target >> (8 * k));
  }
  void Code(std::initializer_list<uint32_t> entries) { program.code.insert(program.code.end(), entries); }

  ScriptProgram program;

 private:
  uint32_t Text(const std::string& text) {
    uint32_t offset = static_cast<uint32_t>(program.pool.size());
    program.pool.insert(program.pool.end(), text.begin(), text.end());
    program.pool.push_back(0);
    return offset;
  }
  uint32_t U32(uint32_t value) {
    uint32_t offset = static_cast<uint32_t>(program.pool.size());
    for (int k = 0; k < 4; ++k) program.pool.push_back(static_cast<uint8_t>(value >> (8 * k)));
    return offset;
  }
  uint32_t Token(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    program.tokens.push_back(ScriptToken{kind, a, b, c});
    return static_cast<uint32_t>(program.tokens.size() - 1);
  }
};

// One line per instruction and per token, for failure messages.
inline std::string ProgramDump(const ScriptProgram& program) {
  std::string out = "code:";
  for (uint32_t entry : program.code) out += " " + std::to_string(entry);
  out += "\ntokens:\n";
  for (size_t i = 0; i < program.tokens.size(); ++i) {
    const ScriptToken& t = program.tokens[i];
    char line[160];
    std::snprintf(line, sizeof line, "  #%zu kind %u a %u b %u c %d", i, t.kind, t.a, t.b, static_cast<int>(t.c));
    out += line;
    if (t.kind == 0 || t.kind == 1 || (t.kind >= 6 && t.kind <= 9)) out += " '" + std::string(ScriptTokenText(program, i)) + "'";
    if (t.kind == 1) out += " target " + std::to_string(static_cast<int32_t>(ScriptWordTarget(program, i)));
    if (t.kind == 4) out += " value " + std::to_string(static_cast<int32_t>(ScriptPoolU32(program.pool, t.b)));
    if (t.kind == 5) out += " text '" + std::string(ScriptPoolText(program.pool, t.b)) + "'";
    out += "\n";
  }
  out += "slots: " + std::to_string(program.tempCount) + "\n";
  return out;
}

inline void ExpectSameProgram(const ScriptProgram& actual, const ScriptProgram& expected, const std::string& source) {
  bool same = actual.code == expected.code && actual.pool == expected.pool &&
              actual.tokens.size() == expected.tokens.size() && actual.tempCount == expected.tempCount;
  for (size_t i = 0; same && i < actual.tokens.size(); ++i) {
    const ScriptToken& a = actual.tokens[i];
    const ScriptToken& e = expected.tokens[i];
    same = a.kind == e.kind && a.a == e.a && a.b == e.b && a.c == e.c;
  }
  EXPECT_TRUE(same) << "source: " << source << "\n--- actual\n"
                    << ProgramDump(actual) << "--- expected\n"
                    << ProgramDump(expected);
}
