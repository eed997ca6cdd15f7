/*
 * Checks and clips a transition's rectangle, then supplies the operations its steps share:
 * composing, copying, presenting, waiting and polling for an early end. TransitionFrameMake does
 * the checking, and the other functions rely on its window, list and images without testing them
 * again. New pixels are drawn into the composition, copied from there to the back buffer, and
 * shown by a separate present call. TransitionDrawingHold sets the window's drawingStopped flag
 * and TransitionFinalRedraw clears it; an ordinary loop polls that flag and ends when it is no
 * longer 1.
 */
#include "graphics/transition_frame.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/layer_compose.h"
#include "graphics/particle_state.h"
#include "platform/system/clock.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

namespace {

// Longest piece of a wait before the exit request is looked at again.
constexpr uint32_t kSleepSlice = 10;

// The program is closing: the exit or the shutdown request.
bool StopRequested() {
  const AppSettings& s = *gAppSettings;
  return s.gExitRequest.load() == 1 || s.gShutdownRequest.load() == 1;
}

bool SameSize(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height; }

// Copies a source rectangle to the place dx, dy away. The caller must already have clipped it to
// both images, and these must not share pixels, since memcpy allows no overlap.
void CopyRows(Image& dst, const Image& src, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dx,
              int32_t dy) {
  // Must precede the conversion of the width, where a negative value would become a huge count.
  if (left >= right || top >= bottom) return;
  const size_t count = static_cast<size_t>(right - left);
  for (int32_t y = top; y < bottom; ++y)
    std::memcpy(dst.colourPixels() + dst.WordIndex(left + dx, y + dy), src.colourPixels() + src.WordIndex(left, y),
                count * sizeof(uint32_t));
}

}  // namespace

// Any stored value is forced into -1 to 2, so the mode can be compared without further range
// checks.
int32_t TransitionModeSnapshot() { return std::clamp(gAppSettings->gTransitionMode.load(), -1, 2); }

uint32_t TransitionNow() { return ClockMs(); }

// Returns false with frame untouched when there is nothing to run on; the fields are filled only
// after all the checks.
bool TransitionFrameMake(EngineWindow& window, const WindowRect* rect, uint32_t ms, TransitionFrame& frame) {
  if (window.layerList == nullptr) return false;
  const Image& back = window.backBuffer;
  const Image& composition = window.composition;
  // Equal sizes let one pair of coordinates address the same pixel in both images.
  if (!back.colourPixels() || !composition.colourPixels() || !SameSize(back, composition)) return false;
  // The client area can be larger than the back buffer, so the smaller size bounds what may be
  // touched.
  const int32_t width = std::min(window.clientWidth, back.width);
  const int32_t height = std::min(window.clientHeight, back.height);
  WindowRect r = rect ? *rect : WindowRect{0, 0, width, height};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  // A rectangle wholly outside the screen comes out of the clipping empty or inverted.
  if (r.right <= r.left || r.bottom <= r.top) return false;
  frame.window = &window;
  frame.list = window.layerList;
  frame.left = r.left;
  frame.top = r.top;
  frame.right = r.right;
  frame.bottom = r.bottom;
  frame.screenWidth = width;
  frame.screenHeight = height;
  frame.ms = ms;
  frame.waitType = gAppSettings->TransitionWaitType;
  // Read once here, so a change of the setting does not alter a transition under way.
  frame.mode = TransitionModeSnapshot();
  frame.direct3D = WindowGraphicsCurrent().Direct3DReady();
  return true;
}

// The flag is set under gScreenLock, so it cannot change in the middle of work done under that
// lock.
void TransitionDrawingHold(EngineWindow& window) {
  std::lock_guard lock(gScreenLock);
  window.drawingStopped = 1;
}

// Touches only the composition; the back buffer keeps the old frame until the steps copy or blend
// over it.
void TransitionNewFrameCompose(const TransitionFrame& frame) {
  const PixelRect clip{frame.left, frame.top, frame.right, frame.bottom};
  GraphicLayerListDrawTo(*frame.list, frame.window->composition, clip);
  ImageChanged(frame.window->composition);
}

// False means no particles are active and the composition was left alone. Otherwise the whole
// screen is redrawn, not just the rectangle.
bool TransitionParticlesRecompose(const TransitionFrame& frame) {
  if (gParticleKind.load() == kParticleNone) return false;
  const PixelRect whole{0, 0, frame.screenWidth, frame.screenHeight};
  GraphicLayerListDrawTo(*frame.list, frame.window->composition, whole);
  ImageChanged(frame.window->composition);
  return true;
}

void TransitionFinalRedraw(EngineWindow& window) {
  const bool gpu = WindowGraphicsCurrent().Direct3DReady();
  {
    // Releasing drawing and marking everything dirty under one lock keeps other holders from
    // seeing the first without the second.
    std::lock_guard lock(gScreenLock);
    window.drawingStopped = 0;
    if (window.layerList) DirtyRectAll(*window.layerList);
    // The GPU draws only on the frame thread: it shows the frame next.
    if (!gpu) EngineWindowScreenUpdate(window);
  }
  // Waits only after the lock is released, so that other threads can take it meanwhile.
  if (gpu) FrameWait();
}

// Must run before the first step writes to the back buffer, which until then still holds the old
// frame.
bool TransitionOldFrameCopy(const TransitionFrame& frame, Image& old) {
  const Image& back = frame.window->backBuffer;
  if (!ImageCreate(old, back.width, back.height, 32)) return false;
  old.kind = kImageOpaque;
  std::memcpy(old.colourPixels(), back.colourPixels(),
              static_cast<size_t>(back.width) * static_cast<size_t>(back.height) * sizeof(uint32_t));
  return true;
}

// True means the transition should end. Callers on the GPU path pass false for ordinaryLoop, so
// drawingStopped does not matter to them.
bool TransitionPoll(const TransitionFrame& frame, bool ordinaryLoop) {
  EngineWindow& window = *frame.window;
  if (StopRequested() || EngineWindowSkipRequested(window)) return true;
  return ordinaryLoop && window.drawingStopped.load() != 1;
}

// Waits in slices, 25 as 10, 10 and 5, and returns false if a stop request is found after one of
// them. A wait of 0 returns true without looking.
bool TransitionSleep(uint32_t ms) {
  while (ms > 0) {
    const uint32_t slice = std::min(ms, kSleepSlice);
    ClockSleep(slice);
    ms -= slice;
    if (StopRequested()) return false;
  }
  return true;
}

void TransitionPresentRect(const TransitionFrame& frame, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const WindowRect r{std::max(left, frame.left), std::max(top, frame.top), std::min(right, frame.right),
                     std::min(bottom, frame.bottom)};
  if (r.Empty()) return;
  EngineWindowPresentRect(*frame.window, &r);
}

void TransitionPresentFrameRect(const TransitionFrame& frame) {
  const WindowRect r = frame.rect();
  EngineWindowPresentRect(*frame.window, &r);
}

void TransitionPresentWindow(const TransitionFrame& frame) { EngineWindowPresentRect(*frame.window, nullptr); }

// The rectangle may reach past the frame's; the excess is cut off, and a piece wholly outside
// copies nothing.
void TransitionCopyNew(const TransitionFrame& frame, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Image& back = frame.window->backBuffer;
  CopyRows(back, frame.window->composition, std::max(left, frame.left), std::max(top, frame.top),
           std::min(right, frame.right), std::min(bottom, frame.bottom), 0, 0);
  ImageChanged(back);
}

// The edges are in source coordinates, while clip is in those of the back buffer. As the copy uses
// memcpy, src must not be the back buffer itself.
void TransitionDrawMoved(const TransitionFrame& frame, const Image& src, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t dx, int32_t dy, const WindowRect& clip) {
  // The destination rectangle, clipped, then mapped back to the source.
  const int32_t l = std::max({left + dx, clip.left, frame.left, dx});
  // The last term of each bound keeps the source position inside src. For top 0, dy 20 and a clip
  // starting at 30, t is 30 and the copy starts at source row 10.
  const int32_t t = std::max({top + dy, clip.top, frame.top, dy});
  const int32_t r = std::min({right + dx, clip.right, frame.right, src.width + dx});
  const int32_t b = std::min({bottom + dy, clip.bottom, frame.bottom, src.height + dy});
  if (l >= r || t >= b) return;
  Image& back = frame.window->backBuffer;
  CopyRows(back, src, l - dx, t - dy, r - dx, b - dy, dx, dy);
  ImageChanged(back);
}
