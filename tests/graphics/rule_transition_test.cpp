// Rule-image transitions on the virtual clock: what each step shows for
// white, black, gradient and smaller or empty rule images, the 256 timed
// steps and the late ones, the ways out, and the GPU path's mask layer.
#include "graphics/rule_transition.h"

#include <gtest/gtest.h>

#include "graphics/rule_pixels.h"
#include "graphics/transition_mask_layer.h"
#include "shell/screen_lock.h"
#include "tests/graphics/transition_test_support.h"

namespace {

constexpr int32_t kW = 32, kH = 24;

class RuleTransitionTest : public TransitionScreenTest {
 protected:
  void SetUp() override {
    TransitionScreenTest::SetUp();
    Screen(kW, kH);
  }
  template <class At>
  void Rule(int32_t w, int32_t h, At at) {
    ASSERT_TRUE(ImageCreate(rule_, w, h, 32));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) rule_.colourPixels()[rule_.WordIndex(x, y)] = at(x, y);
  }
  void Solid(uint32_t grey) {
    Rule(kW, kH, [grey](int32_t, int32_t) { return grey * 0x010101u; });
  }
  // Runs from the old frame on screen to the new one.
  uint32_t RunRule(int32_t type, int32_t ms, const WindowRect* rect = nullptr, bool* result = nullptr) {
    Frames([](int32_t x, int32_t y) { return OldPixel(x, y); }, [](int32_t x, int32_t y) { return NewPixel(x, y); });
    presents_.clear();
    const uint32_t start = runStart_ = ClockMs();
    const bool ran = ScreenUserTransition(*window_, type, rule_, ms, rect);
    if (result) *result = ran;
    return ClockMs() - start;
  }
  // The rule value the ordinary mode reads at a screen place.
  uint32_t RuleAt(int32_t x, int32_t y) const {
    if (x >= rule_.width || y >= rule_.height || !rule_.colourPixels()) return 0;
    return RuleValue(rule_.colourPixels()[rule_.WordIndex(x, y)]);
  }
  // Checks that the back buffer at step present i is the rule's word at step s everywhere.
  void ExpectStep(const PresentRecord& p, int32_t type, int32_t s) {
    int wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint32_t o = OldPixel(x, y), n = NewPixel(x, y), r = RuleAt(x, y);
        const uint32_t want = type == 1 ? RuleHardPixel(o, n, r, s) : RuleSoftPixel(o, n, r, s);
        if (p.back[static_cast<size_t>(window_->backBuffer.WordIndex(x, y))] != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "type " << type << " step " << s;
  }
  Image rule_;
};

// 1024 ms gives every one of the 256 steps a time of its own (4 ms apart),
// so each is drawn and shown.
TEST_F(RuleTransitionTest, WhiteSwitchesAtOnceOrFadesInOverTheFirstHalf) {
  Solid(255);
  bool ran = false;
  EXPECT_EQ(RunRule(1, 1024, nullptr, &ran), 1024u);
  EXPECT_TRUE(ran);
  auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  EXPECT_EQ(steps[0]->time, 0u);
  EXPECT_EQ(steps[1]->time, 4u);
  EXPECT_EQ(steps[255]->time, 1020u);
  ExpectStep(*steps[0], 1, 1);  // all new at the first step
  EXPECT_TRUE(BackIsNew());

  EXPECT_EQ(RunRule(2, 1024), 1024u);
  steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  for (int32_t s : {1, 64, 127, 128}) ExpectStep(*steps[s - 1], 2, s);
  EXPECT_NE(steps[126]->back, steps[127]->back);  // step 127 still blends
  EXPECT_EQ(steps[127]->back, steps[255]->back);  // from step 128 on all new
  EXPECT_TRUE(BackIsNew());
  EXPECT_EQ(window_->drawingStopped.load(), 0);
}

TEST_F(RuleTransitionTest, BlackChangesNothingBeforeStep255) {
  Solid(0);
  RunRule(1, 1024);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  for (int32_t s : {1, 128, 254, 255, 256}) ExpectStep(*steps[s - 1], 1, s);
  EXPECT_EQ(steps[253]->back, steps[0]->back);  // step 254: still the old frame
  EXPECT_TRUE(BackIsNew());
}

// White at the left to black at the right: a wipe from left to right whose
// front only moves on, sharp (type 1) or soft (type 2).
TEST_F(RuleTransitionTest, GradientWipesFromLeftToRight) {
  Rule(kW, kH, [](int32_t x, int32_t) { return static_cast<uint32_t>(255 - x * 255 / (kW - 1)) * 0x010101u; });
  RunRule(1, 1024);
  auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  int32_t front = 0;
  for (int32_t s = 1; s <= 256; ++s) {
    const PresentRecord& p = *steps[s - 1];
    int32_t newColumns = 0;
    for (int32_t x = 0; x < kW; ++x) {
      const bool isNew = p.back[window_->backBuffer.WordIndex(x, kH / 2)] == NewPixel(x, kH / 2);
      if (isNew) {
        ASSERT_EQ(newColumns, x) << "columns to the left are new first, step " << s;
      }
      newColumns += isNew ? 1 : 0;
    }
    ASSERT_GE(newColumns, front);
    front = newColumns;
  }
  ExpectStep(*steps[100], 1, 101);
  EXPECT_EQ(front, kW);

  // A rule varying down and across tells rows and columns apart.
  Rule(kW, kH, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 7 + y * 3) * 0x010101u; });
  RunRule(2, 1024);
  steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  for (int32_t s : {40, 100, 160, 220}) ExpectStep(*steps[s - 1], 2, s);
  EXPECT_TRUE(BackIsNew());
}

TEST_F(RuleTransitionTest, ZeroMsShowsOnlyTheFinalRedraw) {
  Solid(255);
  for (int32_t type : {1, 2}) {
    bool ran = false;
    EXPECT_EQ(RunRule(type, 0, nullptr, &ran), 0u);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(StepPresents().empty());
    EXPECT_TRUE(BackIsNew());
  }
}

// A present that costs 10 ms makes the steps behind it late: they are not
// drawn, the whole keeps its duration.
TEST_F(RuleTransitionTest, LateStepsAreNeitherDrawnNorShown) {
  Rule(kW, kH, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 7 + y * 3) * 0x010101u; });
  presentCost_ = 10;
  const uint32_t total = RunRule(2, 512);
  presentCost_ = 0;
  // The last step's due time, and at most the presents after it.
  EXPECT_GE(total, 512u);
  EXPECT_LE(total, 542u);
  const auto steps = StepPresents();
  EXPECT_GT(steps.size(), 40u);
  EXPECT_LT(steps.size(), 60u);
  // Each shown step is drawn at its own step: find it by its time.
  for (const PresentRecord* p : steps) {
    int32_t s = 1;
    while (s < 256 && static_cast<int64_t>(s) * 512 / 256 <= p->time) ++s;
    ExpectStep(*p, 2, s);
  }
  EXPECT_TRUE(BackIsNew());
}

// Pixels the rule image does not cover count as black; an empty rule image
// (a failed load) is black everywhere.
TEST_F(RuleTransitionTest, SmallerAndEmptyRuleImagesReadAsBlackOutside) {
  Rule(8, 6, [](int32_t, int32_t) { return 0xFFFFFFu; });
  RunRule(1, 1024);
  auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  for (int32_t s : {1, 254, 255}) ExpectStep(*steps[s - 1], 1, s);
  EXPECT_EQ(steps[0]->back[window_->backBuffer.WordIndex(7, 5)], NewPixel(7, 5));
  EXPECT_EQ(steps[0]->back[window_->backBuffer.WordIndex(8, 5)], OldPixel(8, 5));
  EXPECT_TRUE(BackIsNew());

  ImageClear(rule_);
  RunRule(2, 1024);
  steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  for (int32_t s : {127, 128, 200}) ExpectStep(*steps[s - 1], 2, s);
  EXPECT_TRUE(BackIsNew());
}

TEST_F(RuleTransitionTest, RectangleLimitsTheSteps) {
  Solid(255);
  const WindowRect rect{8, 4, 20, 30};  // cut to the screen below
  RunRule(1, 1024, &rect);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  const WindowRect cut{8, 4, 20, kH};
  EXPECT_EQ(steps[0]->rect, cut);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const bool inside = x >= 8 && x < 20 && y >= 4;
      ASSERT_EQ(steps[0]->back[window_->backBuffer.WordIndex(x, y)], inside ? NewPixel(x, y) : OldPixel(x, y));
    }
  EXPECT_TRUE(BackIsNew());
}

TEST_F(RuleTransitionTest, NothingRunsButTheFinalRedraw) {
  Solid(255);
  struct Case {
    const char* what;
    int32_t type;
    uint8_t skip;
    int32_t mode;
    WindowRect rect;
  };
  const Case cases[] = {
      {"type 0", 0, 0, 2, {0, 0, kW, kH}},         {"type 3", 3, 0, 2, {0, 0, kW, kH}},
      {"skip", 1, 1, 2, {0, 0, kW, kH}},           {"mode -1", 2, 0, -1, {0, 0, kW, kH}},
      {"inverted rectangle", 1, 0, 2, {20, 4, 8, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gAppSettings->gTransitionSkip = c.skip;
    gAppSettings->gTransitionMode = c.mode;
    window_->drawingStopped = 1;  // held by the script before
    bool ran = true;
    EXPECT_EQ(RunRule(c.type, 1000, &c.rect, &ran), 0u);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(StepPresents().empty());
    EXPECT_TRUE(BackIsNew());
    EXPECT_EQ(window_->drawingStopped.load(), 0);
  }
  gAppSettings->gTransitionSkip = 0;

  // No layer list: nothing at all.
  GraphicLayerList* list = window_->layerList;
  window_->layerList = nullptr;
  EXPECT_FALSE(ScreenUserTransition(*window_, 1, rule_, 1000, nullptr));
  window_->layerList = list;
}

// The transition mode does not shorten a rule transition.
TEST_F(RuleTransitionTest, ModeDoesNotSpeedItUp) {
  Solid(128);
  for (int32_t mode : {0, 1, 2}) {
    gAppSettings->gTransitionMode = mode;
    EXPECT_EQ(RunRule(1, 512), 512u) << mode;
  }
}

TEST_F(RuleTransitionTest, StepTimesHoldAcrossTheClockWrap) {
  ClockStart(0xFFFFFF00u);
  Solid(100);
  EXPECT_EQ(RunRule(2, 1024), 1024u);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 256u);
  for (int32_t s = 1; s <= 256; ++s) ASSERT_EQ(steps[s - 1]->time, static_cast<uint32_t>((s - 1) * 4));
  ExpectStep(*steps[99], 2, 100);
}

TEST_F(RuleTransitionTest, ClickOrExitEndsItAtTheStep) {
  Solid(0);
  window_->effectSkipAllowed = 1;
  onPresent_ = [this](size_t i) {
    if (i == 9) window_->input.mouseLeft.press.fetch_add(1);
  };
  EXPECT_EQ(RunRule(1, 1024), 40u);  // the click at step 10 ends it after the step's wait
  EXPECT_EQ(StepPresents().size(), 10u);
  EXPECT_TRUE(BackIsNew());
  window_->input.mouseLeft.Acknowledge();

  // Without the window's leave a click changes nothing.
  window_->effectSkipAllowed = 0;
  EXPECT_EQ(RunRule(1, 1024), 1024u);
  window_->input.mouseLeft.Acknowledge();

  onPresent_ = [](size_t i) {
    if (i == 4) gAppSettings->gExitRequest = 1;
  };
  EXPECT_LE(RunRule(2, 100000), 2000u);
  EXPECT_TRUE(BackIsNew());
  gAppSettings->gExitRequest = 0;
  onPresent_ = nullptr;
}

// The GPU path: the old frame as the mask layer with the rule's blue bytes as
// its mask (0 where the rule image does not reach), rule mode 1 or 2, the
// progress s x 1000 / 257 at each step's time, and no layer left after.
class RuleTransitionGpuTest : public RuleTransitionTest {
 protected:
  class GpuDrawsGraphics : public LayerWindowGraphics {
   public:
    bool Direct3DReady() override { return true; }
  };
  struct State {
    uint32_t time;
    double progress;
    int32_t ruleMode;
  };
  void SetUp() override {
    RuleTransitionTest::SetUp();
    previous_ = WindowGraphicsSet(&graphics_);
    ASSERT_TRUE(ImageCreate(gPresentedFrame, kW, kH, 32));
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) gPresentedFrame.colourPixels()[gPresentedFrame.WordIndex(x, y)] = OldPixel(x, y);
    sGpu = this;
    gTransitionMaskObserver = [](const GraphicLayer& mask) { sGpu->Observe(mask); };
  }
  void TearDown() override {
    gTransitionMaskObserver = nullptr;
    sGpu = nullptr;
    ImageClear(gPresentedFrame);
    WindowGraphicsSet(previous_);
    RuleTransitionTest::TearDown();
  }
  void Observe(const GraphicLayer& mask) {
    ASSERT_TRUE(gScreenLock.HeldByThisThread());
    if (states_.empty()) {
      const Image& image = mask.image;
      ASSERT_EQ(image.kind, kImageTransparent);
      maskValues_.clear();
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
          maskValues_.push_back(static_cast<uint8_t>(255 - (image.secondPixels()[image.WordIndex(x, y)] & 0xFF)));
    }
    states_.push_back({ClockMs() - runStart_, mask.transmittance, mask.image.ruleMode});
  }
  GpuDrawsGraphics graphics_;
  WindowGraphics* previous_ = nullptr;
  std::vector<State> states_;
  std::vector<uint8_t> maskValues_;
  static inline RuleTransitionGpuTest* sGpu = nullptr;
};

TEST_F(RuleTransitionGpuTest, MaskLayerCarriesTheRuleAndTheProgress) {
  // Blue bytes that differ from the grey average, on a rule smaller than the screen.
  Rule(20, 16, [](int32_t x, int32_t y) { return 0x808000u | static_cast<uint32_t>(x * 10 + y); });
  for (int32_t type : {1, 2}) {
    SCOPED_TRACE(type);
    states_.clear();
    EXPECT_EQ(RunRule(type, 1024), 1024u);
    EXPECT_TRUE(StepPresents().empty());  // the frame thread draws, the transition presents nothing
    ASSERT_EQ(states_.size(), 257u);      // opened, then 256 steps
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        ASSERT_EQ(maskValues_[y * kW + x], x < 20 && y < 16 ? x * 10 + y : 0) << x << "," << y;
    for (int32_t s = 1; s <= 256; ++s) {
      ASSERT_EQ(states_[s].time, static_cast<uint32_t>((s - 1) * 4));
      ASSERT_DOUBLE_EQ(states_[s].progress, s * 3.8910506);
      ASSERT_EQ(states_[s].ruleMode, type);
    }
    EXPECT_EQ(window_->layerList->maskLayer, nullptr);
    EXPECT_EQ(window_->drawingStopped.load(), 0);
  }

  // A skip ends it at the next step and leaves no mask layer.
  window_->effectSkipAllowed = 1;
  window_->input.controlHeld = 1;
  states_.clear();
  EXPECT_LE(RunRule(1, 1024), 4u);
  EXPECT_EQ(states_.size(), 2u);
  EXPECT_EQ(window_->layerList->maskLayer, nullptr);
  window_->input.controlHeld = 0;
}

}  // namespace
