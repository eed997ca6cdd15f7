/*
 * Shakes the picture by showing a fixed list of displacements, each for one step time, and then
 * putting it back in place. ScreenQuake picks the shake by type; each of the six passes its number
 * to QuakeRun, which takes the list from QuakeDisplacements and the time from QuakeStepTime. With
 * the display device QuakeRun only changes the layer list's view offset under gScreenLock.
 * Otherwise it redraws and presents the back buffer itself, while ScreenQuake keeps
 * window.drawingStopped set around it.
 */
#include "graphics/screen_quake.h"

#include <algorithm>
#include <mutex>

#include "graphics/graphic_layer.h"
#include "graphics/layer_compose.h"
#include "graphics/pixel_ops.h"
#include "graphics/transition_frame.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"
#include "shell/window_graphics.h"

std::atomic<void (*)(const GraphicLayerList& list)> gQuakeViewObserver{nullptr};

namespace {

constexpr int32_t kQuakeTypes = 6;
// With the display device each displacement stands at least this long, so
// that the frame thread draws it.
constexpr uint32_t kQuakeViewHoldMs = 15;

void ViewOffsetSet(GraphicLayerList& list, int32_t dx, int32_t dy) {
  // The three offsets change as one for a thread that reads them under gScreenLock.
  std::lock_guard lock(gScreenLock);
  QuakeViewOffset(dx, dy, list.viewOffsetX, list.viewOffsetY, list.viewOffsetZ);
  if (auto observer = gQuakeViewObserver.load()) observer(list);
}

bool QuakeRun(EngineWindow& window, int32_t type, int32_t a, int32_t b) {
  GraphicLayerList* list = window.layerList;
  if (!list) return false;
  const std::vector<QuakeOffset> offsets = QuakeDisplacements(type, b);
  const uint32_t stepMs = static_cast<uint32_t>(std::max(QuakeStepTime(type, a, gAppSettings->TransitionWaitType), 0));
  const bool direct3D = WindowGraphicsCurrent().Direct3DReady();
  Image saved;
  Image& back = window.backBuffer;
  // Each step blackens the back buffer, so the picture is kept aside; every displacement starts
  // from this copy and they do not add up.
  if (!direct3D && ImageCreate(saved, back.width, back.height, 32)) {
    ImageBlitSimple(saved, 0, 0, back, 0, 0, back.width, back.height);
  }
  for (const QuakeOffset& offset : offsets) {
    const uint32_t start = TransitionNow();
    if (direct3D) {
      ViewOffsetSet(*list, offset.dx, offset.dy);
      // The hold counts towards the step: of 50 ms about 35 remain to wait below, while a step of
      // 10 ms still takes 15.
      TransitionSleep(kQuakeViewHoldMs);
    } else {
      ImageFill(back, 0);
      ImageBlitSimple(back, offset.dx, offset.dy, saved, 0, 0, saved.width, saved.height);
      EngineWindowPresentRect(window, nullptr);
    }
    const uint32_t took = TransitionElapsed(start, TransitionNow());
    if (stepMs > took) TransitionSleep(stepMs - took);
  }
  // The lists end on a displaced picture, so it has to be moved back here.
  if (direct3D) {
    ViewOffsetSet(*list, 0, 0);
  } else {
    ImageBlitSimple(back, 0, 0, saved, 0, 0, saved.width, saved.height);
    EngineWindowPresentRect(window, nullptr);
  }
  return true;
}

PixelRect ScreenRect(const EngineWindow& window) { return {0, 0, window.clientWidth, window.clientHeight}; }

}  // namespace

std::vector<QuakeOffset> QuakeDisplacements(int32_t type, int32_t amplitude) {
  // Script arithmetic wraps: the negative of the lowest amplitude is itself.
  const auto neg = [](int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); };
  const int32_t b = amplitude, m = neg(b);
  switch (type) {
    case 1:
      return {{0, b}, {0, m}, {0, b}, {0, m}};
    case 2:
      return {{b, 0}, {m, 0}, {b, 0}, {m, 0}};
    case 3:
      return {{b, m}, {m, b}, {b, m}, {m, b}};
    case 4:
      return {{m, m}, {b, b}, {m, m}, {b, b}};
    case 5:
    case 6: {
      // For amplitude 10, type 5 gives d = 5 and q = 2, type 6 gives 10 and 5. Division drops the
      // fraction, so type 5 with amplitude 1 does not move at all.
      const int32_t d = type == 5 ? b / 2 : b;
      const int32_t q = d / 2, e = neg(d), r = neg(q);
      return {{e, e}, {d, e}, {e, d}, {d, d}, {r, r}, {d, d}, {d, e}, {e, e}, {e, q}, {0, e}, {r, d}, {d, e}};
    }
    default:
      return {};
  }
}

int32_t QuakeStepTime(int32_t type, int32_t a, int32_t waitType) {
  const bool irregular = type == 5 || type == 6;
  // The divisors are the lengths of the lists in QuakeDisplacements and must change with them. An
  // a of 1000 gives 4 steps of 250 ms or 12 of 83; an a below the divisor gives 0 and no wait.
  if (waitType == 1) return std::max(a, 1) / (irregular ? 12 : 4);
  if (a < 0) return irregular ? 50 : 100;
  return a;
}

void QuakeViewOffset(int32_t dx, int32_t dy, float& x, float& y, float& z) {
  x = static_cast<float>(dx);
  y = static_cast<float>(-dy);
  z = 0.0f;
}

bool ScreenQuake(EngineWindow& window, int32_t type, int32_t a, int32_t b) {
  GraphicLayerList* list = window.layerList;
  if (!list) return false;
  const bool direct3D = WindowGraphicsCurrent().Direct3DReady();
  if (!direct3D) {
    GraphicLayerListDrawTo(*list, window.composition, ScreenRect(window));
    std::lock_guard lock(gScreenLock);
    window.drawingStopped = 1;
  }
  bool ran = false;
  // The range check also keeps type - 1 inside the table, whose order must follow the type
  // numbers.
  if (!gAppSettings->gTransitionSkip && type >= 1 && type <= kQuakeTypes) {
    static bool (*const kQuakes[kQuakeTypes])(EngineWindow&, int32_t, int32_t) = {
        QuakeVertical, QuakeHorizontal, QuakeDiagonal, QuakeDiagonalReverse, QuakeIrregularSmall,
        QuakeIrregularLarge};
    ran = kQuakes[type - 1](window, a, b);
  }
  // Undone even when no shake ran, since the hold was set before the type was checked.
  if (!direct3D) {
    {
      // The inner block gives the lock back before the layer list is drawn.
      std::lock_guard lock(gScreenLock);
      window.drawingStopped = 0;
    }
    GraphicLayerListDrawTo(*list, window.composition, ScreenRect(window));
    std::lock_guard lock(gScreenLock);
    DirtyRectAll(*list);
  }
  return ran;
}

bool QuakeVertical(EngineWindow& window, int32_t a, int32_t b) { return QuakeRun(window, 1, a, b); }
bool QuakeHorizontal(EngineWindow& window, int32_t a, int32_t b) { return QuakeRun(window, 2, a, b); }
bool QuakeDiagonal(EngineWindow& window, int32_t a, int32_t b) { return QuakeRun(window, 3, a, b); }
bool QuakeDiagonalReverse(EngineWindow& window, int32_t a, int32_t b) { return QuakeRun(window, 4, a, b); }
bool QuakeIrregularSmall(EngineWindow& window, int32_t a, int32_t b) { return QuakeRun(window, 5, a, b); }
bool QuakeIrregularLarge(EngineWindow& window, int32_t a, int32_t b) { return QuakeRun(window, 6, a, b); }
