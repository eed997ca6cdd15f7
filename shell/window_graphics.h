// What the window base class needs of the graphics library: the layer list
// of a window with its dirty rectangle and animation, the composition of the
// layers, the display device and the vertical-blank wait. The graphics
// library installs its implementation at start-up; a shell without it has
// windows without layers (WindowGraphicsAbsent).
#pragma once

#include <cstdint>

#include "platform/window/messages.h"

class EngineWindow;
struct GraphicLayerList;  // defined by the graphics library

class WindowGraphics {
 public:
  virtual ~WindowGraphics() = default;
  virtual GraphicLayerList* LayerListCreate() = 0;
  virtual void LayerListDelete(GraphicLayerList* list) = 0;
  // The dirty rectangle, taken and emptied.
  virtual WindowRect LayerListDirtyTake(GraphicLayerList* list) = 0;
  virtual void LayerListDirtyAdd(GraphicLayerList* list, const WindowRect& rect) = 0;
  virtual bool LayerListDirtyEmpty(GraphicLayerList* list) = 0;
  // Whether animated layers have something to draw after elapsedMs.
  virtual bool LayerListAnimationDue(GraphicLayerList* list, uint32_t elapsedMs) = 0;
  // Ordinary path: compose every layer into window.composition for the rectangle.
  virtual void ComposeGdi(EngineWindow& window, const WindowRect& dirty, bool leaveOutParticles) = 0;
  virtual bool ParticleEffectRunning() = 0;
  // Direct3D path.
  virtual bool Direct3DReady() = 0;  // the Direct3D object and device exist
  virtual bool DirectDrawExists() = 0;
  // Begins the window's frame with its layer list's view offset.
  virtual bool SceneBegin(EngineWindow& window) = 0;
  virtual void ComposeDirect3D(EngineWindow& window, const WindowRect& dirty) = 0;
  virtual void CaptureIfRequested(EngineWindow& window) = 0;
  virtual void Present() = 0;
  virtual void DeviceFollowFullScreen() = 0;
  // Display device.
  virtual bool DisplayFullScreenEnter(int32_t width, int32_t height) = 0;
  virtual void DisplayFullScreenLeave() = 0;
  virtual void WaitVBlank() = 0;
};

// The installed implementation (WindowGraphicsAbsent while none is installed).
WindowGraphics& WindowGraphicsCurrent();
WindowGraphics* WindowGraphicsSet(WindowGraphics* graphics);

// Windows of a shell without the graphics library: no layer list, nothing
// to compose, no GPU device, full screen is the window system's own and there
// is no vertical-blank wait.
class WindowGraphicsAbsent : public WindowGraphics {
 public:
  GraphicLayerList* LayerListCreate() override { return nullptr; }
  void LayerListDelete(GraphicLayerList*) override {}
  WindowRect LayerListDirtyTake(GraphicLayerList*) override { return {}; }
  void LayerListDirtyAdd(GraphicLayerList*, const WindowRect&) override {}
  bool LayerListDirtyEmpty(GraphicLayerList*) override { return true; }
  bool LayerListAnimationDue(GraphicLayerList*, uint32_t) override { return false; }
  void ComposeGdi(EngineWindow&, const WindowRect&, bool) override {}
  bool ParticleEffectRunning() override { return false; }
  bool Direct3DReady() override { return false; }
  bool DirectDrawExists() override { return false; }
  bool SceneBegin(EngineWindow&) override { return false; }
  void ComposeDirect3D(EngineWindow&, const WindowRect&) override {}
  void CaptureIfRequested(EngineWindow&) override {}
  void Present() override {}
  void DeviceFollowFullScreen() override {}
  bool DisplayFullScreenEnter(int32_t, int32_t) override { return true; }
  void DisplayFullScreenLeave() override {}
  void WaitVBlank() override {}
};
