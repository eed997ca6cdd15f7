/*
 * Moves a layer list on by the elapsed milliseconds while holding the screen lock, and marks the
 * screen areas that changed for redrawing. The number of new particles is settled once per frame,
 * then each layer in turn is scrolled, takes its running motions, receives its share of particles
 * and has its sprites moved. A particle can therefore drift in the very frame that spawned it.
 * Particle kind, area, wind and countdown are globals shared by the particle layers, while the
 * drift timing belongs to the list and changes only after the last layer has read it.
 */
#include "graphics/layer_animate.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "graphics/particle_state.h"
#include "shell/random.h"
#include "shell/screen_lock.h"

namespace {

// Casting an out-of-range double to int32_t is undefined, so such values saturate first. The
// negated comparison also catches a NaN, which becomes INT32_MIN.
int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void DirtyAdd(GraphicLayerList& list, const WindowRect& rect) {
  DirtyRectAdd(list, rect.left, rect.top, rect.right, rect.bottom);
}

// Moves value towards target by step; true once it has reached it.
bool StepTowards(double& value, double step, double velocity, double target) {
  // An overshoot is set to the target exactly, which makes the equality test reliable: 990 plus a
  // step of 20 towards 1000 gives 1010, is pulled back to 1000 and reports true. With a velocity
  // of 0 nothing is pulled back.
  value += step;
  if ((velocity < 0 && value < target) || (velocity > 0 && value > target)) value = target;
  return value == target;
}

// The number of spawns in this frame, from the countdown.
int32_t SpawnsCount(uint32_t elapsedMs) {
  if (gParticleKind.load() == kParticleNone || elapsedMs == 0) return 0;
  // At least 1, as it is a divisor below.
  const int64_t interval = std::max<int32_t>(1, gParticleInterval);
  int64_t countdown = static_cast<int64_t>(gParticleCountdown) - elapsedMs;
  int64_t spawns = 0;
  if (countdown <= 0) {
    // With 10 ms left, 35 ms elapsed and an interval of 10 the countdown is -25, which gives 25 /
    // 10 + 1 = 3 spawns and leaves -25 + 30 = 5. The countdown thus ends within 1..interval.
    spawns = -countdown / interval + 1;
    countdown += spawns * interval;
  }
  gParticleCountdown = static_cast<int32_t>(countdown);
  // Spawns above the limit are dropped, not carried over, since the countdown has already been
  // moved past them.
  return static_cast<int32_t>(std::min<int64_t>(spawns, kParticleSpawnsPerFrameMax));
}

bool Scroll(GraphicLayer& layer, uint32_t elapsedMs) {
  const double nx = layer.x + elapsedMs * layer.scrollVelocityX;
  const double ny = layer.y + elapsedMs * layer.scrollVelocityY;
  const bool inside = nx >= layer.scrollMinX && nx <= layer.scrollMaxX && ny >= layer.scrollMinY &&
                      ny <= layer.scrollMaxY;
  if (inside) {
    // A move within the same whole pixel, such as 10.2 to 10.7, looks the same on the screen: the
    // fraction is kept so that slow scrolls add up, but no redraw is asked for.
    if (Trunc(nx) == Trunc(layer.x) && Trunc(ny) == Trunc(layer.y)) {
      layer.x = nx;
      layer.y = ny;
      return false;
    }
    // Invalidated before and after the move, so that both the place left behind and the new one
    // are redrawn.
    GraphicLayerInvalidate(layer);
    layer.x = nx;
    layer.y = ny;
    GraphicLayerInvalidate(layer);
    return true;
  }
  GraphicLayerInvalidate(layer);
  double x = nx, y = ny;
  // State 2 scrolls round: in a range of 0..640 a step to 650 comes back in at 10.
  if (layer.scrollState == 2) {
    const double width = layer.scrollMaxX - layer.scrollMinX, height = layer.scrollMaxY - layer.scrollMinY;
    if (x < layer.scrollMinX) x += width;
    else if (x > layer.scrollMaxX) x -= width;
    if (y < layer.scrollMinY) y += height;
    else if (y > layer.scrollMaxY) y -= height;
  } else {
    // Any other state ends at the edge. Leaving the range on one axis stops both, and the clamp
    // needs each minimum to be no greater than its maximum.
    layer.scrollState = 0;
    x = std::clamp<double>(x, layer.scrollMinX, layer.scrollMaxX);
    y = std::clamp<double>(y, layer.scrollMinY, layer.scrollMaxY);
  }
  layer.x = x;
  layer.y = y;
  GraphicLayerInvalidate(layer);
  return true;
}

// Runs for hidden layers too, so their motions keep time. Redraws are requested through
// GraphicLayerInvalidate alone, without a return value.
void Motions(GraphicLayer& layer, uint32_t elapsedMs) {
  if (layer.transmittanceVelocity != 0.0) {
    if (StepTowards(layer.transmittance, elapsedMs * layer.transmittanceVelocity, layer.transmittanceVelocity,
                    layer.transmittanceTarget)) {
      layer.transmittanceVelocity = 0.0;
    }
    // The level is the one stored by the last software draw, so a fade asks for a redraw only when
    // its 0..255 step differs from what was drawn.
    if (Trunc(layer.transmittance * 0.255) != layer.transparencyLevel) GraphicLayerInvalidate(layer);
  }
  if (layer.scaleMotion == 1) {
    const bool xDone = StepTowards(layer.scaleX, elapsedMs * layer.scaleVelocityX, layer.scaleVelocityX,
                                   layer.scaleTargetX);
    const bool yDone = StepTowards(layer.scaleY, elapsedMs * layer.scaleVelocityY, layer.scaleVelocityY,
                                   layer.scaleTargetY);
    if (xDone && yDone) {
      layer.scaleMotion = 0;
      // The exact comparison works because StepTowards assigns the target itself. With any other
      // final size scaleOn stays set, or the layer would jump back to its natural size.
      if (layer.scaleX == 1.0 && layer.scaleY == 1.0) layer.scaleOn = 0;
    } else {
      layer.scaleOn = 1;
    }
    GraphicLayerInvalidate(layer);
  }
  if (layer.rotationMotion != 0) {
    layer.rotationAngle += elapsedMs * layer.rotationVelocity;
    // Only motion 1 has a target; other non-zero values keep turning.
    if (layer.rotationMotion == 1) {
      const double target = layer.rotationTarget;
      const bool reached = layer.rotationVelocity > 0   ? layer.rotationAngle >= target
                           : layer.rotationVelocity < 0 ? layer.rotationAngle <= target
                                                        : layer.rotationAngle == target;
      if (reached) {
        layer.rotationAngle = target;
        layer.rotationMotion = 0;
      }
    }
    GraphicLayerInvalidate(layer);
  }
}

int32_t ParticleIndexOf(int32_t number) {
  for (int32_t i = 0; i < kParticleLayerCount; ++i)
    if (gParticleLayers[static_cast<size_t>(i)] == number) return i;
  return -1;
}

void Spawn(GraphicLayer& layer, int32_t index, int32_t spawns) {
  layer.visible = 1;
  const int32_t kind = gParticleKind.load();
  const WindowRect& area = gParticleArea;
  for (int32_t n = 0; n < spawns && layer.slotCount < kLayerSpriteMax; ++n) {
    auto sprite = std::make_unique<Sprite>();
    if (!SpriteSetImage(*sprite, &gParticleImage, index, 0, 0, 0, 0)) break;
    if (kind == kParticleSnow) {
      const int32_t width = area.right - area.left;
      sprite->x = width > 0 ? RandomNext() % width + area.left : area.left;
      sprite->y = -sprite->height;
      sprite->velocityY = 0.05 / (index + 1);
      const int32_t term = RandomNext() % 10 - 5;
      // A zero term would make the drift endless: that flake falls straight.
      sprite->velocityX = term != 0 ? 0.5 * sprite->velocityY / term : 0.0;
    } else {
      sprite->x = RandomRange(-area.right, 2 * area.right);
      // Random heights above the top edge make the blossoms arrive spread out in time.
      sprite->y = -(RandomRange(0, area.bottom) + sprite->height);
      sprite->velocityY = 0.8 / (index + 3);
      sprite->velocityX = RandomRange(-50, 100) * 0.001;
    }
    // Drift is summed in the exact position and then copied to x and y, so it has to start from
    // the same place.
    sprite->exactX = sprite->x;
    sprite->exactY = sprite->y;
    Sprite* added = GraphicLayerSpriteAdd(layer, std::move(sprite));
    if (added != nullptr) added->visible = 1;
  }
  // The wind changes once per call, not per blossom, and is thrown back to 1 or -1 when it leaves
  // -5..5.
  if (kind == kParticleBlossoms) {
    if (RandomRange(0, 1000) < 50) gParticleWind += RandomRange(-1, 2);
    if (gParticleWind > 5 || gParticleWind < -5 || RandomRange(0, 500) == 0)
      gParticleWind = RandomRange(0, 1) != 0 ? 1 : -1;
  }
}

bool AnimateSprites(GraphicLayerList& list, GraphicLayer& layer, uint32_t elapsedMs) {
  bool changed = false;
  const bool drift = list.driftCountdown == 0;
  const bool blossoms = gParticleKind.load() == kParticleBlossoms;
  // The index advances in the body, because a deletion moves the next sprite into the current
  // slot.
  for (int32_t i = 0; i < layer.slotCount;) {
    Sprite* sprite = layer.slots[static_cast<size_t>(i)].get();
    if (sprite == nullptr || !sprite->visible || sprite->sourceImage == nullptr) {
      ++i;
      continue;
    }
    if (drift && (sprite->velocityX != 0.0 || sprite->velocityY != 0.0)) {
      // Includes the time of the frames that skipped the drift: with gParticleMoveEvery at 2 and
      // frames of 16 ms, every third frame moves by 32 + 16 = 48 ms.
      const double d = static_cast<double>(list.driftTime) + elapsedMs;
      sprite->exactX += d * sprite->velocityX;
      sprite->exactY += d * sprite->velocityY;
      if (blossoms) sprite->velocityX += gParticleWind * 0.0002;
      const int32_t x = Trunc(sprite->exactX), y = Trunc(sprite->exactY);
      if (x != sprite->x || y != sprite->y) {
        DirtyAdd(list, SpriteScreenRect(layer, *sprite));
        sprite->x = x;
        sprite->y = y;
        DirtyAdd(list, SpriteScreenRect(layer, *sprite));
        changed = true;
        if (sprite->y + layer.y > gParticleArea.bottom) {
          // Fallen past the area. The slots close up: the same index is next.
          GraphicLayerSpriteDelete(layer, sprite);
          continue;
        }
      }
    }
    if (SpriteFrameTimeStep(*sprite, elapsedMs)) {
      DirtyAdd(list, SpriteScreenRect(layer, *sprite));
      changed = true;
    }
    ++i;
  }
  return changed;
}

}  // namespace

bool GraphicLayerListAnimate(GraphicLayerList& list, uint32_t elapsedMs) {
  std::lock_guard lock(gScreenLock);
  bool changed = false;
  const int32_t spawns = SpawnsCount(elapsedMs);
  for (GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next) {
    if (layer->scrollState != 0 && layer->visible && Scroll(*layer, elapsedMs)) changed = true;
    Motions(*layer, elapsedMs);
    if (spawns > 0) {
      const int32_t index = ParticleIndexOf(layer->number);
      if (index >= 0) Spawn(*layer, index, spawns);
    }
    if (layer->visible && AnimateSprites(list, *layer, elapsedMs)) changed = true;
  }
  if (list.driftCountdown == 0) {
    list.driftTime = 0;
    list.driftCountdown = gParticleMoveEvery;
  } else {
    list.driftTime += elapsedMs;
    --list.driftCountdown;
  }
  return changed;
}
