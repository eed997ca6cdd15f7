#include "commands/screen_capture.h"

#include <cstdint>
#include <mutex>

#include "commands/command_requests.h"
#include "graphics/graphic_layer.h"
#include "platform/system/clock.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

namespace {

constexpr uint32_t kCaptureSliceMs = 10;
// The display device captures within a frame or two; it cannot while a
// movie plays or once the window is gone, and then the wait gives up.
constexpr uint32_t kCaptureWaitMs = 500;

}  // namespace

void ScreenCaptureWait(EngineWindow& window, GraphicLayerList& list) {
  {
    std::lock_guard lock(gScreenLock);
    list.captureRequest = 1;
  }
  const uint32_t start = ClockMs();
  for (;;) {
    {
      std::lock_guard lock(gScreenLock);
      if (list.captureRequest == 0) return;
    }
    if (window.drawingStopped.load() != 0 || CommandRequestSet() || ClockMs() - start >= kCaptureWaitMs) return;
    ClockSleep(kCaptureSliceMs);
  }
}
