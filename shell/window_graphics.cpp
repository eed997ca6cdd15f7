/*
 * Keeps the installed graphics implementation in an atomic pointer and falls back to gPlaceholder
 * while it is null.
 */
#include "shell/window_graphics.h"

#include <atomic>

namespace {

WindowGraphicsPlaceholder gPlaceholder;
std::atomic<WindowGraphics*> gGraphics{nullptr};

}  // namespace

WindowGraphics& WindowGraphicsCurrent() {
  WindowGraphics* graphics = gGraphics.load();
  return graphics ? *graphics : gPlaceholder;
}

// Returns the previous pointer, deleting nothing.
WindowGraphics* WindowGraphicsSet(WindowGraphics* graphics) { return gGraphics.exchange(graphics); }
