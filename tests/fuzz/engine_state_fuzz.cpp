// Any bytes as the engine-state section of a save file that fills the whole
// file: the parser must refuse it or give an image whose every frame is a
// program the interpreter can walk, never read outside the bytes. A frame
// without its program loads a script of the working folder by its name.
#include <memory>

#include "commands/engine_state.h"
#include "script/script_image.h"
#include "shell/app_settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// "f.qzs", which frames saved without their program load again.
void ScriptWrite() {
  const char text[] = "Flag[1] = 1 Wait(10) Flag[2] = 2";
  FuzzFileWrite("f.qzs", reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<ScriptEngine> engine = [] {
    FuzzSetUp();
    ScriptWrite();
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    auto made = std::make_unique<ScriptEngine>();
    ScriptEngineInit(*made);
    return made;
  }();
  EngineStateImage image;
  if (!EngineStateParse(*engine, {data, size}, 0, static_cast<uint32_t>(size), image)) return 0;
  if (image.flags.size() != static_cast<size_t>(kFlagCount)) __builtin_trap();
  int32_t last = -1;
  for (const auto& [index, text] : image.strings) {
    if (index <= last || index >= kStringCount || text.size() >= size) __builtin_trap();
    last = index;
  }
  for (const FrameStateImage& frame : image.frames) {
    const auto count = static_cast<int64_t>(frame.code.size());
    if (!ScriptProgramValidate(frame.code, frame.tokens, frame.pool, static_cast<uint32_t>(frame.slots.size())))
      __builtin_trap();
    if (!frame.reloaded && (frame.pc < 0 || frame.pc > count)) __builtin_trap();
    for (const ScriptToken& token : frame.tokens)
      if (token.kind == kTokenCommand && token.c != 0) __builtin_trap();
  }
  for (const LayerSaveBlock& layer : image.layers)
    if (layer.endPosition > size) __builtin_trap();
  return 0;
}
