// The layer and sprite commands run from scripts against the game window's
// own layer list, with small pictures the test writes into the game folder,
// and the frame thread's animation stepped by the test on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/graphic_layer.h"
#include "graphics/layer_animate.h"
#include "graphics/particle_state.h"
#include "platform/system/clock.h"
#include "shell/screen_lock.h"
#include "tests/commands/commands_fixture.h"
#include "tests/graphics/test_pictures.h"

class LayerCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    engine().layerList = gGameWindow->layerList;
  }
  void TearDown() override {
    {
      // No particle effect outlives its test.
      std::lock_guard lock(gScreenLock);
      gParticleKind = kParticleNone;
      gParticleLayers.fill(-1);
      gParticleWind = 0;
      gParticleMoveEvery = 0;
      ImageClear(gParticleImage);
    }
    ClearLayers();
    engine().layerList = nullptr;
    CommandsTest::TearDown();
  }

  GraphicLayerList& List() { return *gGameWindow->layerList; }
  GraphicLayer* Layer(int32_t n) { return GraphicLayerFind(List(), n); }
  void ClearLayers() {
    std::lock_guard lock(gScreenLock);
    GraphicLayerListClear(List());
    GraphicLayerListSnapshotFree(List());
    engine().textWindowLayer = nullptr;
    List().dirty = WindowRect{};
  }
  // The layers' numbers from the front of the list.
  std::vector<int32_t> Numbers() {
    std::vector<int32_t> numbers;
    for (GraphicLayer* layer = List().first; layer != nullptr; layer = layer->next) numbers.push_back(layer->number);
    return numbers;
  }

  void WritePicture(const std::string& name, const Bytes& bytes) {
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  // Runs the script; meanwhile the test plays the frame thread: the layers
  // move by the virtual time that passed, as the frame thread moves them.
  // The game thread's sleeps may run ahead of these steps, never behind.
  void RunAnimated(const std::string& text, const std::function<void()>& extra = [] {}, int32_t skipKind = 0) {
    uint32_t last = ClockMs();
    RunOnGameThread(
        text,
        [&] {
          // What the test does at this time comes before the frame's step.
          const uint32_t now = ClockMs();
          extra();
          if (now != last) GraphicLayerListAnimate(List(), now - last);
          last = now;
        },
        skipKind);
  }
};

inline Bytes SolidBmp(int32_t width, int32_t height, uint32_t colour) {
  return Bmp24Build(width, height, [colour](int32_t, int32_t) { return colour; });
}

// A picture with its transparency plane (0 opaque .. 0xFFFFFF transparent)
// and, when given, its frame table.
inline Bytes QzgPicture(const Bytes& colour, const Bytes& mask, const std::vector<FrameItem>& frames = {}) {
  QzgLayout layout;
  layout.colour = colour;
  layout.mask = mask;
  if (!frames.empty()) layout.frames = FrameItemBytes(frames);
  return QzgBuild(layout);
}

// An RGBA PNG of one colour and one alpha.
inline Bytes AlphaPng(uint32_t width, uint32_t height, uint32_t colour, uint32_t alpha) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = 6;  // colour with alpha
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint32_t> row;
    for (uint32_t x = 0; x < width; ++x) {
      row.insert(row.end(), {colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, alpha});
    }
    layout.samples.push_back(row);
  }
  return PngBuild(layout);
}

// The word at (x, y from the top) of the colour plane, without its fourth byte.
inline uint32_t PixelAt(const Image& image, int32_t x, int32_t y) {
  return image.colourPixels()[image.WordIndex(x, y)] & 0xFFFFFF;
}
