/*
 * Carries out the script commands that load, place, show, fade, scroll, scale, turn, copy and
 * exchange the numbered picture layers of engine.layerList. A typical handler checks its argument
 * count, finds the layer by number, changes it under gScreenLock and then, with the lock released,
 * asks for a redraw or waits for a frame. The timed commands only store a target and a velocity
 * per millisecond and return at once; the wait commands poll those same fields until the motion is
 * over. Wrong argument counts and missing layers are passed over silently, and no handler returns
 * a value to the script.
 */
#include "commands/graphic_layer_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "commands/command_layers.h"
#include "commands/command_requests.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "graphics/image_load.h"
#include "graphics/layer_compose.h"
#include "graphics/pixel_ops.h"
#include "platform/system/clock.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

// The pause between two polls of a wait, so a wait may end up to about this long after the motion
// did.
constexpr uint32_t kMotionWaitSliceMs = 100;
// Turns pixels per second into pixels per millisecond, and scale arguments into factors: 1500
// becomes 1.5.
constexpr double kThousandth = 0.001;

using Result = std::unique_ptr<ScriptValue>;

// Gives null when there is no layer list or the layer could not be made, so callers must test the
// result.
GraphicLayer* FindOrCreate(ScriptEngine& engine, int32_t n) {
  if (engine.layerList == nullptr) return nullptr;
  if (GraphicLayer* layer = GraphicLayerFind(*engine.layerList, n)) return layer;
  return GraphicLayerCreate(*engine.layerList, n);
}

// The change reaches the screen at once, unless waits are being cut short
// and the settings let the frame thread draw it.
void Update(ScriptEngine& engine) {
  if (gAppSettings->SkipDrawSmooth == 1 && ScriptWaitSkipped(engine)) return;
  if (gGameWindow != nullptr) EngineWindowScreenUpdateLocked(*gGameWindow);
}

// Returns once a frame showing the change has been drawn.
void Frame() { FrameWait(); }
// The lighter form of Frame, for changes that need a drawn frame only while a transition mode is
// set. Like Frame, it is called after gScreenLock is released, because the frame thread needs that
// lock to compose.
void FrameWhenTransitions() {
  if (gAppSettings->gTransitionMode.load() != 0) FrameWait();
}

// A time of the timed commands, in ms: one of 0 or below completes the change
// at the next frame instead of dividing by zero (or moving away from the target).
double Duration(int32_t ms) { return ms < 1 ? 1.0 : static_cast<double>(ms); }

int32_t Trunc(double v) {
  if (!(v > -2147483649.0)) return INT32_MIN;
  if (!(v < 2147483648.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Callers widen to 64 bits before adding, so that an overflowing sum reaches this function intact
// and stops at the end of the range instead of wrapping.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Runs the action on the layer the first argument names, under the screen
// lock, when the command has at least minimumCount arguments and the layer
// exists; whether it ran.
template <typename Action>
bool OnLayer(ScriptEngine& engine, const ScriptArguments& args, int32_t minimumCount, Action action) {
  if (args.Count() < minimumCount) return false;
  GraphicLayer* layer = CommandLayerFind(engine, args.Int(0));
  if (layer == nullptr) return false;
  std::lock_guard lock(gScreenLock);
  action(*layer);
  return true;
}

// ---- loading ----

enum LoadBlend { kBlendNormal, kBlendAdd, kBlendSub };
// Both hiding forms leave the layer hidden. They differ in the time of loading: with
// kHideBeforeLoading the old picture is gone before the load starts, with kHideAfterLoading it
// stays until the new one is in.
enum LoadShow { kShow, kHideBeforeLoading, kHideAfterLoading };

bool SpriteAttributeListed(int32_t n) {
  const std::vector<int32_t>& listed = gAppSettings->SpriteWithoutGraphicAttribute;
  return std::find(listed.begin(), listed.end(), n) != listed.end();
}

// n, name; n, name, mask; n, name, x, y; n, name, mask, x, y.
template <LoadBlend kBlend, LoadShow kShowing>
Result GraphicLoadCommand(ScriptEngine& engine, const ScriptArguments& args) {
  const int32_t count = args.Count();
  if (count < 1) return nullptr;
  const int32_t n = args.Int(0);
  GraphicLayer* layer = FindOrCreate(engine, n);
  if (layer == nullptr) return nullptr;
  // With one argument, or more than five, nothing is loaded, but the layer exists afterwards and
  // the steps below this block still run.
  if (count >= 2 && count <= 5) {
    if (kShowing == kHideBeforeLoading) GraphicLayerShow(*layer, 0);
    // The count alone tells the forms apart: 3 and 5 carry a mask, 4 and 5 end in a position. With
    // 4 arguments x and y are numbers 2 and 3, with 5 they are 3 and 4.
    const bool withMask = count == 3 || count == 5;
    const std::string name = args.Text(1);
    const std::string mask = withMask ? args.Text(2) : "";
    if (withMask) {
      GraphicLayerLoadFileWithMask(*layer, name, mask);
    } else {
      GraphicLayerLoadFile(*layer, name);
    }
    {
      std::lock_guard lock(gScreenLock);
      Image& image = layer->image;
      // The blend applies only to an image that was loaded as transparent. An image of another
      // kind keeps its kind, whichever command loaded it.
      if (image.kind == kImageTransparent && kBlend == kBlendAdd) image.kind = kImageAdditive;
      if (image.kind == kImageTransparent && kBlend == kBlendSub) image.kind = kImageSubtractive;
      // An empty mask name keys out the colour of the bottom-left pixel.
      if (withMask && mask.empty()) image.kind = kImageColourKey;
      // Called once the kind is final; the colour key of an empty mask name has by then replaced
      // an additive or subtractive kind.
      ImageChanged(image);
    }
    // Moved before it is shown, so the new picture does not appear at the old place first.
    if (count >= 4) GraphicLayerMove(*layer, args.Int(count - 2), args.Int(count - 1));
    GraphicLayerShow(*layer, kShowing == kShow ? 1 : 0);
  }
  // The flag is only ever set here. Loading a layer whose number is not listed does not clear it.
  if (SpriteAttributeListed(n)) {
    std::lock_guard lock(gScreenLock);
    layer->spritesIgnoreTransmittance = 1;
  }
  Update(engine);
  return nullptr;
}

// ---- position and visibility ----

Result GraphicMoveCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (OnLayer(engine, args, 3, [&](GraphicLayer& layer) { GraphicLayerMove(layer, args.Int(1), args.Int(2)); }))
    FrameWhenTransitions();
  return nullptr;
}

template <uint8_t kVisible>
Result GraphicShowCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (OnLayer(engine, args, 1, [](GraphicLayer& layer) { GraphicLayerShow(layer, kVisible); })) Update(engine);
  return nullptr;
}

Result GraphicDeleteCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  const int32_t n = args.Int(0);
  GraphicLayer* layer = CommandLayerFind(engine, n);
  if (layer == nullptr) return nullptr;
  // Hidden and redrawn while the layer still exists; the layer is removed from the list only after
  // the screen has been updated without it.
  GraphicLayerShow(*layer, 0);
  Update(engine);
  GraphicLayerDelete(*engine.layerList, n);
  return nullptr;
}

// ---- transmittance ----

Result GraphicTransmittanceCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // The wait for the frame comes after OnLayer has returned and so released the lock.
  const bool set = OnLayer(engine, args, 2, [&](GraphicLayer& layer) {
    layer.transmittance = args.Int(1);
    GraphicLayerInvalidate(layer);
  });
  if (set) Frame();
  return nullptr;
}

Result GraphicTransmittanceScrollCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 3, [&](GraphicLayer& layer) {
    layer.transmittanceTarget = args.Int(1);
    // From 0 to 1000 in 500 ms gives 2 per millisecond. When the layer already has the target
    // value the velocity is 0, which Fading reads as no fade, so a following wait ends at once.
    layer.transmittanceVelocity = (layer.transmittanceTarget - layer.transmittance) / Duration(args.Int(2));
  });
  return nullptr;
}

// ---- scrolls ----

// Per axis, bounds that end at the target: the scroll stops there.
void BoundsTowards(double position, int32_t target, int32_t& low, int32_t& high) {
  // From 100 to 40 the bounds are 40 and 101, from 40 to 100 they are 40 and 100. The extra 1 is
  // there because the position was truncated: a start at 100.7 has to lie inside the upper bound.
  const int32_t p = Trunc(position);
  if (p >= target) {
    low = target;
    high = Clamp32(static_cast<int64_t>(p) + 1);
  } else {
    low = p;
    high = target;
  }
}

// Sets velocity, bounds and state together. Callers reach it through OnLayer, so the frame thread
// cannot see a new velocity with old bounds. State 1 stops at a bound, state 2 wraps.
void ScrollSet(GraphicLayer& layer, int32_t state, double vx, double vy, int32_t minX, int32_t minY, int32_t maxX,
               int32_t maxY) {
  layer.scrollVelocityX = vx;
  layer.scrollVelocityY = vy;
  layer.scrollMinX = minX;
  layer.scrollMinY = minY;
  layer.scrollMaxX = maxX;
  layer.scrollMaxY = maxY;
  layer.scrollState = state;
}

// The forms with bounds: 7 (pixels per second) and 8 (a distance in a time).
bool ScrollWithBounds(GraphicLayer& layer, const ScriptArguments& args, int32_t state) {
  // The speeds are per second: 50 becomes 0.05 pixels per millisecond. The last four arguments are
  // the bounds, in the order minX, minY, maxX, maxY.
  if (args.Count() == 7) {
    ScrollSet(layer, state, args.Int(1) * kThousandth, args.Int(2) * kThousandth, args.Int(3), args.Int(4),
              args.Int(5), args.Int(6));
    return true;
  }
  if (args.Count() == 8) {
    // Here a time comes first and the next two arguments are distances covered in it: 300 pixels
    // in 1500 ms give 0.2 per millisecond.
    const double ms = Duration(args.Int(1));
    ScrollSet(layer, state, args.Int(2) / ms, args.Int(3) / ms, args.Int(4), args.Int(5), args.Int(6), args.Int(7));
    return true;
  }
  return false;
}

// The forms towards a target: 4 (in a time) and 5 (a speed along the line).
void ScrollTowards(GraphicLayer& layer, const ScriptArguments& args) {
  // The orders are n, ms, x, y and n, ms, speed, x, y, so the target moves one place along when a
  // speed is given.
  const bool withSpeed = args.Count() == 5;
  const int32_t x = args.Int(withSpeed ? 3 : 2), y = args.Int(withSpeed ? 4 : 3);
  const double dx = x - layer.x, dy = y - layer.y;
  // Already there: nothing to do, and the division by the length below would be 0 by 0.
  if (dx == 0.0 && dy == 0.0) return;
  const double ms = Duration(args.Int(1));
  double vx = dx / ms, vy = dy / ms;
  if (withSpeed) {
    // The speed is the distance along the line covered in ms, split over the axes by direction.
    // For dx 30, dy 40, speed 100 and 1000 ms, the length is 50 and the velocity (0.06, 0.08). The
    // sign of the argument is dropped, since the target alone decides the direction.
    const double length = std::hypot(dx, dy), speed = std::fabs(static_cast<double>(args.Int(2))) / ms;
    vx = dx / length * speed;
    vy = dy / length * speed;
  }
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  BoundsTowards(layer.x, x, minX, maxX);
  BoundsTowards(layer.y, y, minY, maxY);
  ScrollSet(layer, 1, vx, vy, minX, minY, maxX, maxY);
}

Result GraphicScrollCommand(ScriptEngine& engine, const ScriptArguments& args) {
  const int32_t count = args.Count();
  // Rejects counts that match no form before the layer is looked up, so the lambda only has to
  // tell apart the forms that are left.
  if (count != 1 && count != 4 && count != 5 && count != 7 && count != 8) return nullptr;
  OnLayer(engine, args, 1, [&](GraphicLayer& layer) {
    if (count == 1) {
      // A wrapping scroll stops at its next bound.
      if (layer.scrollState == 2) layer.scrollState = 1;
    } else if (count == 4 || count == 5) {
      ScrollTowards(layer, args);
    } else {
      ScrollWithBounds(layer, args, 1);
    }
  });
  return nullptr;
}

Result GraphicScrollLoopCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // State 2 is not what ScrollingToAStop tests for, so GraphicScrollWait does not wait for a
  // wrapping scroll. GraphicScroll with the number alone turns it into one that stops.
  OnLayer(engine, args, 1, [&](GraphicLayer& layer) { ScrollWithBounds(layer, args, 2); });
  return nullptr;
}

// ---- the waits ----

bool ScrollingToAStop(const GraphicLayer& layer) { return layer.scrollState == 1; }
// There is no separate flag for a fade: a velocity other than 0 is the sign that one is running.
bool Fading(const GraphicLayer& layer) { return layer.transmittanceVelocity != 0.0; }

// Polls the listed layers until none of them moves any more, a request comes,
// or (skip kind 2) the wait is cut short.
template <bool (*kMoving)(const GraphicLayer&)>
Result MotionWaitCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  const bool skipKind2 = engine.topFrame != nullptr && engine.topFrame->skipKind == 2;
  for (;;) {
    bool moving = false;
    {
      std::lock_guard lock(gScreenLock);
      // One moving layer is enough to go on waiting. The layers are looked up by number again on
      // each pass, so one deleted during the wait is simply not found and no longer counts as
      // moving.
      for (int32_t i = 0; i < args.Count() && !moving; ++i) {
        const GraphicLayer* layer = CommandLayerFind(engine, args.Int(i));
        moving = layer != nullptr && kMoving(*layer);
      }
    }
    if (!moving || CommandRequestSet()) break;
    if (skipKind2 && ScriptWaitSkipped(engine)) break;
    // Slept outside the block above, so the lock is free between polls and the frame thread can
    // carry the motion on.
    ClockSleep(kMotionWaitSliceMs);
  }
  // When input could not cut the wait short, Enter and both mouse buttons are acknowledged once it
  // is over, so that presses made meanwhile are not left pending for what follows.
  if (!skipKind2) {
    ScriptInputAcknowledge(ScriptInput::kEnter);
    ScriptInputAcknowledge(ScriptInput::kMouseLeft);
    ScriptInputAcknowledge(ScriptInput::kMouseRight);
  }
  return nullptr;
}

// ---- scale and rotation ----

Result GraphicScaleCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 3, [&](GraphicLayer& layer) {
    layer.scaleX = args.Int(1) * kThousandth;
    layer.scaleY = args.Int(2) * kThousandth;
    // Scaling is switched off when both factors are exactly 1, which arguments of 1000 and 1000
    // give.
    layer.scaleOn = layer.scaleX == 1.0 && layer.scaleY == 1.0 ? 0 : 1;
    GraphicLayerInvalidate(layer);
  });
  return nullptr;
}

Result GraphicScaleCenterCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 3, [&](GraphicLayer& layer) {
    layer.scaleCentreX = args.Int(1);
    layer.scaleCentreY = args.Int(2);
    // A new centre changes the picture only while scaling is on, so otherwise there is nothing to
    // redraw.
    if (layer.scaleOn == 1) GraphicLayerInvalidate(layer);
  });
  return nullptr;
}

Result GraphicScaleScrollCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 4, [&](GraphicLayer& layer) {
    const double ms = Duration(args.Int(3));
    // With scaling off the layer is drawn at its own size, so the motion has to start from 1.
    // Growing to 2000 in 500 ms then gives (2.0 - 1.0) / 500 = 0.002 per millisecond.
    if (layer.scaleOn == 0) {
      layer.scaleX = 1.0;
      layer.scaleY = 1.0;
    }
    layer.scaleTargetX = args.Int(1) * kThousandth;
    layer.scaleTargetY = args.Int(2) * kThousandth;
    layer.scaleVelocityX = (layer.scaleTargetX - layer.scaleX) / ms;
    layer.scaleVelocityY = (layer.scaleTargetY - layer.scaleY) / ms;
    layer.scaleMotion = 1;
  });
  return nullptr;
}

// Clears the motion, speed and target but leaves the angle, so the picture stays as it is turned
// at that moment.
void RotationStop(GraphicLayer& layer) {
  layer.rotationMotion = 0;
  layer.rotationVelocity = 0.0;
  layer.rotationTarget = 0;
}

Result GraphicRotateCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 2, [&](GraphicLayer& layer) {
    // A turn still running would otherwise carry the picture on from the angle set here.
    RotationStop(layer);
    layer.rotationAngle = args.Int(1);
    GraphicLayerInvalidate(layer);
  });
  return nullptr;
}

Result GraphicRotateCenterCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 3, [&](GraphicLayer& layer) {
    layer.rotationCentreX = args.Int(1);
    layer.rotationCentreY = args.Int(2);
    GraphicLayerInvalidate(layer);
  });
  return nullptr;
}

// Motion 1 turns to the angle and stops; motion 2 turns at that speed without end.
void RotationStart(GraphicLayer& layer, int32_t angle, int32_t ms, int32_t motion) {
  layer.rotationTarget = angle;
  // The plain signed difference is used, without reducing it to one turn, so a larger angle gives
  // a longer turn. From 300 to 900 in 600 ms it is 1 per millisecond. In the endless form the
  // speed therefore depends on the angle at the start too.
  layer.rotationVelocity = (angle - layer.rotationAngle) / Duration(ms);
  layer.rotationMotion = motion;
}

Result GraphicRotateScrollCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 3, [&](GraphicLayer& layer) { RotationStart(layer, args.Int(1), args.Int(2), 1); });
  return nullptr;
}

// n alone stops the turning; n, angle, ms turns without end.
Result GraphicRotateScrollLoopCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // Two arguments would give an angle without the time that RotationStart needs.
  if (args.Count() == 2) return nullptr;
  OnLayer(engine, args, 1, [&](GraphicLayer& layer) {
    if (args.Count() == 1) {
      RotationStop(layer);
      GraphicLayerInvalidate(layer);
    } else {
      RotationStart(layer, args.Int(1), args.Int(2), 2);
    }
  });
  return nullptr;
}

// ---- copies, filters, swaps ----

// A copy of the image's planes, for a copy from a layer's picture into itself.
void ImageDuplicate(const Image& from, Image& to) {
  // The copy gets the same size, so both planes can be copied as one run of width times height
  // words.
  ImageCreate(to, from.width, from.height, 32);
  const size_t words = static_cast<size_t>(from.width) * static_cast<size_t>(from.height);
  // If either image has no colour plane, which includes a copy that could not be allocated,
  // nothing is copied and the kind is not taken over.
  if (from.colourPixels() == nullptr || to.colourPixels() == nullptr) return;
  std::memcpy(to.colourPixels(), from.colourPixels(), words * sizeof(uint32_t));
  // The second plane is made and copied only when the source has one.
  if (from.secondPixels() != nullptr && ImageMaskPlaneCreate(to))
    std::memcpy(to.secondPixels(), from.secondPixels(), words * sizeof(uint32_t));
  to.kind = from.kind;
}

// dst n, dx, dy, src n, left, top, then right, bottom or width, height.
template <bool kWidthHeight>
Result GraphicCopyCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 8) return nullptr;
  GraphicLayer* destination = CommandLayerFind(engine, args.Int(0));
  GraphicLayer* source = CommandLayerFind(engine, args.Int(3));
  if (destination == nullptr || source == nullptr) return nullptr;
  const int32_t dx = args.Int(1), dy = args.Int(2), left = args.Int(4), top = args.Int(5);
  // For the width and height form: left 10 and width 20 give right 30. The sum is made in 64 bits
  // so that a huge width stops at the range's end instead of turning negative.
  const int32_t right = kWidthHeight ? Clamp32(static_cast<int64_t>(left) + args.Int(6)) : args.Int(6);
  const int32_t bottom = kWidthHeight ? Clamp32(static_cast<int64_t>(top) + args.Int(7)) : args.Int(7);
  {
    // The frame thread composes from these pictures.
    std::lock_guard lock(gScreenLock);
    // Copying within one picture could read pixels that the same copy has already overwritten
    // where the two areas overlap, so the source is duplicated first.
    if (destination == source) {
      Image copy;
      ImageDuplicate(source->image, copy);
      ImageBlitSimple(destination->image, dx, dy, copy, left, top, right, bottom);
    } else {
      ImageBlitSimple(destination->image, dx, dy, source->image, left, top, right, bottom);
    }
    // The far edges of the target area: with dx 5, left 10 and right 30, r is 25.
    const int32_t r = Clamp32(static_cast<int64_t>(dx) + right - left);
    const int32_t b = Clamp32(static_cast<int64_t>(dy) + bottom - top);
    DirtyRectAdd(*engine.layerList, dx, dy, r, b);
    // And where the picture stands on the screen, so that the copy shows.
    const int32_t ox = Trunc(destination->x) - destination->originX, oy = Trunc(destination->y) - destination->originY;
    // A scaled or turned picture does not cover the screen as a shifted rectangle, so the whole
    // layer is marked instead. Otherwise a shift is enough: for a layer at 100 with origin 0, the
    // columns 5 to 25 become 105 to 125.
    if (GraphicLayerIsTransformed(*destination)) {
      GraphicLayerInvalidate(*destination);
    } else {
      DirtyRectAdd(*engine.layerList, Clamp32(static_cast<int64_t>(dx) + ox), Clamp32(static_cast<int64_t>(dy) + oy),
                   Clamp32(static_cast<int64_t>(r) + ox), Clamp32(static_cast<int64_t>(b) + oy));
    }
  }
  FrameWhenTransitions();
  return nullptr;
}

Result GraphicFilterCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 2 || engine.layerList == nullptr) return nullptr;
  const int32_t n = args.Int(0), kind = args.Int(1);
  // A layer that already has the number is replaced as a whole, so nothing of its picture or
  // motion carries over into the filter.
  if (CommandLayerFind(engine, n) != nullptr) {
    GraphicLayerDelete(*engine.layerList, n);
    // When the old layer is still there after the deletion, the command gives up rather than make
    // a second layer with the same number.
    if (CommandLayerFind(engine, n) != nullptr) return nullptr;
  }
  GraphicLayer* layer = GraphicLayerCreate(*engine.layerList, n);
  if (layer == nullptr) return nullptr;
  {
    std::lock_guard lock(gScreenLock);
    layer->visible = 1;
    constexpr int32_t kFilterKinds[] = {kFilterSepia, kFilterGrey, kFilterNegative, kFilterNone};
    // Kinds 1 to 4 pick entries 0 to 3 of the table. Another number leaves the new image with the
    // kind it was created with.
    if (kind >= 1 && kind <= 4) layer->image.kind = static_cast<ImageKind>(kFilterKinds[kind - 1]);
    GraphicLayerInvalidate(*layer);
  }
  Frame();
  return nullptr;
}

// Exchanges the places of two layers of the list.
void LayersExchange(GraphicLayerList& list, GraphicLayer& a, GraphicLayer& b) {
  // Writes a link in both directions: the layer's own pointers and those of its neighbours, or the
  // list's first or last where there is no neighbour.
  auto relink = [&list](GraphicLayer* previous, GraphicLayer& layer, GraphicLayer* next) {
    layer.previous = previous;
    layer.next = next;
    if (previous != nullptr) previous->next = &layer;
    else list.first = &layer;
    if (next != nullptr) next->previous = &layer;
    else list.last = &layer;
  };
  // Neighbours need their own case, since the general one would link a layer to itself: for P, a,
  // b, N it would set b.next to b. Here the result is P, b, a, N.
  if (a.next == &b || b.next == &a) {
    GraphicLayer& front = a.next == &b ? a : b;
    GraphicLayer& back = a.next == &b ? b : a;
    GraphicLayer* before = front.previous;
    GraphicLayer* after = back.next;
    relink(before, back, &front);
    relink(&back, front, after);
  } else {
    // All four neighbours are read before the first relink, which overwrites some of these
    // pointers. P a Q and R b S become P b Q and R a S, also when Q and R are the same layer.
    GraphicLayer* aPrevious = a.previous;
    GraphicLayer* aNext = a.next;
    GraphicLayer* bPrevious = b.previous;
    GraphicLayer* bNext = b.next;
    relink(aPrevious, b, aNext);
    relink(bPrevious, a, bNext);
  }
  // The numbers change hands as well, so each place in the list keeps its number and only the
  // pictures change places.
  std::swap(a.number, b.number);
}

Result GraphicSwapCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 2 || engine.layerList == nullptr) return nullptr;
  GraphicLayerList& list = *engine.layerList;
  const int32_t na = args.Int(0), nb = args.Int(1);
  GraphicLayer* a = CommandLayerFind(engine, na);
  GraphicLayer* b = CommandLayerFind(engine, nb);
  if (a == nullptr && b == nullptr) return nullptr;
  // At most one layer is made, since two missing ones have ended the command already. Swapping 1
  // with a missing 5 makes an empty 5; after the exchange the picture has number 5, and the empty
  // layer has number 1 and is deleted.
  GraphicLayer* created = nullptr;
  if (a == nullptr) a = created = GraphicLayerCreate(list, na);
  if (b == nullptr) b = created = GraphicLayerCreate(list, nb);
  if (a == nullptr || b == nullptr) return nullptr;
  {
    std::lock_guard lock(gScreenLock);
    // The same number given twice finds one layer, which must not be exchanged with itself.
    if (a != b) LayersExchange(list, *a, *b);
    GraphicLayerInvalidate(*a);
    GraphicLayerInvalidate(*b);
  }
  // The empty layer made for the exchange now carries the other number.
  if (created != nullptr) GraphicLayerDelete(list, created->number);
  Update(engine);
  return nullptr;
}

// ---- the cache, the text area, the bitmap fonts ----

Result GraphicCacheCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // The window is required because its client size sets the size of the snapshot.
  if (args.Count() < 1 || engine.layerList == nullptr || gGameWindow == nullptr) return nullptr;
  GraphicLayerListSnapshot(*engine.layerList, args.Int(0), gGameWindow->clientWidth, gGameWindow->clientHeight);
  return nullptr;
}

Result GraphicCacheDeleteCommand(ScriptEngine& engine, const ScriptArguments&) {
  if (engine.layerList != nullptr) GraphicLayerListSnapshotFree(*engine.layerList);
  return nullptr;
}

Result GraphicTextRectCommand(ScriptEngine& engine, const ScriptArguments& args) {
  OnLayer(engine, args, 5, [&](GraphicLayer& layer) {
    layer.textArea = WindowRect{args.Int(1), args.Int(2), args.Int(3), args.Int(4)};
    // Must follow the new area, so that the next text starts inside it and not where the old one
    // left off.
    GraphicLayerTextCursorReset(layer);
  });
  return nullptr;
}

// The loader is a template argument, so one handler serves both bitmap fonts. Its result is not
// passed on to the script.
template <bool (*kLoad)(std::string_view)>
Result FontSetCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  kLoad(args.Text(0));
  return nullptr;
}

template <bool (*kPut)(GraphicLayer&, int32_t)>
Result FontGlyphCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // The glyph goes to the layer of the current text window; the argument is the glyph's number and
  // not a layer's. Without such a layer the command does nothing.
  if (args.Count() < 1 || engine.textWindowLayer == nullptr) return nullptr;
  kPut(*engine.textWindowLayer, args.Int(0));
  return nullptr;
}

}  // namespace

void GraphicLayerCommandsRegister() {
  ScriptCommandHandlerSet("GraphicLoad", GraphicLoadCommand<kBlendNormal, kShow>);
  ScriptCommandHandlerSet("GraphicLoadADD", GraphicLoadCommand<kBlendAdd, kShow>);
  ScriptCommandHandlerSet("GraphicLoadSUB", GraphicLoadCommand<kBlendSub, kShow>);
  // The plain form hides the layer before loading, while the two blending forms below hide it
  // after.
  ScriptCommandHandlerSet("GraphicLoadHide", GraphicLoadCommand<kBlendNormal, kHideBeforeLoading>);
  ScriptCommandHandlerSet("GraphicLoadHideADD", GraphicLoadCommand<kBlendAdd, kHideAfterLoading>);
  ScriptCommandHandlerSet("GraphicLoadHideSUB", GraphicLoadCommand<kBlendSub, kHideAfterLoading>);
  ScriptCommandHandlerSet("GraphicMove", GraphicMoveCommand);
  ScriptCommandHandlerSet("GraphicShow", GraphicShowCommand<1>);
  ScriptCommandHandlerSet("GraphicHide", GraphicShowCommand<0>);
  ScriptCommandHandlerSet("GraphicDelete", GraphicDeleteCommand);
  ScriptCommandHandlerSet("GraphicTransmittance", GraphicTransmittanceCommand);
  ScriptCommandHandlerSet("GraphicTransmittanceScroll", GraphicTransmittanceScrollCommand);
  // This wait and GraphicScrollWait share one polling handler and differ only in the test they are
  // given. The scale and rotation motions have no wait of their own in this table.
  ScriptCommandHandlerSet("GraphicTransmittanceScrollWait", MotionWaitCommand<Fading>);
  ScriptCommandHandlerSet("GraphicScroll", GraphicScrollCommand);
  ScriptCommandHandlerSet("GraphicScrollLoop", GraphicScrollLoopCommand);
  ScriptCommandHandlerSet("GraphicScrollWait", MotionWaitCommand<ScrollingToAStop>);
  ScriptCommandHandlerSet("GraphicScale", GraphicScaleCommand);
  ScriptCommandHandlerSet("GraphicScaleCenter", GraphicScaleCenterCommand);
  ScriptCommandHandlerSet("GraphicScaleScroll", GraphicScaleScrollCommand);
  ScriptCommandHandlerSet("GraphicRotate", GraphicRotateCommand);
  ScriptCommandHandlerSet("GraphicRotateCenter", GraphicRotateCenterCommand);
  ScriptCommandHandlerSet("GraphicRotateScroll", GraphicRotateScrollCommand);
  ScriptCommandHandlerSet("GraphicRotateScrollLoop", GraphicRotateScrollLoopCommand);
  // The last two arguments are right and bottom here, but width and height in the form below.
  ScriptCommandHandlerSet("GraphicCopy", GraphicCopyCommand<false>);
  ScriptCommandHandlerSet("GraphicCopy2", GraphicCopyCommand<true>);
  ScriptCommandHandlerSet("GraphicFilter", GraphicFilterCommand);
  ScriptCommandHandlerSet("GraphicSwap", GraphicSwapCommand);
  ScriptCommandHandlerSet("GraphicCache", GraphicCacheCommand);
  ScriptCommandHandlerSet("GraphicCacheDelete", GraphicCacheDeleteCommand);
  ScriptCommandHandlerSet("GraphicTextRect", GraphicTextRectCommand);
  ScriptCommandHandlerSet("GraphicFontSet", FontSetCommand<GraphicFontImageLoad>);
  ScriptCommandHandlerSet("GraphicFont", FontGlyphCommand<GraphicLayerTextPutGraphicGlyph>);
  ScriptCommandHandlerSet("OriginalFontSet", FontSetCommand<OriginalFontImageLoad>);
  ScriptCommandHandlerSet("OriginalFont", FontGlyphCommand<GraphicLayerTextPutOriginal>);
}
