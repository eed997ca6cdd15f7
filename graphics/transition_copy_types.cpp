// The transitions that copy pieces of the new frame over the old one: the
// dither dissolve, wipes, blinds, staggered wipes, tile dissolves and split
// wipes. Every copy stays inside the transition's rectangle.
#include <algorithm>
#include <new>
#include <vector>

#include "graphics/screen_transition.h"
#include "graphics/transition_frame.h"
#include "graphics/transition_gpu_path.h"
#include "graphics/transition_masks.h"
#include "shell/engine_window.h"
#include "shell/random.h"

namespace {

// Spaces n steps evenly over ms: with ms 1600 and n 16, step 4 is due at 400.
int64_t DueEven(int32_t k, uint32_t ms, int32_t n) { return TransitionMulDiv(k, ms, n); }

// Copies single pixels of the new frame: every step-th one from (x0, y0).
void CopyGrid(const TransitionFrame& f, int32_t x0, int32_t y0, int32_t step) {
  const Image& from = f.window->composition;
  Image& to = f.window->backBuffer;
  // Only the right and bottom edges are tested here, so x0 and y0 must not lie left of or above
  // the rectangle.
  for (int32_t y = y0; y < f.bottom; y += step)
    for (int32_t x = x0; x < f.right; x += step)
      to.colourPixels()[to.WordIndex(x, y)] = from.colourPixels()[from.WordIndex(x, y)];
  ImageChanged(to);
}

// A column outside the rectangle copies nothing, because TransitionCopyNew clips it to an empty
// range. The blinds and staggered wipes count on this and pass such columns and rows without a
// test of their own.
void CopyColumn(const TransitionFrame& f, int32_t x) { TransitionCopyNew(f, x, f.top, x + 1, f.bottom); }
void CopyRow(const TransitionFrame& f, int32_t y) { TransitionCopyNew(f, f.left, y, f.right, y + 1); }

// The GPU path of the masked types: n steps of the given progress.
template <class Progress, class Due>
bool MaskedGpuSteps(TransitionFrame& f, int32_t type, int32_t n, uint32_t stepMs, Progress progress, Due due) {
  // The mask covers the whole screen, not just the rectangle. It is handed on by pointer and so
  // must live until TransitionGpuSteps returns. If it cannot be built, the transition ends without
  // a step.
  TransitionMask mask;
  if (!TransitionMaskBuild(type, f.screenWidth, f.screenHeight, mask)) return true;
  return TransitionGpuSteps(
      f, &mask, 1, n, stepMs, [&](TransitionMaskLayer& layer, int32_t k) { layer.ProgressSet(progress(k)); }, due);
}

}  // namespace

bool TransitionDither(TransitionFrame& f) {
  const uint32_t ms = f.ms;
  auto due = [&](int32_t k) { return DueEven(k, ms, 16); };
  // Sixteen steps of 62.5 divide the mask's progress range of 1000. Both paths share the same due
  // times.
  if (f.direct3D)
    return MaskedGpuSteps(
        f, 1, 16, ms, [](int32_t k) { return k * 62.5; }, due);
  return TransitionRunSteps(
      f, 16, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        // Each step copies one pixel of every 4 x 4 cell, at the offset the table gives for step
        // k, so a full set of 16 steps has one step for each place in the cell.
        CopyGrid(f, f.left + kTransitionDitherTable[k].dx, f.top + kTransitionDitherTable[k].dy, 4);
        pieces.Add(f.rect());
      },
      due);
}

bool TransitionWipe(TransitionFrame& f, int32_t type) {
  const bool horizontal = type == 3 || type == 4;
  const int32_t extent = horizontal ? f.width() : f.height();
  int32_t s = 8;
  uint32_t ms = f.ms;
  // Trades the 8-pixel strip for thinner, quicker ones at about the same speed, as long as a step
  // keeps at least 16 ms. For ms 100, 100 / 8 = 12 is too short but 100 / 4 = 25 is enough, so s
  // is 2 and four steps of 25 still cover 8 pixels in 100.
  if (f.stepBased() && f.mode == 2) {
    if (ms / 8 >= 16) {
      s = 1;
      ms /= 8;
    } else if (ms / 4 >= 16) {
      s = 2;
      ms /= 4;
    } else if (ms / 2 >= 16) {
      s = 4;
      ms /= 2;
    }
  }
  // An extent of 0 would give no steps and make the due time divide by zero.
  if (extent <= 0) {
    TransitionPresentWindow(f);
    return true;
  }
  // Rounded up so that a remainder gets its own step: extent 100 with s 8 gives 13 steps, the last
  // one 4 pixels wide.
  const int32_t n = (extent + s - 1) / s;
  auto due = [&](int32_t k) { return TransitionMulDiv(static_cast<int64_t>(k) * s, ms, extent); };
  if (f.direct3D) {
    // Rounded down, so that the last partial step reaches full progress: extent 100 with s 8 gives
    // 12, and k = 12 yields 1000. An extent below s gives 0, which must not be divided by.
    const int32_t whole = extent / s;
    return MaskedGpuSteps(
        f, type, n, ms, [&](int32_t k) { return whole == 0 ? 1000.0 : static_cast<double>(k) / whole * 1000.0; }, due);
  }
  return TransitionRunSteps(
      f, n, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        // Starts as the full rectangle; each case below narrows one axis and limits the far edge
        // of the last strip.
        WindowRect strip = f.rect();
        const int32_t off = k * s;
        switch (type) {
          case 3:
            strip.left = f.left + off;
            strip.right = std::min(strip.left + s, f.right);
            break;
          case 4:  // the mirror of type 3: [x - s + 1, x + 1) for x = R - 1 - off
            strip.right = f.right - off;
            strip.left = std::max(strip.right - s, f.left);
            break;
          case 5:
            strip.top = f.top + off;
            strip.bottom = std::min(strip.top + s, f.bottom);
            break;
          default:
            strip.bottom = f.bottom - off;
            strip.top = std::max(strip.bottom - s, f.top);
            break;
        }
        TransitionCopyNew(f, strip.left, strip.top, strip.right, strip.bottom);
        pieces.Add(strip);
      },
      due);
}

bool TransitionBlinds(TransitionFrame& f, int32_t type) {
  const uint32_t ms = f.ms;
  auto due = [&](int32_t k) { return DueEven(k, ms, 16); };
  if (f.direct3D)
    return MaskedGpuSteps(
        f, type, 16, ms, [](int32_t k) { return k * 62.5; }, due);
  return TransitionRunSteps(
      f, 16, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        // The lines of a step lie 16 apart, and k shifts them by one. Types 7 and 9 move forward:
        // step 3 copies left + 3, left + 19 and so on. The other two move backward: step 3 copies
        // left + 13, left + 29, and the line at left - 3 is clipped away.
        switch (type) {
          case 7:
            for (int32_t x = f.left + k; x < f.right; x += 16) CopyColumn(f, x);
            break;
          case 8:
            for (int32_t x = f.left - k; x < f.right + 16; x += 16) CopyColumn(f, x);
            break;
          case 9:
            for (int32_t y = f.top + k; y < f.bottom; y += 16) CopyRow(f, y);
            break;
          default:
            for (int32_t y = f.top - k; y < f.bottom + 16; y += 16) CopyRow(f, y);
            break;
        }
        pieces.Add(f.rect());
      },
      due);
}

bool TransitionStaggeredWipe(TransitionFrame& f, int32_t type) {
  const bool columns = type == 11 || type == 12;
  const bool forward = type == 11 || type == 13;
  const int32_t extent = columns ? f.width() : f.height();
  // The last of the 16 lines trails the first by 15 x 17 = 255, so the front must run about 256
  // past the far edge before that line has crossed it. Rounded up to whole steps of 16: extent 640
  // gives 56.
  const int32_t n = (extent + 256 + 15) / 16;
  const uint32_t ms = f.ms;
  if (f.direct3D) {
    // Counted over the screen rather than the rectangle, because the mask is built at screen size.
    const int32_t screen = columns ? f.screenWidth : f.screenHeight;
    const int32_t fronts = (screen + 256 + 15) / 16;
    const int64_t span = screen + (forward ? 256 : 255);
    return MaskedGpuSteps(
        f, type, fronts, ms,
        [&](int32_t k) {
          return static_cast<double>(TransitionMulDiv(16 * static_cast<int64_t>(k), 1000, screen + 256));
        },
        [&](int32_t k) { return TransitionMulDiv(16 * static_cast<int64_t>(k), ms, span); });
  }
  const int64_t span = extent + (forward ? 256 : 255);
  const int32_t first = columns ? f.left : f.top;
  // The last line inside the rectangle, since right and bottom are exclusive.
  const int32_t last = columns ? f.right - 1 : f.bottom - 1;
  return TransitionRunSteps(
      f, n, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        const int32_t p = forward ? first + 16 * k : last - 16 * k;
        for (int32_t i = 0; i < 16; ++i) {
          const int32_t line = forward ? p - 17 * i : p + 17 * i;
          if (columns)
            CopyColumn(f, line);
          else
            CopyRow(f, line);
        }
        pieces.Add(f.rect());
      },
      [&](int32_t k) { return TransitionMulDiv(16 * static_cast<int64_t>(k), ms, span); });
}

bool TransitionTileDissolve(TransitionFrame& f, int32_t type) {
  const int32_t tile = type == 19 ? 64 : 32;
  // Rounded up, so partial tiles at the right and bottom edges count too; TransitionCopyNew cuts
  // them to the rectangle.
  const int32_t cols = (f.width() + tile - 1) / tile, rows = (f.height() + tile - 1) / tile;
  const int32_t n = cols * rows;
  std::vector<int32_t> order;
  // Without memory for the order, the window is presented at once and no tile step runs.
  try {
    order.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    TransitionPresentWindow(f);
    return true;
  }
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  // Swapping only rearranges the numbers, so each tile still occurs exactly once and none is left
  // out.
  for (int32_t i = 0; i < n; ++i)
    std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(RandomNext() % n)]);
  const uint32_t ms = f.ms;
  return TransitionRunSteps(
      f, n, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        // Tiles are numbered row by row: with 10 columns, tile 23 is column 3 of row 2.
        const int32_t a = order[static_cast<size_t>(k)];
        const int32_t x = f.left + (a % cols) * tile, y = f.top + (a / cols) * tile;
        TransitionCopyNew(f, x, y, x + tile, y + tile);
        pieces.Add(f.rect());
      },
      [&](int32_t k) { return DueEven(k, ms, n); });
}

bool TransitionSplitWipe(TransitionFrame& f, int32_t type) {
  const int32_t w = f.width(), h = f.height();
  uint32_t ms = f.ms;
  int32_t d = 64;
  // Halves the band and its time together, which keeps the speed, until a step fits the mode's
  // limit or the band is 1 pixel. In mode 1, ms 100 becomes 50 and then 25, and d goes from 64 to
  // 16.
  if (f.stepBased()) {
    const uint32_t limit = f.mode == 0 ? 66 : f.mode == 1 ? 33 : 16;
    while (ms > limit && d >= 2) {
      d /= 2;
      ms /= 2;
    }
  } else {
    // The band grows as the time shrinks: width 640 with ms 999 gives 6400 / 1000 + 1 = 7. The 1
    // added to ms avoids division by zero, and the final 1 keeps d positive. The width sets d for
    // the vertical types too.
    d = static_cast<int32_t>(static_cast<int64_t>(w) * 10 / (static_cast<int64_t>(ms) + 1) + 1);
  }
  int32_t n = 0;
  switch (type) {
    case 23:
    case 24:
      n = w / d;
      break;
    case 25:
    case 26:
      n = h / d;
      break;
    case 27:
      n = (w / 2) / d;
      break;
    default:
      n = (h / 2) / d;
      break;
  }
  // The distance is shorter than one band, so there is no step to run and the window is presented
  // directly.
  if (n < 1) {
    TransitionPresentWindow(f);
    return true;
  }
  const int32_t L = f.left, T = f.top, R = f.right, B = f.bottom;
  // With an odd size the extra row or column falls to the lower or right half.
  const int32_t midY = T + h / 2, midX = L + w / 2;
  return TransitionRunSteps(
      f, n, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        const int32_t off = k * d;
        WindowRect a, b;
        // Types 23 to 26 move the two halves in opposite directions, 23 and 24 split into top and
        // bottom, 25 and 26 into left and right. The remaining types open from the middle line
        // outwards, with a and b as mirrored bands.
        switch (type) {
          case 23:
            a = {L + off, T, L + off + d, midY};
            b = {R - off - d, midY, R - off, B};
            break;
          case 24:
            a = {R - off - d, T, R - off, midY};
            b = {L + off, midY, L + off + d, B};
            break;
          case 25:
            a = {L, T + off, midX, T + off + d};
            b = {midX, B - off - d, R, B - off};
            break;
          case 26:
            a = {L, B - off - d, midX, B - off};
            b = {midX, T + off, R, T + off + d};
            break;
          case 27:
            a = {midX - off - d, T, midX - off, B};
            b = {midX + off, T, midX + off + d, B};
            break;
          default:
            a = {L, midY - off - d, R, midY - off};
            b = {L, midY + off, R, midY + off + d};
            break;
        }
        TransitionCopyNew(f, a.left, a.top, a.right, a.bottom);
        TransitionCopyNew(f, b.left, b.top, b.right, b.bottom);
        pieces.Add(a);
        pieces.Add(b);
      },
      [&](int32_t k) { return DueEven(k, ms, n); });
}
