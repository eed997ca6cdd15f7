// Screen shakes on the virtual clock: the displacement lists and step times,
// what each present shows in the ordinary mode, that nothing but the exit
// request shortens a shake, the skip, and the view offsets of the GPU path.
#include "graphics/screen_quake.h"

#include <gtest/gtest.h>

#include "shell/screen_lock.h"
#include "tests/graphics/transition_test_support.h"

namespace {

using Offsets = std::vector<QuakeOffset>;

TEST(QuakeTable, DisplacementsByTypeAndAmplitude) {
  struct Case {
    int32_t type, b;
    Offsets offsets;
  };
  const Case cases[] = {
      {1, 5, {{0, 5}, {0, -5}, {0, 5}, {0, -5}}},
      {2, 5, {{5, 0}, {-5, 0}, {5, 0}, {-5, 0}}},
      {3, 5, {{5, -5}, {-5, 5}, {5, -5}, {-5, 5}}},
      {4, 5, {{-5, -5}, {5, 5}, {-5, -5}, {5, 5}}},
      {4, -5, {{5, 5}, {-5, -5}, {5, 5}, {-5, -5}}},
      // Type 5 at 5: d = 2, q = 1; type 6 at 5: d = 5, q = 2.
      {5, 5,
       {{-2, -2}, {2, -2}, {-2, 2}, {2, 2}, {-1, -1}, {2, 2}, {2, -2}, {-2, -2}, {-2, 1}, {0, -2}, {-1, 2}, {2, -2}}},
      {6, 5,
       {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}, {-2, -2}, {5, 5}, {5, -5}, {-5, -5}, {-5, 2}, {0, -5}, {-2, 5}, {5, -5}}},
      // Truncated towards zero: -5 / 2 = -2, -2 / 2 = -1.
      {5, -5,
       {{2, 2}, {-2, 2}, {2, -2}, {-2, -2}, {1, 1}, {-2, -2}, {-2, 2}, {2, 2}, {2, -1}, {0, 2}, {1, -2}, {-2, 2}}},
      {1, 1, {{0, 1}, {0, -1}, {0, 1}, {0, -1}}},
      {5, 1, Offsets(12, QuakeOffset{0, 0})},
      {6, 1,
       {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}}},
      {2, 1000, {{1000, 0}, {-1000, 0}, {1000, 0}, {-1000, 0}}},
      {1, INT32_MIN, {{0, INT32_MIN}, {0, INT32_MIN}, {0, INT32_MIN}, {0, INT32_MIN}}},  // wraps as script arithmetic
      {0, 5, {}},
      {7, 5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(QuakeDisplacements(c.type, c.b), c.offsets) << c.type << " " << c.b;
  for (int32_t type = 1; type <= 6; ++type) {
    EXPECT_EQ(QuakeDisplacements(type, 0), Offsets(type <= 4 ? 4 : 12, QuakeOffset{0, 0})) << type;
    // A negative amplitude reverses every displacement.
    Offsets reversed = QuakeDisplacements(type, 5);
    for (QuakeOffset& o : reversed) o = {-o.dx, -o.dy};
    EXPECT_EQ(QuakeDisplacements(type, -5), reversed) << type;
  }
}

TEST(QuakeTable, StepTimeFromTheArgumentAndTheWaitType) {
  struct Case {
    int32_t type, a, waitType, t;
  };
  const Case cases[] = {
      {1, -1, 0, 100}, {4, -1, 0, 100}, {5, -1, 0, 50}, {6, -7, 0, 50}, {2, 30, 0, 30}, {2, 0, 0, 0},
      // Wait type 1: the argument is the whole shake's time, even when negative.
      {1, 400, 1, 100}, {5, 400, 1, 33}, {6, 11, 1, 0}, {1, -1, 1, 0}, {5, -1, 1, 0},
      // Other wait types keep it per step.
      {1, -1, 2, 100}, {3, 250, 2, 250}, {5, -1, -1, 50},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuakeStepTime(c.type, c.a, c.waitType), c.t) << c.type << " " << c.a << " " << c.waitType;
}

class ScreenQuakeTest : public TransitionScreenTest {
 protected:
  void SetUp() override {
    TransitionScreenTest::SetUp();
    Screen(kW, kH);
  }
  uint32_t Shake(int32_t type, int32_t a, int32_t b, bool* result = nullptr) {
    presents_.clear();
    const uint32_t start = runStart_ = ClockMs();
    const bool ran = ScreenQuake(*window_, type, a, b);
    if (result) *result = ran;
    return ClockMs() - start;
  }
  // The old picture moved by (dx, dy) on black.
  std::vector<uint32_t> Moved(int32_t dx, int32_t dy) const {
    std::vector<uint32_t> out(static_cast<size_t>(kW) * kH, 0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const int32_t sx = x - dx, sy = y - dy;
        if (sx >= 0 && sx < kW && sy >= 0 && sy < kH) out[window_->backBuffer.WordIndex(x, y)] = OldPixel(sx, sy);
      }
    return out;
  }
  bool DirtyIsWholeScreen() const {
    std::lock_guard lock(gScreenLock);
    const WindowRect& dirty = window_->layerList->dirty;
    return dirty.left <= 0 && dirty.top <= 0 && dirty.right >= kW && dirty.bottom >= kH;
  }
  static constexpr int32_t kW = 16, kH = 12;
};

TEST_F(ScreenQuakeTest, EachPresentShowsBlackAroundTheMovedPictureThenTheSavedOne) {
  for (int32_t type = 1; type <= 6; ++type) {
    SCOPED_TRACE(type);
    const Offsets offsets = QuakeDisplacements(type, 3);
    const uint32_t t = type <= 4 ? 100 : 50;
    std::vector<uint8_t> held;
    onPresent_ = [&](size_t) { held.push_back(window_->drawingStopped.load()); };
    bool ran = false;
    EXPECT_EQ(Shake(type, -1, 3, &ran), offsets.size() * t);
    EXPECT_TRUE(ran);
    ASSERT_EQ(presents_.size(), offsets.size() + 1);
    for (size_t k = 0; k < offsets.size(); ++k) {
      EXPECT_TRUE(presents_[k].whole);
      EXPECT_EQ(presents_[k].time, k * t);
      EXPECT_EQ(presents_[k].back, Moved(offsets[k].dx, offsets[k].dy)) << k;
    }
    EXPECT_EQ(presents_.back().back, Moved(0, 0));
    EXPECT_EQ(presents_.back().time, offsets.size() * t);
    EXPECT_EQ(held, std::vector<uint8_t>(offsets.size() + 1, 1));  // drawing held meanwhile
    EXPECT_EQ(window_->drawingStopped.load(), 0);
    EXPECT_TRUE(DirtyIsWholeScreen());  // the frame thread shows the layers next
  }
  onPresent_ = nullptr;
}

TEST_F(ScreenQuakeTest, AmplitudeBeyondTheScreenShowsBlackThenThePicture) {
  EXPECT_EQ(Shake(3, 20, 100), 80u);
  ASSERT_EQ(presents_.size(), 5u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(presents_[k].back, std::vector<uint32_t>(kW * kH, 0)) << k;
  EXPECT_EQ(presents_[4].back, Moved(0, 0));
  EXPECT_EQ(Shake(4, 20, INT32_MIN), 80u);
  ASSERT_EQ(presents_.size(), 5u);
  EXPECT_EQ(presents_[1].back, std::vector<uint32_t>(kW * kH, 0));
  EXPECT_EQ(presents_[4].back, Moved(0, 0));
}

// A shake runs all its steps whatever the player does; only the exit
// request cuts its waits short (the steps are still shown).
TEST_F(ScreenQuakeTest, OnlyTheExitRequestShortensIt) {
  window_->effectSkipAllowed = 1;
  window_->input.mouseLeft.press.fetch_add(1);
  window_->input.controlHeld = 1;
  EXPECT_EQ(Shake(1, -1, 5), 400u);
  EXPECT_EQ(presents_.size(), 5u);
  window_->input.controlHeld = 0;

  onPresent_ = [](size_t i) {
    if (i == 0) gAppSettings->gExitRequest = 1;
  };
  EXPECT_LE(Shake(2, 100000000, 5), 200u);
  EXPECT_EQ(presents_.size(), 5u);
  EXPECT_EQ(presents_.back().back, Moved(0, 0));
  gAppSettings->gExitRequest = 0;
  onPresent_ = nullptr;
}

TEST_F(ScreenQuakeTest, StepTimesHoldAcrossTheClockWrap) {
  ClockStart(0xFFFFFFA0u);
  EXPECT_EQ(Shake(2, -1, 5), 400u);
  ASSERT_EQ(presents_.size(), 5u);
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(presents_[k].time, k * 100);
}

TEST_F(ScreenQuakeTest, WaitTypeOneMakesTheArgumentTheWholeTime) {
  gAppSettings->TransitionWaitType = 1;
  EXPECT_EQ(Shake(1, 400, 5), 400u);
  EXPECT_EQ(presents_[1].time, 100u);
  EXPECT_EQ(Shake(5, 400, 5), 12u * 33u);
  EXPECT_EQ(Shake(1, -1, 5), 0u);  // as fast as drawing goes
  EXPECT_EQ(presents_.size(), 5u);
}

TEST_F(ScreenQuakeTest, SkipGivesNoPresentsButModeMinusOneStillShakes) {
  gAppSettings->gTransitionSkip = 1;
  window_->drawingStopped = 1;  // held by the script before
  bool ran = true;
  EXPECT_EQ(Shake(1, -1, 5, &ran), 0u);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(presents_.empty());
  EXPECT_EQ(window_->drawingStopped.load(), 0);
  EXPECT_TRUE(DirtyIsWholeScreen());
  gAppSettings->gTransitionSkip = 0;

  EXPECT_EQ(Shake(9, -1, 5, &ran), 0u);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(presents_.empty());

  gAppSettings->gTransitionMode = -1;
  EXPECT_EQ(Shake(2, -1, 5, &ran), 400u);
  EXPECT_TRUE(ran);
  EXPECT_EQ(presents_.size(), 5u);

  GraphicLayerList* list = window_->layerList;
  window_->layerList = nullptr;
  EXPECT_FALSE(ScreenQuake(*window_, 1, -1, 5));
  window_->layerList = list;
}

// With the display device the view offset moves (y up in the view), each
// step at least 15 ms, back to 0 at the end; nothing is presented and the
// drawing flag is left as it was.
class ScreenQuakeGpuTest : public ScreenQuakeTest {
 protected:
  class GpuDrawsGraphics : public LayerWindowGraphics {
   public:
    bool Direct3DReady() override { return true; }
  };
  struct View {
    uint32_t time;
    float x, y, z;
    bool operator==(const View&) const = default;
  };
  void SetUp() override {
    ScreenQuakeTest::SetUp();
    previous_ = WindowGraphicsSet(&graphics_);
    sGpu = this;
    gQuakeViewObserver = [](const GraphicLayerList& list) {
      ASSERT_TRUE(gScreenLock.HeldByThisThread());
      sGpu->views_.push_back({ClockMs() - sGpu->runStart_, list.viewOffsetX, list.viewOffsetY, list.viewOffsetZ});
    };
  }
  void TearDown() override {
    gQuakeViewObserver = nullptr;
    sGpu = nullptr;
    WindowGraphicsSet(previous_);
    ScreenQuakeTest::TearDown();
  }
  GpuDrawsGraphics graphics_;
  WindowGraphics* previous_ = nullptr;
  std::vector<View> views_;
  static inline ScreenQuakeGpuTest* sGpu = nullptr;
};

TEST_F(ScreenQuakeGpuTest, ViewOffsetStepsAndComesBack) {
  for (uint8_t held : {0, 1}) {
    window_->drawingStopped = held;
    views_.clear();
    EXPECT_EQ(Shake(3, -1, 5), 400u);
    const std::vector<View> expected = {
        {0, 5, 5, 0}, {100, -5, -5, 0}, {200, 5, 5, 0}, {300, -5, -5, 0}, {400, 0, 0, 0}};
    EXPECT_EQ(views_, expected);
    EXPECT_TRUE(presents_.empty());
    EXPECT_EQ(window_->drawingStopped.load(), held);
  }
  // A step time below 15 ms still holds each view for 15 ms.
  views_.clear();
  EXPECT_EQ(Shake(1, 0, 2), 60u);
  ASSERT_EQ(views_.size(), 5u);
  EXPECT_EQ(views_[1].time, 15u);
  EXPECT_EQ(views_[0].y, -2.0f);  // down on the screen
}

}  // namespace
