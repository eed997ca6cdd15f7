// Screen shakes: the whole picture moved back and forth by a few pixels for
// a short time, on the game thread. The ordinary mode draws displaced copies
// of the picture on screen into the back buffer on black; with the display
// device the layer list's view offset moves the view and the frame thread
// draws it.
//
// A shake runs every one of its steps: neither skip input nor a pending
// click shortens it. Only the exit request cuts its waits short.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class EngineWindow;
struct GraphicLayerList;

struct QuakeOffset {
  int32_t dx = 0;
  int32_t dy = 0;
  bool operator==(const QuakeOffset&) const = default;
};

// The displacements of shake type 1..6 for the amplitude b, in the order they
// are shown (y down); empty for another type.
std::vector<QuakeOffset> QuakeDisplacements(int32_t type, int32_t amplitude);

// How long each displacement is shown: a, or the type's default (100 ms for
// types 1 to 4, 50 for 5 and 6) when a < 0. With TransitionWaitType exactly 1
// a is the whole shake's time instead, shared by its steps.
int32_t QuakeStepTime(int32_t type, int32_t a, int32_t waitType);

// The view offset that shows the picture moved by (dx, dy) on the screen:
// the view's y axis points up.
void QuakeViewOffset(int32_t dx, int32_t dy, float& x, float& y, float& z);

// Told of every change of a view offset by a shake, under gScreenLock; tests
// record the steps as the frame thread would draw them.
extern std::atomic<void (*)(const GraphicLayerList& list)> gQuakeViewObserver;

// Shakes the window's picture: type 1..6, step time a (< 0: the default),
// amplitude b. True when a shake ran; false without a layer list, for
// another type and while gTransitionSkip is set.
bool ScreenQuake(EngineWindow& window, int32_t type, int32_t a, int32_t b);

// The six shakes; ScreenQuake calls them with drawing held (ordinary mode).
bool QuakeVertical(EngineWindow& window, int32_t a, int32_t b);
bool QuakeHorizontal(EngineWindow& window, int32_t a, int32_t b);
bool QuakeDiagonal(EngineWindow& window, int32_t a, int32_t b);
bool QuakeDiagonalReverse(EngineWindow& window, int32_t a, int32_t b);
bool QuakeIrregularSmall(EngineWindow& window, int32_t a, int32_t b);
bool QuakeIrregularLarge(EngineWindow& window, int32_t a, int32_t b);
