// Screen transitions in the ordinary mode on the virtual clock: the
// dispatcher's durations and ways out, the final frame of every type, what
// the player sees between (every pixel old or new, the new part only
// growing), the step counts and times of the types, late steps, skips and
// the exit request.
#include "graphics/screen_transition.h"

#include <algorithm>
#include <map>
#include <set>

#include "shell/random.h"
#include "tests/graphics/transition_test_support.h"

namespace {

using ScreenTransitionTest = TransitionScreenTest;

// ms handed to the type, seen as the time between type 1's steps (per-step
// timing) or its whole length (timed).
TEST_F(ScreenTransitionTest, DurationFollowsWaitTypeModeAndDefault) {
  struct Case {
    int32_t waitType, mode, ms;
    uint32_t stepInterval;  // between the first two step presents
    uint32_t total;
  };
  const Case cases[] = {
      {0, 2, -1, 50, 800}, {0, 1, -1, 25, 400}, {0, 0, -1, 12, 192},  {0, 2, 0, 0, 0},
      {0, 1, 0, 1, 16},    {0, 0, 3, 1, 16},    {1, 2, -1, 50, 800},  {-1, 2, -1, 1000, 16000},
      {2, 2, -1, 62, 937}, {3, 0, -1, 15, 234}, {2, 1, 400, 12, 187}, {0, 2, 70, 70, 1120},
  };
  Screen(16, 8, false);
  for (const Case& c : cases) {
    gAppSettings->TransitionWaitType = c.waitType;
    gAppSettings->gTransitionMode = c.mode;
    const uint32_t total = Run(1, c.ms);
    const auto steps = StepPresents();
    const size_t expected = c.waitType >= 2 ? 15 : 16;  // a timed step 0 is never shown alone
    ASSERT_EQ(steps.size(), expected) << c.waitType << " " << c.mode << " " << c.ms;
    EXPECT_EQ(steps[1]->time - steps[0]->time, c.stepInterval) << c.waitType << " " << c.mode << " " << c.ms;
    EXPECT_EQ(total, c.total) << c.waitType << " " << c.mode << " " << c.ms;
    EXPECT_TRUE(BackIsNew());
  }
}

TEST_F(ScreenTransitionTest, CrossFadeDefaultsToAWholeSecondOutsideWaitTypeZero) {
  Screen(16, 8, false);
  for (int32_t waitType : {1, 2, -1}) {
    gAppSettings->TransitionWaitType = waitType;
    EXPECT_EQ(Run(2, -1), 1000u) << waitType;  // 256 timed levels, the last due at 1000
    EXPECT_EQ(StepPresents().size(), 256u);
  }
}

TEST_F(ScreenTransitionTest, NothingRunsButTheFinalRedraw) {
  Screen(16, 8, false);
  struct Case {
    const char* what;
    int32_t type;
    WindowRect rect;
    bool useRect;
    uint8_t skip;
    int32_t mode;
  };
  const Case cases[] = {
      {"skip", 1, {}, false, 1, 2},
      {"mode -1", 1, {}, false, 0, -1},
      {"mode below -1", 3, {}, false, 0, -7},
      {"type 0", 0, {}, false, 0, 2},
      {"type 33", 33, {}, false, 0, 2},
      {"inverted", 21, {10, 2, 4, 6}, true, 0, 2},
      {"left beyond", 23, {20, 0, 30, 8}, true, 0, 2},
      {"empty", 27, {4, 4, 4, 8}, true, 0, 2},
  };
  for (const Case& c : cases) {
    gAppSettings->gTransitionSkip = c.skip;
    gAppSettings->gTransitionMode = c.mode;
    gAppSettings->TransitionWaitType = 2;
    Frames([](int32_t x, int32_t y) { return OldPixel(x, y); }, [](int32_t x, int32_t y) { return NewPixel(x, y); });
    bool ran = true;
    EXPECT_EQ(Run(c.type, 500, c.useRect ? &c.rect : nullptr, &ran), 0u) << c.what;
    EXPECT_FALSE(ran) << c.what;
    EXPECT_EQ(presents_.size(), 1u) << c.what;
    EXPECT_TRUE(BackIsNew()) << c.what;
    EXPECT_EQ(window_->drawingStopped.load(), 0) << c.what;
  }
  // Without a layer list not even the drawing flag changes.
  gAppSettings->gTransitionSkip = 0;
  gAppSettings->gTransitionMode = 2;
  GraphicLayerList* list = window_->layerList;
  window_->layerList = nullptr;
  window_->drawingStopped = 1;
  bool ran = true;
  Run(1, 50, nullptr, &ran);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(presents_.empty());
  EXPECT_EQ(window_->drawingStopped.load(), 1);
  window_->layerList = list;
}

TEST_F(ScreenTransitionTest, RectangleIsClampedToTheScreen) {
  Screen(32, 16, false);
  for (const WindowRect& given : {WindowRect{-10, -5, 100, 100}, WindowRect{-3, 4, 20, 40}}) {
    Run(1, 10, &given);
    const WindowRect clamped{std::max(given.left, 0), std::max(given.top, 0), std::min(given.right, 32),
                             std::min(given.bottom, 16)};
    const auto steps = StepPresents();
    ASSERT_EQ(steps.size(), 16u);
    for (const PresentRecord* p : steps) EXPECT_EQ(p->rect, clamped);
  }
}

// Every type, wait type, mode and rectangle ends on the new frame; nothing
// outside a sub-rectangle changes before the final redraw.
TEST_F(ScreenTransitionTest, EveryTypeEndsOnTheNewFrame) {
  Screen(64, 48);
  const WindowRect sub{8, 4, 56, 44};
  for (int32_t type = 1; type <= kTransitionTypeCount; ++type)
    for (int32_t waitType : {0, 2})
      for (int32_t mode : {0, 1, 2})
        for (bool whole : {true, false}) {
          gAppSettings->TransitionWaitType = waitType;
          gAppSettings->gTransitionMode = mode;
          Frames([](int32_t x, int32_t y) { return OldPixel(x, y); },
                 [](int32_t x, int32_t y) { return NewPixel(x, y); });
          bool ran = false;
          Run(type, -1, whole ? nullptr : &sub, &ran);
          const std::string what = std::to_string(type) + " wait " + std::to_string(waitType) + " mode " +
                                   std::to_string(mode) + (whole ? " whole" : " sub");
          ASSERT_TRUE(ran) << what;
          ASSERT_FALSE(presents_.empty()) << what;
          EXPECT_TRUE(BackIsNew()) << what;
          EXPECT_EQ(window_->drawingStopped.load(), 0) << what;
          EXPECT_EQ(window_->layerList->maskLayer, nullptr) << what;
          if (whole) continue;
          const Image& back = window_->backBuffer;
          for (size_t i = 0; i + 1 < presents_.size(); ++i) {
            const std::vector<uint32_t>& shown = presents_[i].back;
            for (int32_t y = 0; y < 48; ++y)
              for (int32_t x = 0; x < 64; ++x) {
                if (x >= sub.left && x < sub.right && y >= sub.top && y < sub.bottom) continue;
                ASSERT_EQ(shown[back.WordIndex(x, y)], OldPixel(x, y))
                    << what << " present " << i << " at " << x << "," << y;
              }
          }
        }
}

TEST_F(ScreenTransitionTest, NoTimeAtZeroMsInModeTwo) {
  Screen(64, 48, false);
  for (int32_t waitType : {0, 2})
    for (int32_t type = 1; type <= kTransitionTypeCount; ++type) {
      gAppSettings->TransitionWaitType = waitType;
      bool ran = false;
      EXPECT_EQ(Run(type, 0, nullptr, &ran), 0u) << type << " wait " << waitType;
      EXPECT_TRUE(ran);
      EXPECT_TRUE(BackIsNew()) << type;
    }
}

// The copying types: every pixel shown is old or new, the new ones only
// grow, and the types that cover their rectangle leave nothing old.
TEST_F(ScreenTransitionTest, CopiesShowOnlyOldOrNewAndOnlyGrow) {
  Screen(64, 48);
  const WindowRect sub{8, 4, 56, 44};
  std::vector<int32_t> types{1, 19, 20, 23, 24, 25, 26, 27, 28};
  for (int32_t t = 3; t <= 14; ++t) types.push_back(t);
  for (int32_t type : types)
    for (int32_t waitType : {0, 2})
      for (bool whole : {true, false}) {
        gAppSettings->TransitionWaitType = waitType;
        Frames([](int32_t x, int32_t y) { return OldPixel(x, y); },
               [](int32_t x, int32_t y) { return NewPixel(x, y); });
        const WindowRect r = whole ? WindowRect{0, 0, 64, 48} : sub;
        Run(type, 64, whole ? nullptr : &sub);
        const std::string what = std::to_string(type) + " wait " + std::to_string(waitType) + (whole ? "" : " sub");
        ASSERT_GE(presents_.size(), 2u) << what;
        const Image& back = window_->backBuffer;
        std::vector<uint8_t> isNew(64 * 48, 0);
        std::vector<uint32_t> seen;
        for (size_t i = 0; i + 1 < presents_.size(); ++i) {
          seen = Seen(i);
          for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
              const size_t at = back.WordIndex(x, y);
              const bool nowNew = seen[at] == NewPixel(x, y);
              ASSERT_TRUE(nowNew || seen[at] == OldPixel(x, y)) << what << " present " << i << " " << x << "," << y;
              ASSERT_FALSE(isNew[at] && !nowNew) << what << " went back at " << x << "," << y;
              isNew[at] = nowNew;
            }
        }
        // Split wipes leave what is no whole strip to the final redraw.
        if (type >= 23) continue;
        for (int32_t y = r.top; y < r.bottom; ++y)
          for (int32_t x = r.left; x < r.right; ++x)
            ASSERT_TRUE(isNew[back.WordIndex(x, y)]) << what << " " << x << "," << y;
      }
}

TEST_F(ScreenTransitionTest, DitherTakesSixteenStepsAtEachModesStepTime) {
  Screen(800, 600, false);
  for (auto [mode, step] : {std::pair{2, 50u}, std::pair{1, 25u}, std::pair{0, 12u}}) {
    gAppSettings->gTransitionMode = mode;
    EXPECT_EQ(Run(1, -1), 16 * step);
    const auto steps = StepPresents();
    ASSERT_EQ(steps.size(), 16u);
    for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(steps[k]->time, k * step);
    EXPECT_TRUE(BackIsNew());
  }
}

// Columns (or tiles) each turn new in exactly one step.
TEST_F(ScreenTransitionTest, StaggeredWipeOn800PixelsCopiesEachColumnOnce) {
  Screen(800, 2);
  Run(11, 10);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 66u);
  std::vector<int32_t> stepOf(800, -1);
  const Image& back = window_->backBuffer;
  for (size_t k = 0; k < steps.size(); ++k)
    for (int32_t x = 0; x < 800; ++x) {
      const bool isNew = steps[k]->back[back.WordIndex(x, 0)] == NewPixel(x, 0);
      if (isNew && stepOf[static_cast<size_t>(x)] < 0) stepOf[static_cast<size_t>(x)] = static_cast<int32_t>(k);
      if (!isNew) {
        ASSERT_LT(stepOf[static_cast<size_t>(x)], 0) << x;
      }
    }
  for (int32_t x = 0; x < 800; ++x) EXPECT_GE(stepOf[static_cast<size_t>(x)], 0) << x;
  // The dithered edge: column x turns new with the front at x + 17i.
  EXPECT_EQ(stepOf[0], 0);
  EXPECT_EQ(stepOf[1], 16);  // 1 + 17 x 15 = 256
}

TEST_F(ScreenTransitionTest, TileDissolveOn800x600CopiesEachTileOnceInTheShuffledOrder) {
  Screen(800, 600, false);
  const Image& back = window_->backBuffer;
  std::vector<uint32_t> previous(back.colourPixels(), back.colourPixels() + 800 * 600);
  std::vector<int32_t> order;
  onPresent_ = [&](size_t) {
    std::set<int32_t> changed;
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x) {
        const size_t at = back.WordIndex(x, y);
        if (back.colourPixels()[at] != previous[at]) changed.insert(y / 64 * 13 + x / 64);
        previous[at] = back.colourPixels()[at];
      }
    if (changed.size() == 1) order.push_back(*changed.begin());
  };
  RandomSeed(77);
  Run(19, 1);
  ASSERT_EQ(StepPresents().size(), 130u);
  ASSERT_EQ(order.size(), 130u);
  EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()).size(), 130u);
  // The order of the 15-bit generator from the same seed.
  RandomSeed(77);
  std::vector<int32_t> expected(130);
  for (int32_t i = 0; i < 130; ++i) expected[static_cast<size_t>(i)] = i;
  for (int32_t i = 0; i < 130; ++i) std::swap(expected[static_cast<size_t>(i)], expected[RandomNext() % 130]);
  EXPECT_EQ(order, expected);
}

TEST_F(ScreenTransitionTest, BarnDoorOn640PixelsTakesFiveStepsToBothEdges) {
  Screen(640, 2);
  Run(27, 16);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 10u);  // two strips a step
  EXPECT_EQ(steps[8]->rect, (WindowRect{0, 0, 64, 2}));
  EXPECT_EQ(steps[9]->rect, (WindowRect{576, 0, 640, 2}));
  const std::vector<uint32_t> seen = Seen(9);
  for (int32_t x = 0; x < 640; ++x) EXPECT_EQ(seen[window_->backBuffer.WordIndex(x, 0)], NewPixel(x, 0)) << x;
}

TEST_F(ScreenTransitionTest, BlindsOpeningLeftwardsCopyEachSlatsFirstColumnFirst) {
  Screen(64, 4);
  Run(8, 10);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 16u);
  for (int32_t x = 0; x < 64; ++x)
    EXPECT_EQ(steps[0]->back[window_->backBuffer.WordIndex(x, 0)] == NewPixel(x, 0), x % 16 == 0) << x;
  // Then offset 15, 14, ...
  EXPECT_EQ(steps[1]->back[window_->backBuffer.WordIndex(15, 0)], NewPixel(15, 0));
  EXPECT_EQ(steps[1]->back[window_->backBuffer.WordIndex(14, 0)], OldPixel(14, 0));
}

TEST_F(ScreenTransitionTest, CrossFadeOf100MsInModeTwoHas32LevelsOf25Ms) {
  Screen(16, 8, false);
  EXPECT_EQ(Run(2, 100), 800u);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 32u);
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i]->time, i * 25);
}

// Timed wipes last their duration whatever the rectangle.
TEST_F(ScreenTransitionTest, TimedWipeLastsAboutItsDurationOnAnyWidth) {
  gAppSettings->TransitionWaitType = 2;
  for (auto [width, type, left] : {std::tuple{640, 3, 0}, std::tuple{800, 3, 0}, std::tuple{800, 4, 100}}) {
    Screen(width, 2, false);
    const WindowRect rect{left, 0, width, 2};
    const uint32_t total = Run(type, 1000, &rect);
    EXPECT_GE(total, 980u) << width << " " << type;
    EXPECT_LE(total, 1000u) << width << " " << type;
  }
}

// A present that costs 30 ms: late steps are drawn but not shown, and the
// wipe still keeps to its second.
TEST_F(ScreenTransitionTest, LateStepsAreNotPresented) {
  Screen(640, 4);
  gAppSettings->TransitionWaitType = 2;
  presentCost_ = 30;
  const uint32_t total = Run(3, 1000);
  const auto steps = StepPresents();
  EXPECT_LT(steps.size(), 80u);  // 80 steps of 8 pixels
  EXPECT_GT(steps.size(), 10u);
  EXPECT_GE(total, 950u);
  EXPECT_LE(total, 1000u + 2 * 30);
  // A shown step carries the late ones before it.
  const std::vector<uint32_t> seen = Seen(presents_.size() - 2);
  for (int32_t x = 0; x < 640; ++x) EXPECT_EQ(seen[window_->backBuffer.WordIndex(x, 0)], NewPixel(x, 0));
  EXPECT_TRUE(BackIsNew());

  // The timed cross-fade skips the levels that came due meanwhile.
  Run(2, 1000);
  EXPECT_LT(StepPresents().size(), 256u / 4);
  EXPECT_TRUE(BackIsNew());
}

// Old and new solid colours with rising and falling channels: each level
// shows old + floor((new - old) x i / 2^k) per channel.
TEST_F(ScreenTransitionTest, CrossFadeLevelsAreTheExactFlooredBlend) {
  Screen(8, 4);
  Frames([](int32_t, int32_t) { return 0xC03010u; }, [](int32_t, int32_t) { return 0x2090F0u; });
  initialOld_ = [](int32_t, int32_t) { return 0xC03010u; };
  Run(2, 100);  // 32 levels
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 32u);
  auto floorBlend = [](int32_t o, int32_t n, int32_t i, int32_t levels) {
    const int32_t d = (n - o) * i;
    return o + (d >= 0 ? d / levels : -((-d + levels - 1) / levels));
  };
  for (int32_t i = 1; i <= 32; ++i) {
    const uint32_t shown = steps[static_cast<size_t>(i - 1)]->back[0];
    const uint32_t expected = static_cast<uint32_t>(floorBlend(0xC0, 0x20, i, 32) << 16 |
                                                    floorBlend(0x30, 0x90, i, 32) << 8 | floorBlend(0x10, 0xF0, i, 32));
    EXPECT_EQ(shown, expected) << i;
  }
  EXPECT_EQ(steps.back()->back[0], 0x2090F0u);
}

TEST_F(ScreenTransitionTest, ClickEndsAtTheEndOfTheStepWhereSkipsAreAllowed) {
  Screen(16, 8, false);
  for (uint8_t allowed : {1, 0}) {
    window_->effectSkipAllowed = allowed;
    window_->input.mouseLeft.Acknowledge();
    onPresent_ = [&](size_t i) {
      if (i == 2) window_->input.mouseLeft.press.fetch_add(1);  // during the step presented at 100
    };
    const uint32_t total = Run(1, 50);
    EXPECT_EQ(total, allowed ? 150u : 800u);
    EXPECT_EQ(StepPresents().size(), allowed ? 3u : 16u);
    EXPECT_TRUE(BackIsNew());
    EXPECT_EQ(window_->drawingStopped.load(), 0);
  }
}

TEST_F(ScreenTransitionTest, ExitCutsTheSleepAndDrawingReleasedEndsTheLoop) {
  Screen(16, 8, false);
  for (std::atomic<uint8_t>* request : {&gAppSettings->gExitRequest, &gAppSettings->gShutdownRequest}) {
    onPresent_ = [&](size_t i) {
      if (i == 2) *request = 1;
    };
    // A step of 100 s ends within a slice of the request.
    EXPECT_LE(Run(1, 100000), 2u * 100000 + 20);
    EXPECT_EQ(StepPresents().size(), 3u);
    EXPECT_TRUE(BackIsNew());
    *request = 0;
  }

  onPresent_ = [&](size_t i) {
    if (i == 2) window_->drawingStopped = 0;
  };
  EXPECT_EQ(Run(1, 50), 150u);
  EXPECT_EQ(StepPresents().size(), 3u);
  EXPECT_TRUE(BackIsNew());
}

// Slide-outs end in every mode however long they are, and the old frame
// only ever moves on, never past the rectangle.
TEST_F(ScreenTransitionTest, SlideOutAlwaysEndsAndMovesOnlyForward) {
  Screen(480, 2);
  for (int32_t mode : {0, 1, 2}) {
    gAppSettings->gTransitionMode = mode;
    Frames([](int32_t x, int32_t y) { return OldPixel(x, y); }, [](int32_t x, int32_t y) { return NewPixel(x, y); });
    const uint32_t total = Run(29, 30000 * (mode == 2 ? 1 : mode == 1 ? 2 : 4));
    EXPECT_GE(total, 29900u) << mode;
    EXPECT_LE(total, 30100u) << mode;
    int32_t last = 0;
    const Image& back = window_->backBuffer;
    for (const PresentRecord* p : StepPresents()) {
      const uint32_t at0 = p->back[back.WordIndex(0, 0)];
      if (at0 & 0x800000u) continue;                         // all new
      const int32_t shift = static_cast<int32_t>(at0 >> 8);  // old column shown at x = 0
      EXPECT_GT(shift, last) << mode;
      EXPECT_LE(shift, 480) << mode;
      last = shift;
    }
    EXPECT_GT(last, 400) << mode;
    EXPECT_TRUE(BackIsNew());
  }
  // No time: only the final redraw.
  EXPECT_EQ(Run(30, 0), 0u);
  EXPECT_EQ(presents_.size(), 1u);
}

TEST_F(ScreenTransitionTest, StepTimesHoldAcrossTheClockWrap) {
  ClockStart(0xFFFFFF00u);
  Screen(16, 8, false);
  EXPECT_EQ(Run(1, 50), 800u);
  const auto steps = StepPresents();
  ASSERT_EQ(steps.size(), 16u);
  for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(steps[k]->time, k * 50);
  gAppSettings->TransitionWaitType = 2;
  EXPECT_EQ(Run(2, 512), 512u);
  EXPECT_EQ(StepPresents().size(), 256u);
}

}  // namespace
