// The mask layer of a transition's GPU path: a layer of the screen's size
// showing the old frame above every layer of the list, its alpha a mask value
// per pixel, its transmittance the progress (0..1000) and its position the
// slide. The frame thread draws the live new frame with the mask layer over
// it every 16 ms, so animations go on underneath.
//
// The layer belongs to the transition, not to the list: the list only points
// at it (GraphicLayerList::maskLayer) while it exists, so no script layer is
// ever reused or deleted for it and a save never writes it. The game thread
// builds its pictures in memory and changes its fields under gScreenLock;
// the textures are made and filled on the thread that draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/graphic_layer.h"

struct TransitionFrame;

// Mask values, one byte per screen pixel, rows from the top.
struct TransitionMask {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> values;
  bool Make(int32_t w, int32_t h);
  uint8_t& at(int32_t x, int32_t y) { return values[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
  uint8_t at(int32_t x, int32_t y) const { return values[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

class TransitionMaskLayer {
 public:
  TransitionMaskLayer() = default;
  ~TransitionMaskLayer();  // Close
  TransitionMaskLayer(const TransitionMaskLayer&) = delete;
  TransitionMaskLayer& operator=(const TransitionMaskLayer&) = delete;

  // Makes the layer: colour the old frame (the last frame the display device
  // presented), alpha the mask (null: opaque), the rule mode (0 none, 1 hard
  // threshold, 2 soft rule); shows it above the list and clears the window's
  // drawing-stopped flag so that the frame thread draws. False when it
  // cannot be made (nothing changed then).
  bool Open(const TransitionFrame& frame, const TransitionMask* mask, int32_t ruleMode);
  void ProgressSet(double progress);
  void PositionSet(double x, double y);
  // Takes the layer off the list and frees it. Every way out of a
  // transition passes here (the destructor calls it).
  void Close();
  bool IsOpen() const { return layer_ != nullptr; }

 private:
  void Changed();
  std::unique_ptr<GraphicLayer> layer_;
  GraphicLayerList* list_ = nullptr;
};

// Draws the mask layer through the display device (the GPU composition, on
// the drawing thread, under gScreenLock).
void TransitionMaskLayerDrawD3D(GraphicLayer& layer);

// Told of the mask layer after it is opened and after each change (under
// gScreenLock); tests record the progress and position of each step.
extern std::atomic<void (*)(const GraphicLayer& mask)> gTransitionMaskObserver;
