// The graphics library's side of the windows: a window's layer list is a
// GraphicLayerList, with its dirty rectangle, its animation and the particle
// state, and the screen update composes it in software.
#pragma once

#include "shell/window_graphics.h"

class LayerWindowGraphics : public WindowGraphics {
 public:
  GraphicLayerList* LayerListCreate() override;
  void LayerListDelete(GraphicLayerList* list) override;
  WindowRect LayerListDirtyTake(GraphicLayerList* list) override;
  void LayerListDirtyAdd(GraphicLayerList* list, const WindowRect& rect) override;
  bool LayerListDirtyEmpty(GraphicLayerList* list) override;
  bool LayerListAnimationDue(GraphicLayerList* list, uint32_t elapsedMs) override;
  void ComposeGdi(EngineWindow& window, const WindowRect& dirty, bool leaveOutParticles) override;
  bool ParticleEffectRunning() override;

  // PLACEHOLDER until the display device draws the windows: no GPU device, full screen
  // is the window system's own, and there is no vertical-blank wait.
  bool Direct3DReady() override { return false; }
  bool DirectDrawExists() override { return false; }
  bool SceneBegin() override { return false; }
  void ComposeDirect3D(EngineWindow&, const WindowRect&) override {}
  void CaptureIfRequested(EngineWindow&) override {}
  void Present() override {}
  void DeviceFollowFullScreen() override {}
  bool DisplayFullScreenEnter(int32_t, int32_t) override { return true; }
  void DisplayFullScreenLeave() override {}
  void WaitVBlank() override {}
};

// Installs the layer lists for every window made from now on (start-up,
// before the first window); the uninstall restores what stood before.
void LayerWindowGraphicsInstall();
void LayerWindowGraphicsUninstall();
