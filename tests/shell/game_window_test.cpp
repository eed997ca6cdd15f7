// The game window on the real window system: its popup menu chosen through
// the UI responder, the menu commands and their effects, the confirmations,
// the shortcuts, the slot submenus kept current by the watcher, the requests
// of the game thread, and the text input box.
#include "shell/game_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/system/clock.h"
#include "platform/system/file_system.h"
#include "platform/window/file_dialog.h"
#include "platform/window/line_edit.h"
#include "platform/window/ui_responder.h"
#include "shell/app_settings.h"
#include "shell/engine_lock.h"
#include "shell/font_slot.h"
#include "shell/text_box_window.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kProtagonist[] = "\x8E\xE5\x90\x6C\x8C\xF6";  // 主人公

// Keeps messages in order of arrival, so tests can count them and compare their positions.
// Key-downs also leave their virtual key in keys; key-ups do not, so a key found there was really
// delivered as a press.
struct RecordingListener : MessageListener {
  void HandleMessage(WindowHandle, uint32_t message, WPARAM wParam, LPARAM) override {
    messages.push_back(message);
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) keys.push_back(static_cast<uint32_t>(wParam));
  }
  int Count(uint32_t message) const { return static_cast<int>(std::count(messages.begin(), messages.end(), message)); }
  std::vector<uint32_t> messages;
  std::vector<uint32_t> keys;
};

// Flattened ids of a shown menu (group holders as 0, separators left out).
void Ids(const std::vector<PopupMenuItem>& items, std::vector<uint32_t>& out) {
  for (const PopupMenuItem& item : items) {
    if (item.separator) continue;
    out.push_back(item.id);
    // Only holders with id 0 are descended into. An item that has its own id and opens a submenu
    // is listed once, without its slots, which is why the expected list can begin 40047, 40046 and
    // then go on to the first 0.
    if (item.id == 0) Ids(item.children, out);
  }
}

// Processes window messages between the checks, because requests from other threads are served by
// the thread that calls this; sleeping alone would leave them waiting. The condition gets one last
// try after the deadline, so a result that arrives during the final sleep still counts.
bool WaitFor(const std::function<bool()>& condition, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    WindowMessagesProcess();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

std::string ItemText(MenuHandle menu, uint32_t id) {
  MenuItemState state;
  // The marker tells an item that is not in the menu from one whose text is empty.
  return MenuItemStateGet(menu, id, state) ? state.text : std::string("<none>");
}

// Gives each test fresh settings, default hooks and a scripted responder that answers menus, boxes
// and dialogs in place of a player. The window itself is made by MakeGameWindow, so a test can set
// up settings, hooks or a save directory beforehand, and a test that needs no window can leave it
// out.
class GameWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    // The settings object must exist by now, since it holds the application window and the key
    // assignments below.
    gAppSettings->gAppWindow = AppWindowCreate();
    gAppSettings->gKeyEnter = VK_RETURN;
    gAppSettings->gKeySpace = VK_SPACE;
    gGameWindowHooks = GameWindowHooks{};
    scope_ = std::make_unique<ScopedUiResponder>(&responder_);
  }
  void TearDown() override {
    // The window goes first, and the messages left behind by that are processed while the
    // responder and the settings still exist. The hooks are global, so they are put back to their
    // defaults for the next test.
    GameWindowObjectDestroy();
    WindowMessagesProcess();
    scope_.reset();
    gGameWindowHooks = GameWindowHooks{};
    AppSettingsDestroy();
  }
  GameWindow& MakeGameWindow() {
    GameWindowObjectCreate();
    // Size and caption are filled in before the window is requested. Later tests rely on them: the
    // caption comes back as the comment of a menu save, and the paint test probes a point near the
    // corner of the 160 by 120 client area.
    gGameWindow->clientWidth = 160;
    gGameWindow->clientHeight = 120;
    gGameWindow->caption = "caption text";
    EngineWindowCreateRequest(*gGameWindow);
    EXPECT_NE(gGameWindow->window.load(), 0u);
    EngineWindowShow(*gGameWindow, true);
    // The listener is added last, so the messages of creating and showing the window do not enter
    // its counts.
    EngineWindowListenerAdd(*gGameWindow, &listener_);
    return *gGameWindow;
  }
  QWidget* Widget() { return static_cast<QWidget*>(WindowToolkitObject(gGameWindow->window)); }
  // Sends the press straight to the widget, so the menu has been shown and closed when sendEvent
  // returns. With process false the posted messages stay queued, and the caller can look at the
  // state between the closing of the menu and its command.
  void RightClick(bool process = true) {
    QWidget* widget = Widget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(widget->mapToGlobal(QPoint(20, 20))),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    if (process) WindowMessagesProcess();
  }
  // Chooses a popup item by id, as the player would.
  void Choose(uint32_t id) {
    // The answer has to be in place before the click, because the menu asks for it while the click
    // is being handled.
    responder_.MenuAnswer(id);
    RightClick();
  }
  const PopupMenuItem* LastShown(uint32_t id) {
    // The copy is kept in a member because the returned pointer points into it. The pointer is
    // good only until the next LastShown call replaces the copy, so read what is needed from it
    // first.
    menus_ = responder_.Menus();
    return menus_.empty() ? nullptr : PopupMenuItemFind(menus_.back().items, id);
  }

  ScriptedUiResponder responder_;
  // Declared after responder_, so it is destroyed before the responder it points to.
  std::unique_ptr<ScopedUiResponder> scope_;
  RecordingListener listener_;
  std::vector<PopupMenuRequest> menus_;
};

}  // namespace

TEST_F(GameWindowTest, PopupMenuHoldsEveryIdInOrderAndTellsTheWindowAroundTracking) {
  MakeGameWindow();
  RightClick();
  ASSERT_EQ(responder_.Menus().size(), 1u);
  std::vector<uint32_t> ids;
  Ids(responder_.Menus()[0].items, ids);
  EXPECT_EQ(ids, (std::vector<uint32_t>{40047, 40046, 0, 40005, 40006, 0, 40012, 40013, 40014, 40015, 0, 40021,
                                        40020, 40019, 40050, 40016, 40024, 40044, 40023, 40010}));
  const PopupMenuItem* save = LastShown(kMenuSave);
  EXPECT_EQ(save, nullptr) << "the save item opens a submenu, it is no command";
  EXPECT_EQ(listener_.Count(WM_ENTERMENULOOP), 1);
  EXPECT_GE(listener_.Count(WM_INITMENUPOPUP), 3);
  EXPECT_EQ(listener_.Count(WM_EXITMENULOOP), 1);
  EXPECT_EQ(listener_.Count(WM_COMMAND), 0);  // dismissed
  // Entered, initialised, left, in that order.
  auto at = [&](uint32_t m) { return std::find(listener_.messages.begin(), listener_.messages.end(), m); };
  // These compare first occurrences. A message that never came would give end() and could pass as
  // the later one, so the counts above are needed to show that all three arrived.
  EXPECT_LT(at(WM_ENTERMENULOOP), at(WM_INITMENUPOPUP));
  EXPECT_LT(at(WM_INITMENUPOPUP), at(WM_EXITMENULOOP));
}

TEST_F(GameWindowTest, TextSpeedAndEffectItemsSetTheSettingsAndTheirChecks) {
  MakeGameWindow();
  // 5 differs from the 30 that the item sets, so the moment of the change can be seen: still 5
  // after the menu has closed, 30 once the queue is processed.
  gAppSettings->gTextSpeed = 5;
  responder_.MenuAnswer(kMenuTextSpeedNormal);
  RightClick(false);
  // The command is posted: it runs once the menu has closed.
  EXPECT_EQ(gAppSettings->gTextSpeed.load(), 5u);
  EXPECT_EQ(listener_.Count(WM_EXITMENULOOP), 1);
  WindowMessagesProcess();
  EXPECT_EQ(gAppSettings->gTextSpeed.load(), 30u);
  RightClick();
  EXPECT_TRUE(LastShown(kMenuTextSpeedNormal)->checked);
  EXPECT_FALSE(LastShown(kMenuTextSpeedSlow)->checked);

  // The limits are probed from both sides. 0 alone checks 40015, 1 to 9 check 40014, 10 to 59
  // check 40013, and from 60 on it is 40012. The loop looks at all four items, so a second check
  // mark would fail as well.
  const struct {
    uint32_t speed;
    uint32_t checked;
  } speeds[] = {{0, 40015}, {1, 40014}, {9, 40014}, {10, 40013}, {59, 40013}, {60, 40012}, {200, 40012}};
  for (const auto& c : speeds) {
    gAppSettings->gTextSpeed = c.speed;
    RightClick();
    for (uint32_t id : {40012u, 40013u, 40014u, 40015u})
      EXPECT_EQ(LastShown(id)->checked, id == c.checked) << "speed " << c.speed << " item " << id;
  }
  const struct {
    uint32_t id;
    int32_t mode;
  } effects[] = {{kMenuEffectSpeed, 0}, {kMenuEffectNormal, 1}, {kMenuEffectQuality, 2}};
  for (const auto& c : effects) {
    Choose(c.id);
    EXPECT_EQ(gAppSettings->gTransitionMode.load(), c.mode);
    // The recorded items show the state at the time the menu opened, so it takes another opening
    // to see the new check mark.
    RightClick();
    EXPECT_TRUE(LastShown(c.id)->checked);
  }
}

TEST_F(GameWindowTest, MenuStatesFollowMoviePermissionsAndSkipKind) {
  GameWindow& game = MakeGameWindow();
  // Static, so that the hook below can read it without a capture while the test changes it between
  // two openings of the menu.
  static int32_t skipKind = 0;
  gGameWindowHooks.currentSkipKind = [] { return skipKind; };
  gAppSettings->gSaveMenuEnabled = 0;
  gAppSettings->gLoadMenuEnabled = 1;
  gAppSettings->gSkipMode = 1;
  game.moviePlaying = 1;
  RightClick();
  menus_ = responder_.Menus();
  EXPECT_FALSE(LastShown(kMenuFullScreen)->enabled);
  EXPECT_FALSE(LastShown(kMenuWindowMode)->enabled);
  // Being disabled does not clear a check mark: the window item, and the skip item below, still
  // show the current mode.
  EXPECT_TRUE(LastShown(kMenuWindowMode)->checked);
  EXPECT_FALSE(LastShown(kMenuSkip)->enabled);
  EXPECT_TRUE(LastShown(kMenuSkip)->checked);
  EXPECT_FALSE(LastShown(kMenuAlreadySkip)->enabled);
  // The holders of the slot menus: the save one disabled, the load one not.
  std::vector<PopupMenuItem> top = menus_.back().items;
  // The holders are reached by position, load first and save second, because a search by id does
  // not find an item that opens a submenu.
  EXPECT_FALSE(top[1].enabled);
  EXPECT_TRUE(top[0].enabled);
  // A disabled item cannot be chosen.
  Choose(kMenuFullScreen);
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 0);
  // The movie flag and the skip kind change together, so the last check shows their joint effect:
  // no movie and kind 1 enable the skip item.
  game.moviePlaying = 0;
  skipKind = 1;
  RightClick();
  EXPECT_TRUE(LastShown(kMenuSkip)->enabled);
}

TEST_F(GameWindowTest, ModeTogglesEndRunningWaitsAndAcknowledgeSpace) {
  GameWindow& game = MakeGameWindow();
  const struct {
    uint32_t id;
    std::atomic<uint8_t>* mode;
  } toggles[] = {{kMenuSkip, &gAppSettings->gSkipMode},
                 {kMenuAlreadySkip, &gAppSettings->gAlreadySkipMode},
                 {kMenuAuto, &gAppSettings->gAutoMode}};
  // Each item is chosen twice, once to switch its mode on and once to switch it off. The messages
  // are cleared per item because Count looks at everything recorded so far.
  for (const auto& t : toggles) {
    listener_.messages.clear();
    ++game.input.space.press;  // a Space press not yet dealt with
    Choose(t.id);
    EXPECT_EQ(t.mode->load(), 1) << t.id;
    // WM_DESTROY serves here as a signal to the listeners. The window itself lives on, and the
    // next choice is made from its menu.
    EXPECT_EQ(listener_.Count(WM_DESTROY), 1) << "a running click-area wait ends";
    EXPECT_FALSE(game.input.space.Pending());
    Choose(t.id);
    EXPECT_EQ(t.mode->load(), 0);
  }
  listener_.messages.clear();
  Choose(kMenuTextWindowHide);
  // Choose has already processed the queue once; this pass also covers a message posted while the
  // command was running.
  WindowMessagesProcess();
  EXPECT_EQ(listener_.Count(kMessageTextWindowHide), 1);
}

TEST_F(GameWindowTest, FullScreenAndWindowItemsSwitchTheScreenMode) {
  MakeGameWindow();
  Choose(kMenuFullScreen);
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 1);
  // The setting and the real window are checked separately, since one could change without the
  // other.
  EXPECT_TRUE(WindowIsFullScreen(gGameWindow->window));
  RightClick();
  EXPECT_TRUE(LastShown(kMenuFullScreen)->checked);
  Choose(kMenuWindowMode);
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 0);
  EXPECT_FALSE(WindowIsFullScreen(gGameWindow->window));
}

TEST_F(GameWindowTest, EscapeAsksToQuitAndCancelKeepsTheGameRunning) {
  GameWindow& game = MakeGameWindow();
  const std::string question = "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7";  // 終了します
  // The two answers are used in turn: the box raised by Escape is cancelled, and the one raised by
  // the quit item gets OK.
  responder_.AddRule({"\x8A\x6D\x94\x46", question, {IDCANCEL, IDOK}});
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(Widget(), &escape);
  WindowMessagesProcess();
  ASSERT_EQ(responder_.BoxCount(), 1u);
  EXPECT_EQ(responder_.Boxes()[0].flags, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TOPMOST);
  // Cancel must leave both traces of a running game: the window still exists and no exit has been
  // requested.
  EXPECT_TRUE(WindowExists(game.window));
  EXPECT_EQ(gAppSettings->gExitRequest.load(), 0);
  // The quit item asks the same; OK closes the window.
  Choose(kMenuQuit);
  WindowMessagesProcess();
  EXPECT_EQ(responder_.BoxCount(), 2u);
  EXPECT_EQ(gAppSettings->gExitRequest.load(), 1);
  EXPECT_FALSE(WindowExists(game.window));
}

TEST_F(GameWindowTest, AltEnterSwitchesUnlessAMoviePlays) {
  MakeGameWindow();
  struct MovieListener : MessageListener {
    void HandleMessage(WindowHandle, uint32_t, WPARAM, LPARAM) override {}
  } movie;
  // A listener of this kind is what marks a movie as playing for Alt+Enter; game.moviePlaying is
  // not touched in this test. The listener does nothing with its messages.
  movie.kind = kListenerKindMovie;
  EngineWindowListenerAdd(*gGameWindow, &movie);
  WindowSend(gGameWindow->window, WM_SYSKEYUP, VK_RETURN, kKeyContextAlt);
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 0);
  // Takes the mark away for the steps below, and also ends the window's use of a local object.
  EngineWindowListenerRemove(*gGameWindow, &movie);
  // The key switches at once; the menu commands pause 500 ms.
  ClockUseVirtual(1000);
  WindowSend(gGameWindow->window, WM_SYSKEYUP, VK_RETURN, kKeyContextAlt);
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 1);
  EXPECT_EQ(ClockMs(), 1000u);
  WindowSend(gGameWindow->window, WM_SYSKEYUP, VK_RETURN, kKeyContextAlt);
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 0);
  EXPECT_EQ(ClockMs(), 1000u);
  WindowSend(gGameWindow->window, WM_COMMAND, kMenuFullScreen, 0);
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 1);
  EXPECT_EQ(ClockMs(), 1500u);
  // The clock choice outlives the test and TearDown does not reset it, so it has to be put back
  // here.
  ClockUseReal();
}

TEST_F(GameWindowTest, SlotSubmenusShowTheSaveDirectoryAndFollowItsChanges) {
  TempDir dir;
  dir.MakeDir("Save");
  dir.WriteFile("Save/savedata.003", std::string(100, 'x'));
  // Lower case on purpose: the directory on disk is "Save". It is set before the window is made,
  // so the slot menus start out with this directory.
  gAppSettings->gSaveDataDirectory = "save\\";
  GameWindow& game = MakeGameWindow();
  ASSERT_TRUE(WaitFor([&] { return ItemText(game.saveMenu, 48003).rfind("03:[ ", 0) == 0; }));
  const std::string dated = ItemText(game.saveMenu, 48003);
  // 5 characters of "03:[ ", 16 of date and time, and 6 of " ]    " make 27, so the closing part
  // starts at 21.
  EXPECT_EQ(dated.size(), 27u);
  EXPECT_EQ(dated.substr(21), " ]    ");
  EXPECT_EQ(ItemText(game.loadMenu, 49003), dated);
  const std::string empty = ItemText(game.saveMenu, 48001);
  // A slot without a file shows 4 characters of number, 40 dashes and a space. The load menu also
  // disables such a slot, because there is nothing to load from it.
  EXPECT_EQ(empty, "01: " + std::string(40, '-') + " ");
  MenuItemState load;
  ASSERT_TRUE(MenuItemStateGet(game.loadMenu, 49001, load));
  EXPECT_FALSE(load.enabled);
  ASSERT_TRUE(MenuItemStateGet(game.loadMenu, 49003, load));
  EXPECT_TRUE(load.enabled);

  dir.WriteFile("Save/savedata.001", std::string(100, 'y'));
  ASSERT_TRUE(WaitFor([&] { return ItemText(game.saveMenu, 48001).rfind("01:[ ", 0) == 0; }));
  // Waited for separately, because the new text in the save menu does not prove that the load item
  // has been enabled yet.
  ASSERT_TRUE(WaitFor([&] { return MenuItemStateGet(game.loadMenu, 49001, load) && load.enabled; }));
  // The save submenu the game thread opens shows the same texts.
  std::thread([] { SavePopMenuRequest(TPM_RIGHTALIGN, 5, 5); }).detach();
  // The request is served on this thread, so it has to go on processing messages; joining the
  // asking thread here instead would leave both waiting for each other.
  ASSERT_TRUE(WaitFor([&] { return !responder_.Menus().empty(); }));
  EXPECT_EQ(responder_.Menus().back().items[0].text.substr(0, 5), "01:[ ");
  EXPECT_EQ(responder_.Menus().back().flags, TPM_RIGHTALIGN);
}

TEST_F(GameWindowTest, SlotTextWithoutAFileAndTheDatedForm) {
  TempDir dir;
  AppSettingsInit(*gAppSettings, 0);
  // Starts as true, so the false below proves that the call wrote it.
  bool exists = true;
  EXPECT_EQ(SaveSlotMenuText(10, exists), "10: ---------------------------------------- ");
  EXPECT_FALSE(exists);
  // The slot number is padded to three digits in the file name: slot 10 is savedata.010.
  dir.WriteFile("savedata.010", "x");
  const std::string text = SaveSlotMenuText(10, exists);
  EXPECT_TRUE(exists);
  ASSERT_EQ(text.size(), 27u);
  LocalDateTime now;
  ASSERT_TRUE(SystemLocalTimeGet(now));
  char year[8];
  // Four digits and a slash, 5 characters, which stand right after the 5 of "10:[ ". Only the year
  // is compared, so the test does not hang on the exact minute at which the file was written.
  std::snprintf(year, sizeof year, "%4.4d/", now.year);
  EXPECT_EQ(text.substr(0, 5), "10:[ ");
  EXPECT_EQ(text.substr(5, 5), year);
}

namespace {
// At namespace scope so that hooks without captures can append to it. Both tests that use it clear
// it first.
std::vector<std::string> gSaveCalls;
}  // namespace

TEST_F(GameWindowTest, MenuSaveClosesTheGateAndPicksWhatToWrite) {
  gSaveCalls.clear();
  // The hooks write to one shared log, so a single comparison covers which calls were made, their
  // arguments and their order.
  gGameWindowHooks.runGateClose = [] { gSaveCalls.push_back("close"); };
  gGameWindowHooks.runGateOpen = [] { gSaveCalls.push_back("open"); };
  static uint32_t select = 0;
  static bool subMenu = false;
  gGameWindowHooks.selectKind = [] { return select; };
  gGameWindowHooks.currentSubMenuFrame = [] { return subMenu; };
  gGameWindowHooks.saveSlotWrite = [](uint32_t slot, const std::string& c) {
    // The suffix records whether the engine lock is held at the moment of writing, which the first
    // case requires.
    gSaveCalls.push_back("write " + std::to_string(slot) + " " + c + (EngineLockHeld() ? " locked" : ""));
  };
  gGameWindowHooks.saveSlotCopy = [](uint32_t from, uint32_t to) {
    gSaveCalls.push_back("copy " + std::to_string(from) + " " + std::to_string(to));
    return true;
  };
  gGameWindowHooks.saveNamedImport = [](const std::string& name, uint32_t slot) {
    gSaveCalls.push_back("import " + name + " " + std::to_string(slot));
    return true;
  };
  gGameWindowHooks.saveCommentSet = [](uint32_t slot, const std::string& c) {
    gSaveCalls.push_back("comment " + std::to_string(slot) + " " + c);
    return true;
  };
  MakeGameWindow();
  gAppSettings->gSaveMenuEnabled = 1;
  // One answer serves the question in all four cases.
  responder_.Answer("\x8A\x6D\x94\x46", IDOK);
  // Select 0 without a sub menu writes the slot directly. A nonzero select copies slot 0, and the
  // case with 2 shows that it wins over an open sub menu. Select 0 with a sub menu imports the
  // named file instead. Copy and import are followed by setting the comment, which the direct
  // write receives as an argument. The gate closes before the first step and opens after the last.
  const struct {
    uint32_t select;
    bool subMenu;
    std::vector<std::string> calls;
  } cases[] = {
      {0, false, {"close", "write 2 caption text locked", "open"}},
      {1, false, {"close", "copy 0 2", "comment 2 caption text", "open"}},
      {2, true, {"close", "copy 0 2", "comment 2 caption text", "open"}},
      {0, true, {"close", "import savedata.--- 2", "comment 2 caption text", "open"}},
  };
  for (const auto& c : cases) {
    select = c.select;
    subMenu = c.subMenu;
    gSaveCalls.clear();
    WindowSend(gGameWindow->window, WM_COMMAND, kMenuSaveSlotBase + 2, 0);
    EXPECT_EQ(gSaveCalls, c.calls) << "select " << c.select << " sub menu " << c.subMenu;
  }
  EXPECT_FALSE(EngineLockHeld());
  // A pending snapshot request, or saving not allowed: nothing at all.
  gSaveCalls.clear();
  // The slot and the settings are those of the cases above, so the pending request alone accounts
  // for the empty log.
  gAppSettings->gSnapshotRequest = 1;
  WindowSend(gGameWindow->window, WM_COMMAND, kMenuSaveSlotBase + 2, 0);
  EXPECT_TRUE(gSaveCalls.empty());
}

TEST_F(GameWindowTest, MenuSaveServesRequestsUntilTheGameThreadWaitsAndTellsWhenItNeverDoes) {
  gSaveCalls.clear();
  gGameWindowHooks.saveSlotWrite = [](uint32_t slot, const std::string&) {
    gSaveCalls.push_back("write " + std::to_string(slot));
  };
  GameWindow& game = MakeGameWindow();
  gAppSettings->gSaveMenuEnabled = 1;
  responder_.Answer("\x8A\x6D\x94\x46", IDOK);

  // A game thread that runs on under the engine lock until another thread's
  // request has been served by the main thread, and only then waits.
  std::atomic<bool> held{false}, served{false}, stop{false};
  // Holds the engine lock throughout. While it yields, nobody else gets a turn; ClockSleep is the
  // point where it counts as waiting and the save can go ahead. It reaches that point only after
  // served is set.
  std::thread gameThread([&] {
    EngineLockHold hold;
    held = true;
    while (!served) std::this_thread::yield();
    while (!stop) ClockSleep(1);
  });
  while (!held) std::this_thread::yield();
  // This call has to run on the main thread, which is busy with the save command below. The
  // command must therefore serve such calls while it waits: otherwise served stays false, the game
  // thread never sleeps, and the save cannot begin.
  std::thread sender([&] {
    WindowMainThreadCall([&] {
      served = true;
      return intptr_t{0};
    });
  });
  WindowSend(game.window, WM_COMMAND, kMenuSaveSlotBase + 3, 0);
  EXPECT_TRUE(served);
  EXPECT_EQ(gSaveCalls, (std::vector<std::string>{"write 3"}));
  EXPECT_EQ(responder_.BoxCount(), 1u);  // the question only
  // Set only after the command has returned, so the game thread was still running while the slot
  // was written.
  stop = true;
  gameThread.join();
  sender.join();

  // One that never waits: no write, and the player is told.
  gSaveCalls.clear();
  // Empties the list of boxes, so the count below starts again with this part.
  responder_.Clear();
  // Shortens the wait for the game thread, since this part has to sit through all of it.
  game.menuSaveWaitMs = 100;
  held = false;
  stop = false;
  // Yields but never sleeps, so it keeps the engine lock until stop is set, which happens only
  // after the command has given up.
  gameThread = std::thread([&] {
    EngineLockHold hold;
    held = true;
    while (!stop) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  WindowSend(game.window, WM_COMMAND, kMenuSaveSlotBase + 3, 0);
  stop = true;
  gameThread.join();
  EXPECT_TRUE(gSaveCalls.empty());
  const std::vector<MessageBoxRequest> boxes = responder_.Boxes();
  // The first box is the question, the second the message that saving was not possible.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "\x83\x5A\x81\x5B\x83\x75\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42");
}

TEST_F(GameWindowTest, MenuLoadOfAMissingOrEmptySlotLeavesTheGameRunning) {
  TempDir dir;
  dir.WriteFile("savedata.004", std::string(72, 'h'));    // only a header
  dir.WriteFile("savedata.005", std::string(200, 's'));
  MakeGameWindow();
  responder_.Answer("\x8A\x6D\x94\x46", IDOK);
  // Slot 3 has no file and slot 4 holds no more than a header. Neither leads to a question, so the
  // file is examined before the player is asked.
  for (uint32_t slot : {3u, 4u}) {
    WindowSend(gGameWindow->window, WM_COMMAND, kMenuLoadSlotBase + slot, 0);
    EXPECT_EQ(gAppSettings->gLoadRequest.load(), 0) << slot;
  }
  EXPECT_EQ(responder_.BoxCount(), 0u);
  // 200 bytes go beyond the 72 of a header, so this slot is worth asking about. After OK the slot
  // number and the request are set for the game thread, and WM_DESTROY tells the listeners to end
  // a running wait.
  WindowSend(gGameWindow->window, WM_COMMAND, kMenuLoadSlotBase + 5, 0);
  EXPECT_EQ(responder_.BoxCount(), 1u);
  EXPECT_EQ(gAppSettings->gLoadRequest.load(), 1);
  EXPECT_EQ(gAppSettings->gLoadSlot.load(), 5u);
  EXPECT_EQ(listener_.Count(WM_DESTROY), 1);
}

TEST_F(GameWindowTest, FontMenuSkipsVerticalFacesKeepsIdGapsAndStopsAtTheCap) {
  GameWindow& game = MakeGameWindow();
  // The menu may already list fonts of the system, so the expected ids are counted from here.
  const int32_t before = game.fontCount;
  EXPECT_TRUE(FontMenuEnumProc(game, "@Vertical"));
  EXPECT_TRUE(FontMenuEnumProc(game, "IPAGothic"));
  // The vertical face gets no item but still uses up a number. If before is 12, "@Vertical" takes
  // 12 and "IPAGothic" gets 13, which leaves a gap at 12.
  const uint32_t id = kMenuFontBase + static_cast<uint32_t>(before + 1);
  EXPECT_EQ(ItemText(game.fontMenu, id), "IPAGothic");
  EXPECT_EQ(ItemText(game.fontMenu, id - 1), "<none>");
  // Choosing it gives every font slot that face and rebuilds the font records.
  static int rebuilds = 0;
  gFontRecordHooks.recordsRebuild = [] { ++rebuilds; };
  WindowSend(game.window, WM_COMMAND, id, 0);
  // TearDown resets only the game window hooks, so this one is taken out by hand.
  gFontRecordHooks.recordsRebuild = nullptr;
  for (const FontSlot& slot : gFontSlots) EXPECT_STREQ(slot.font.faceName.data(), "IPAGothic");
  EXPECT_EQ(rebuilds, 1);
  // One place is left. "Last" still gets its item, but the result is already false to end the
  // enumeration; "Beyond" is turned away and the count stays at the cap.
  game.fontCount = kFontMenuMax - 1;
  EXPECT_FALSE(FontMenuEnumProc(game, "Last"));
  EXPECT_EQ(ItemText(game.fontMenu, kMenuFontBase + kFontMenuMax - 1), "Last");
  EXPECT_FALSE(FontMenuEnumProc(game, "Beyond"));
  EXPECT_EQ(game.fontCount, kFontMenuMax);
}

TEST_F(GameWindowTest, RequestsOfTheGameThreadAreServedWithTheirResults) {
  TempDir dir;
  MakeGameWindow();
  // Answers are picked by the text of the box, so each confirmation below gets its own.
  responder_.Answer("ok-cancel", IDOK);
  responder_.Answer("ok-only", IDOK);
  responder_.Answer("yes-no", IDNO);
  // The dialog answers are used in order, the first for record and the second for other.
  responder_.SaveFileDialogAnswer(dir.path() + "/out.txt");
  responder_.SaveFileDialogAnswer("");
  // -1 is neither of the expected results 0 and 1, so a request that never returned would show.
  int32_t okCancel = -1, okOnly = -1, yesNo = -1;
  LRESULT chosen = -1, cancelled = -1;
  SaveFileDialogRecord record;
  record.file = "proposed.txt";
  record.title = "title";
  record.flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  int cursorAfterHide = 0;
  std::atomic<bool> done{false};
  // Plays the game thread. Each request returns only after the main thread has served it, so its
  // result can be used on the next line. The main thread reads these variables after the join.
  std::thread game([&] {
    okCancel = ConfirmationRequest(0, "ok-cancel", "t");
    okOnly = ConfirmationRequest(1, "ok-only", "t");
    yesNo = ConfirmationRequest(2, "yes-no", "t");
    CursorHideRequest();
    // Read between hiding and showing, while the hidden state can still be seen.
    cursorAfterHide = gGameWindow->cursorHidden;
    CursorShowRequest();
    SavePopMenuRequest(0, 1, 1);
    LoadPopMenuRequest(TPM_RIGHTALIGN, 2, 2);
    FontPopMenuRequest(0, 3, 3);
    chosen = SaveFileDialogSend(record);
    SaveFileDialogRecord other;
    cancelled = SaveFileDialogSend(other);
    // The 1 suppresses the confirmation that the same command asks for when it is sent with 0.
    GameWindowCommandSend(kMenuTitle, 1);  // no question
    done = true;
  });
  // This loop is what serves the requests, so it must run before the join. The limit is longer
  // because the whole series has to get through.
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 10000));
  game.join();
  EXPECT_EQ(okCancel, 1);
  EXPECT_EQ(okOnly, 1);
  // The button is reduced to a yes or no value: OK gives 1 and IDNO gives 0.
  EXPECT_EQ(yesNo, 0);
  EXPECT_EQ(cursorAfterHide, 1);
  EXPECT_EQ(gGameWindow->cursorHidden.load(), 0);
  ASSERT_EQ(responder_.Menus().size(), 3u);
  EXPECT_EQ(responder_.Menus()[0].items.size(), 10u);
  EXPECT_EQ(responder_.Menus()[1].flags, TPM_RIGHTALIGN);
  EXPECT_EQ(chosen, 1);
  // The chosen path comes back in the record that carried the proposed name.
  EXPECT_EQ(record.file, dir.path() + "/out.txt");
  EXPECT_EQ(cancelled, 0);
  ASSERT_EQ(responder_.SaveFileDialogs().size(), 2u);
  EXPECT_EQ(responder_.SaveFileDialogs()[0].proposedName, "proposed.txt");
  EXPECT_EQ(gAppSettings->gRestartRequest.load(), 1);
  // One box for each of the three confirmations, and none for the title command.
  EXPECT_EQ(responder_.BoxCount(), 3u);
  EXPECT_EQ(listener_.Count(WM_DESTROY), 1);
}

TEST_F(GameWindowTest, TitleItemAsksFirst) {
  MakeGameWindow();
  responder_.Answer("\x8A\x6D\x94\x46", IDCANCEL);
  // Sent with 0, so the question comes up, and cancelling it must leave the restart unrequested.
  WindowSend(gGameWindow->window, WM_COMMAND, kMenuTitle, 0);
  EXPECT_EQ(responder_.BoxCount(), 1u);
  EXPECT_EQ(gAppSettings->gRestartRequest.load(), 0);
}

TEST_F(GameWindowTest, CursorHidesAfterTheAutoHideDelay) {
  MakeGameWindow();
  gAppSettings->gCursorAutoHideDelay = 30;
  // The delay starts to count with a mouse movement, so one is needed before the cursor can hide.
  WindowSend(gGameWindow->window, WM_MOUSEMOVE, 0, MakeLParam(3, 3));
  EXPECT_TRUE(WaitFor([] { return gGameWindow->cursorHidden.load() == 1; }, 2000));
  WindowSend(gGameWindow->window, WM_MOUSEMOVE, 0, MakeLParam(4, 4));
  // The cursor may hide again 30 ms later, so it is polled at short intervals, not looked at once
  // after a fixed pause.
  EXPECT_TRUE(WaitFor([] { return gGameWindow->cursorHidden.load() == 0; }, 2000));
}

// ---- the text input box ------------------------------------------------------

TEST_F(GameWindowTest, TextBoxSetGetRoundTripAndDelete) {
  MakeGameWindow();
  // The start value differs from the empty string, so an empty result must have come from the
  // call.
  std::string got = "unset", afterDelete = "unset", noBox = "unset";
  bool madeWithThree = true, made = false;
  uint32_t colour = 1;
  std::atomic<bool> done{false};
  std::thread game([&] {
    noBox = TextBoxStringGet();
    // A first argument of 3 makes no box, while 5 does. The child pointer can be examined straight
    // after the call because the request has been served by then.
    TextBoxSet(3, 10, 10, 100, 20, 0);
    madeWithThree = gGameWindow->child != nullptr;
    TextBoxSet(5, 10, 10, 100, 20, 0x0000FF);
    made = gGameWindow->child && gGameWindow->child->window;
    colour = static_cast<TextBoxWindow*>(gGameWindow->child.get())->colour;
    TextBoxStringSet(true, kProtagonist);
    got = TextBoxStringGet();
    TextBoxStringSet(false, "ignored");
    TextBoxDelete();
    afterDelete = TextBoxStringGet();
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 10000));
  game.join();
  EXPECT_EQ(noBox, "");
  EXPECT_FALSE(madeWithThree);
  EXPECT_TRUE(made);
  EXPECT_EQ(colour, 0x0000FFu);
  EXPECT_EQ(got, kProtagonist);
  EXPECT_EQ(afterDelete, "");
  // Deleting the box also lets go of its object, so the game window does not keep a stale child.
  EXPECT_EQ(gGameWindow->child, nullptr);
}

TEST_F(GameWindowTest, TextBoxForwardsTheKeysTheGameWindowActsOn) {
  MakeGameWindow();
  TextBoxSet(4, 0, 0, 120, 24, 0);
  auto* box = static_cast<TextBoxWindow*>(gGameWindow->child.get());
  ASSERT_NE(box, nullptr);
  QWidget* holder = static_cast<QWidget*>(WindowToolkitObject(box->window));
  ASSERT_NE(holder, nullptr);
  // The toolkit object of the box is only a holder; keys have to go to the edit inside it.
  QLineEdit* edit = holder->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  gAppSettings->gKeyEnter = VK_RETURN;
  // Keys with posted false stay with the box: they edit its text or move the caret, and the game
  // window would otherwise act on them too. The others reach the game window as well. The vk
  // column is what the listener would see, so F5 is VK_F1 + 4.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    uint32_t vk;
    bool posted;
  } keys[] = {
      {Qt::Key_Space, Qt::NoModifier, VK_SPACE, false},  {Qt::Key_Backspace, Qt::NoModifier, VK_BACK, false},
      {Qt::Key_Delete, Qt::NoModifier, VK_DELETE, false}, {Qt::Key_4, Qt::KeypadModifier, VK_NUMPAD0 + 4, false},
      {Qt::Key_Left, Qt::NoModifier, VK_LEFT, false},    {Qt::Key_Return, Qt::NoModifier, VK_RETURN, false},
      {Qt::Key_A, Qt::NoModifier, 'A', true},            {Qt::Key_Control, Qt::NoModifier, VK_CONTROL, true},
      {Qt::Key_F5, Qt::NoModifier, VK_F1 + 4, true},     {Qt::Key_X, Qt::AltModifier, 'X', true},
  };
  for (const auto& k : keys) {
    listener_.keys.clear();
    // Only the A key carries text, so "a" is all that the edit can hold at the end, whatever the
    // order of the other keys.
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.key == Qt::Key_A ? "a" : "");
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers);
    QApplication::sendEvent(edit, &release);
    WindowMessagesProcess();
    const bool posted = std::find(listener_.keys.begin(), listener_.keys.end(), k.vk) != listener_.keys.end();
    EXPECT_EQ(posted, k.posted) << "key " << std::hex << k.vk;
  }
  // The typed letter went into the box, not only to the game window.
  EXPECT_EQ(edit->text().toStdString(), "a");
  // Escape in the box asks to quit on the game window.
  responder_.Answer("\x8A\x6D\x94\x46", IDCANCEL);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(edit, &escape);
  WindowMessagesProcess();
  // Two passes, so that a message posted during the first is handled too.
  WindowMessagesProcess();
  EXPECT_EQ(responder_.BoxCount(), 1u);
  TextBoxDelete();
}

TEST_F(GameWindowTest, TextBoxShowsItsColoursAndRedrawsTheGameWindowAsTheSelectionMoves) {
  MakeGameWindow();
  // Looked up afresh each time, because each TextBoxSet call in the loop makes a new box and an
  // older pointer would be stale. It gives null if any step on the way to the edit is missing.
  auto editOf = []() -> QLineEdit* {
    auto* box = static_cast<TextBoxWindow*>(gGameWindow->child.get());
    if (!box) return nullptr;
    auto* holder = static_cast<QWidget*>(WindowToolkitObject(box->window));
    return holder ? holder->findChild<QLineEdit*>() : nullptr;
  };
  // Colours carry red in the low byte, so 0x0000FF is pure red.
  auto rgb = [](uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  const uint32_t highlight = LineEditSystemHighlight();
  // Selected text keeps its own colour, so it would vanish on a selection of the same colour. When
  // the two are equal, the selection turns to 0xFF0000, or to 0 if the highlight is already
  // 0xFF0000.
  const struct {
    uint32_t colour;
    uint32_t selection;
  } cases[] = {
      {0x0000FF, highlight},
      {highlight, highlight == 0xFF0000 ? 0u : 0xFF0000u},
  };
  for (const auto& c : cases) {
    // Made by the game thread, as the script command does.
    std::atomic<bool> made{false};
    std::thread game([&] {
      TextBoxSet(5, 8, 8, 120, 24, c.colour);
      made = true;
    });
    ASSERT_TRUE(WaitFor([&] { return made.load(); }));
    game.join();
    ASSERT_NE(editOf(), nullptr);
    const QPalette palette = editOf()->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), rgb(c.colour)) << std::hex << c.colour;
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), rgb(c.selection)) << std::hex << c.colour;
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), rgb(c.colour)) << std::hex << c.colour;
  }

  // Selecting with the keys, or dragging with the mouse, repaints the whole
  // game window (not only the part under the box, which the edit's own
  // repaint covers).
  struct WholePaints : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      // The box covers x 8 to 128 and y 8 to 32, while (150, 110) lies near the far corner of the
      // 160 by 120 window. A repaint limited to the box therefore does not count. Returning false
      // lets the paint go on as usual.
      if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().contains(QPoint(150, 110))) ++count;
      return false;
    }
    int count = 0;
  } paints;
  Widget()->installEventFilter(&paints);
  QLineEdit* edit = editOf();
  TextBoxStringSet(true, "abcd");
  edit->setFocus();
  // Clears out paints that are already pending, performs the action, then waits up to a second for
  // a new one. The result is the number of whole-window paints since the action.
  auto paintsAfter = [&](const std::function<void()>& act) {
    for (int i = 0; i < 3; ++i) WindowMessagesProcess();
    const int before = paints.count;
    act();
    WaitFor([&] { return paints.count > before; }, 1000);
    return paints.count - before;
  };
  EXPECT_GT(paintsAfter([&] {
              QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
              QApplication::sendEvent(edit, &press);
            }),
            0);
  int32_t start = 0, end = 0;
  ASSERT_TRUE(LineEditSelectionGet(gGameWindow->child->window, start, end));
  // With "abcd" in the box and the caret at its end, Shift+Left selects the last character, from 3
  // to 4.
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 4);
  EXPECT_GT(paintsAfter([&] {
              // A move with the left button held, as in the middle of a drag, towards the start of
              // the text, so that the selection changes again.
              QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(edit->mapToGlobal(QPoint(2, 2))),
                               Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
              QApplication::sendEvent(edit, &move);
            }),
            0);
  Widget()->removeEventFilter(&paints);
  TextBoxDelete();
}
