// The transitions that blend the old frame into the new one: the cross-fade
// by levels or by time, and the four soft diagonal wipes.
#include <algorithm>
#include <mutex>

#include "graphics/graphic_layer.h"
#include "graphics/layer_compose.h"
#include "graphics/particle_state.h"
#include "graphics/screen_transition.h"
#include "graphics/transition_blend.h"
#include "graphics/transition_frame.h"
#include "graphics/transition_gpu_path.h"
#include "platform/system/clock.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

namespace {

// Blends the rectangle of the back buffer: old and new at weight v / 2^shift.
void BlendRect(const TransitionFrame& f, const Image& old, uint32_t v, uint32_t shift) {
  const TransitionBlendKernels& kernels = TransitionBlendActive();
  Image& back = f.window->backBuffer;
  const Image& now = f.window->composition;
  const int32_t count = f.width();
  for (int32_t y = f.top; y < f.bottom; ++y) {
    const size_t i = back.WordIndex(f.left, y);
    kernels.uniform(back.colourPixels() + i, old.colourPixels() + i, now.colourPixels() + i, count, v, shift);
  }
  ImageChanged(back);
}

bool ParticleLayerWorkImageFilled(const GraphicLayerList& list) {
  for (const GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next) {
    if (!layer->workImage.colourPixels()) continue;
    for (int32_t number : gParticleLayers)
      if (number == layer->number) return true;
  }
  return false;
}

// Before a drawn level while particles run: the new frame again, and in
// modes 1 and 2, when drawing was held with the blossoms apart, the old
// frame from the held picture with the particle layers on it, so that the
// particles go on moving in both.
void ParticlesRecompose(const TransitionFrame& f, Image& old) {
  if (!TransitionParticlesRecompose(f)) return;
  if (f.mode < 1) return;
  const Image& held = f.window->held;
  std::lock_guard lock(gScreenLock);
  if (!held.colourPixels() || held.width != old.width || held.height != old.height ||
      !ParticleLayerWorkImageFilled(*f.list))
    return;
  std::copy(held.colourPixels(), held.colourPixels() + static_cast<size_t>(held.width) * held.height,
            old.colourPixels());
  GraphicLayerListComposeParticles(*f.list, old, PixelRect{0, 0, f.screenWidth, f.screenHeight});
}

// Levels 2^k and the time of one level for a cross-fade of ms per level: by
// mode, k is 8 down to 4 above each threshold (ms > it), 2 below the low
// limit, else 3; a level then lasts ms x 8 / 2^k, so the fade takes about
// 8 x ms whatever k is.
void CrossFadeLevels(uint32_t ms, int32_t mode, int32_t& k, uint32_t& levelMs) {
  static constexpr uint32_t kAbove[3][5] = {
      {4224, 2112, 1056, 528, 264}, {2048, 1024, 512, 256, 128}, {512, 256, 128, 64, 32}};
  static constexpr uint32_t kBelow[3] = {66, 32, 0};
  const int32_t row = std::clamp(mode, 0, 2);
  k = 3;
  for (int32_t i = 0; i < 5; ++i)
    if (ms > kAbove[row][i]) {
      k = 8 - i;
      break;
    }
  if (k == 3 && ms < kBelow[row]) k = 2;
  levelMs = static_cast<uint32_t>((static_cast<uint64_t>(ms) * 8) >> k);
}

}  // namespace

bool TransitionCrossFade(TransitionFrame& f) {
  int32_t k = 3;
  uint32_t levelMs = 0;
  CrossFadeLevels(f.ms, f.mode, k, levelMs);
  const int32_t levels = 1 << k;
  TransitionMaskLayer layer;
  Image old;
  if (f.direct3D) {
    if (!layer.Open(f, nullptr, 0)) return true;
  } else if (!TransitionOldFrameCopy(f, old)) {
    return true;
  }
  for (int32_t i = 1; i <= levels; ++i) {
    const uint32_t t0 = TransitionNow();
    if (f.direct3D) {
      layer.ProgressSet(static_cast<double>(i * 1000 / (levels + 1)));
    } else {
      ParticlesRecompose(f, old);
      BlendRect(f, old, static_cast<uint32_t>(i), static_cast<uint32_t>(k));
      TransitionPresentFrameRect(f);
    }
    const uint32_t took = TransitionElapsed(t0, TransitionNow());
    if (took < levelMs) {
      TransitionSleep(levelMs - took);
    } else if (f.mode == 0 && levelMs > 0) {
      i += static_cast<int32_t>(std::min<uint32_t>(took / levelMs, static_cast<uint32_t>(levels)));
    } else if (f.mode == 1) {
      i += 1;
    }
    ClockSleep(0);
    if (TransitionPoll(f, !f.direct3D)) return true;
  }
  if (!f.direct3D) TransitionPresentWindow(f);
  return true;
}

bool TransitionCrossFadeTimed(TransitionFrame& f) {
  TransitionMaskLayer layer;
  Image old;
  if (f.direct3D) {
    if (!layer.Open(f, nullptr, 0)) return true;
  } else if (!TransitionOldFrameCopy(f, old)) {
    return true;
  }
  const uint32_t ms = f.ms;
  const uint32_t start = TransitionNow();
  for (int32_t s = 1; s <= 256; ++s) {
    const int64_t due = TransitionMulDiv(s, ms, 256);
    if (TransitionElapsed(start, TransitionNow()) < due) {
      if (f.direct3D) {
        layer.ProgressSet(s * 3.8910506);
      } else {
        ParticlesRecompose(f, old);
        BlendRect(f, old, static_cast<uint32_t>(s), 8);
        TransitionPresentFrameRect(f);
      }
    }
    const int64_t e = TransitionElapsed(start, TransitionNow());
    if (e < due) TransitionSleep(static_cast<uint32_t>(due - e));
    if (TransitionPoll(f, !f.direct3D)) return true;
  }
  if (!f.direct3D) TransitionPresentWindow(f);
  return true;
}

bool TransitionSoftWipe(TransitionFrame& f, int32_t type) {
  int32_t s = 8;
  uint32_t ms = f.ms;
  if (f.stepBased()) {
    const uint32_t ms0 = ms;
    if (f.mode == 0) {
      for (int32_t factor = 2; factor <= 16 && ms < 32; factor *= 2) {
        s = 8 * factor;
        ms = ms0 * static_cast<uint32_t>(factor);
      }
    } else if (f.mode == 2) {
      if (ms > 128)
        s = 1, ms /= 8;
      else if (ms > 64)
        s = 2, ms /= 4;
      else if (ms > 32)
        s = 4, ms /= 2;
      else if (ms < 16)
        s = 16, ms *= 2;
    }
  }
  Image old;
  if (!TransitionOldFrameCopy(f, old)) return true;
  const int32_t L = f.left, T = f.top, R = f.right, B = f.bottom;
  const bool fromLeft = type == 15 || type == 17;
  const bool fromTop = type == 15 || type == 16;
  // Fronts: from L - 255 rightwards while below R + B, or from R leftwards
  // while at least L - B - 256.
  const int64_t spanLeft = static_cast<int64_t>(R) + B - L + 255;
  const int64_t spanRight = static_cast<int64_t>(R) - L + 256 + B;
  const int32_t n = fromLeft ? static_cast<int32_t>((spanLeft + s - 1) / s) : static_cast<int32_t>(spanRight / s + 1);
  const TransitionBlendKernels& kernels = TransitionBlendActive();
  Image& back = f.window->backBuffer;
  const Image& now = f.window->composition;
  auto row = [&](Image& image, int32_t x, int32_t y) { return image.colourPixels() + image.WordIndex(x, y); };
  auto rowOf = [&](const Image& image, int32_t x, int32_t y) { return image.colourPixels() + image.WordIndex(x, y); };
  return TransitionRunSteps(
      f, n, ms, true, true,
      [&](int32_t k, TransitionStepPieces& pieces) {
        const int32_t front = fromLeft ? L - 255 + k * s : R - k * s;
        for (int32_t y = T; y < B; ++y) {
          const int32_t lag = fromTop ? y - T : B - 1 - y;
          if (fromLeft) {
            // v counts down from s + 255 at x0; 256 and above is the new frame.
            const int32_t x0 = front - s - lag;
            const int32_t end = x0 + s + 255;
            const int32_t newEnd = std::clamp(x0 + s, L, R);
            const int32_t from = std::clamp(x0, L, R);
            if (newEnd > from)
              std::copy(rowOf(now, from, y), rowOf(now, from, y) + (newEnd - from), row(back, from, y));
            const int32_t blendEnd = std::clamp(end, L, R);
            if (blendEnd > newEnd)
              kernels.ramp(row(back, newEnd, y), rowOf(old, newEnd, y), rowOf(now, newEnd, y), blendEnd - newEnd,
                           end - newEnd);
          } else {
            // 255 pixels from x0 take v = 255 down to 1 of the old frame, then s pixels the new one.
            const int32_t x0 = front + lag;
            const int32_t from = std::clamp(x0, L, R);
            const int32_t bandEnd = std::clamp(x0 + 255, L, R);
            if (bandEnd > from)
              kernels.ramp(row(back, from, y), rowOf(now, from, y), rowOf(old, from, y), bandEnd - from,
                           255 - (from - x0));
            const int32_t newEnd = std::clamp(x0 + 255 + s, L, R);
            if (newEnd > bandEnd)
              std::copy(rowOf(now, bandEnd, y), rowOf(now, bandEnd, y) + (newEnd - bandEnd), row(back, bandEnd, y));
          }
        }
        ImageChanged(back);
        pieces.Add(f.rect());
      },
      [&](int32_t k) {
        return fromLeft ? TransitionMulDiv(static_cast<int64_t>(k) * s, ms, spanLeft)
                        : TransitionMulDiv(static_cast<int64_t>(k) * s, ms, spanRight);
      });
}
