// Any bytes as the text of a script: the compiler always returns, and what it
// emits can be written as an image that reads back as the same program.
#include <string>

#include "script/compiler.h"
#include "script/script_image.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  std::string text(reinterpret_cast<const char*>(data), size);
  ScriptProgram program;
  if (!ScriptCompile(text.data(), text.size(), program)) return 0;
  const std::vector<uint8_t> bytes = ScriptImageWrite(program.code, program.tokens, program.pool, program.tempCount, true);
  ScriptImage image;
  if (!ScriptImageRead(bytes.data(), bytes.size(), image) || image.code != program.code || image.pool != program.pool) {
    __builtin_trap();
  }
  return 0;
}
