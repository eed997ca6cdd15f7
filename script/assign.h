// The "=" command, which evaluates the expressions the compiler emits, and the
// storage of one token as the choice engine reads it.
//
// Integer expressions: operators are words beginning with "%", "*", "/"
// (binding strongest), "+", "-", then "<", "=", ">" (weakest); equal
// precedence binds to the left. Arithmetic wraps in 32 bits, division and
// remainder truncate toward zero and give 0 when either side is 0, and an
// operand an operator lacks counts as 0. String expressions join every string
// operand that exists. The first argument's kind decides the class.
#pragma once

#include <cstdint>
#include <memory>

#include "script/arguments.h"
#include "script/script_engine.h"

// Handler of "=".
std::unique_ptr<ScriptValue> CmdAssign(ScriptEngine& engine, const ScriptArguments& args);

// Longest text a string expression may make. A longer one shows a box and
// gives no result, so the target keeps its text and no script can exhaust
// the memory by growing a string.
constexpr size_t kScriptStringMax = 64 * 1024;

// The storage of a token of the frame by its kind: a word's text, the pool
// value of kinds 2 to 5, the named string, the Flag/GlobalFlag element, the
// String/GlobalString element as it is (none when never set), a temporary's
// integer or string; none for Flag names without index and unassigned
// temporaries. An index outside its table shows the table's box and gives none.
ScriptArgument ScriptOperandStorageGet(ScriptEngine& engine, ScriptFrame& frame, uint32_t tokenIndex);

// Whether a token kind belongs to the integer class (2, 4, 6, 8, 11) or to
// the string class (3, 5, 7, 9, 12).
bool ScriptKindIsInteger(uint32_t kind);
bool ScriptKindIsString(uint32_t kind);
