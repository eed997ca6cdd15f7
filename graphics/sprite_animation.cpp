// Frame animation of sprites: applying frame items, stepping through them by
// the motion mode, and running down their time. Every loop driven by the
// items ends: jumps out of range, jump and switch cycles and loops without
// time hold the frame shown.
#include <climits>
#include <cstdint>

#include "graphics/sprite.h"

namespace {

bool CarryMode(uint32_t mode) { return mode >= 102 && mode <= 107; }
bool AnimatedMode(uint32_t mode) { return (mode >= 2 && mode <= 7) || CarryMode(mode); }

// Time left stays in the 32-bit range that save files keep.
int64_t TimeClamp(int64_t value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return value;
}

// Coordinates from frame tables wrap as 32-bit numbers do.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

void Hold(Sprite& sprite) { sprite.timeLeft = kSpriteHold; }

// SpriteFrameApply; *switched tells whether a switch of sequence was followed.
bool Apply(Sprite& sprite, bool* switched) {
  if (sprite.items.empty()) return false;
  // Each item of the sprite and of its source's table may be visited once;
  // more visits mean a cycle of jumps and switches.
  size_t budget = sprite.items.size() + 1;
  if (sprite.sourceImage != nullptr) budget += sprite.sourceImage->frameTable.items.size();
  for (;;) {
    if (sprite.frameIndex < 0 || sprite.frameIndex >= sprite.ItemCount() || budget == 0) {
      Hold(sprite);
      return true;
    }
    --budget;
    const FrameItem item = sprite.items[static_cast<size_t>(sprite.frameIndex)];
    switch (item.itemKind) {
      case 0:
        if (item.motionMode != 0) sprite.motionMode = static_cast<uint32_t>(item.motionMode);
        sprite.width = item.w;
        sprite.height = item.h;
        sprite.sourceRect = {item.x, item.y, Wrap32(int64_t{item.x} + item.w), Wrap32(int64_t{item.y} + item.h)};
        sprite.timeLeft = CarryMode(sprite.motionMode) ? TimeClamp(sprite.timeLeft + item.duration) : item.duration;
        if (sprite.items.size() == 1) Hold(sprite);
        return true;
      case 1:
        if (item.x < 0 || item.x >= sprite.ItemCount()) {
          Hold(sprite);
          return true;
        }
        sprite.frameIndex = item.x;
        break;
      case 2:
        if (switched != nullptr) *switched = true;
        sprite.sequence = item.x;
        sprite.frameIndex = 0;
        sprite.items.clear();
        if (sprite.sourceImage != nullptr) SequenceItemsOf(*sprite.sourceImage, item.x, sprite.items);
        // A sequence the image lacks leaves no items: nothing animates further.
        if (sprite.items.empty()) return true;
        break;
      default:
        return true;
    }
  }
}

// Steps and applies until the sprite has time left or cannot step. A whole
// pass over the items that gains no time holds the frame shown; passes that
// gain time but not enough are skipped in one go.
void StepUntilTime(Sprite& sprite) {
  while (sprite.timeLeft < 1) {
    const int32_t startIndex = sprite.frameIndex;
    const uint32_t startMode = sprite.motionMode;
    const int32_t startSequence = sprite.sequence;
    const int64_t startTime = sprite.timeLeft;
    const size_t passLength = sprite.items.size();
    int64_t gained = 0;  // positive durations met in the pass
    bool switched = false;
    for (size_t step = 0; step < passLength && sprite.timeLeft < 1; ++step) {
      const int64_t before = sprite.timeLeft;
      if (!SpriteFrameNext(sprite)) return;
      Apply(sprite, &switched);
      if (sprite.timeLeft != kSpriteHold && sprite.timeLeft > before) gained += sprite.timeLeft - before;
    }
    if (sprite.timeLeft >= 1) return;
    const int64_t passGain = sprite.timeLeft - startTime;
    if (passGain <= 0) {
      Hold(sprite);
      return;
    }
    // The same pass repeats exactly when it came back to the same state.
    if (CarryMode(sprite.motionMode) && !switched && sprite.frameIndex == startIndex && sprite.motionMode == startMode &&
        sprite.sequence == startSequence && sprite.items.size() == passLength) {
      const int64_t passes = (-sprite.timeLeft - gained) / passGain;
      if (passes > 0) sprite.timeLeft = TimeClamp(sprite.timeLeft + passes * passGain);
    }
  }
}

}  // namespace

bool SpriteFrameApply(Sprite& sprite) { return Apply(sprite, nullptr); }

bool SpriteFrameNext(Sprite& sprite) {
  const int32_t count = sprite.ItemCount();
  const uint32_t mode = sprite.motionMode;
  if (count < 2 || !AnimatedMode(mode)) return false;
  int32_t& index = sprite.frameIndex;
  if (index < 0 || index >= count) index = 0;
  switch (mode) {
    case 2: case 6: case 102: case 106:
      index = index + 1 < count ? index + 1 : 0;
      return true;
    case 3: case 7: case 103: case 107:
      index = index > 0 ? index - 1 : count - 1;
      return true;
    case 4: case 104:
      if (index < count - 1) {
        ++index;
        return true;
      }
      Hold(sprite);
      return false;
    case 5: case 105:
      if (index > 0) {
        --index;
        return true;
      }
      Hold(sprite);
      return false;
    default:
      return false;
  }
}

bool SpriteMotionStart(Sprite& sprite) {
  const uint32_t mode = sprite.motionMode;
  if (mode == 4 || mode == 104) sprite.frameIndex = 0;
  if (mode == 5 || mode == 105) sprite.frameIndex = sprite.items.empty() ? 0 : sprite.ItemCount() - 1;
  sprite.timeLeft = 0;
  Apply(sprite, nullptr);
  StepUntilTime(sprite);
  return true;
}

bool SpriteAnimationAdvance(Sprite& sprite) {
  if (!AnimatedMode(sprite.motionMode) || sprite.items.size() < 2) return false;
  if (sprite.timeLeft > 0) return true;
  StepUntilTime(sprite);
  return true;
}

bool SpriteFrameTimeStep(Sprite& sprite, uint32_t elapsedMs) {
  if (sprite.motionMode == 0 || sprite.motionMode == 1 || sprite.paused) return false;
  const bool ranOut = static_cast<int64_t>(elapsedMs) >= sprite.timeLeft;
  sprite.timeLeft = TimeClamp(sprite.timeLeft - static_cast<int64_t>(elapsedMs));
  return ranOut && SpriteAnimationAdvance(sprite);
}
