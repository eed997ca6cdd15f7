// The graphics library's side of the windows: a window's layer list is a
// GraphicLayerList, with its dirty rectangle and the particle state. The
// composition and the display device are still the shell's stand-ins.
#pragma once

#include "shell/window_graphics.h"

class LayerWindowGraphics : public WindowGraphicsPlaceholder {
 public:
  GraphicLayerList* LayerListCreate() override;
  void LayerListDelete(GraphicLayerList* list) override;
  WindowRect LayerListDirtyTake(GraphicLayerList* list) override;
  void LayerListDirtyAdd(GraphicLayerList* list, const WindowRect& rect) override;
  bool LayerListDirtyEmpty(GraphicLayerList* list) override;
  bool ParticleEffectRunning() override;
};

// Installs the layer lists for every window made from now on (start-up,
// before the first window); the uninstall restores what stood before.
void LayerWindowGraphicsInstall();
void LayerWindowGraphicsUninstall();
