#include "commands/screen_capture.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "commands/command_requests.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "platform/system/clock.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

namespace {

// How often the wait looks at the stop of drawing and the requests that end
// waits; a captured frame ends it at once.
constexpr uint32_t kCaptureSliceMs = 10;
// The display device captures within a frame or two; it cannot while a
// movie plays or once the window is gone, and then the wait gives up.
constexpr uint32_t kCaptureWaitMs = 500;

}  // namespace

void ScreenCaptureWait(EngineWindow& window, GraphicLayerList& list) {
  // The first frame to start after the request serves it; the frame thread
  // draws that one at once rather than at the end of its interval.
  uint32_t frame = 0;
  {
    std::lock_guard lock(gScreenLock);
    list.captureRequest = 1;
    frame = gFrameThread.frameCounter.load() + 1;
  }
  FrameThreadWake();
  const uint32_t start = ClockMs();
  for (;;) {
    {
      std::lock_guard lock(gScreenLock);
      if (list.captureRequest == 0) return;
    }
    const uint32_t elapsed = ClockMs() - start;
    if (window.drawingStopped.load() != 0 || CommandRequestSet() || elapsed >= kCaptureWaitMs) return;
    const uint32_t slice = std::min(kCaptureSliceMs, kCaptureWaitMs - elapsed);
    if (ClockIsVirtual()) {
      ClockSleep(slice);
    } else if (FrameDoneWait(frame, slice)) {
      // That frame did not capture (no scene, a movie): the next ones come at
      // the thread's own pace.
      frame = gFrameThread.frameCounter.load() + 1;
    }
  }
}
