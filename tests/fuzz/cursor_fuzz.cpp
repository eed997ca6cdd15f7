// Any bytes as a cursor file, still or animated.
#include "shell/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CursorStillDecode(data, size);
  CursorAnimatedDecode(data, size);
  if (auto cursor = CursorFileDecode(data, size)) {
    for (const CursorStep& step : cursor->steps) {
      if (step.frame >= cursor->frames.size()) __builtin_trap();
    }
  }
  return 0;
}
