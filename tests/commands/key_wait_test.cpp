// The key wait from scripts: what ends it and what only changes it, the skip
// kinds with Ctrl, skip and already-read skip, auto mode and its voices, the
// key-wait icon and the layers shown for the wait, the reaction time, the
// menu's play-mode toggles, the window closing, and the sub menu and script
// areas it starts.
#include "commands/key_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/script_state.h"
#include "script/area_definition.h"
#include "script/flow_commands.h"
#include "tests/commands/key_wait_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long an input must leave the wait running to count as not ending it.
constexpr auto kStillWaiting = std::chrono::milliseconds(300);
// How long a wait may take to end after an input that ends it.
constexpr auto kEndsWithin = std::chrono::seconds(10);

// RunSteps takes pairs of a condition and an action and its result is compared with the number of
// actions expected to run, so 1 means the wait was reached and clicked. Flag[2] becomes 1 + 1 = 2,
// which needs the script lines on both sides of the wait to have run.
TEST_F(KeyWaitTest, AClickEndsTheWait) {
  const size_t steps = RunSteps("Flag[1] = 1\nKeyWait()\nFlag[2] = Flag[1] + 1\n",
                                {{[&] { return Waiting(); }, [&] { Click(); }}});
  EXPECT_EQ(steps, 1u);
  EXPECT_EQ(Flag(2), 2);
  EXPECT_FALSE(Waiting());
}

TEST_F(KeyWaitTest, InputsThatEndTheWaitAndInputsThatOnlyChangeIt) {
  // The flag ends decides what is expected after the input: true means the script goes on by
  // itself, false means the wait is still there after kStillWaiting and needs a click to finish.
  struct Case {
    const char* name;
    std::function<void(KeyWaitTest&)> input;
    bool windowVisible;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"left click", [](KeyWaitTest& t) { t.Click(); }, true, true},
      {"Enter on the focused catch-all", [](KeyWaitTest& t) { t.Key(VK_RETURN); }, true, true},
      {"wheel towards the player", [](KeyWaitTest& t) { t.Wheel(-120); }, true, true},
      {"Ctrl", [](KeyWaitTest& t) { t.Key(VK_CONTROL); }, true, true},
      {"Space on a hidden window", [](KeyWaitTest& t) { t.Key(VK_SPACE); }, false, true},
      {"wheel away on a hidden window", [](KeyWaitTest& t) { t.Wheel(120); }, false, true},
      {"Space erases the window", [](KeyWaitTest& t) { t.Key(VK_SPACE); }, true, false},
      {"the menu's hide-window message", [](KeyWaitTest& t) { t.Post(kMessageTextWindowHide); }, true, false},
      {"wheel away opens the history", [](KeyWaitTest& t) { t.Wheel(120); }, true, false},
      {"Left opens the history", [](KeyWaitTest& t) { t.Key(VK_LEFT); }, true, false},
      {"Up opens the history", [](KeyWaitTest& t) { t.Key(VK_UP); }, true, false},
      {"PageUp opens the history", [](KeyWaitTest& t) { t.Key(VK_PRIOR); }, true, false},
      {"right click without a sub menu", [](KeyWaitTest& t) { t.RightClick(); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Layer 10 is set anew for each case, because an earlier input such as Space may have left it
    // hidden.
    GraphicLayerShow(*GraphicLayerFind(Layers(), 10), c.windowVisible ? 1 : 0);
    engine().Flag[1] = 0;
    int phase = 0;
    Clock::time_point sent;
    bool keptWaiting = false;
    // The callback is polled while the script runs. Phase 0 sends the input once the wait is up,
    // phase 1 lets real time pass, and phase 2 does nothing more. When an input ends the wait, the
    // run finishes during phase 1 and keptWaiting stays false.
    RunOnGameThread("KeyWait()\nFlag[1] = 1\n", [&] {
      if (phase == 0 && Waiting()) {
        c.input(*this);
        sent = Clock::now();
        phase = 1;
      } else if (phase == 1 && Clock::now() - sent > (c.ends ? kEndsWithin : kStillWaiting)) {
        keptWaiting = Waiting();
        // The click releases a wait that is still running, so an input that wrongly fails to end
        // it shows up as a failed expectation instead of a run that never finishes.
        Click();
        phase = 2;
      }
    });
    EXPECT_EQ(Flag(1), 1);
    EXPECT_EQ(keptWaiting, !c.ends);
  }
}

TEST_F(KeyWaitTest, CtrlHeldSkipsTheWaitWhereTheFrameAllowsIt) {
  struct Case {
    int32_t skipKind;
    bool waited;
    int32_t after;  // Flag[2] at the end
  };
  // Kind 0 waits despite Ctrl being held, kind 1 passes the wait and runs the next line, and kind
  // 2 passes it without running the next line, so Flag[2] stays 0.
  for (const Case& c : {Case{0, true, 1}, Case{1, false, 1}, Case{2, false, 0}}) {
    SCOPED_TRACE(c.skipKind);
    engine().Flag[2] = 0;
    // The record is set before the script starts, so Ctrl already counts as held when KeyWait is
    // reached.
    Input().controlHeld = 1;
    bool waited = false;
    RunOnGameThread(
        "KeyWait()\nFlag[2] = 1\n",
        [&] {
          if (!waited && Waiting()) {
            waited = true;
            Key(VK_CONTROL);  // Ctrl pressed ends the wait of a frame that skips nothing
          }
        },
        c.skipKind);
    EXPECT_EQ(waited, c.waited);
    EXPECT_EQ(Flag(2), c.after);
    // The input record outlives the run, so the held state is cleared before the next kind.
    Input().controlHeld = 0;
  }
}

TEST_F(KeyWaitTest, SkipModeShowsNothingAndRestoresTheListedLayers) {
  GraphicLayer* shown = GraphicLayerCreate(Layers(), 20);
  GraphicLayer* hidden = GraphicLayerCreate(Layers(), 21);
  GraphicLayerShow(*hidden, 1);
  for (int32_t kind : {0, 1}) {
    SCOPED_TRACE(kind);
    Settings().gSkipMode = 1;
    bool waited = false;
    RunOnGameThread("KeyWaitIcon(1)\nKeyWaitGraphicShow(20)\nKeyWaitGraphicHide(21)\nKeyWait()\nFlag[1] = 1\n",
                    [&] { waited = waited || Waiting(); }, kind);
    EXPECT_FALSE(waited);
    EXPECT_EQ(Flag(1), 1);
    EXPECT_TRUE(SpritesOf(10).empty());
    // Both layers must end as they began, layer 20 hidden and layer 21 visible, though the script
    // listed them for the opposite state during a wait.
    EXPECT_EQ(shown->visible, 0);
    EXPECT_EQ(hidden->visible, 1);
    EXPECT_EQ(Settings().gSkipMode, 1);
  }
}

TEST_F(KeyWaitTest, AlreadyReadSkipSkipsOnlyTextReadBefore) {
  const std::string script = "KeyWait()\nif (Flag[2] > 0) { KeyWait() }\nFlag[3] = Flag[3] + 1\n";
  for (int32_t kind : {0, 1}) {
    SCOPED_TRACE(kind);
    // The store is rebuilt for each kind; otherwise text read under kind 0 would already count as
    // read under kind 1.
    AlreadyStoreRelease();
    AlreadyStoreInit();
    engine().Flag[2] = 0;
    engine().Flag[3] = 0;
    Settings().gAlreadySkipMode = 0;
    // The first reading waits at the first key wait only.
    size_t steps = RunSteps(script, {{[&] { return Waiting(); }, [&] { Click(); }}}, kind);
    EXPECT_EQ(steps, 1u);
    // The second reading passes the key wait read before and waits at the new one.
    engine().Flag[2] = 1;
    Settings().gAlreadySkipMode = 1;
    Settings().gLeftClickCancel[1] = 0;
    bool waitedTwice = false;
    // The second step should not run. It needs a wait still present after the first click was
    // taken, which would mean that the old key wait stopped the script too; its click then lets
    // the run finish.
    steps = RunSteps(script, {{[&] { return Waiting(); }, [&] { Click(); }},
                              {[&] { return Waiting() && ClicksTaken(); }, [&] { waitedTwice = true; Click(); }}},
                     kind);
    EXPECT_EQ(steps, 1u);
    EXPECT_FALSE(waitedTwice);
    // Each reading adds 1 to Flag[3], so 2 shows that both got to the end of the script.
    EXPECT_EQ(Flag(3), 2);
    Settings().gLeftClickCancel[1] = 1;
  }
}

TEST_F(KeyWaitTest, KeyWaitNAWaitsOnlyTheFirstTime) {
  // The same script runs twice with nothing but Flag[1] reset in between: the first run needs one
  // click, the second none.
  for (size_t expected : {1u, 0u}) {
    SCOPED_TRACE(expected);
    engine().Flag[1] = 0;
    const size_t steps = RunSteps("KeyWaitIcon(1)\nKeyWaitNA()\nFlag[1] = 1\n",
                                  {{[&] { return Waiting(); }, [&] { Click(); }}});
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(Flag(1), 1);
  }
}

TEST_F(KeyWaitTest, AutoModeEndsTheWaitAfterTheAutoSpeed) {
  // The timer starts right before the wait, so Flag[1] holds the wait's length on the script's
  // clock. With a speed of 1000 it must lie between 1000 and 1020.
  RunOnGameThread("AutoSpeedSet(1000)\nAutoModeSet()\nTimerStart(0)\nKeyWait()\nFlag[1] = TimerGet(0)\n");
  EXPECT_GE(Flag(1), 1000);
  EXPECT_LE(Flag(1), 1020);
  EXPECT_EQ(Settings().gAutoMode, 1);
}

TEST_F(KeyWaitTest, InputDuringAutoModeOnlyStopsAutoMode) {
  const size_t steps =
      RunSteps("AutoSpeedSet(1000000000)\nAutoModeSet()\nKeyWait()\nFlag[1] = 1\n",
               {{[&] { return Waiting() && Settings().gAutoMode == 1; }, [&] { Click(); }},
                {[&] { return Waiting() && Settings().gAutoMode == 0; }, [&] { Click(); }}});
  EXPECT_EQ(steps, 2u);
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Settings().gAutoMode, 0);
}

TEST_F(KeyWaitTest, TheIconStandsAtItsPlaceForTheWaitAndGoes) {
  GraphicLayer* window = GraphicLayerFind(Layers(), 10);
  window->cursorX = 100;
  window->cursorY = 20;
  GraphicLayer* shown = GraphicLayerCreate(Layers(), 20);
  GraphicLayer* hidden = GraphicLayerCreate(Layers(), 21);
  GraphicLayerShow(*hidden, 1);
  struct Case {
    int32_t type;
    int32_t x, y;
  };
  // Text area (10, 5, 586, 78), cursor (100, 20), icon offset (7, 9).
  for (const Case& c : {Case{0, 556, 48}, Case{1, 7, 9}, Case{2, 17, 14}, Case{3, 593, 87}, Case{4, 107, 29},
                        Case{9, 556, 48}}) {
    SCOPED_TRACE(c.type);
    std::vector<Sprite> during;
    // Both start at the opposite of the expected value, so a step that never ran cannot pass the
    // checks.
    uint8_t shownDuring = 0, hiddenDuring = 1;
    RunSteps("KeyWaitIcon(1)\nKeyWaitIconNumber(2)\nKeyWaitIconPositionSet(10, " + std::to_string(c.type) +
                 ", 7, 9)\nKeyWaitGraphicShow(20)\nKeyWaitGraphicHide(21)\nKeyWait()\n",
             {{[&] { return Waiting(); },
               [&] {
                 // SpritesOf takes gScreenLock itself, so it is called before the scope that locks
                 // it for the two layers.
                 during = SpritesOf(10);
                 {
                   std::lock_guard lock(gScreenLock);
                   shownDuring = shown->visible;
                   hiddenDuring = hidden->visible;
                 }
                 Click();
               }}});
    // An assertion rather than an expectation, since the lines after it read during[0].
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].x, c.x);
    EXPECT_EQ(during[0].y, c.y);
    EXPECT_EQ(during[0].sourceImage, &gSystemImage);
    EXPECT_EQ(during[0].sequence, 2);
    EXPECT_EQ(during[0].motionMode, 2u);
    EXPECT_EQ(during[0].visible, 1);
    EXPECT_EQ(shownDuring, 1);
    EXPECT_EQ(hiddenDuring, 0);
    // Once the wait is over the icon is gone and both layers are back in their earlier state,
    // which the next type relies on.
    EXPECT_TRUE(SpritesOf(10).empty());
    EXPECT_EQ(shown->visible, 0);
    EXPECT_EQ(hidden->visible, 1);
  }
  // Switched off, no icon.
  std::vector<Sprite> during;
  RunSteps("KeyWaitIcon(0)\nKeyWait()\n", {{[&] { return Waiting(); }, [&] {
                                              during = SpritesOf(10);
                                              Click();
                                            }}});
  EXPECT_TRUE(during.empty());
}

TEST_F(KeyWaitTest, TimedFormsRecordTheReactionTime) {
  for (const char* command : {"KeyWaitTTE", "KeyWaitTTELoop"}) {
    SCOPED_TRACE(command);
    gReactionTime = 0;
    RunSteps(std::string("TimerStart(0)\n") + command + "()\nFlag[1] = TimerGet(0)\n", {{[&] { return Waiting(); },
                                                                                          [&] {
                                                                                            // The clock is moved on while the wait is up, so the
                                                                                            // reaction measures at least 12345 without the test
                                                                                            // taking that long.
                                                                                            ClockAdvance(12345);
                                                                                            Click();
                                                                                          }}});
    EXPECT_GE(Flag(1), 12345);
    const bool loop = std::string(command) == "KeyWaitTTELoop";
    // The expected value comes from the script's own timer, as the clock may run a little past the
    // advance. The loop form keeps the remainder by 10000: 12345 would be recorded as 2345.
    EXPECT_EQ(gReactionTime, loop ? static_cast<uint32_t>(Flag(1)) % 10000 : static_cast<uint32_t>(Flag(1)));
  }
}

TEST_F(KeyWaitTest, MenuToggleOfSkipEndsTheWaitAndStaysOn) {
  Clock::time_point sent;
  // The toggle must end the first wait and leave skip mode on, so the second wait is passed. The
  // second step is a way out: it clicks if a wait is still there 300 ms after the toggle, and the
  // count would then be 2.
  const size_t steps = RunSteps("KeyWait()\nFlag[1] = 1\nKeyWait()\nFlag[2] = 1\n",
                                {{[&] { return Waiting(); },
                                  [&] {
                                    Post(WM_COMMAND, kMenuSkip);
                                    sent = Clock::now();
                                  }},
                                 // Only a second key wait that waits is still there by now.
                                 {[&] { return Waiting() && Clock::now() - sent > kStillWaiting; }, [&] { Click(); }}},
                                1);
  EXPECT_EQ(steps, 1u) << "the second key wait is skipped";
  EXPECT_EQ(Flag(2), 1);
  EXPECT_EQ(Settings().gSkipMode, 1);
}

TEST_F(KeyWaitTest, MenuToggleOfAutoKeepsWaitingUntilTheAutoSpeed) {
  // No click follows the toggle, so auto mode itself has to end the wait. The timer starts before
  // the toggle, so Flag[1] includes the time up to it and just a lower bound is checked.
  const size_t steps = RunSteps("AutoSpeedSet(500)\nTimerStart(0)\nKeyWait()\nFlag[1] = TimerGet(0)\n",
                                {{[&] { return Waiting(); }, [&] { Post(WM_COMMAND, kMenuAuto); }}});
  EXPECT_EQ(steps, 1u);
  EXPECT_EQ(Settings().gAutoMode, 1);
  EXPECT_GE(Flag(1), 500);
}

TEST_F(KeyWaitTest, ClosingTheWindowEndsTheWait) {
  const size_t steps = RunSteps("KeyWait()\nFlag[1] = 1\n", {{[&] { return Waiting(); }, [&] { Post(WM_CLOSE); }}});
  EXPECT_EQ(steps, 1u);
  EXPECT_EQ(Settings().gExitRequest, 1);
  // Closing ends the wait but the script does not go on: the line after KeyWait never sets
  // Flag[1].
  EXPECT_EQ(Flag(1), 0);
}

TEST_F(KeyWaitTest, RightClickStartsTheSubMenuAndTheWaitRunsAgainAfterIt) {
  Write("sub.qzs", "Flag[2] = NowScriptStateGet() + 10\nFlag[3] = Flag[3] + 1\n");
  engine().subMenuScript = "sub.qzs";
  // A state other than 0 makes the change visible: the sub menu's script gives 0 + 10 = 10, while
  // a state carried over would give 15.
  gNowScriptState = 5;
  const size_t steps = RunSteps(
      "SubMenuEnableMode(1)\nKeyWait()\nFlag[1] = Flag[1] + 1\n",
      {{[&] { return Waiting(); }, [&] { RightClick(); }},
       {[&] { return Waiting() && Input().mouseRight.seen == Input().mouseRight.press; }, [&] { Click(); }}});
  EXPECT_EQ(steps, 2u);
  EXPECT_EQ(Flag(3), 1);
  EXPECT_EQ(Flag(2), 10) << "the script state is 0 inside the sub menu";
  EXPECT_EQ(Flag(1), 1);
}

TEST_F(KeyWaitTest, RightClickWithTheSubMenuDisabledKeepsWaiting) {
  Write("sub.qzs", "Flag[3] = 1\n");
  // The script is named all the same, so it is the disabled mode that keeps it from running.
  engine().subMenuScript = "sub.qzs";
  Clock::time_point sent;
  const size_t steps = RunSteps("SubMenuEnableMode(0)\nKeyWait()\nFlag[1] = 1\n",
                                {{[&] { return Waiting(); },
                                  [&] {
                                    RightClick();
                                    sent = Clock::now();
                                  }},
                                 {[&] { return Clock::now() - sent > kStillWaiting; }, [&] { Click(); }}});
  EXPECT_EQ(steps, 2u);
  EXPECT_EQ(Flag(3), 0);
  EXPECT_EQ(Flag(1), 1);
}

TEST_F(KeyWaitTest, AScriptAreaRunsItsScriptFromTheWait) {
  Write("area.qzs", "Flag[4] = NowScriptStateGet() + 20\n");
  auto* area = new AreaDefinition;
  area->enabled = 1;
  area->layer = 10;
  // The click at (20, 20) falls short of the right and bottom edges at 50 and hits the area; the
  // one at (120, 100) is past both and reaches the wait itself.
  area->right = 50;
  area->bottom = 50;
  area->spriteLayer = -1;
  area->normalCharacter = area->focusedCharacter = area->spareCharacter = area->disabledCharacter = -1;
  area->focusSound = area->hitSound = area->disabledSound = -1;
  area->scriptName = "area.qzs";
  engine().scriptAreas = area;
  gNowScriptState = 5;
  const size_t steps = RunSteps("KeyWait()\nFlag[1] = 1\n",
                                {{[&] { return Waiting(); }, [&] { Click(20, 20); }},
                                 {[&] { return Waiting() && ClicksTaken(); }, [&] { Click(120, 100); }}});
  EXPECT_EQ(steps, 2u);
  // As in the sub menu, the script state is 0 inside the area's script: 0 + 20 = 20, where the
  // outer state 5 would give 25.
  EXPECT_EQ(Flag(4), 20);
  EXPECT_EQ(Flag(1), 1);
}

}  // namespace
