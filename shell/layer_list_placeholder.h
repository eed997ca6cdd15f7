// PLACEHOLDER for the graphic layers and the layer list of the layer system,
// and for the frame thread's particle state. They hold only what the game
// main, the text window selection and the window's dirty rectangle use; the
// layer system replaces them with its real records.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/image.h"
#include "platform/window/messages.h"

// PLACEHOLDER for a numbered graphic layer: its position, its text area and
// text cursor, whether it is shown, and its work image.
struct GraphicLayer {
  int32_t number = 0;
  double x = 0.0;
  double y = 0.0;
  WindowRect textArea;
  int32_t textCursorX = 0;
  int32_t textCursorY = 0;
  uint8_t shown = 0;
  std::unique_ptr<Image> workImage;
};

// PLACEHOLDER for a window's layer list: the layers sorted by number and the
// dirty rectangle.
struct GraphicLayerList {
  std::vector<std::unique_ptr<GraphicLayer>> layers;
  WindowRect dirty;
};

// The layer with the number, or null.
GraphicLayer* GraphicLayerFind(GraphicLayerList& list, int32_t number);
// The layer with the number, made (zeroed, hidden) in its place by number when missing.
GraphicLayer* GraphicLayerCreate(GraphicLayerList& list, int32_t number);
// Removes the layer with the number; false when there is none.
bool GraphicLayerDelete(GraphicLayerList& list, int32_t number);

// PLACEHOLDER for the particle state of the frame thread: the running
// particle effect (0 none) and the layers it draws into (-1 none).
constexpr int32_t kParticleLayerCount = 10;
extern std::atomic<int32_t> gParticleKind;
extern std::array<int32_t, kParticleLayerCount> gParticleLayers;
