// Windows made by the tests of this executable get real layer lists and the
// display of the ordinary mode, as in the program, where start-up installs
// them before the first window.
#include <gtest/gtest.h>

#include "graphics/display_device.h"
#include "graphics/window_layers.h"

namespace {

class LayerGraphicsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    DisplayInit(0, 0);
    LayerWindowGraphicsInstall();
  }
  void TearDown() override {
    LayerWindowGraphicsUninstall();
    DisplayShutdown();
  }
};

testing::Environment* const gLayerGraphics = testing::AddGlobalTestEnvironment(new LayerGraphicsEnvironment);

}  // namespace
