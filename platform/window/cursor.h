// Stands in for the system's mouse cursors: cursor objects (the arrow, and
// cursors made from cursor-file pictures, animated ones included), setting the
// cursor, the display count that hides it below zero, a class cursor per
// window, and the cursor position.
//
// Cursor objects may be made and destroyed on any thread; setting the cursor
// and the display count act on the main thread (calls from other threads are
// queued there). The hidden state is layered over the cursor set, so a later
// CursorSet does not show a hidden cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window/messages.h"

using CursorHandle = uintptr_t;  // 0 = none

// The standard arrow (never destroyed).
CursorHandle CursorArrow();
// A cursor from the bytes of a cursor file (an icon directory of type 2 whose
// first entry gives the hotspot; the picture may be a device-independent
// bitmap with its mask, or PNG). 0 when the bytes are not a cursor.
CursorHandle CursorCreateFromFile(const uint8_t* data, size_t size);
// An animated cursor from frames already taken out of an animated-cursor
// file: each frame is the bytes of one cursor file; steps lists the frame of
// each step and rates its time in 1/60 s (both may be empty: every frame in
// order, each for defaultRate). 0 when no frame decodes.
struct CursorAnimation {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> steps;
  std::vector<uint32_t> rates;
  uint32_t defaultRate = 10;
};
CursorHandle CursorCreateAnimated(const CursorAnimation& animation);
// Frees a cursor; a window still using it falls back to the arrow.
void CursorDestroy(CursorHandle cursor);
bool CursorIsValid(CursorHandle cursor);
// The hotspot and frame count of a cursor (for checks and tests).
bool CursorInfoGet(CursorHandle cursor, int32_t& hotspotX, int32_t& hotspotY, int32_t& width, int32_t& height,
                   size_t& frames);

// Sets the cursor shown over the program's windows; returns the previous one.
CursorHandle CursorSet(CursorHandle cursor);
CursorHandle CursorCurrent();
// Raises (show) or lowers the display count and returns the new count; the
// cursor is hidden while the count is below 0.
int CursorShow(bool show);
int CursorShowCount();
// The class cursor of a window, set by the default procedure on WM_SETCURSOR.
void WindowClassCursorSet(WindowHandle window, CursorHandle cursor);
CursorHandle WindowClassCursorGet(WindowHandle window);
// The cursor position in screen coordinates. Setting it is refused (false)
// where the window system lets no program move the pointer (Wayland).
bool CursorPositionGet(int32_t& x, int32_t& y);
bool CursorPositionSet(int32_t x, int32_t y);
