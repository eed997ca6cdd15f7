/*
 * Works out how long a screen transition lasts and hands it to the routine for its type.
 * ScreenTransition resolves the duration first, then holds drawing, reads the mode once, shortens
 * the duration by it, builds the frame and composes the new picture before TransitionTypeRun
 * starts. Once drawing is held, control must reach TransitionFinalRedraw, also when nothing ran.
 */
#include "graphics/screen_transition.h"

#include <algorithm>

#include "graphics/transition_frame.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"

int32_t TransitionDefaultMs(int32_t type) {
  if (type == 1) return 50;
  if (type == 2) return 100;
  if (type >= 3 && type <= 6) return 50;
  if (type >= 7 && type <= 10) return 100;
  if (type >= 11 && type <= 19) return 50;
  if (type == 20) return 10;
  if (type >= 21 && type <= 28) return 100;
  return 1000;
}

int32_t TransitionDurationResolve(int32_t type, int32_t ms, int32_t waitType) {
  // Only a negative ms is replaced; 0 stays 0. Type 2 gets its 100 ms default with waitType 0 but
  // 1000 with waitType 1, and other waitType values give 1000 for every type.
  if (ms < 0) ms = waitType == 0 || (waitType == 1 && type != 2) ? TransitionDefaultMs(type) : 1000;
  return std::max(ms, 0);
}

uint32_t TransitionModeSpeedUp(uint32_t ms, int32_t mode) {
  // 1000 ms become 250, and 3 ms become 1 rather than 0.
  if (mode == 0) return std::max(ms / 4, 1u);
  if (mode == 1) return std::max(ms / 2, 1u);
  return ms;
}

bool TransitionTypeRun(TransitionFrame& frame, int32_t type) {
  if (type < 1 || type > kTransitionTypeCount) return false;
  if (type == 1) return TransitionDither(frame);
  if (type == 2) return frame.waitType == 0 ? TransitionCrossFade(frame) : TransitionCrossFadeTimed(frame);
  // Each test relies on the ones above it: here type is 3 to 6.
  if (type <= 6) return TransitionWipe(frame, type);
  if (type <= 10) return TransitionBlinds(frame, type);
  if (type <= 14) return TransitionStaggeredWipe(frame, type);
  if (type <= 18) return TransitionSoftWipe(frame, type);
  if (type <= 20) return TransitionTileDissolve(frame, type);
  if (type <= 22) return TransitionQuarterSplit(frame, type);
  if (type <= 28) return TransitionSplitWipe(frame, type);
  return TransitionSlideOut(frame, type);
}

bool ScreenTransition(EngineWindow& window, int32_t type, int32_t ms, const WindowRect* rect) {
  AppSettings& settings = *gAppSettings;
  const uint32_t duration = static_cast<uint32_t>(TransitionDurationResolve(type, ms, settings.TransitionWaitType));
  if (window.layerList == nullptr) return false;
  TransitionDrawingHold(window);
  const int32_t mode = TransitionModeSnapshot();
  bool result = false;
  if (settings.gTransitionSkip.load() != 1 && mode != -1) {
    TransitionFrame frame;
    // An empty or inverted rectangle runs no type.
    if (TransitionFrameMake(window, rect, TransitionModeSpeedUp(duration, mode), frame)) {
      frame.mode = mode;  // the one reading of this transition
      TransitionNewFrameCompose(frame);
      result = TransitionTypeRun(frame, type);
    }
  }
  TransitionFinalRedraw(window);
  return result;
}
