// The graphics library's side of the windows: a window's layer list is a
// GraphicLayerList, with its dirty rectangle, its animation and the particle
// state; the screen update composes it in software, or through the display
// device while that draws.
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

  // The display device: in drawing mode 1 the GPU device draws the windows.
  bool Direct3DReady() override;
  bool DirectDrawExists() override;
  bool SceneBegin(EngineWindow& window) override;
  void ComposeDirect3D(EngineWindow& window, const WindowRect& dirty) override;
  void CaptureIfRequested(EngineWindow& window) override;
  void Present() override;
  void DeviceFollowFullScreen() override;
  bool DisplayFullScreenEnter(int32_t width, int32_t height) override;
  void DisplayFullScreenLeave() override;
  void WaitVBlank() override;
};

// Installs the layer lists for every window made from now on (start-up,
// before the first window); the uninstall restores what stood before.
void LayerWindowGraphicsInstall();
void LayerWindowGraphicsUninstall();
