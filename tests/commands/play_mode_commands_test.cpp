// The play-mode and setting commands from scripts: each mode command's
// effect on the three modes, their icons, the pending presses and the Ctrl
// flag; the checks; the skip kind; the cancel bytes; the menu permissions;
// the speeds; the transition mode and skip; full screen; the no-wait mode;
// and the game window's menu checks after them.
#include "commands/play_mode_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/frame_thread.h"
#include "graphics/particle_state.h"
#include "platform/window/menu.h"
#include "platform/window/ui_responder.h"
#include "tests/commands/key_wait_fixture.h"

namespace {

// The icon layer receives the mode icons and the source layer holds their images. The script of
// the last test in this file writes 30 and 31 as literals, so a change here has to be made there
// too.
constexpr int32_t kIconLayer = 30;
constexpr int32_t kIconSource = 31;

// Gives the mode icon slots a layer to appear on and pictures to come from. The helpers then read
// results back from the sprites, the buttons and the popup menu, so a test compares what a player
// would see as well as the stored settings.
class PlayModeCommandsTest : public KeyWaitTest {
 protected:
  void SetUp() override {
    KeyWaitTest::SetUp();
    GraphicLayer* layer = GraphicLayerCreate(Layers(), kIconLayer);
    GraphicLayer* source = GraphicLayerCreate(Layers(), kIconSource);
    // Stops the set-up before source->image is used through a null pointer.
    ASSERT_TRUE(layer && source);
    // The source picture gets four sequences, 0 to 3, so that a slot can be told by the sequence
    // its sprite shows.
    SequencesGive(source->image, 4);
    // Slot n sits at x = 10 * n + 1, y = 2 and shows sequence n: slot 2 is at (21, 2) with
    // sequence 2. IconsShown relies on the sequence being equal to the slot number.
    for (int32_t slot = 0; slot < kModeIconCount; ++slot)
      gModeIconSlots[slot] = {kIconLayer, 10 * slot + 1, 2, kIconSource, slot};
    // The bytes stand for auto, already-read skip and skip, in that order. With a byte left at 1,
    // a press made by a test could end the mode that the test is about to check.
    Settings().gLeftClickCancel = {0, 0, 0};  // pending presses end no mode
  }

  // The icons shown, by slot, as sprites of the icon layer.
  std::vector<int32_t> IconsShown() {
    std::vector<int32_t> slots;
    for (const Sprite& s : SpritesOf(kIconLayer)) {
      // An invisible sprite does not count as an icon, and the kind test keeps out sprites that
      // are not taken from a source layer.
      if (s.visible != 0 && s.kind == kSpriteLayerFrame) slots.push_back(s.sequence);
    }
    // Sprites come in the layer's order, which need not be slot order; sorting lets a test list
    // the expected slots in ascending order.
    std::sort(slots.begin(), slots.end());
    return slots;
  }

  // Pending Enter press and left click (neither ends a mode here).
  void PressesMake() {
    for (InputButton* b : {&Input().enter, &Input().mouseLeft}) {
      // A press counter one ahead of the seen counter is what makes the button pending; a command
      // that takes the press has to bring the two together again.
      b->press = b->seen + 1;
    }
  }
  // True while either button is pending. A case that expects the presses to be taken therefore
  // needs both taken, while a case that expects them kept is satisfied by one.
  bool PressesPending() { return Input().enter.Pending() || Input().mouseLeft.Pending(); }

  // Shows the game window's popup menu and gives the items as shown.
  std::vector<PopupMenuItem> MenuShown() {
    // The window gets its popup menu only for the one right click, and the handle is set back to 0
    // afterwards.
    gGameWindow->popupMenu = MenuSubmenuGet(gGameWindow->menuResource, 0);
    Post(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(20, 20));
    gGameWindow->popupMenu = 0;
    const std::vector<PopupMenuRequest> menus = boxes_.Menus();
    // The recorded requests pile up over a test, so the last one belongs to this click. An empty
    // result means that no menu was opened, which callers check before they index or search it.
    return menus.empty() ? std::vector<PopupMenuItem>{} : menus.back().items;
  }
};

TEST_F(PlayModeCommandsTest, ModeCommandsSetModesIconsPressesAndCtrl) {
  struct Modes {
    uint8_t skip, alreadySkip, autoMode;
    // The defaulted comparison lets EXPECT_EQ compare the three modes in one go.
    bool operator==(const Modes&) const = default;
  };
  struct Case {
    const char* script;
    Modes before;
    Modes after;
    std::vector<int32_t> icons;  // shown after: 0 auto, 1 already-read skip, 2 skip
    bool acknowledged;           // pending presses taken
    bool ctrlCleared;
  };
  // A repeated set leaves the mode on, so AutoModeSet is no toggle. ScriptSkipMode acts only on a
  // single 0 here: with 2, with 7 or with two arguments the modes, icons, presses and Ctrl flag
  // stay as they were. Setting or resetting auto mode and already-read skip leaves presses and
  // Ctrl alone, unlike the skip commands.
  const std::vector<Case> cases = {
      {"SkipModeSet()", {0, 0, 0}, {1, 0, 0}, {2}, true, true},
      {"SkipModeReset()", {1, 0, 0}, {0, 0, 0}, {}, true, true},
      {"AutoModeSet()", {0, 0, 0}, {0, 0, 1}, {0}, false, false},
      {"AutoModeSet()\nAutoModeSet()", {0, 0, 0}, {0, 0, 1}, {0}, false, false},
      {"AutoModeReset()", {0, 0, 1}, {0, 0, 0}, {}, false, false},
      {"AlreadySkipModeSet()", {0, 0, 0}, {0, 1, 0}, {1}, false, false},
      {"AlreadySkipModeReset()", {0, 1, 0}, {0, 0, 0}, {}, false, false},
      {"ScriptSkipReset()", {1, 1, 1}, {0, 0, 0}, {}, true, true},
      {"AllSkipModeReset()", {1, 1, 1}, {0, 0, 0}, {}, true, true},
      // Kind 0 ends both skips; their icons stay until the next update.
      {"ScriptSkipMode(0)", {1, 1, 1}, {0, 0, 1}, {0, 1, 2}, true, false},
      {"ScriptSkipMode(2)", {1, 1, 1}, {1, 1, 1}, {0, 1, 2}, false, false},
      {"ScriptSkipMode(7)", {1, 1, 1}, {1, 1, 1}, {0, 1, 2}, false, false},
      {"ScriptSkipMode(0, 1)", {1, 1, 0}, {1, 1, 0}, {1, 2}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Settings().gSkipMode = c.before.skip;
    Settings().gAlreadySkipMode = c.before.alreadySkip;
    Settings().gAutoMode = c.before.autoMode;
    // Brings the icons in line with the starting modes first. Without this the rows for
    // ScriptSkipMode could not show that old icons survive the command.
    ModeIconsUpdateFromModes(engine());
    PressesMake();
    // Ctrl starts as held in each case, so a cleared flag can only come from the script.
    Input().controlHeld = 1;
    RunOnGameThread(c.script);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Modes{Settings().gSkipMode, Settings().gAlreadySkipMode, Settings().gAutoMode}), c.after);
    EXPECT_EQ(IconsShown(), c.icons);
    EXPECT_EQ(!PressesPending(), c.acknowledged);
    EXPECT_EQ(Input().controlHeld == 0, c.ctrlCleared);
    // Modes and icons are cleared together, so that the next case does not start with this one's
    // sprites.
    Settings().gSkipMode = Settings().gAlreadySkipMode = Settings().gAutoMode = 0;
    ModeIconsUpdateFromModes(engine());
  }
}

TEST_F(PlayModeCommandsTest, ChecksAndSettingsGiveTheirValues) {
  struct Case {
    const char* script;  // sets Flag[1]
    int32_t expected;
  };
  // Values are normalised on the way in: 5 or 3 for a switch reads back as 1, and a negative speed
  // as 0. A setter called without an argument, or with one too many, keeps the value, as in
  // TextSpeedSet(45) followed by TextSpeedSet(), which still gives 45.
  const std::vector<Case> cases = {
      {"SkipModeSet()\nFlag[1] = SkipModeCheck()", 1},
      {"SkipModeReset()\nFlag[1] = SkipModeCheck()", 0},
      {"AutoModeSet()\nFlag[1] = AutoModeCheck()", 1},
      {"AutoModeReset()\nFlag[1] = AutoModeCheck()", 0},
      {"AlreadySkipModeSet()\nFlag[1] = AlreadySkipModeCheck()", 1},
      {"AlreadySkipModeReset()\nFlag[1] = AlreadySkipModeCheck()", 0},
      {"Flag[1] = SkipModeCancelLKey(0)", 0},
      {"SkipModeCancelLKey(5)\nFlag[1] = SkipModeCancelLKey()", 1},
      {"SkipModeCancelLKey(0)\nFlag[1] = SkipModeCancelLKey(1, 0)", 0},
      {"TextSpeedSet(45)\nFlag[1] = TextSpeedGet()", 45},
      {"TextSpeedSet(45)\nTextSpeedSet()\nFlag[1] = TextSpeedGet()", 45},
      {"TextSpeedSet(-5)\nFlag[1] = TextSpeedGet()", 0},
      {"AutoSpeedSet(2500)\nFlag[1] = AutoSpeedGet()", 2500},
      {"AutoSpeedSet(2500)\nAutoSpeedSet(1, 2)\nFlag[1] = AutoSpeedGet()", 2500},
      {"AutoSpeedSet(-1)\nFlag[1] = AutoSpeedGet()", 0},
      {"TransitionSkip(5)\nFlag[1] = TransitionSkipGet()", 1},
      {"TransitionSkipSet(1)\nTransitionSkipSet(0)\nFlag[1] = TransitionSkipGet()", 0},
      {"TransitionSkipSet(1)\nTransitionSkipSet()\nFlag[1] = TransitionSkipGet()", 1},
      {"Flag[1] = AlreadyNoWaitModeSet(3)", 1},
      {"AlreadyNoWaitModeSet(3)\nFlag[1] = AlreadyNoWaitModeSet()", 1},
      {"AlreadyNoWaitModeSet(1)\nAlreadyNoWaitModeSet(0)\nFlag[1] = AlreadyNoWaitModeGet()", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Starting from 1 makes SkipModeCancelLKey(0) a real change. The other settings carry over
    // from case to case, so a script sets its own starting value where it needs one.
    Settings().gLeftClickCancel = {1, 1, 1};
    // No case expects -99, so a script that fails to assign the flag is noticed.
    engine().Flag[1] = -99;
    RunOnGameThread(c.script);
    EXPECT_EQ(Flag(1), c.expected);
  }
  // Each cancel command has its own byte: auto, already-read skip, skip.
  Settings().gLeftClickCancel = {1, 1, 1};
  // The three runs share their state: {1, 1, 1} becomes {0, 1, 1}, then {1, 0, 1}, then {1, 1, 0}.
  // A command writing to a neighbour's byte would break one of these patterns.
  RunOnGameThread("AutoModeCancelLKey(0)");
  EXPECT_EQ(Settings().gLeftClickCancel, (std::array<uint8_t, 3>{0, 1, 1}));
  RunOnGameThread("AlreadySkipModeCancelLKey(0)\nAutoModeCancelLKey(1)");
  EXPECT_EQ(Settings().gLeftClickCancel, (std::array<uint8_t, 3>{1, 0, 1}));
  RunOnGameThread("SkipModeCancelLKey(0)\nAlreadySkipModeCancelLKey(1)");
  EXPECT_EQ(Settings().gLeftClickCancel, (std::array<uint8_t, 3>{1, 1, 0}));
}

TEST_F(PlayModeCommandsTest, TransitionModeMapsTheScriptScale) {
  struct Case {
    const char* argument;
    int32_t mode;
    int32_t get;
    int32_t particleMoveEvery;
  };
  // The script value is limited to -2..1 and stored one higher, and the getter takes the one off
  // again: -7 is stored as -1 and read as -2, 5 is stored as 2 and read as 1. The particle value
  // falls as the mode rises: 2 for modes -1 and 0, 1 for mode 1, 0 for mode 2.
  for (const Case& c : {Case{"-7", -1, -2, 2}, Case{"-2", -1, -2, 2}, Case{"-1", 0, -1, 2}, Case{"0", 1, 0, 1},
                        Case{"1", 2, 1, 0}, Case{"5", 2, 1, 0}}) {
    for (const char* command : {"TransitionMode", "TransitionModeSet"}) {
      SCOPED_TRACE(std::string(command) + "(" + c.argument + ")");
      // Neither 50 nor 9 is an expected result, so both values must have been written by the
      // command.
      gFrameThread.interval = 50;
      gParticleMoveEvery = 9;
      RunOnGameThread(std::string(command) + "(" + c.argument + ")\nFlag[1] = TransitionModeGet()");
      EXPECT_EQ(Settings().gTransitionMode, c.mode);
      EXPECT_EQ(Flag(1), c.get);
      EXPECT_EQ(gParticleMoveEvery, c.particleMoveEvery);
      EXPECT_EQ(gFrameThread.interval, kFrameInterval);
    }
  }
  // Without an argument the mode stays and the frame values follow it.
  gParticleMoveEvery = 9;
  RunOnGameThread("TransitionMode(0)\nTransitionMode()");
  EXPECT_EQ(Settings().gTransitionMode, 1);
  EXPECT_EQ(gParticleMoveEvery, 1);
}

TEST_F(PlayModeCommandsTest, ScriptSkipModeZeroStopsSkippingAtOnce) {
  // The key wait after it waits for the player: no skip kind, no skip mode.
  const size_t steps = RunSteps("SkipModeSet()\nScriptSkipMode(0)\nKeyWait()\nFlag[1] = 1\n",
                                {{[&] { return Waiting(); }, [&] { Click(); }}}, 1);
  // One step done means that the script really stopped in KeyWait and was clicked on; had skipping
  // gone on, the wait would have passed without the click.
  EXPECT_EQ(steps, 1u);
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Settings().gSkipMode, 0);
}

TEST_F(PlayModeCommandsTest, MenuPermissionsTakeOnlyZeroOrOne) {
  struct Case {
    const char* script;
    uint8_t save, load;
  };
  // Both permissions start at 1. A value other than 0 or 1, a missing argument or a second
  // argument leaves the permission unchanged, so SaveEnableMode(2) still gives 1 while
  // SaveEnableMode(0) gives 0 and does not touch loading.
  for (const Case& c : {Case{"SaveEnableMode(1)\nLoadEnableMode(1)", 1, 1}, Case{"SaveEnableMode(0)", 0, 1},
                        Case{"SaveEnableMode(2)\nLoadEnableMode(-1)", 1, 1}, Case{"SaveEnableMode(0, 0)", 1, 1},
                        Case{"LoadEnableMode(0)\nSaveEnableMode()", 1, 0}}) {
    SCOPED_TRACE(c.script);
    Settings().gSaveMenuEnabled = 1;
    Settings().gLoadMenuEnabled = 1;
    RunOnGameThread(c.script);
    EXPECT_EQ(Settings().gSaveMenuEnabled, c.save);
    EXPECT_EQ(Settings().gLoadMenuEnabled, c.load);
    // The menu's first two items open the load and the save slots.
    const std::vector<PopupMenuItem> menu = MenuShown();
    // Must hold before items 0 and 1 are indexed.
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[0].enabled, c.load == 1);
    EXPECT_EQ(menu[1].enabled, c.save == 1);
  }
}

TEST_F(PlayModeCommandsTest, TheMenuShowsTheModesAndSpeedsTheCommandsSet) {
  // Skip and auto can be on together, and both are ticked. Transition 1 is stored as mode 2, the
  // quality entry.
  RunOnGameThread("SkipModeSet()\nAutoModeSet()\nTextSpeedSet(5)\nTransitionModeSet(1)");
  std::vector<PopupMenuItem> menu = MenuShown();
  ASSERT_FALSE(menu.empty());
  for (uint32_t id : {kMenuSkip, kMenuAuto, kMenuTextSpeedFast, kMenuEffectQuality, kMenuWindowMode})
    EXPECT_TRUE(PopupMenuItemFind(menu, id)->checked) << id;
  for (uint32_t id : {kMenuAlreadySkip, kMenuTextSpeedNormal, kMenuEffectNormal, kMenuFullScreen})
    EXPECT_FALSE(PopupMenuItemFind(menu, id)->checked) << id;

  // The reset comes before AlreadySkipModeSet, as it would otherwise switch that mode off again.
  // The speed -3 is kept as 0, which ticks the no-wait entry, and transition -1 is stored as mode
  // 0, the speed entry.
  RunOnGameThread("AllSkipModeReset()\nAlreadySkipModeSet()\nTextSpeedSet(-3)\nTransitionModeSet(-1)");
  // The list is a copy of the menu as it was shown, so it has to be fetched again after the
  // commands.
  menu = MenuShown();
  for (uint32_t id : {kMenuAlreadySkip, kMenuTextSpeedNoWait, kMenuEffectSpeed})
    EXPECT_TRUE(PopupMenuItemFind(menu, id)->checked) << id;
  for (uint32_t id : {kMenuSkip, kMenuAuto, kMenuTextSpeedFast, kMenuEffectQuality})
    EXPECT_FALSE(PopupMenuItemFind(menu, id)->checked) << id;
}

TEST_F(PlayModeCommandsTest, FullScreenSwitchesThroughTheWindowAndBack) {
  RunOnGameThread("FullScreenModeSet(1)\nFlag[1] = FullScreenModeGet()");
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Settings().gFullScreen, 1);
  std::vector<PopupMenuItem> menu = MenuShown();
  EXPECT_TRUE(PopupMenuItemFind(menu, kMenuFullScreen)->checked);
  EXPECT_FALSE(PopupMenuItemFind(menu, kMenuWindowMode)->checked);

  // Flag[1] is read after the 7 and Flag[2] after the 0, so one script covers both states: a 7
  // still reads back as 1, and only the 0 leads back to the window.
  RunOnGameThread("FullScreenMode(7)\nFlag[1] = FullScreenModeGet()\nFullScreenMode()\nFullScreenMode(0)\n"
                  "Flag[2] = FullScreenModeGet()");
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(2), 0);
  menu = MenuShown();
  EXPECT_FALSE(PopupMenuItemFind(menu, kMenuFullScreen)->checked);
  EXPECT_TRUE(PopupMenuItemFind(menu, kMenuWindowMode)->checked);
}

}  // namespace

namespace {

TEST_F(PlayModeCommandsTest, IconsFollowTheModesAndForgetADeletedLayer) {
  // The interpreter brings the icons in line before each instruction.
  Settings().gAutoMode = 1;
  // The mode was set directly, without a command, so any ordinary instruction is enough to make
  // the icon appear.
  RunOnGameThread("Flag[1] = 1");
  EXPECT_EQ(IconsShown(), (std::vector<int32_t>{0}));
  // The layer goes with the icon; a new layer gets it again.
  ASSERT_TRUE(GraphicLayerDelete(Layers(), kIconLayer));
  // The stored sprite pointer has to be cleared along with the layer; otherwise the next update
  // would use a sprite that is gone.
  EXPECT_EQ(gModeIconSprites[kModeIconAuto], nullptr);
  GraphicLayerCreate(Layers(), kIconLayer);
  RunOnGameThread("Flag[1] = 2");
  EXPECT_EQ(IconsShown(), (std::vector<int32_t>{0}));
  // An unconfigured slot, or one whose source layer is missing, shows nothing.
  gModeIconSlots[kModeIconSkip] = {};
  // This slot keeps its target layer and position and loses only its source, so the missing source
  // alone must be enough to show nothing.
  gModeIconSlots[kModeIconAlreadySkip].sourceLayer = 99;
  Settings().gSkipMode = 1;
  Settings().gAlreadySkipMode = 1;
  RunOnGameThread("Flag[1] = 3");
  EXPECT_EQ(IconsShown(), (std::vector<int32_t>{0}));
  Settings().gAutoMode = 0;
  RunOnGameThread("Flag[1] = 4");
  EXPECT_TRUE(IconsShown().empty());
}

TEST_F(PlayModeCommandsTest, TheAlreadyReadIconShowsOnlyDuringTheWaitOfReadText) {
  for (bool read : {false, true}) {
    SCOPED_TRACE(read);
    // Filled inside the wait, because the icons are compared as they were at that moment and not
    // as they are after the script.
    std::vector<int32_t> during;
    RunSteps("KeyWait()\n", {{[&] { return Waiting(); }, [&] {
                                during = IconsShown();
                                Click();
                              }}});
    EXPECT_EQ(during, read ? std::vector<int32_t>{3} : std::vector<int32_t>{});
    EXPECT_TRUE(IconsShown().empty());
  }
}

}  // namespace

namespace {

TEST_F(PlayModeCommandsTest, AnIconMovedWhileShownLeavesNoCopyBehind) {
  Settings().gAutoMode = 1;
  // The first assignment makes the icon appear at its old place, the command then gives the slot a
  // new position on the same layer, and the last assignment brings the icons in line once more.
  RunOnGameThread("Flag[1] = 1\nIconSetAutoMode(30, 77, 5, 31, 0)\nFlag[1] = 2");
  const std::vector<Sprite> sprites = SpritesOf(kIconLayer);
  // One sprite in total: the one at the old position must be gone, not just hidden.
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].x, 77);
  EXPECT_EQ(sprites[0].y, 5);
  Settings().gAutoMode = 0;
}

}  // namespace
