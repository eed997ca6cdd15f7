// The transitions that move the old frame: the quarter splits, whose four
// quarters slide apart over bands of the new frame, and the slide-outs, in
// which the whole old frame slides off a still new frame.
#include <algorithm>

#include "graphics/screen_transition.h"
#include "graphics/transition_frame.h"
#include "graphics/transition_gpu_path.h"
#include "platform/system/clock.h"
#include "shell/engine_window.h"

bool TransitionQuarterSplit(TransitionFrame& f, int32_t type) {
  const int32_t w = f.width(), h = f.height();
  const int32_t hw = w / 2, hh = h / 2;
  uint32_t ms = f.ms;
  int32_t dx = 32, dy = 32;
  if (f.stepBased()) {
    // Balance the two directions to a like number of steps.
    const int32_t nx = hw / 32, ny = (hh + 31) / 32;
    if (nx <= ny) {
      if (nx != 0)
        while (static_cast<int64_t>(hh) * 100 / dy / nx >= 175) dy *= 2;
    } else if (ny != 0) {
      while (static_cast<int64_t>(hw) * 100 / dx / ny >= 175) dx *= 2;
    }
    const uint32_t limit = f.mode == 0 ? 66 : f.mode == 1 ? 33 : 16;
    while (ms > limit && dx >= 2 && dy >= 2) {
      dx /= 2;
      dy /= 2;
      ms /= 2;
    }
  } else {
    dx = static_cast<int32_t>(static_cast<int64_t>(hw) * 10 / (static_cast<int64_t>(ms) + 1) + 1);
    dy = static_cast<int32_t>(static_cast<int64_t>(hh) * 10 / (static_cast<int64_t>(ms) + 1) + 1);
  }
  const int32_t n = std::max(hw / dx, hh / dy);
  Image old;
  if (!TransitionOldFrameCopy(f, old)) return true;
  const int32_t L = f.left, T = f.top, R = f.right, B = f.bottom;
  const int32_t cx = L + hw, cy = T + hh;
  const WindowRect topLeft{L, T, cx, cy}, topRight{cx, T, R, cy}, bottomLeft{L, cy, cx, B}, bottomRight{cx, cy, R, B};
  auto quarter = [&](const WindowRect& q, int32_t mx, int32_t my) {
    TransitionDrawMoved(f, old, q.left, q.top, q.right, q.bottom, mx, my, q);
  };
  return TransitionRunSteps(
      f, n, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        const int32_t ox = k * dx, oy = k * dy;
        if (type == 21) {
          quarter(topLeft, 0, -oy);
          quarter(topRight, ox, 0);
          quarter(bottomLeft, -ox, 0);
          quarter(bottomRight, 0, oy);
          TransitionCopyNew(f, L, cy - oy - dy, cx, cy - oy);
          TransitionCopyNew(f, cx, T, cx + ox + dx, cy);
          TransitionCopyNew(f, cx - ox, cy, cx, cy + hh);
          TransitionCopyNew(f, cx, cy, cx + hw, cy + oy + dy);
        } else {
          quarter(topLeft, -ox, 0);
          quarter(topRight, 0, -oy);
          quarter(bottomLeft, 0, oy);
          quarter(bottomRight, ox, 0);
          TransitionCopyNew(f, cx - ox - dx, T, cx - ox, cy);
          TransitionCopyNew(f, cx, cy - oy - dy, cx + hw, cy);
          TransitionCopyNew(f, L, cy, cx, cy + oy + dy);
          TransitionCopyNew(f, cx, cy, cx + ox, cy + hh);
        }
        pieces.Add(f.rect());
      },
      [&](int32_t k) { return TransitionMulDiv(k, ms, n); });
}

bool TransitionSlideOut(TransitionFrame& f, int32_t type) {
  const bool horizontal = type == 29 || type == 30;
  const int32_t extent = horizontal ? f.width() : f.height();
  const uint32_t ms = f.ms;
  if (ms == 0 || extent == 0) return true;
  // The old frame's displacement at position p.
  auto moved = [&](int32_t p, int32_t& mx, int32_t& my) {
    mx = type == 29 ? -p : type == 30 ? p : 0;
    my = type == 31 ? -p : type == 32 ? p : 0;
  };
  if (f.direct3D) {
    // Always timed: step k is due k x ms / E.
    TransitionFrame timed = f;
    timed.waitType = 2;
    return TransitionGpuSteps(
        timed, nullptr, 0, extent, ms,
        [&](TransitionMaskLayer& layer, int32_t k) {
          int32_t mx = 0, my = 0;
          moved(k, mx, my);
          layer.PositionSet(mx, my);
        },
        [&](int32_t k) { return TransitionMulDiv(k, ms, extent); });
  }
  Image old;
  if (!TransitionOldFrameCopy(f, old)) return true;
  const int64_t E = extent;
  // At least one pixel per catch-up step, whatever the duration.
  const int64_t a = std::max<int64_t>(1, E * 33 / ms);
  const int64_t b = E * 16 / ms;
  const uint32_t start = TransitionNow();
  auto position = [&] { return static_cast<int64_t>(TransitionElapsed(start, TransitionNow())) * E / ms; };
  int64_t p = 1;
  while (p <= E) {
    TransitionParticlesRecompose(f);
    TransitionCopyNew(f, f.left, f.top, f.right, f.bottom);
    int32_t mx = 0, my = 0;
    moved(static_cast<int32_t>(p), mx, my);
    TransitionDrawMoved(f, old, f.left, f.top, f.right, f.bottom, mx, my, f.rect());
    TransitionPresentFrameRect(f);
    ClockYield();
    // Wait until time has moved past the position shown, so that it never
    // goes back.
    int64_t t = position();
    while (t <= p) {
      ClockYield();
      t = position();
    }
    if (f.mode == 0) {
      p = t;
    } else {
      if (f.mode == 1) p = std::min(p + a, t);
      p = t >= p + b ? p + a : t;
    }
    if (TransitionPoll(f, true)) return true;
  }
  TransitionPresentWindow(f);
  return true;
}
