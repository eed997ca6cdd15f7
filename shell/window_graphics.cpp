#include "shell/window_graphics.h"

#include <atomic>

namespace {

WindowGraphicsAbsent gAbsent;
std::atomic<WindowGraphics*> gGraphics{nullptr};

}  // namespace

WindowGraphics& WindowGraphicsCurrent() {
  WindowGraphics* graphics = gGraphics.load();
  return graphics ? *graphics : gAbsent;
}

WindowGraphics* WindowGraphicsSet(WindowGraphics* graphics) { return gGraphics.exchange(graphics); }
