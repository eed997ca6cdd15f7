// The arguments of a command as its handler sees them, resolved from the
// argument tokens of the instruction, and the storage of a handler's result
// into the pending target. Pool values are read byte-wise (they are not
// aligned). Handlers read arguments only through the accessors: a missing,
// null or wrongly typed argument reads as 0 or "".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "script/script_types.h"

struct ScriptEngine;

constexpr int32_t kScriptArgumentMax = 128;
constexpr uint32_t kArgumentNoToken = 0xFFFFFFFFu;

// One resolved argument: an integer (address of an i32, possibly unaligned),
// a text, or null (neither).
struct ScriptArgument {
  uint32_t kind = kArgumentNoToken;   // kind of the argument token
  uint32_t token = kArgumentNoToken;  // index of the argument token
  const uint8_t* integer = nullptr;
  const char* text = nullptr;
};

class ScriptArguments {
 public:
  int32_t Count() const { return count; }
  // The integer of argument i; 0 when it is missing, null or a text.
  int32_t Int(int32_t i) const;
  // The text of argument i; "" when it is missing, null or an integer.
  const char* Text(int32_t i) const;
  bool IsInteger(int32_t i) const { return Get(i).integer != nullptr; }
  bool IsText(int32_t i) const { return Get(i).text != nullptr; }
  bool IsNull(int32_t i) const { return !IsInteger(i) && !IsText(i); }
  // Token kind and token index of argument i (kArgumentNoToken when missing).
  uint32_t Kind(int32_t i) const { return Get(i).kind; }
  uint32_t Token(int32_t i) const { return Get(i).token; }

  int32_t count = 0;
  std::array<ScriptArgument, kScriptArgumentMax> items{};

 private:
  const ScriptArgument& Get(int32_t i) const;
};

// Pool access, bounds-checked against the frame's pool. A text needs its NUL
// inside the pool; otherwise null. An i32 needs its four bytes inside.
const char* ScriptPoolText(const ScriptFrame& frame, uint32_t offset);
bool ScriptPoolInt32Get(const ScriptFrame& frame, uint32_t offset, int32_t& value);
bool ScriptPoolInt32Set(ScriptFrame& frame, uint32_t offset, int32_t value);
// The text a token names (operand a), or "" when it has none.
std::string_view ScriptTokenName(const ScriptFrame& frame, const ScriptToken& token);

// Resolves the token with the index into an argument. An index outside a
// variable table shows the table's range box and gives 0 or "".
ScriptArgument ScriptArgumentResolve(ScriptEngine& engine, ScriptFrame& frame, uint32_t tokenIndex);

// Stores a handler's result into the token with the index, by its kind.
// An integer or type-0 result stores nothing into a string target.
void ScriptResultStore(ScriptEngine& engine, ScriptFrame& frame, uint32_t tokenIndex, const ScriptValue& result);

// The CP932 names of the named string variables.
extern const char kProtagonistVariableName[];  // 主人公
extern const char kTempGlobalStringName[];     // tempglobalstring
extern const char kGeneralStringName[];        // 汎用文字変数
