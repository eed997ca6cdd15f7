#include "graphics/window_layers.h"

#include <mutex>
#include <new>

#include "graphics/graphic_layer.h"
#include "graphics/particle_state.h"
#include "shell/screen_lock.h"

namespace {

LayerWindowGraphics gLayerWindowGraphics;
WindowGraphics* gBefore = nullptr;
bool gInstalled = false;

}  // namespace

GraphicLayerList* LayerWindowGraphics::LayerListCreate() { return new (std::nothrow) GraphicLayerList; }

void LayerWindowGraphics::LayerListDelete(GraphicLayerList* list) {
  if (list == nullptr) return;
  // The frame thread may be drawing it.
  std::lock_guard lock(gScreenLock);
  delete list;
}

WindowRect LayerWindowGraphics::LayerListDirtyTake(GraphicLayerList* list) {
  if (list == nullptr) return {};
  std::lock_guard lock(gScreenLock);
  const WindowRect dirty = list->dirty;
  list->dirty = {};
  return dirty;
}

void LayerWindowGraphics::LayerListDirtyAdd(GraphicLayerList* list, const WindowRect& rect) {
  if (list == nullptr) return;
  std::lock_guard lock(gScreenLock);
  DirtyRectAdd(*list, rect.left, rect.top, rect.right, rect.bottom);
}

bool LayerWindowGraphics::LayerListDirtyEmpty(GraphicLayerList* list) {
  if (list == nullptr) return true;
  std::lock_guard lock(gScreenLock);
  return list->dirty.Empty();
}

bool LayerWindowGraphics::ParticleEffectRunning() { return gParticleKind.load() != kParticleNone; }

void LayerWindowGraphicsInstall() {
  if (gInstalled) return;
  gBefore = WindowGraphicsSet(&gLayerWindowGraphics);
  gInstalled = true;
}

void LayerWindowGraphicsUninstall() {
  if (!gInstalled) return;
  WindowGraphicsSet(gBefore);
  gBefore = nullptr;
  gInstalled = false;
}
