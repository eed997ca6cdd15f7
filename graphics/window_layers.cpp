/*
 * Connects the window code to layer lists, software composition and the display device through one
 * object that holds no state of its own. The window code calls it through the WindowGraphics
 * interface once LayerWindowGraphicsInstall has registered it. Calls that touch a list's dirty
 * rectangle, compose it or delete it hold gScreenLock, because the frame thread may be using the
 * same list. A missing list is accepted everywhere and treated as having nothing to draw.
 */
#include "graphics/window_layers.h"

#include <mutex>
#include <new>

#include "graphics/display_device.h"
#include "graphics/graphic_layer.h"
#include "graphics/layer_animate.h"
#include "graphics/layer_compose.h"
#include "graphics/layer_compose_d3d.h"
#include "graphics/particle_state.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

namespace {

LayerWindowGraphics gLayerWindowGraphics;
// What WindowGraphicsSet returned at install time, kept for the uninstall.
WindowGraphics* gBefore = nullptr;
bool gInstalled = false;

}  // namespace

// Null when memory runs out; the other methods accept a null list.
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
  // Read and cleared under one hold of the lock, so a rectangle added by another thread in between
  // cannot be lost.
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

bool LayerWindowGraphics::LayerListAnimationDue(GraphicLayerList* list, uint32_t elapsedMs) {
  if (list == nullptr) return false;
  return GraphicLayerListAnimate(*list, elapsedMs);
}

void LayerWindowGraphics::ComposeGdi(EngineWindow& window, const WindowRect& dirty, bool leaveOutParticles) {
  if (window.layerList == nullptr) return;
  std::lock_guard lock(gScreenLock);
  const PixelRect clip{dirty.left, dirty.top, dirty.right, dirty.bottom};
  // The two layer numbers span the whole range, so only the particle flag can leave something out.
  GraphicLayerListCompose(*window.layerList, window.composition, clip, kLayerNumberHighest, kLayerNumberLowest,
                          leaveOutParticles ? kComposeSkipParticles : 0);
}

bool LayerWindowGraphics::ParticleEffectRunning() { return gParticleKind.load() != kParticleNone; }

bool LayerWindowGraphics::Direct3DReady() { return Direct3DActive(); }

bool LayerWindowGraphics::DirectDrawExists() { return gDirectDraw.load(); }

bool LayerWindowGraphics::SceneBegin(EngineWindow& window) {
  const GraphicLayerList* list = window.layerList;
  // A window without a list still gets its scene, with the view at zero offset.
  if (list == nullptr) return D3DSceneBegin(0, 0, 0);
  return D3DSceneBegin(list->viewOffsetX, list->viewOffsetY, list->viewOffsetZ);
}

void LayerWindowGraphics::ComposeDirect3D(EngineWindow& window, const WindowRect&) {
  // The device draws the whole screen every frame: the dirty rectangle is no clip.
  if (window.layerList == nullptr) return;
  std::lock_guard lock(gScreenLock);
  GraphicLayerListCompose(*window.layerList, window.composition, kClipUnbounded, kLayerNumberHighest,
                          kLayerNumberLowest, kComposeDirect3D);
}

void LayerWindowGraphics::CaptureIfRequested(EngineWindow& window) {
  if (window.layerList == nullptr) return;
  std::lock_guard lock(gScreenLock);
  // The request is tested under the lock, together with the capture it starts. It is not cleared
  // here.
  if (window.layerList->captureRequest) GraphicLayerListCaptureFrameD3D(*window.layerList, window.composition);
}

void LayerWindowGraphics::Present() { D3DPresent(); }

void LayerWindowGraphics::DeviceFollowFullScreen() { D3DDeviceRecreateOnModeChange(); }

bool LayerWindowGraphics::DisplayFullScreenEnter(int32_t width, int32_t height) {
  // The leading :: is needed: the method's own name hides the free function, and the call would
  // not compile without it.
  return ::DisplayFullScreenEnter(gDisplayWindow, width, height);
}

void LayerWindowGraphics::DisplayFullScreenLeave() { ::DisplayFullScreenLeave(gDisplayWindow); }

void LayerWindowGraphics::WaitVBlank() { DisplayWaitVBlank(); }

void LayerWindowGraphicsInstall() {
  // A second install must do nothing. It would store this object itself in gBefore, and the
  // uninstall could then no longer restore the earlier one.
  if (gInstalled) return;
  gBefore = WindowGraphicsSet(&gLayerWindowGraphics);
  gInstalled = true;
}

void LayerWindowGraphicsUninstall() {
  if (!gInstalled) return;
  // Must come before gBefore is cleared. Without a matching install the function has already
  // returned, so it never sets a null by mistake.
  WindowGraphicsSet(gBefore);
  gBefore = nullptr;
  gInstalled = false;
}
