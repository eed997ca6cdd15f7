// The transitions' GPU path without a GPU: the window says the display device
// draws, and the mask layer is observed at each change (its mask, rule mode,
// progress and position) as the frame thread would draw it.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/d3d_tiles.h"
#include "graphics/transition_mask_layer.h"
#include "shell/screen_lock.h"
#include "tests/graphics/transition_test_support.h"

namespace {

// Claims that the display device draws, which sends the transitions down their mask layer path
// without any GPU present.
class GpuDrawsGraphics : public LayerWindowGraphics {
 public:
  bool Direct3DReady() override { return true; }
};

// One observation of the mask layer, with the time in milliseconds since the run started.
struct MaskState {
  uint32_t time;
  double transmittance, x, y;
  int32_t ruleMode;
};

// Records what a transition does to its mask layer. GpuRun clears the record and starts the
// transition, the observer hook calls Observe at each change, and the tests then read states_,
// maskValues_ and opens_. GpuScreen has to come first, since Observe compares the layer's colours
// with the old frame.
class TransitionGpuPathTest : public TransitionScreenTest {
 protected:
  void SetUp() override {
    TransitionScreenTest::SetUp();
    previous_ = WindowGraphicsSet(&graphics_);
    // Set before the hook, because the lambda captures nothing and reaches the fixture through
    // this pointer.
    sGpuTest = this;
    gTransitionMaskObserver = [](const GraphicLayer& mask) { sGpuTest->Observe(mask); };
  }
  void TearDown() override {
    // The hook goes first, so that it cannot run with a null pointer. The previous graphics must
    // be back before the fixture ends, as graphics_ is its member.
    gTransitionMaskObserver = nullptr;
    sGpuTest = nullptr;
    ImageClear(gPresentedFrame);
    WindowGraphicsSet(previous_);
    TransitionScreenTest::TearDown();
  }
  // The screen, with the old frame as the display device last presented it.
  void GpuScreen(int32_t w, int32_t h) {
    Screen(w, h, false);
    // The presented frame is a global, so TearDown clears it again.
    ASSERT_TRUE(ImageCreate(gPresentedFrame, w, h, 32));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) gPresentedFrame.colourPixels()[gPresentedFrame.WordIndex(x, y)] = OldPixel(x, y);
  }
  uint32_t GpuRun(int32_t type, int32_t ms, const WindowRect* rect = nullptr) {
    states_.clear();
    opens_ = 0;
    return Run(type, ms, rect);
  }
  void Observe(const GraphicLayer& mask) {
    // The mask layer may be changed only under the screen lock. A failed ASSERT here leaves just
    // this call, so that state is missing from the record while the transition runs on.
    ASSERT_TRUE(gScreenLock.HeldByThisThread());
    GraphicLayerList& list = *window_->layerList;
    ASSERT_EQ(list.maskLayer, &mask);
    // Never one of the list's layers.
    for (const GraphicLayer* l = list.first; l; l = l->next) ASSERT_NE(l, &mask);
    // The first call of a run checks the layer as opened and copies its mask. After a normal run
    // opens_ is therefore 1 if a mask layer appeared and 0 if none did.
    if (states_.empty() || opens_ == 0) {
      ++opens_;
      EXPECT_EQ(window_->drawingStopped.load(), 0);  // the frame thread draws from now on
      const Image& image = mask.image;
      ASSERT_EQ(image.width, window_->clientWidth);
      colourOk_ = true;
      for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
          colourOk_ = colourOk_ && image.colourPixels()[image.WordIndex(x, y)] == OldPixel(x, y);
      maskValues_.clear();
      // The second plane holds alpha, the inverse of the mask: a stored 240 is mask value 15.
      // Without that plane maskValues_ stays empty.
      if (image.kind == kImageTransparent && image.secondPixels())
        for (int32_t y = 0; y < image.height; ++y)
          for (int32_t x = 0; x < image.width; ++x)
            maskValues_.push_back(static_cast<uint8_t>(255 - (image.secondPixels()[image.WordIndex(x, y)] & 0xFF)));
    }
    states_.push_back({ClockMs() - runStart_, mask.transmittance, mask.x, mask.y, mask.image.ruleMode});
  }
  int32_t MaskAt(int32_t x, int32_t y) const {
    // -1 stands for no mask and cannot be mistaken for a mask byte. The client width serves as row
    // length because Observe requires the image to have it.
    return maskValues_.empty() ? -1 : maskValues_[static_cast<size_t>(y * window_->clientWidth + x)];
  }
  // The progress of each step (the first state is the layer as opened).
  std::vector<double> Progress() const {
    std::vector<double> out;
    for (size_t i = 1; i < states_.size(); ++i) out.push_back(states_[i].transmittance);
    return out;
  }

  static inline TransitionGpuPathTest* sGpuTest = nullptr;
  GpuDrawsGraphics graphics_;
  WindowGraphics* previous_ = nullptr;
  std::vector<MaskState> states_;
  std::vector<uint8_t> maskValues_;
  int32_t opens_ = 0;
  bool colourOk_ = false;
};

TEST_F(TransitionGpuPathTest, MasksAndRuleModesByType) {
  GpuScreen(64, 48);
  struct Spot {
    int32_t x, y, value;
  };
  struct Case {
    int32_t type;
    int32_t ruleMode;
    std::vector<Spot> spots;
  };
  // Dither masks are 15 times the class, so class 14 gives 210. Types 3 and 4 run across the
  // columns in opposite directions, 5 and 6 likewise down the rows, and 7 starts again at column
  // 16. Types 2 and 29 have rule mode 0 and no mask.
  const Case cases[] = {
      {1, 1, {{0, 0, 0}, {2, 2, 15}, {0, 3, 225}, {6, 5, 14 * 15}}},
      {3, 1, {{0, 0, 255}, {63, 0, 3}, {32, 47, 127}}},
      {4, 1, {{0, 0, 0}, {63, 9, 251}}},
      {5, 1, {{5, 0, 255}, {5, 47, 5}}},
      {6, 1, {{5, 0, 0}, {5, 47, 249}}},
      {7, 1, {{0, 0, 255}, {15, 0, 15}, {16, 3, 255}}},
      {8, 1, {{0, 0, 0}, {15, 0, 239}, {31, 0, 239}}},
      {9, 1, {{7, 15, 15}, {7, 16, 255}}},
      {10, 1, {{7, 1, 15}, {7, 0, 0}}},
      {11, 1, {{0, 0, 255}, {1, 0, 255 - 204}}},
      {12, 1, {{0, 0, 0}, {1, 0, 204}}},
      {13, 1, {{0, 1, 255 - 214}}},
      {14, 1, {{0, 1, 214}}},
      {2, 0, {}},
      {29, 0, {}},
  };
  for (const Case& c : cases) {
    GpuRun(c.type, 16);
    ASSERT_EQ(opens_, 1) << c.type;
    EXPECT_TRUE(colourOk_) << c.type;
    EXPECT_EQ(states_.front().ruleMode, c.ruleMode) << c.type;
    EXPECT_EQ(maskValues_.empty(), c.ruleMode == 0) << c.type;
    for (const Spot& s : c.spots) EXPECT_EQ(MaskAt(s.x, s.y), s.value) << c.type << " at " << s.x << "," << s.y;
    EXPECT_EQ(window_->layerList->maskLayer, nullptr) << c.type;
    EXPECT_TRUE(presents_.size() <= 1) << c.type;  // the type presents nothing itself
  }
}

TEST_F(TransitionGpuPathTest, ProgressOfEachStep) {
  GpuScreen(64, 48);
  // The lengths are compared before the values; a mismatch ends only this lambda, and the
  // sequences after it are still checked.
  auto expectSequence = [&](const char* what, const std::vector<double>& expected) {
    const std::vector<double> got = Progress();
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << what << " step " << i;
  };
  std::vector<double> expected;
  GpuRun(1, 50);
  // Sixteen steps of 1000 / 16 end at 937.5, since the whole amount is reached by removing the
  // layer. The first step comes at time 0, so the last is at 15 x 50 = 750 ms.
  for (int32_t k = 0; k < 16; ++k) expected.push_back(k * 62.5);
  expectSequence("dither", expected);
  EXPECT_EQ(states_.back().time, 15u * 50);

  expected.clear();
  GpuRun(2, 100);  // 32 levels
  // The division is between integers, so the expected steps are whole numbers: 30, 60, 90 and so
  // on up to 969.
  for (int32_t i = 1; i <= 32; ++i) expected.push_back(i * 1000 / 33);
  expectSequence("cross-fade", expected);

  expected.clear();
  GpuRun(3, 50);  // mode 2: 4-pixel strips of 25 ms
  for (int32_t k = 0; k < 16; ++k) expected.push_back(k / 16.0 * 1000.0);
  expectSequence("wipe", expected);

  // Narrower than one strip: the progress is whole at once, never 0 / 0.
  const WindowRect narrow{10, 0, 13, 48};
  GpuRun(3, 50, &narrow);
  expectSequence("narrow wipe", {1000.0});

  expected.clear();
  GpuRun(11, 10);
  // This works out to 50 per step, from 0 to 950.
  for (int32_t k = 0; k < 20; ++k) expected.push_back(16.0 * k * 1000 / 320);
  expectSequence("staggered", expected);

  expected.clear();
  // This comes last because the setting stays in force for any later run in this test.
  gAppSettings->TransitionWaitType = 2;
  GpuRun(2, 512);
  // The factor is close to 1000 / 257, so 256 steps end near 996.1, short of the full 1000.
  for (int32_t s = 1; s <= 256; ++s) expected.push_back(s * 3.8910506);
  expectSequence("timed cross-fade", expected);
}

// Type 1 under the hard threshold: class 15 goes at step 2, classes 1 and 0
// only when the layer is removed.
TEST_F(TransitionGpuPathTest, DitherClassesVanishAsTheThresholdSays) {
  GpuScreen(16, 8);
  GpuRun(1, 50);
  const std::vector<double> progress = Progress();
  // Has to hold before the lambda below indexes steps up to 15.
  ASSERT_EQ(progress.size(), 16u);
  auto vanished = [&](int32_t cls, size_t step) {
    const uint32_t alpha = TileDiffuse(static_cast<float>(progress[step])) >> 24;
    // The comparison is strict, so class 0 with value 0 cannot vanish by threshold. Together the
    // checks pin alpha to 210 to 224 at step 2, between classes 14 and 15, and to 15 to 29 at step
    // 15, where class 1 still holds.
    return static_cast<uint32_t>(15 * cls) > alpha;
  };
  EXPECT_FALSE(vanished(15, 1));
  EXPECT_TRUE(vanished(15, 2));
  EXPECT_FALSE(vanished(14, 2));
  EXPECT_TRUE(vanished(2, 15));
  EXPECT_FALSE(vanished(1, 15));
  EXPECT_FALSE(vanished(0, 15));
}

TEST_F(TransitionGpuPathTest, SlideMovesTheLayerOnePixelPerStep) {
  GpuScreen(64, 8);
  for (int32_t type : {29, 30, 31, 32}) {
    const uint32_t total = GpuRun(type, 640);
    // Types 29 and 30 slide across the width of 64, 31 and 32 along the height of 8.
    const int32_t extent = type <= 30 ? 64 : 8;
    // The opened state plus one per offset from 0 to extent - 1; the layer is not seen at the full
    // extent.
    ASSERT_EQ(states_.size(), static_cast<size_t>(extent) + 1) << type;
    for (int32_t k = 0; k < extent; ++k) {
      const MaskState& s = states_[static_cast<size_t>(k) + 1];
      EXPECT_EQ(s.x, type == 29 ? -k : type == 30 ? k : 0) << type;
      EXPECT_EQ(s.y, type == 31 ? -k : type == 32 ? k : 0) << type;
    }
    // No wait follows the last offset: 63 x 640 / 64 is 630 ms across, 7 x 640 / 8 is 560 ms down.
    EXPECT_EQ(total, static_cast<uint32_t>((extent - 1) * 640 / extent)) << type;
  }
}

// A script's own layer of the highest number is neither used nor deleted,
// and no way out leaves the mask layer behind.
TEST_F(TransitionGpuPathTest, EveryWayOutRemovesOnlyTheMaskLayer) {
  GpuScreen(16, 8);
  GraphicLayer* own = GraphicLayerCreate(*window_->layerList, kMaskLayerNumber);
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(ImageCreate(own->image, 4, 4, 32));
  ImageFill(own->image, 0x123456);
  struct Way {
    const char* what;
    std::function<void()> act;
  };
  const Way ways[] = {
      {"end", [] {}},
      {"click",
       [&] {
         window_->effectSkipAllowed = 1;
         // The click is counted before the run starts, so the transition finds it already waiting.
         window_->input.mouseLeft.press.fetch_add(1);
       }},
      {"exit", [] { gAppSettings->gExitRequest = 1; }},
  };
  for (const Way& way : ways) {
    for (int32_t type : {1, 2, 7, 29}) {
      // Clears the click and exit request left by the previous run, so that each run ends only for
      // the reason its own act sets up.
      window_->input.mouseLeft.Acknowledge();
      gAppSettings->gExitRequest = 0;
      way.act();
      GpuRun(type, 100);
      EXPECT_EQ(opens_, 1) << way.what << " " << type;
      EXPECT_EQ(window_->layerList->maskLayer, nullptr) << way.what << " " << type;
      if (std::string(way.what) != "end") {
        // A run cut short shows the opened layer and at most one step.
        EXPECT_LE(states_.size(), 2u) << way.what << " " << type;
      }
    }
  }
  // The request sits in the shared settings and would otherwise outlast this loop.
  gAppSettings->gExitRequest = 0;
  // The script's layer must still be the one found under its number, with its pixel and rule mode
  // untouched by all the runs.
  EXPECT_EQ(GraphicLayerFind(*window_->layerList, kMaskLayerNumber), own);
  EXPECT_EQ(own->image.colourPixels()[0], 0x123456u);
  EXPECT_EQ(own->image.ruleMode, 0);
}

// Types without a GPU path keep their steps and time but show nothing: the
// old frame holds, then the final redraw cuts to the new one.
TEST_F(TransitionGpuPathTest, TypesWithoutAGpuPathHoldTheOldFrameForTheirTime) {
  GpuScreen(64, 48);
  for (int32_t type : {15, 19, 21, 23}) {
    const uint32_t total = GpuRun(type, -1);
    EXPECT_EQ(opens_, 0) << type;
    EXPECT_TRUE(presents_.empty()) << type;
    WindowGraphicsSet(previous_);
    const uint32_t ordinary = Run(type, -1);
    WindowGraphicsSet(&graphics_);
    EXPECT_EQ(total, ordinary) << type;
    // Without this, two runs that both took no time would pass as equal.
    EXPECT_GT(total, 0u) << type;
  }
}

}  // namespace
