// The game window tied to the script engine and the real interpreter on a
// game thread: a save from the menu while the story waits, the menu opened
// while scripts are called and return, and the text input box commands
// through the command table.
#include "script/game_window_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/window/ui_responder.h"
#include "program_builder.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/interpreter_hooks.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "script/script_load.h"
#include "shell/already_store.h"
#include "shell/app_settings.h"
#include "shell/archive.h"
#include "shell/engine_lock.h"
#include "shell/game_window.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kConfirmCaption[] = "\x8A\x6D\x94\x46";  // 確認

// Whether the game thread is inside Wait or TimerWait now; the real handlers
// run inside the marks.
std::atomic<bool> gInsideWait{false};
// Both are filled from the command table before the marked versions replace the entries; looking
// them up afterwards would make the wrappers call themselves.
CommandHandler gRealWait = nullptr;
CommandHandler gRealTimerWait = nullptr;
std::unique_ptr<ScriptValue> MarkedWait(ScriptEngine& e, const ScriptArguments& a) {
  gInsideWait = true;
  std::unique_ptr<ScriptValue> result = gRealWait(e, a);
  gInsideWait = false;
  return result;
}
std::unique_ptr<ScriptValue> MarkedTimerWait(ScriptEngine& e, const ScriptArguments& a) {
  gInsideWait = true;
  std::unique_ptr<ScriptValue> result = gRealTimerWait(e, a);
  gInsideWait = false;
  return result;
}

// What the save call saw when it was reached.
struct SaveSeen {
  std::atomic<int> calls{0};
  bool insideWait = false;
  bool engineLockHeld = false;
};
SaveSeen gSaveSeen;

// Spins (no event processing) until the condition holds or 10 s pass.
bool SpinUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

class GameWindowEngineTest : public testing::Test {
 protected:
  // The order matters: the settings exist before gAppWindow is stored in them, the hooks are
  // emptied before the engine's are installed, and the window object exists before its caption and
  // input record are used.
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    gAppSettings->gAppWindow = AppWindowCreate();
    ScriptCommandTableInit();
    ScriptCoreCommandsRegister();
    ScriptRunHooksSetDefaults();
    ScriptEngineCreate();
    gGameWindowHooks = GameWindowHooks{};
    GameWindowEngineHooksInstall();
    GameWindowObjectCreate();
    gGameWindow->caption = "caption";
    EngineWindowCreateRequest(*gGameWindow);
    ScriptInputRecordSet(&gGameWindow->input);
  }
  void TearDown() override {
    // A failed assertion can leave a test while its game thread still runs. The exit request ends
    // ScriptRun so that the join returns; destroying a joinable std::thread would end the process.
    if (game_.joinable()) {
      gAppSettings->gExitRequest = 1;
      game_.join();
    }
    // The record lies inside the window object, so the pointer is cleared before that object is
    // destroyed.
    ScriptInputRecordSet(nullptr);
    ScriptFramesRemoveAll(*gScriptEngine);
    GameWindowObjectDestroy();
    gGameWindowHooks = GameWindowHooks{};
    ScriptEngineDestroy();
    ScriptCommandTableInit();
    AppSettingsDestroy();
  }

  // The game thread: the interpreter under the engine lock, as the game main runs it.
  void GameThreadStart() {
    game_ = std::thread([] {
      EngineLockHold hold;
      ScriptRun(*gScriptEngine);
    });
  }

  std::thread game_;
  ScriptedUiResponder responder_;
  ScopedUiResponder scope_{&responder_};
};

}  // namespace

TEST_F(GameWindowEngineTest, MenuSaveDuringAWaitWritesAtOnceWhileTheGameThreadWaits) {
  gRealWait = gScriptCommandTable[ScriptCommandFind("Wait")].handler;
  gRealTimerWait = gScriptCommandTable[ScriptCommandFind("TimerWait")].handler;
  ScriptCommandHandlerSet("Wait", MarkedWait);
  ScriptCommandHandlerSet("TimerWait", MarkedTimerWait);
  responder_.Answer(kConfirmCaption, IDOK);
  gAppSettings->gSaveMenuEnabled = 1;
  // The hook stands in for the save and notes the state at the moment of the call; checking after
  // the send would be too late for a lock that is released again.
  gGameWindowHooks.saveSlotWrite = [](uint32_t, const std::string&) {
    gSaveSeen.insideWait = gInsideWait;
    gSaveSeen.engineLockHeld = EngineLockHeld();
    ++gSaveSeen.calls;
  };
  const struct {
    const char* what;
    std::function<void(ProgramBuilder&)> build;
  } cases[] = {
      {"Wait", [](ProgramBuilder& b) { b.Call("Wait", {b.Int(5000)}); }},
      {"TimerWait", [](ProgramBuilder& b) { b.Call("TimerStart", {b.Int(0)}).Call("TimerWait", {b.Int(0), b.Int(5000)}); }},
  };
  for (const auto& c : cases) {
    // The previous case ended by raising the exit request; left at 1 it would stop the new run
    // before its wait.
    gAppSettings->gExitRequest = 0;
    gSaveSeen.calls = 0;
    ProgramBuilder b;
    c.build(b);
    b.LoadInto(*ScriptFramePush(*gScriptEngine));
    GameThreadStart();
    // The menu command goes out once the handler has been entered. The script waits 5000 ms, so
    // the send falls inside the wait.
    ASSERT_TRUE(SpinUntil([] { return gInsideWait.load(); })) << c.what;

    const auto start = std::chrono::steady_clock::now();
    WindowSend(gGameWindow->window, WM_COMMAND, kMenuSaveSlotBase + 1, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(gSaveSeen.calls.load(), 1) << c.what;
    EXPECT_TRUE(gSaveSeen.insideWait) << c.what;
    EXPECT_TRUE(gSaveSeen.engineLockHeld) << c.what;
    // The whole wait is 5000 ms, so an answer within 1000 ms shows that the save did not sit out
    // the wait.
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << c.what;
    EXPECT_FALSE(EngineLockHeld());
    // The gate must be set again after the save, since a reset gate holds the interpreter back.
    EXPECT_TRUE(RunGateIsSet(*gScriptEngine->runGate));
    // Only the confirmation was asked: no box about a save that failed.
    EXPECT_EQ(responder_.BoxCount(), 1u) << c.what;
    responder_.Clear();

    // The wait goes on and still ends on a request.
    EXPECT_TRUE(gInsideWait.load()) << c.what;
    // The request cuts the 5000 ms wait short, so the join does not have to last that long.
    gAppSettings->gExitRequest = 1;
    game_.join();
    EXPECT_FALSE(gInsideWait.load());
    ScriptFramesRemoveAll(*gScriptEngine);
  }
}

TEST_F(GameWindowEngineTest, MenuOpenedAgainAndAgainWhileScriptsAreCalledAndReturn) {
  TempDir dir;
  ArchiveTableReset();
  AlreadyStoreInit();
  // The start script jumps back to LOOP without end, and each call of sub.qzs adds 1 to Flag[1].
  // The exit request is what stops the run.
  dir.WriteFile("start.qzs", "LOOP\nScriptCall(\"sub.qzs\")\nScriptJump(LOOP)\n");
  dir.WriteFile("sub.qzs", "Flag[1] = Flag[1] + 1\nReturn()\n");
  ScriptLoad(*gScriptEngine, "start.qzs");
  ASSERT_NE(gScriptEngine->topFrame, nullptr);
  GameThreadStart();
  constexpr int kOpenings = 40;
  for (int i = 0; i < kOpenings; ++i)
    WindowSend(gGameWindow->window, WM_CONTEXTMENU, gGameWindow->window.load(), kContextMenuFromKeyboard);
  gAppSettings->gExitRequest = 1;
  // Joining first lets the checks read Flag[1] with no game thread left to change it.
  game_.join();
  const std::vector<PopupMenuRequest> menus = responder_.Menus();
  ASSERT_EQ(menus.size(), static_cast<size_t>(kOpenings));
  // The scripts ran meanwhile; their frames have skip kind 0, so skipping is
  // never offered.
  EXPECT_GT(gScriptEngine->Flag[1], 0);
  for (const PopupMenuRequest& menu : menus) {
    const PopupMenuItem* skip = PopupMenuItemFind(menu.items, kMenuSkip);
    ASSERT_NE(skip, nullptr);
    EXPECT_FALSE(skip->enabled);
  }
  ScriptFramesRemoveAll(*gScriptEngine);
  AlreadyStoreRelease();
  ArchiveTableReset();
}

TEST_F(GameWindowEngineTest, SkipItemsFollowThePublishedSkipKind) {
  EXPECT_EQ(gGameWindowHooks.currentSkipKind(), 0);  // no frame
  ScriptFrame* frame = ScriptFramePush(*gScriptEngine);
  ASSERT_NE(frame, nullptr);
  // The hook reports a published copy and not the frame itself, so these two assignments stay
  // invisible to it until ScriptTopFramePublish runs.
  frame->skipKind = 2;
  frame->subMenuFrame = 1;
  EXPECT_EQ(gGameWindowHooks.currentSkipKind(), 0);  // not yet published
  ScriptTopFramePublish(*gScriptEngine);
  EXPECT_EQ(gGameWindowHooks.currentSkipKind(), 2);
  ScriptFramePush(*gScriptEngine);  // takes the kind from below
  EXPECT_EQ(gGameWindowHooks.currentSkipKind(), 2);
  EXPECT_TRUE(gGameWindowHooks.currentSubMenuFrame());
  // Removing the frames also resets the published kind, from 2 back to 0.
  ScriptFramesRemoveAll(*gScriptEngine);
  EXPECT_EQ(gGameWindowHooks.currentSkipKind(), 0);
  gScriptEngine->selectKind = 2;
  EXPECT_EQ(gGameWindowHooks.selectKind(), 2u);
}

TEST_F(GameWindowEngineTest, TextBoxCommandsThroughTheCommandTable) {
  TextBoxCommandsRegister();
  auto handler = [](const char* name) { return gScriptCommandTable[ScriptCommandFind(name)].handler; };
  int32_t values[5] = {4, 4, 80, 20, 0x00FF00};
  ScriptArguments args;
  // Starts from empty arguments, then points the first count items at values, so values must
  // outlive the handler call. With a count of 3 the last two numbers are not passed.
  auto setInts = [&](int32_t count) {
    args = ScriptArguments{};
    args.count = count;
    for (int32_t i = 0; i < count; ++i) args.items[static_cast<size_t>(i)].integer = reinterpret_cast<const uint8_t*>(&values[i]);
  };
  std::unique_ptr<ScriptValue> got;
  std::atomic<bool> done{false};
  std::thread game([&] {
    // Three of the five numbers are too few: no child window may appear.
    setInts(3);
    handler("TextBoxSet")(*gScriptEngine, args);
    const bool noneWithThree = gGameWindow->child == nullptr;
    setInts(5);
    handler("TextBoxSet")(*gScriptEngine, args);
    ScriptArguments text;
    text.count = 1;
    text.items[0].text = "abc";
    handler("TextBoxStringSet")(*gScriptEngine, text);
    got = handler("TextBoxStringGet")(*gScriptEngine, ScriptArguments{});
    handler("TextBoxDelete")(*gScriptEngine, ScriptArguments{});
    // The early check is reported through got: if a box appeared with three arguments, got is
    // emptied and the assertion after the join fails on the main thread.
    if (!noneWithThree) got.reset();
    done = true;
  });
  // The main thread processes window messages while the game thread runs the commands. The limit
  // ends this loop after 10 s if done is still not set.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < end) WindowMessagesProcess();
  game.join();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->type, kValueString);
  EXPECT_EQ(got->string, "abc");
  EXPECT_EQ(gGameWindow->child, nullptr);
  std::unique_ptr<ScriptValue> empty = handler("TextBoxStringGet")(*gScriptEngine, ScriptArguments{});
  ASSERT_NE(empty, nullptr);  // a value, not none
  EXPECT_EQ(empty->string, "");
}
