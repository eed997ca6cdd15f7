// The drawing commands run from scripts on the virtual clock, with every
// present of the game window recorded: a held drawing shown by a transition
// in 16 steps, the argument forms of the transitions, rule transitions and
// shakes with their durations, clicks that cut effects short where the
// script allows it, skipped waits, the transition after loading a save made
// while drawing was held, the particle weights and the bounded wait for the
// display device's capture.
#include "commands/drawing_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/layer_compose.h"
#include "graphics/particle_state.h"
#include "graphics/window_layers.h"
#include "platform/window/message_box.h"
#include "script/command_table.h"
#include "shell/engine_window_hooks.h"
#include "tests/commands/layer_commands_fixture.h"

namespace {

constexpr int32_t kW = 160, kH = 120;

// Every pixel tells the two pictures apart: old (x, y) is (x << 8) | y, new
// has bit 23 set as well.
uint32_t OldPixel(int32_t x, int32_t y) { return static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y); }
uint32_t NewPixel(int32_t x, int32_t y) { return 0x800000u | OldPixel(x, y); }

// The rectangle of the transitions that take one.
bool InsideTheRectangle(const WindowRect& r) { return r.left >= 40 && r.top >= 30 && r.right <= 120 && r.bottom <= 90; }

struct Present {
  uint32_t time = 0;
  bool whole = false;
  WindowRect rect;
  std::vector<uint32_t> screen;  // the back buffer, top row first, when kept
};

class DrawingCommandsTest : public LayerCommandsTest {
 protected:
  void SetUp() override {
    LayerCommandsTest::SetUp();
    boxes_.Answer("File Access Error", IDIGNORE);
    WritePicture("old.bmp", Bmp24Build(kW, kH, OldPixel));
    WritePicture("new.bmp", Bmp24Build(kW, kH, NewPixel));
    // Bright on the right: a rule transition reveals from the right.
    WritePicture("rule.bmp", Bmp24Build(kW, kH, [](int32_t x, int32_t) {
                   const uint32_t level = static_cast<uint32_t>(x) * 255 / (kW - 1);
                   return level << 16 | level << 8 | level;
                 }));
    sTest = this;
    gEngineWindowHooks.presented = [](EngineWindow& window, const WindowRect* rect) { sTest->Record(window, rect); };
  }
  void TearDown() override {
    gEngineWindowHooks.presented = nullptr;
    sTest = nullptr;
    LayerCommandsTest::TearDown();
  }

  void Record(EngineWindow& window, const WindowRect* rect) {
    Present p;
    p.time = ClockMs() - runStart_;
    p.whole = rect == nullptr;
    if (rect) p.rect = *rect;
    if (keepScreens_) p.screen = PlaneTopDown(window.backBuffer, false);
    presents_.push_back(std::move(p));
    if (onPresent_) onPresent_(presents_.size() - 1);
  }

  // Runs the script on the game thread; the virtual milliseconds it took.
  uint32_t Run(const std::string& text, int32_t skipKind = 0) {
    presents_.clear();
    runStart_ = ClockMs();
    RunOnGameThread(text, [] {}, skipKind);
    return ClockMs() - runStart_;
  }

  // The old picture on screen; then, timed and recorded: drawing held, the
  // new picture loaded, and the call.
  uint32_t RunChange(const std::string& call, int32_t skipKind = 0) {
    Run("GraphicLoad(0, \"old.bmp\")");
    return Run("DrawStop()\nGraphicLoad(0, \"new.bmp\")\n" + call + "\n", skipKind);
  }

  static size_t NewCount(const std::vector<uint32_t>& screen) {
    return static_cast<size_t>(std::count_if(screen.begin(), screen.end(), [](uint32_t w) { return (w & 0x800000) != 0; }));
  }
  std::vector<uint32_t> Screen() const { return PlaneTopDown(gGameWindow->backBuffer, false); }
  static std::vector<uint32_t> Picture(uint32_t (*pixel)(int32_t, int32_t)) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) out.push_back(pixel(x, y));
    return out;
  }
  // The presents of an effect's steps: those before the first of the whole
  // window (the end of the effect, then the final redraw).
  std::vector<const Present*> Steps() const {
    std::vector<const Present*> out;
    for (const Present& p : presents_) {
      if (p.whole) break;
      out.push_back(&p);
    }
    return out;
  }
  void ReleaseDrawing() {
    gGameWindow->drawingStopped = 0;
    gGameWindow->input.mouseLeft.Acknowledge();
  }

  static inline DrawingCommandsTest* sTest = nullptr;
  std::vector<Present> presents_;
  std::function<void(size_t)> onPresent_;
  bool keepScreens_ = true;
  uint32_t runStart_ = 0;
};

TEST_F(DrawingCommandsTest, EveryCommandHasItsHandler) {
  for (const char* name :
       {"DrawStop", "DrawStart", "Transition", "UserTransition", "Effect", "SnowEffect", "Snow", "SakuraEffect"}) {
    const int32_t row = ScriptCommandFind(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << name;
  }
}

// The loads while drawing is held show nothing; the dissolve then shows the
// new picture in 16 steps of 50 ms, each adding pixels, and the screen ends
// on it with drawing released.
TEST_F(DrawingCommandsTest, HeldDrawingShowsTheNewPictureThroughTransitionOneInSixteenSteps) {
  const uint32_t elapsed = RunChange("Transition(1)");
  EXPECT_EQ(elapsed, 16u * 50);
  const std::vector<const Present*> steps = Steps();
  ASSERT_EQ(steps.size(), 16u);
  size_t before = 0;
  for (size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(steps[k]->time, k * 50) << k;
    const size_t now = NewCount(steps[k]->screen);
    EXPECT_GT(now, before) << k;
    before = now;
  }
  EXPECT_LT(NewCount(steps[14]->screen), static_cast<size_t>(kW * kH));
  EXPECT_EQ(presents_.back().screen, Picture(NewPixel));
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
  // Drawing is no longer held: the next change shows at once.
  Run("GraphicLoad(0, \"old.bmp\")");
  EXPECT_EQ(Screen(), Picture(OldPixel));
}

TEST_F(DrawingCommandsTest, TransitionArgumentForms) {
  struct Case {
    const char* call;
    uint32_t ms;
    size_t steps;
    bool shown;  // the screen ends on the new picture, drawing released
    bool rect;   // the steps stay inside (40, 30, 120, 90)
  } cases[] = {
      {"Transition()", 0, 0, false, false},
      {"Transition(1)", 800, 16, true, false},
      {"Transition(1, 20)", 320, 16, true, false},
      {"Transition(1, 20, 0)", 0, 0, false, false},
      {"Transition(1, 20, 40, 30)", 0, 0, false, false},
      {"Transition(1, 20, 40, 30, 120)", 0, 0, false, false},
      {"Transition(1, 20, 40, 30, 120, 90)", 320, 16, true, true},
      {"Transition(1, 20, 40, 30, 120, 90, 1)", 0, 0, false, false},
      // A type outside 1..32 has no steps, yet shows the new picture (the
      // one present is the final redraw).
      {"Transition(33)", 0, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ReleaseDrawing();
    EXPECT_EQ(RunChange(c.call), c.ms);
    EXPECT_EQ(gGameWindow->drawingStopped.load(), c.shown ? 0 : 1);
    EXPECT_EQ(Screen(), Picture(c.shown ? NewPixel : OldPixel));
    const std::vector<const Present*> steps = Steps();
    EXPECT_EQ(steps.size(), c.steps);
    EXPECT_TRUE(c.shown || presents_.empty());
    if (!c.rect) continue;
    for (const Present* p : steps) EXPECT_TRUE(InsideTheRectangle(p->rect));
    // Before the final redraw, nothing outside the rectangle changed.
    const std::vector<uint32_t>& last = steps.back()->screen;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const bool inside = x >= 40 && x < 120 && y >= 30 && y < 90;
        ASSERT_EQ(last[static_cast<size_t>(y * kW + x)], inside ? NewPixel(x, y) : OldPixel(x, y)) << x << "," << y;
      }
  }
}

// Two arguments take 1000 ms; the rule reveals the bright right side first.
TEST_F(DrawingCommandsTest, UserTransitionArgumentForms) {
  keepScreens_ = false;
  struct Case {
    const char* call;
    uint32_t ms;  // 0: nothing runs
    bool rect;
  } cases[] = {
      {"UserTransition(1)", 0, false},
      {"UserTransition(1, \"rule.bmp\")", 1000, false},
      {"UserTransition(2, \"rule.bmp\", 300)", 300, false},
      {"UserTransition(1, \"rule.bmp\", 300, 0)", 0, false},
      {"UserTransition(1, \"rule.bmp\", 300, 0, 0, 80)", 0, false},
      {"UserTransition(1, \"rule.bmp\", 300, 40, 30, 120, 90)", 300, true},
      {"UserTransition(1, \"rule.bmp\", 300, 40, 30, 120, 90, 1)", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ReleaseDrawing();
    EXPECT_EQ(RunChange(c.call), c.ms);
    EXPECT_EQ(gGameWindow->drawingStopped.load(), c.ms == 0 ? 1 : 0);
    if (c.ms == 0) continue;
    EXPECT_EQ(Screen(), Picture(NewPixel));
    for (const Present* p : Steps()) EXPECT_TRUE(!c.rect || InsideTheRectangle(p->rect));
  }
  EXPECT_TRUE(BoxesCaptioned("File Access Error").empty());
}

TEST_F(DrawingCommandsTest, UserTransitionWithAMissingRuleFileRunsOnAnEmptyRule) {
  keepScreens_ = false;
  EXPECT_EQ(RunChange("UserTransition(1, \"gone.bmp\", 200)"), 200u);
  EXPECT_EQ(BoxesCaptioned("File Access Error").size(), 1u);
  EXPECT_EQ(Screen(), Picture(NewPixel));
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
}

// Each shown step of the horizontal shake: the picture moved right or left
// by the amplitude, black where it left the screen; then the picture again.
TEST_F(DrawingCommandsTest, EffectShakesByItsArgumentForms) {
  struct Case {
    const char* call;
    uint32_t step;  // ms per step; 0: nothing runs
    int32_t amplitude;
  } cases[] = {
      {"Effect()", 0, 0},          {"Effect(2)", 100, 5},          {"Effect(2, 30)", 30, 5},
      {"Effect(2, -1, 8)", 100, 8}, {"Effect(2, 30, 8, 1)", 0, 0}, {"Effect(9)", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run("GraphicLoad(0, \"old.bmp\")");
    const uint32_t elapsed = Run(c.call);
    if (c.step == 0) {
      EXPECT_EQ(elapsed, 0u);
      EXPECT_TRUE(presents_.empty());
      continue;
    }
    EXPECT_EQ(elapsed, 4 * c.step);
    ASSERT_EQ(presents_.size(), 5u);
    for (size_t k = 0; k < 4; ++k) {
      const int32_t dx = k % 2 == 0 ? c.amplitude : -c.amplitude;
      EXPECT_EQ(presents_[k].time, k * c.step);
      const std::vector<uint32_t>& s = presents_[k].screen;
      for (int32_t x = 0; x < kW; ++x) {
        const int32_t from = x - dx;
        const uint32_t expected = from >= 0 && from < kW ? OldPixel(from, 7) : 0;
        ASSERT_EQ(s[static_cast<size_t>(7 * kW + x)] & 0xFFFFFF, expected) << k << " x " << x;
      }
    }
    EXPECT_EQ(presents_[4].screen, Picture(OldPixel));
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
  }
}

// A click during the effect ends it at the step, where the frame lets its
// waits be skipped; elsewhere the effect runs to its end.
TEST_F(DrawingCommandsTest, ClickCutsEffectsShortWhereAllowed) {
  struct Case {
    const char* call;
    int32_t skipKind;
    uint32_t full;  // the effect's whole time
    bool cut;
  } cases[] = {
      {"Transition(1)", 1, 800, true},
      {"Transition(1)", 0, 800, false},
      {"UserTransition(1, \"rule.bmp\", 512)", 2, 512, true},
      {"UserTransition(1, \"rule.bmp\", 512)", 0, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " skip kind " + std::to_string(c.skipKind));
    ReleaseDrawing();
    // The click comes with the fourth step shown.
    size_t shownNew = 0;
    onPresent_ = [&](size_t i) {
      if (NewCount(presents_[i].screen) > 0 && ++shownNew == 4) gGameWindow->input.mouseLeft.press.fetch_add(1);
    };
    const uint32_t elapsed = RunChange(c.call, c.skipKind);
    onPresent_ = nullptr;
    if (c.cut) {
      EXPECT_LT(elapsed, c.full / 2);
    } else {
      EXPECT_EQ(elapsed, c.full);
    }
    EXPECT_EQ(Screen(), Picture(NewPixel));
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
    // The flag stays for the transitions of a load or a choice that follow.
    EXPECT_EQ(gGameWindow->effectSkipAllowed.load(), c.skipKind != 0 ? 1 : 0);
  }
}

// While waits are skipped the transitions run no effect: drawing is released
// at once and the frame thread's next frame shows the new picture.
TEST_F(DrawingCommandsTest, SkippedWaitsReleaseDrawingWithoutAnEffect) {
  for (const char* call : {"Transition(1)", "UserTransition(1, \"rule.bmp\")", "DrawStart()"}) {
    SCOPED_TRACE(call);
    ReleaseDrawing();
    gAppSettings->gSkipMode = 1;
    EXPECT_EQ(RunChange(call, 1), 0u);
    gAppSettings->gSkipMode = 0;
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
    EXPECT_TRUE(presents_.empty());
    EXPECT_EQ(Screen(), Picture(OldPixel));
    EngineWindowScreenUpdateLocked(*gGameWindow);
    EXPECT_EQ(Screen(), Picture(NewPixel));
  }
}

// After loading a save written while drawing was held, the next release
// shows the loaded screen through the dissolve, whatever the arguments.
TEST_F(DrawingCommandsTest, RestoredWhileHeldShowsTheLoadedScreenThroughTransitionOne) {
  keepScreens_ = false;
  for (const char* call : {"DrawStart()", "Transition(5, 100)", "Transition(1, 20, 0)"}) {
    SCOPED_TRACE(call);
    ReleaseDrawing();
    engine().restoredWhileDrawingStopped = 1;
    EXPECT_EQ(RunChange(call), 800u);
    EXPECT_EQ(Steps().size(), 16u);
    EXPECT_EQ(engine().restoredWhileDrawingStopped, 0);
    EXPECT_EQ(Screen(), Picture(NewPixel));
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
  }
}

// A particle layer's work image becomes its weight: white, darkened under
// the layers above it; the held picture gets every layer but the particle
// layers. Only in transition modes 1 and 2; otherwise the work images go.
TEST_F(DrawingCommandsTest, DrawStopPreparesTheParticleWeightsInModesOneAndTwo) {
  WritePicture("cover.bmp", SolidBmp(40, 30, 0x102030));
  WritePicture("mark.bmp", SolidBmp(8, 8, 0x00FF00));
  WritePicture("petal.qzg", QzgPicture(SolidBmp(4, 4, 0xFFC0C0), SolidBmp(4, 4, 0), {{0, 0, 4, 4, 0, 0, 0, 0}}));
  for (int32_t mode : {2, 1, 0, -1}) {
    SCOPED_TRACE(mode);
    ClearLayers();
    ReleaseDrawing();
    gAppSettings->gTransitionMode = mode;
    Run("GraphicLoad(0, \"old.bmp\")\nGraphicLoad(40, \"mark.bmp\")\nSakuraEffect(\"petal.qzg\", 100, 40)\n"
        "GraphicLoad(50, \"cover.bmp\", 10, 20)\nDrawStop()");
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 1);
    const Image& weight = Layer(40)->workImage;
    if (mode < 1) {
      EXPECT_EQ(weight.colourPixels(), nullptr);
      continue;
    }
    ASSERT_NE(weight.colourPixels(), nullptr);
    ASSERT_EQ(weight.width, kW);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const bool covered = x >= 10 && x < 50 && y >= 20 && y < 50;
        ASSERT_EQ(PixelAt(weight, x, y), covered ? 0u : 0xFFFFFFu) << x << "," << y;
      }
    const Image& held = gGameWindow->held;
    EXPECT_EQ(PixelAt(held, 2, 2), OldPixel(2, 2));  // no mark: the particle layer is left out
    EXPECT_EQ(PixelAt(held, 12, 22), 0x102030u);
    EXPECT_EQ(PixelAt(held, 100, 100), OldPixel(100, 100));
  }
  gAppSettings->gTransitionMode = 2;
}

// A display device that draws no frame (as while a movie plays).
class IdleDevice : public LayerWindowGraphics {
 public:
  bool Direct3DReady() override { return true; }
  bool SceneBegin(EngineWindow&) override { return false; }
};

// With the display device the stop waits for a captured frame, but never
// for ever: not at all while drawing is already held, and 500 ms at most
// when the device does not capture.
TEST_F(DrawingCommandsTest, DrawStopWaitForTheCaptureIsBounded) {
  IdleDevice device;
  WindowGraphics* before = WindowGraphicsSet(&device);
  EXPECT_EQ(Run("DrawStop()"), 500u);
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 1);
  EXPECT_EQ(Run("DrawStop()"), 0u);
  WindowGraphicsSet(before);
  EXPECT_EQ(List().captureRequest, 1);  // left for the device's next frame
  List().captureRequest = 0;
}

}  // namespace
