#include "shell/window_graphics.h"

#include <algorithm>
#include <atomic>

#include "shell/layer_list_placeholder.h"

namespace {

WindowGraphicsPlaceholder gPlaceholder;
std::atomic<WindowGraphics*> gGraphics{nullptr};

}  // namespace

WindowGraphics& WindowGraphicsCurrent() {
  WindowGraphics* graphics = gGraphics.load();
  return graphics ? *graphics : gPlaceholder;
}

WindowGraphics* WindowGraphicsSet(WindowGraphics* graphics) { return gGraphics.exchange(graphics); }

GraphicLayerList* WindowGraphicsPlaceholder::LayerListCreate() {
  return new GraphicLayerList;
}

void WindowGraphicsPlaceholder::LayerListDelete(GraphicLayerList* list) { delete list; }

WindowRect WindowGraphicsPlaceholder::LayerListDirtyTake(GraphicLayerList* list) {
  if (!list) return {};
  WindowRect dirty = list->dirty;
  list->dirty = {};
  return dirty;
}

void WindowGraphicsPlaceholder::LayerListDirtyAdd(GraphicLayerList* list, const WindowRect& rect) {
  if (!list || rect.Empty()) return;
  WindowRect& dirty = list->dirty;
  if (dirty.Empty()) {
    dirty = rect;
    return;
  }
  dirty = {std::min(dirty.left, rect.left), std::min(dirty.top, rect.top), std::max(dirty.right, rect.right),
           std::max(dirty.bottom, rect.bottom)};
}

bool WindowGraphicsPlaceholder::LayerListDirtyEmpty(GraphicLayerList* list) {
  return !list || list->dirty.Empty();
}
