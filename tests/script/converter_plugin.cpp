// A converter plugin for the loader tests. By the script's name:
//   "*replace*": returns 1 with a new text that records what the call received
//   "*decline*": returns 0 with an out record it filled anyway
//   "*empty*":   returns 1 without a text
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/script_load.h"

extern "C" __attribute__((visibility("default"))) uint8_t ScriptPreConvert(char* name, char* text, uint32_t length,
                                                                           uint32_t zero1, uint32_t zero2,
                                                                           ScriptConvertOut* out) {
  const bool clean = out->length == 0 && out->reserved == 0 && out->text == nullptr && zero1 == 0 && zero2 == 0;
  if (std::strstr(name, "replace") != nullptr) {
    char converted[128];
    const int n = std::snprintf(converted, sizeof converted, "Flag[1] = %u Flag[2] = %d Flag[3] = %d", length,
                                clean ? 1 : 0, text[length] == 0 ? 1 : 0);
    out->text = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    std::memcpy(out->text, converted, static_cast<size_t>(n));  // no NUL: the length counts
    out->length = static_cast<uint32_t>(n);
    return 1;
  }
  if (std::strstr(name, "decline") != nullptr) {
    out->length = 3;
    return 0;
  }
  if (std::strstr(name, "empty") != nullptr) {
    out->length = 10;
    return 1;
  }
  return 0;
}
