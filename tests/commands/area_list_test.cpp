// Click areas: list order, the searches (hit test from the last area, keys,
// sequences and buttons from the first), the arrow keys, Enter, buttons and
// wheel, window messages, the focus and hover pictures and the sounds; waits
// on a game thread with the game window's messages and the virtual clock;
// and the main thread's input racing the end of waits and a deleted layer.
#include "commands/area_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "audio/sound_channel_table.h"
#include "commands/area_commands.h"
#include "graphics/sprite.h"
#include "platform/system/clock.h"
#include "platform/window/scripted_input.h"
#include "shell/app_window.h"
#include "shell/engine_lock.h"
#include "tests/commands/area_test_support.h"
#include "tests/commands/cursor_file_fixture.h"

namespace {

class AreaListTest : public AreaTest {
 protected:
  ClickArea& Rect(AreaList& list, int32_t number, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ClickArea* area = AreaListInsert(list, number);
    ClickAreaRectSet(*area, left, top, right, bottom);
    return *area;
  }
  // The hit of the last message, taken back so that the next one shows its own.
  int32_t TakeHit(AreaList& list) {
    const int32_t number = Number(list.hit);
    std::lock_guard lock(list.eventLock);
    EXPECT_EQ(list.eventSignalled, list.hit != nullptr);
    list.eventSignalled = false;
    list.hit = nullptr;
    return number;
  }

  static bool Registered(AreaList& list) {
    std::lock_guard lock(gGameWindow->listenerLock);
    return std::find(gGameWindow->listeners.begin(), gGameWindow->listeners.end(), &list) !=
           gGameWindow->listeners.end();
  }

  // Runs wait on a game thread holding the engine lock while this thread
  // serves the windows; serve is called meanwhile with whether the list is
  // registered. Fails rather than hangs.
  int32_t WaitOnGameThread(AreaList& list, const std::function<int32_t(AreaList&)>& wait,
                           const std::function<void(bool)>& serve = {}) {
    std::atomic<bool> done{false};
    int32_t result = -2;
    std::thread game([&] {
      EngineLockHold hold;
      result = wait(list);
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      WindowMessagesProcess();
      if (serve) serve(Registered(list));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!done) {
      ADD_FAILURE() << "the wait did not end";
      gAppSettings->gExitRequest = 1;
    }
    game.join();
    WindowMessagesProcess();
    EXPECT_FALSE(Registered(list));
    return result;
  }
};

TEST_F(AreaListTest, EqualNumbersKeepTheirInsertionOrder) {
  AreaList list(gGameWindow);
  for (int32_t number : {5, 2, 5, 9, 2}) AreaListInsert(list, number)->userWord = static_cast<uint32_t>(number * 10 + 1);
  AreaListFind(list, 5)->userWord = 51;
  std::vector<int32_t> order;
  for (ClickArea* a = list.first; a; a = a->next) order.push_back(a->number);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 2, 5, 5, 9}));
  ClickArea* older = AreaListFind(list, 5);
  EXPECT_EQ(older, list.first->next->next);
  ClickArea* younger = older->next;
  list.focus = older;
  list.hit = older;
  AreaListRemove(list, 5);
  EXPECT_EQ(AreaListFind(list, 5), younger);
  EXPECT_EQ(list.focus, nullptr);  // a freed area is no focus
  EXPECT_EQ(list.hit, nullptr);
  AreaListRemove(list, 42);
  std::vector<int32_t> after;
  for (ClickArea* a = list.last; a; a = a->previous) after.push_back(a->number);
  EXPECT_EQ(after, (std::vector<int32_t>{9, 5, 2, 2}));
  list.focus = younger;
  AreaListClear(list);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.focus, nullptr);
}

TEST_F(AreaListTest, HitTestTakesTheLastAreaAndTheOtherSearchesTheFirst) {
  AreaList list(gGameWindow);
  Rect(list, 1, 0, 0, 50, 50);
  Rect(list, 2, 20, 20, 70, 70);
  Rect(list, 3, 0, 0, 100, 100).disabled = 1;
  ClickAreaKeySet(*AreaListInsert(list, 4), 'A');
  ClickAreaKeySet(*AreaListInsert(list, 6), 'A');
  ClickAreaMouseSet(*AreaListInsert(list, 7), kAreaMouseLeft);
  ClickArea& limited = *AreaListInsert(list, 8);
  ClickAreaMouseSet(limited, kAreaMouseLeft);
  limited.left = limited.top = 60;
  limited.right = limited.bottom = 80;
  struct Case {
    int32_t x, y, hitTest, click;
  };
  for (const Case& c : std::vector<Case>{{50, 50, 2, 2}, {20, 20, 2, 2}, {10, 10, 1, 1}, {70, 70, 2, 2},
                                         {71, 71, -1, 7}, {90, 5, -1, 7}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(Number(AreaListHitTest(list, c.x, c.y)), c.hitTest);
    Click(list, c.x, c.y);
    EXPECT_EQ(TakeHit(list), c.click);
  }
  EXPECT_EQ(Number(AreaListFindKey(list, 'A', 0)), 4);
  EXPECT_EQ(Number(AreaListFindMouse(list, WM_LBUTTONDOWN, 70, 70, 0)), 7);
  AreaListFind(list, 7)->disabled = 1;
  EXPECT_EQ(Number(AreaListFindMouse(list, WM_LBUTTONDOWN, 70, 70, 0)), 8);
  EXPECT_EQ(Number(AreaListFindMouse(list, WM_LBUTTONDOWN, 90, 90, 0)), -1);
}

TEST_F(AreaListTest, KeySequencesAndAutoRepeats) {
  AreaList list(gGameWindow);
  std::array<uint32_t, kAreaKeySequenceLength> codes{'A', 'B', 'C'};
  ClickAreaKeySequenceSet(*AreaListInsert(list, 10), codes);
  EXPECT_EQ(AreaListFind(list, 10)->sequence[0], uint32_t{'C'});
  EXPECT_EQ(AreaListFind(list, 10)->sequence[2], uint32_t{'A'});
  ClickAreaKeySet(*AreaListInsert(list, 11), 'D');
  ClickAreaKeyHeldSet(*AreaListInsert(list, 12), 'E', 1);

  for (uint32_t key : {'A', 'B'}) {
    Key(list, key);
    EXPECT_EQ(TakeHit(list), -1);
  }
  Key(list, 'C');
  EXPECT_EQ(TakeHit(list), 10);
  // An auto-repeat neither counts as a key typed nor fires a key without repeat.
  Key(list, 'X');
  Key(list, 'D', true);
  EXPECT_EQ(TakeHit(list), -1);
  EXPECT_EQ(list.recentKeys[0], uint32_t{'X'});
  EXPECT_EQ(list.recentKeys[1], uint32_t{'C'});
  Key(list, 'D');
  EXPECT_EQ(TakeHit(list), 11);
  Key(list, 'E', true);
  EXPECT_EQ(TakeHit(list), 12);
  // A repeat is not typed: the next C completes A, B, C; another key between does not.
  for (uint32_t key : {'A', 'B'}) Key(list, key);
  Key(list, 'C', true);
  EXPECT_EQ(TakeHit(list), -1);
  Key(list, 'C');
  EXPECT_EQ(TakeHit(list), 10);
  for (uint32_t key : {'A', 'B', 'X', 'C'}) Key(list, key);
  EXPECT_EQ(TakeHit(list), -1);
}

TEST_F(AreaListTest, ArrowKeysMoveTheFocusOverTheAreasTheKeyboardMayReach) {
  AreaList list(gGameWindow);
  Rect(list, 1, 0, 0, 9, 9);
  Rect(list, 2, 10, 0, 19, 9).keyboardSkipped = 1;
  Rect(list, 3, 20, 0, 29, 9).disabled = 1;
  Rect(list, 4, 30, 0, 39, 9);
  Rect(list, 5, 40, 0, 49, 9);
  ClickAreaKeySet(*AreaListInsert(list, 6), 'K');
  Key(list, VK_UP);
  EXPECT_EQ(Number(list.focus), 5);  // from the end
  list.focus = nullptr;
  struct Step {
    uint32_t key;
    int32_t focus;
  };
  for (const Step& step : std::vector<Step>{{VK_DOWN, 1},
                                            {VK_RIGHT, 4},
                                            {VK_NUMPAD0 + 6, 5},
                                            {VK_NUMPAD0 + 2, 5},
                                            {VK_RIGHT, 5},
                                            {VK_NUMPAD0 + 4, 4},
                                            {VK_NUMPAD0 + 8, 1},
                                            {VK_LEFT, 1},
                                            {'Z', 1}}) {
    Key(list, step.key);
    EXPECT_EQ(Number(list.focus), step.focus) << "key " << step.key;
    EXPECT_EQ(TakeHit(list), -1);
  }
  EXPECT_EQ(AreaListFind(list, 1)->state, kAreaStateFocused);
  EXPECT_EQ(AreaListFind(list, 3)->state, kAreaStateDisabled);
  EXPECT_EQ(AreaListFind(list, 4)->state, kAreaStateNormal);
}

TEST_F(AreaListTest, EnterEndsTheWaitOnlyOnAFocusThatMayBeHit) {
  AreaList list(gGameWindow);
  Rect(list, 1, 0, 0, 9, 9);
  Rect(list, 2, 10, 0, 19, 9).neverHit = 1;
  Key(list, VK_RETURN);
  EXPECT_EQ(TakeHit(list), -1);  // no focus
  list.focus = AreaListFind(list, 2);
  Key(list, VK_RETURN);
  EXPECT_EQ(TakeHit(list), -1);
  list.focus = AreaListFind(list, 1);
  Key(list, VK_RETURN, true);
  EXPECT_EQ(TakeHit(list), -1);
  Key(list, VK_RETURN);
  EXPECT_EQ(TakeHit(list), 1);
}

TEST_F(AreaListTest, ButtonsAndTheWheel) {
  AreaList list(gGameWindow);
  ClickArea& right = *AreaListInsert(list, 1);
  ClickAreaMouseSet(right, kAreaMouseRight);
  right.neverHit = 1;
  Rect(list, 2, 0, 0, 20, 20).neverHit = 1;
  ClickAreaMouseSet(*AreaListInsert(list, 3), kAreaWheelAway);
  ClickAreaMouseSet(*AreaListInsert(list, 4), kAreaWheelToward);
  ClickAreaMouseSet(*AreaListInsert(list, 5), kAreaMouseMiddle);

  Deliver(list, WM_RBUTTONDOWN, 0, MakeLParam(5, 5));
  EXPECT_EQ(TakeHit(list), 1);  // a right click ends the wait whatever never-hit says
  list.focus = nullptr;
  Click(list, 5, 5);
  EXPECT_EQ(TakeHit(list), -1);  // a left click on a never-hit area does not
  EXPECT_EQ(list.focus, nullptr);
  Deliver(list, WM_MBUTTONDOWN, 0, MakeLParam(5, 5));
  EXPECT_EQ(TakeHit(list), 5);

  int32_t screenX = 5, screenY = 5;
  WindowClientToScreen(GameWindowHandle(), screenX, screenY);
  const LPARAM point = MakeLParam(screenX, screenY);
  Deliver(list, WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(WHEEL_DELTA)), point);
  EXPECT_EQ(TakeHit(list), 3);
  Deliver(list, WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(-WHEEL_DELTA)), point);
  EXPECT_EQ(TakeHit(list), 4);
  AreaListRemove(list, 3);
  AreaListRemove(list, 4);
  list.focus = nullptr;
  Deliver(list, WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(WHEEL_DELTA)), point);
  EXPECT_EQ(TakeHit(list), -1);
  EXPECT_EQ(list.focus, nullptr);
}

TEST_F(AreaListTest, WindowMessageAreasComeFirstAndTheDestroyEndsTheWait) {
  AreaList list(gGameWindow);
  Rect(list, 1, 0, 0, 20, 20);
  ClickAreaMessageSet(*AreaListInsert(list, 2), kMessageTextWindowHide);
  ClickAreaMessageSet(*AreaListInsert(list, 3), WM_LBUTTONDOWN);
  AreaListFind(list, 3)->neverHit = 1;
  Deliver(list, kMessageTextWindowHide);
  EXPECT_EQ(TakeHit(list), 2);
  Click(list, 5, 5);
  EXPECT_EQ(TakeHit(list), 1);  // a never-hit message area lets the click through

  Deliver(list, WM_DESTROY);
  EXPECT_EQ(list.closed, 1);
  EXPECT_EQ(list.focus, nullptr);
  EXPECT_EQ(list.hit, nullptr);
  EXPECT_TRUE(list.eventSignalled);
}

TEST_F(AreaListTest, TheFocusFollowsTheMouseAndStaysOffAreasUnlessDropped) {
  AreaList list(gGameWindow);
  Rect(list, 1, 0, 0, 20, 20);
  Rect(list, 2, 30, 0, 50, 20);
  Move(list, 35, 5);
  EXPECT_EQ(Number(list.focus), 2);
  Move(list, 100, 100);
  EXPECT_EQ(Number(list.focus), 2);
  EXPECT_EQ(list.lastPointX, 100);
  list.dropFocusOffAreas = 1;
  Move(list, 10, 10);
  EXPECT_EQ(Number(list.focus), 1);
  Move(list, 100, 101);
  EXPECT_EQ(list.focus, nullptr);
  EXPECT_EQ(TakeHit(list), -1);
}

TEST_F(AreaListTest, TheSelectCursorShowsOverAreasThatAskForItUntilAHit) {
  const std::string file = CursorFile(1, 1);
  const CursorHandle select = CursorCreateFromFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  ASSERT_NE(select, 0u);
  AreaList list(gGameWindow);
  Rect(list, 1, 0, 0, 20, 20).selectCursor = 1;
  Rect(list, 2, 30, 0, 50, 20);
  const CursorHandle normal = CursorArrow();
  // Without a select cursor loaded a move leaves the cursor alone.
  WindowClassCursorSet(GameWindowHandle(), select);
  Move(list, 30, 10);
  EXPECT_EQ(WindowClassCursorGet(GameWindowHandle()), select);
  gAppSettings->gSelectCursor = select;
  Move(list, 11, 10);
  EXPECT_EQ(WindowClassCursorGet(GameWindowHandle()), select);
  EXPECT_EQ(CursorCurrent(), select);
  Move(list, 40, 10);
  EXPECT_EQ(WindowClassCursorGet(GameWindowHandle()), normal);
  Move(list, 12, 10);
  EXPECT_EQ(CursorCurrent(), select);
  Click(list, 12, 10);
  EXPECT_EQ(TakeHit(list), 1);
  EXPECT_EQ(CursorCurrent(), normal);
  EXPECT_EQ(gGameWindow->classCursor, normal);
  gAppSettings->gSelectCursor = 0;
  CursorDestroy(select);
}

std::vector<int> Shown(const ClickArea& area) {
  std::vector<int> shown;
  for (int i = 0; i < 3; ++i)
    if (area.sprites[static_cast<size_t>(i)] && area.sprites[static_cast<size_t>(i)]->visible) shown.push_back(i);
  return shown;
}

AreaDefinition Pictured(ScriptEngine& engine, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t focusSound = -1) {
  AreaDefinition d;
  AreaDefinitionSet(d, engine, std::vector<int32_t>{20, left, top, right, bottom, 30, left, top, 0, 1, 2, focusSound, -1, -1},
                    "test");
  return d;
}

TEST_F(AreaListTest, FocusAndHoverPicturesAndTheHoverSound) {
  Layer(20);
  Layer(30);
  SoundObject* chime = SoundChannelTableCreate(engine().soundChannels, 40);
  AreaList list(gGameWindow);
  AreaSpriteList sprites;
  ClickArea* a = ClickAreaCreate(Pictured(engine(), 0, 0, 20, 20), 1, 0, 0, engine(), list, sprites, false);
  ClickArea* b = ClickAreaCreate(Pictured(engine(), 30, 0, 50, 20), 2, 0, 1, engine(), list, sprites, false);
  ClickArea* h = ClickAreaCreate(Pictured(engine(), 60, 0, 80, 20, 40), 3, 0, 0, engine(), list, sprites, true);
  ASSERT_TRUE(a && b && h);
  ASSERT_EQ(sprites.sprites.size(), 9u);

  Move(list, 10, 10);
  EXPECT_EQ(Shown(*a), std::vector<int>{kAreaFocused});
  EXPECT_EQ(Shown(*b), std::vector<int>{kAreaDisabled});
  EXPECT_EQ(Shown(*h), (std::vector<int>{kAreaNormal, kAreaDisabled}));
  EXPECT_EQ(h->state, kAreaStateNormal);
  EXPECT_FALSE(chime->playOnceNextTick);

  // The hover point is the cursor, or the focus's centre while the cursor is
  // off the focus: hover areas light up from the cursor once the focus drops.
  Move(list, 70, 10);
  EXPECT_EQ(Number(list.focus), 1);
  EXPECT_EQ(h->state, kAreaStateNormal);
  list.dropFocusOffAreas = 1;
  Move(list, 70, 11);
  EXPECT_EQ(list.focus, nullptr);
  EXPECT_EQ(Shown(*h), std::vector<int>{kAreaFocused});
  EXPECT_EQ(h->state, kAreaStateFocused);
  EXPECT_TRUE(chime->playOnceNextTick);
  Move(list, 100, 100);
  EXPECT_EQ(Shown(*h), (std::vector<int>{kAreaNormal, kAreaDisabled}));
  EXPECT_EQ(h->state, kAreaStateNormal);

  // A focus whose centre lies in a hover area lights it, unless it is no hover point.
  a->right = 140;  // centre (70, 10)
  Move(list, 10, 11);
  EXPECT_EQ(Number(list.focus), 1);
  EXPECT_EQ(h->state, kAreaStateFocused);
  Move(list, 100, 100);
  a->notAHoverPoint = 1;
  Move(list, 10, 12);
  EXPECT_EQ(h->state, kAreaStateNormal);

  // A sound deleted meanwhile is not played: it is looked up by number.
  SoundChannelTableDelete(engine().soundChannels, 40);
  Move(list, 70, 5);
  EXPECT_EQ(h->state, kAreaStateFocused);
  AreaSpriteListRemoveAll(sprites);
}

TEST_F(AreaListTest, AnEmptyListReturnsAtOnce) {
  AreaList list(gGameWindow);
  const uint32_t start = ClockMs();
  EXPECT_EQ(AreaListWait(list, 1000), -1);
  EXPECT_EQ(ClockMs(), start);
}

TEST_F(AreaListTest, ATimeOutReturnsTheFocusAndTheFocusStaysForTheNextWait) {
  AreaList list(gGameWindow);
  Rect(list, 5, 0, 0, 20, 20);
  Rect(list, 6, 30, 0, 50, 20);
  CursorAt(10, 10);
  const uint32_t start = ClockMs();
  EXPECT_EQ(WaitOnGameThread(list, [](AreaList& l) { return AreaListWait(l, 300); }), 5);
  EXPECT_EQ(list.waitOutcome, kAreaWaitTimeout);
  EXPECT_GE(ClockMs() - start, 300u);
  EXPECT_EQ(AreaListFind(list, 5)->state, kAreaStateFocused);
  // Between waits the keyboard moves the focus; the next wait keeps it,
  // whatever lies under the cursor.
  CursorAt(100, 100);
  Key(list, VK_RIGHT);
  EXPECT_EQ(WaitOnGameThread(list, [](AreaList& l) { return AreaListWait(l, 100); }), 6);
  EXPECT_EQ(list.waitOutcome, kAreaWaitTimeout);
}

TEST_F(AreaListTest, AClickInTheWindowEndsAForeverWait) {
  AreaList list(gGameWindow);
  Rect(list, 5, 0, 0, 20, 20);
  Rect(list, 6, 30, 0, 50, 20);
  CursorAt(100, 100);
  bool clicked = false;
  const int32_t result = WaitOnGameThread(list, AreaListWaitForever, [&](bool registered) {
    if (!registered || clicked) return;
    clicked = true;
    CursorAt(40, 10);
    WindowPost(GameWindowHandle(), WM_MOUSEMOVE, 0, MakeLParam(40, 10));
    WindowPost(GameWindowHandle(), WM_LBUTTONDOWN, 0, MakeLParam(40, 10));
  });
  EXPECT_EQ(result, 6);
  EXPECT_EQ(Number(list.hit), 6);
  EXPECT_EQ(list.waitOutcome, kAreaWaitSignalled);
}

TEST_F(AreaListTest, AHeldButtonWithARepeatAreaEndsTheWaitAtOnce) {
  AreaList list(gGameWindow);
  ClickArea& held = *AreaListInsert(list, 3);
  ClickAreaMouseSet(held, kAreaMouseLeft);
  gGameWindow->input.mouseLeft.held = 1;
  CursorAt(100, 100);
  EXPECT_EQ(WaitOnGameThread(list, [](AreaList& l) { return AreaListWait(l, 200); }), -1);  // no repeat flag
  EXPECT_EQ(list.waitOutcome, kAreaWaitTimeout);
  held.repeat = 1;
  const uint32_t start = ClockMs();
  EXPECT_EQ(WaitOnGameThread(list, [](AreaList& l) { return AreaListWait(l, 200); }), 3);
  EXPECT_EQ(list.waitOutcome, kAreaWaitSignalled);
  EXPECT_EQ(list.hit, nullptr);
  EXPECT_LT(ClockMs() - start, 200u);
  gGameWindow->input.mouseLeft.held = 0;
}

TEST_F(AreaListTest, ClosingTheWindowOrARequestEndsAForeverWait) {
  struct Case {
    const char* name;
    std::atomic<uint8_t> AppSettings::*request;  // null: the window is closed
  };
  for (const Case& c : {Case{"exit", &AppSettings::gExitRequest}, Case{"restart", &AppSettings::gRestartRequest},
                        Case{"load", &AppSettings::gLoadRequest}, Case{"window closed", nullptr}}) {
    SCOPED_TRACE(c.name);
    AreaList list(gGameWindow);
    Rect(list, 5, 0, 0, 200, 200);
    CursorAt(10, 10);
    bool ended = false;
    const int32_t result = WaitOnGameThread(list, AreaListWaitForever, [&](bool registered) {
      if (!registered || ended) return;
      ended = true;
      if (c.request) (*gAppSettings).*c.request = 1;
      else WindowDestroy(GameWindowHandle());
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(list.closed, 1);
    EXPECT_EQ(list.focus, nullptr);
    if (c.request) (*gAppSettings).*c.request = 0;
  }
  // A wait on a window that is gone ends at once (the closing window asked
  // the program to end: that is taken back to show it).
  EXPECT_EQ(gGameWindow->destroyed.load(), 1);
  gAppSettings->gExitRequest = 0;
  AreaList late(gGameWindow);
  Rect(late, 5, 0, 0, 200, 200);
  EXPECT_EQ(WaitOnGameThread(late, AreaListWaitForever), -1);
  EXPECT_EQ(late.closed, 1);
}

// The player's keys and wheel as the window system delivers them: the
// numeric-pad arrows move the focus, Enter picks it, the wheel ends a wait.
TEST_F(AreaListTest, ScriptedKeysAndWheelThroughTheWindowSystem) {
  ClockUseReal();
  AreaList list(gGameWindow);
  Rect(list, 1, 0, 0, 9, 9);
  Rect(list, 2, 10, 0, 19, 9);
  Rect(list, 3, 20, 0, 29, 9);
  ClickAreaMouseSet(*AreaListInsert(list, 4), kAreaWheelToward);
  CursorAt(100, 100);
  bool started = false;
  const int32_t picked = WaitOnGameThread(list, AreaListWaitForever, [&](bool registered) {
    if (!registered || started) return;
    started = true;
    ASSERT_TRUE(ScriptedInputStart("0 key press 0x62\n30 key press 0x66\n60 key press 0x66\n"
                                   "90 key press 0x68\n120 key press Return\n"));
  });
  EXPECT_TRUE(ScriptedInputFinished());
  EXPECT_EQ(picked, 2);  // 1, 2, 3, back to 2
  EXPECT_EQ(Number(list.hit), 2);
  list.hit = nullptr;
  list.focus = nullptr;
  started = false;
  const int32_t wheeled = WaitOnGameThread(list, AreaListWaitForever, [&](bool registered) {
    if (!registered || started) return;
    started = true;
    ASSERT_TRUE(ScriptedInputStart("0 wheel 50 50 120\n30 wheel 50 50 -120\n"));
  });
  EXPECT_EQ(wheeled, 4);  // away from the player is no area here
  ClockUseVirtual(1000);
}

// The main thread's clicks and moves race the game thread ending its waits by
// time-out and freeing its lists (run under the sanitizers).
TEST_F(AreaListTest, InputRacingWaitsThatTimeOutAndFreeTheirLists) {
  ClockUseReal();
  Layer(20);
  Layer(30);
  std::atomic<bool> done{false};
  std::atomic<int> hits{0};
  std::thread game([&] {
    EngineLockHold hold;
    for (int i = 0; i < 150; ++i) {
      auto list = std::make_unique<AreaList>(gGameWindow);
      AreaSpriteList sprites;
      for (int32_t n = 0; n < 4; ++n)
        ClickAreaCreate(Pictured(engine(), 40 * n, 0, 40 * n + 30, 100), n, 0, 0, engine(), *list, sprites, n == 3);
      if (AreaListWait(*list, 2) >= 0 && list->hit) ++hits;
      AreaSpriteListRemoveAll(sprites);
      list.reset();
    }
    done = true;
  });
  for (int32_t step = 0; !done; ++step) {
    const int32_t x = (step * 7) % 160, y = (step * 3) % 120;
    WindowPost(GameWindowHandle(), WM_MOUSEMOVE, 0, MakeLParam(x, y));
    if (step % 3 == 0) WindowPost(GameWindowHandle(), WM_LBUTTONDOWN, 0, MakeLParam(x, y));
    if (step % 5 == 0) WindowPost(GameWindowHandle(), WM_KEYDOWN, VK_RIGHT, 0);
    WindowMessagesProcess();
  }
  game.join();
  WindowMessagesProcess();
  EXPECT_GT(hits.load(), 0);
  EXPECT_EQ(GraphicLayerFind(*engine().layerList, 20)->slotCount, 0);
  ClockUseVirtual(1000);
}

// A timed block between two waits deletes the layer that shows the areas'
// pictures: the areas and the sprite list forget them, and the next wait and
// the clean-up touch nothing that was freed (run under the sanitizers).
TEST_F(AreaListTest, ALayerDeletedBetweenWaitsTakesItsPicturesAlong) {
  Layer(20);
  Layer(30);
  AreaList list(gGameWindow);
  list.dropFocusOffAreas = 1;
  AreaSpriteList sprites;
  ClickArea* a = ClickAreaCreate(Pictured(engine(), 0, 0, 20, 20), 1, 0, 0, engine(), list, sprites, false);
  ClickArea* b = ClickAreaCreate(Pictured(engine(), 60, 0, 80, 20), 2, 0, 0, engine(), list, sprites, false);
  ClickArea* h = ClickAreaCreate(Pictured(engine(), 30, 0, 50, 20), 3, 0, 0, engine(), list, sprites, true);
  ASSERT_TRUE(a && b && h);
  CursorAt(10, 10);
  bool moved = false;
  std::atomic<bool> deleted{false};
  const int32_t result = WaitOnGameThread(
      list,
      [&](AreaList& l) {
        AreaListWait(l, 100);
        GraphicLayerDelete(*engine().layerList, 20);
        deleted = true;
        return AreaListWaitForever(l);
      },
      [&](bool registered) {
        if (!registered || moved || !deleted) return;
        moved = true;
        // Every move changes the focus or the hover area, so every state
        // picture would be touched.
        for (int32_t x : {70, 40, 10, 40, 70, 12}) {
          CursorAt(x, 10);
          WindowPost(GameWindowHandle(), WM_MOUSEMOVE, 0, MakeLParam(x, 10));
        }
        WindowPost(GameWindowHandle(), WM_LBUTTONDOWN, 0, MakeLParam(12, 10));
      });
  EXPECT_EQ(result, 1);
  for (const ClickArea* area : {a, b, h}) {
    EXPECT_EQ(area->spriteLayer, nullptr);
    EXPECT_EQ(area->sprites, (std::array<Sprite*, 3>{}));
  }
  EXPECT_EQ(h->state, kAreaStateNormal);
  EXPECT_TRUE(sprites.sprites.empty());
  AreaSpriteListRemoveAll(sprites);
}

}  // namespace
