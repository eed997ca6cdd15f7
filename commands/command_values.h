// Results of the library's handlers.
#pragma once

#include <cstdint>
#include <memory>

#include "script/script_types.h"

// Wraps an integer as a typed script value owned by the caller, for handlers with a result.
inline std::unique_ptr<ScriptValue> CommandInteger(int32_t integer) {
  auto value = std::make_unique<ScriptValue>();
  value->type = kValueInteger;
  value->integer = integer;
  return value;
}
