// Windows made by the tests of this executable get real layer lists, as in
// the program, where start-up installs them before the first window.
#include <gtest/gtest.h>

#include "graphics/window_layers.h"

namespace {

class LayerGraphicsEnvironment : public testing::Environment {
 public:
  void SetUp() override { LayerWindowGraphicsInstall(); }
  void TearDown() override { LayerWindowGraphicsUninstall(); }
};

testing::Environment* const gLayerGraphics = testing::AddGlobalTestEnvironment(new LayerGraphicsEnvironment);

}  // namespace
