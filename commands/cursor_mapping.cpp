/*
 * Converts pointer positions from screen to game coordinates. Both functions work on local copies
 * inside a main-thread call and hand the result back through their reference parameters.
 */
#include "commands/cursor_mapping.h"

#include <functional>

#include "platform/window/cursor.h"
#include "platform/window/window.h"

namespace {

// The window's placement and scale are the main thread's to read.
void OnMainThread(const std::function<void()>& work) {
  // Already on the main thread, the work runs directly without a cross-thread call.
  if (WindowSystemIsMainThread()) {
    work();
  } else {
    WindowMainThreadCall([&] {
      work();
      return intptr_t{0};
    });
  }
}

}  // namespace

void CursorScreenToGame(WindowHandle window, int32_t& x, int32_t& y) {
  int32_t mappedX = x, mappedY = y;
  OnMainThread([&] { WindowScreenToClient(window, mappedX, mappedY); });
  x = mappedX, y = mappedY;
}

void CursorGamePositionGet(WindowHandle window, int32_t& x, int32_t& y) {
  int32_t mappedX = 0, mappedY = 0;
  OnMainThread([&] {
    // If the position can't be read, the conversion is skipped and the caller gets 0, 0.
    if (CursorPositionGet(mappedX, mappedY)) WindowScreenToClient(window, mappedX, mappedY);
  });
  x = mappedX, y = mappedY;
}
