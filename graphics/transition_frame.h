// What every screen transition shares: the rectangle and timing of one
// transition, drawing held while it runs, the new frame composed into the
// window's composition image, the old frame kept from the back buffer, the
// step timers, the poll for exit and skip, presenting, and the final redraw
// that always ends on the whole new frame.
//
// Everything here runs on the game thread. Time comes from the program's
// clock (platform/system/clock.h) in wrapping milliseconds, compared by
// difference; every product of a time is 64-bit. Waits are slept in short
// slices and end early when the program is closing.
#pragma once

#include <cstdint>

#include "graphics/image.h"
#include "platform/window/messages.h"

class EngineWindow;
struct GraphicLayerList;

// One transition: the clamped rectangle, the duration after the default and
// the mode's speed-up, the timing setting and the transition mode read once.
struct TransitionFrame {
  EngineWindow* window = nullptr;
  GraphicLayerList* list = nullptr;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  uint32_t ms = 0;
  int32_t waitType = 0;   // TransitionWaitType
  int32_t mode = 2;       // -1..2
  bool direct3D = false;  // the display device draws the window

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool stepBased() const { return waitType < 2; }
  WindowRect rect() const { return {left, top, right, bottom}; }
};

// The transition mode as the dispatcher reads it once: values below -1 count
// as -1, above 2 as 2.
int32_t TransitionModeSnapshot();

// Fills the frame for the window: the given rectangle (null: the screen)
// clamped to the screen and the window's pictures, the timing setting and the
// mode as read now. False when the window has no layer list or pictures to
// draw in, or the rectangle is empty after the clamp; ms is taken as given.
bool TransitionFrameMake(EngineWindow& window, const WindowRect* rect, uint32_t ms, TransitionFrame& frame);

// Under gScreenLock sets the window's drawing-stopped flag: from now on
// neither commands nor the frame thread change the screen.
void TransitionDrawingHold(EngineWindow& window);
// Composes the new frame (every layer) into the composition image within the
// rectangle, under gScreenLock.
void TransitionNewFrameCompose(const TransitionFrame& frame);
// While a particle effect runs: composes the whole new frame again, under
// gScreenLock, so that the particles keep moving in it. True when it did.
bool TransitionParticlesRecompose(const TransitionFrame& frame);
// The final redraw, under gScreenLock: clears the drawing-stopped flag, marks
// the whole screen dirty and updates it. While the GPU draws, the frame
// thread draws that frame and this waits for it.
void TransitionFinalRedraw(EngineWindow& window);

// A copy of the back buffer (the old frame) into a new image of its size.
bool TransitionOldFrameCopy(const TransitionFrame& frame, Image& old);

// True when the transition must end now: the exit or shutdown request, a
// skip the window allows, or (ordinaryLoop) the drawing-stopped flag no
// longer set.
bool TransitionPoll(const TransitionFrame& frame, bool ordinaryLoop);

// Sleeps ms in slices; false when the exit or shutdown request cut it short.
bool TransitionSleep(uint32_t ms);
// ms between two clock readings.
inline uint32_t TransitionElapsed(uint32_t since, uint32_t now) { return now - since; }
// a x b / c in 64 bits (c > 0), as the due times of the steps need it.
inline int64_t TransitionMulDiv(int64_t a, int64_t b, int64_t c) { return c > 0 ? a * b / c : 0; }

// Presents a rectangle of the back buffer (clipped to the transition's), or
// the whole window. Nothing in GPU mode.
void TransitionPresentRect(const TransitionFrame& frame, int32_t left, int32_t top, int32_t right, int32_t bottom);
void TransitionPresentFrameRect(const TransitionFrame& frame);
void TransitionPresentWindow(const TransitionFrame& frame);

// Copies the new frame (composition image) into the back buffer over a
// rectangle, clipped to the transition's.
void TransitionCopyNew(const TransitionFrame& frame, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Draws the rectangle (left, top, right, bottom) of src into the back buffer
// moved by (dx, dy), clipped to clip and to the transition's rectangle.
void TransitionDrawMoved(const TransitionFrame& frame, const Image& src, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t dx, int32_t dy, const WindowRect& clip);

// The steps of a type, timed the two ways. A step draws its piece and names
// up to two rectangles to present under step-based timing.
struct TransitionStepPieces {
  WindowRect piece[2];
  int32_t count = 0;
  void Add(const WindowRect& r) {
    if (count < 2) piece[count++] = r;
  }
};

// Runs steps 0..n-1. Step-based: each step draws, presents its pieces, then
// sleeps stepMs minus what it took. Time-based: each step draws and, when it
// is early (elapsed < due(k)), presents the whole rectangle and sleeps until
// due(k); a late step is shown with the next one presented. After each step
// the poll may end it. A loop that ends normally presents the whole window.
// Draw: void(int32_t k, TransitionStepPieces&); Due: int64_t(int32_t k).
// With present false nothing is presented at all (the GPU paths, whose frames
// the frame thread draws). Always true.
template <class Draw, class Due>
bool TransitionRunSteps(const TransitionFrame& frame, int32_t n, uint32_t stepMs, bool ordinaryLoop, bool present,
                        Draw&& draw, Due&& due);

// The clock the transitions run on.
uint32_t TransitionNow();

template <class Draw, class Due>
bool TransitionRunSteps(const TransitionFrame& frame, int32_t n, uint32_t stepMs, bool ordinaryLoop, bool present,
                        Draw&& draw, Due&& due) {
  if (frame.stepBased()) {
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t t0 = TransitionNow();
      TransitionStepPieces pieces;
      draw(k, pieces);
      if (present)
        for (int32_t i = 0; i < pieces.count; ++i)
          TransitionPresentRect(frame, pieces.piece[i].left, pieces.piece[i].top, pieces.piece[i].right,
                                pieces.piece[i].bottom);
      const uint32_t took = TransitionElapsed(t0, TransitionNow());
      if (stepMs > took) TransitionSleep(stepMs - took);
      if (TransitionPoll(frame, ordinaryLoop)) return true;
    }
  } else {
    const uint32_t start = TransitionNow();
    for (int32_t k = 0; k < n; ++k) {
      TransitionStepPieces pieces;
      draw(k, pieces);
      const int64_t d = due(k);
      if (TransitionElapsed(start, TransitionNow()) < d) {
        if (present) TransitionPresentFrameRect(frame);
        const int64_t e = TransitionElapsed(start, TransitionNow());
        if (e < d) TransitionSleep(static_cast<uint32_t>(d - e));
      }
      if (TransitionPoll(frame, ordinaryLoop)) return true;
    }
  }
  if (present) TransitionPresentWindow(frame);
  return true;
}
