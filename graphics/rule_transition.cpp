/*
 * Runs a rule transition as 256 timed steps, in one of two ways. ScreenUserTransition checks the
 * settings, holds drawing, has the new frame composed and picks the type; RuleRun then either sets
 * the progress of a mask layer on the display device or mixes rows of the old copy and the
 * composition into the back buffer. Both ways measure time from one start and stop early when
 * TransitionPoll returns true. Once drawing is held, TransitionFinalRedraw follows whether or not
 * a type ran.
 */
#include "graphics/rule_transition.h"

#include <vector>

#include "graphics/image.h"
#include "graphics/rule_pixels.h"
#include "graphics/transition_frame.h"
#include "graphics/transition_mask_layer.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"

namespace {

using RuleRow = void (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, int32_t, int32_t);

int64_t StepDue(const TransitionFrame& f, int32_t s) { return TransitionMulDiv(s, f.ms, kRuleSteps); }

// The display device's path: the old frame as the mask layer with the rule's
// blue bytes as its mask, drawn by the rule program over the live new frame.
bool RuleRunGpu(TransitionFrame& f, const Image& rule, int32_t ruleMode) {
  TransitionMask mask;
  // Failing to set up the mask or the layer only drops the effect: the transition still counts as
  // run.
  if (!mask.Make(f.screenWidth, f.screenHeight)) return true;
  RuleMaskValues(rule, mask.width, mask.height, mask.values.data());
  TransitionMaskLayer layer;
  if (!layer.Open(f, &mask, ruleMode)) return true;
  const uint32_t start = TransitionNow();
  for (int32_t s = 1; s <= kRuleSteps; ++s) {
    // Unlike in the ordinary path, a late step is still set here; it only skips the wait.
    layer.ProgressSet(RuleProgress(s));
    const int64_t due = StepDue(f, s), e = TransitionElapsed(start, TransitionNow());
    if (e < due) TransitionSleep(static_cast<uint32_t>(due - e));
    if (TransitionPoll(f, false)) return true;
  }
  return true;
}

bool RuleRun(TransitionFrame& f, const Image& rule, int32_t ruleMode, RuleRow rowRule) {
  if (f.direct3D) return RuleRunGpu(f, rule, ruleMode);
  // A separate copy is needed because every drawn step overwrites the back buffer, and the row
  // functions take no input as output.
  Image old;
  if (!TransitionOldFrameCopy(f, old)) return true;
  std::vector<uint8_t> values;
  RuleValuesBuild(rule, f.left, f.top, f.right, f.bottom, values);
  Image& back = f.window->backBuffer;
  const Image& next = f.window->composition;
  const int32_t width = f.width();
  const uint32_t start = TransitionNow();
  for (int32_t s = 1; s <= kRuleSteps; ++s) {
    const int64_t due = StepDue(f, s);
    // Only a step whose time lies ahead is drawn and shown.
    if (TransitionElapsed(start, TransitionNow()) < due) {
      TransitionParticlesRecompose(f);
      for (int32_t y = f.top; y < f.bottom; ++y) {
        // One index serves back, old and next, so the three must share one layout; the rule values
        // start at the rectangle's corner instead.
        const size_t at = back.WordIndex(f.left, y);
        rowRule(back.colourPixels() + at, old.colourPixels() + at, next.colourPixels() + at,
                values.data() + static_cast<size_t>(y - f.top) * static_cast<size_t>(width), width, s);
      }
      ImageChanged(back);
      TransitionPresentFrameRect(f);
    }
    const int64_t e = TransitionElapsed(start, TransitionNow());
    if (e < due) TransitionSleep(static_cast<uint32_t>(due - e));
    if (TransitionPoll(f, true)) return true;
  }
  // The last steps may have been late and left undrawn, so the loop alone does not guarantee the
  // final picture.
  TransitionPresentWindow(f);
  return true;
}

}  // namespace

bool RuleTransitionHard(TransitionFrame& frame, const Image& rule) { return RuleRun(frame, rule, 1, RuleHardRow); }

bool RuleTransitionSoft(TransitionFrame& frame, const Image& rule) { return RuleRun(frame, rule, 2, RuleSoftRow); }

bool ScreenUserTransition(EngineWindow& window, int32_t type, const Image& rule, int32_t ms, const WindowRect* rect) {
  if (window.layerList == nullptr) return false;
  TransitionDrawingHold(window);
  const AppSettings& settings = *gAppSettings;
  bool result = false;
  if (settings.gTransitionSkip.load() != 1 && TransitionModeSnapshot() != -1 && (type == 1 || type == 2)) {
    TransitionFrame frame;
    // A negative ms must become 0 before the cast: -1 would turn into 4294967295 ms.
    if (TransitionFrameMake(window, rect, static_cast<uint32_t>(ms > 0 ? ms : 0), frame)) {
      TransitionNewFrameCompose(frame);
      result = type == 1 ? RuleTransitionHard(frame, rule) : RuleTransitionSoft(frame, rule);
    }
  }
  TransitionFinalRedraw(window);
  return result;
}
