// Scripts run on a game thread of their own, as the game main runs them,
// while the test's thread serves the application and game windows as the
// main thread does: the command library registered, boxes, menus and dialogs
// answered and recorded, the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_library.h"
#include "commands/script_state.h"
#include "platform/window/window.h"
#include "shell/app_window.h"
#include "shell/engine_lock.h"
#include "shell/game_window.h"
#include "shell/system_file.h"
#include "tests/script/script_files_fixture.h"

class CommandsTest : public ScriptFilesTest {
 protected:
  void SetUp() override {
    ScriptFilesTest::SetUp();
    CommandLibraryRegister();
    gNowScriptState = 0;
    gSystemFileReadFlag = 0;
    SettingsPrepare();
    gAppSettings->gAppWindow = AppWindowCreate();
    gGameWindowHooks = GameWindowHooks{};
    GameWindowObjectCreate();
    gGameWindow->clientWidth = 160;
    gGameWindow->clientHeight = 120;
    gGameWindow->caption = "caption";
    EngineWindowCreateRequest(*gGameWindow);
    ASSERT_NE(gGameWindow->window.load(), 0u);
    EngineWindowShow(*gGameWindow, true);
  }
  void TearDown() override {
    GameWindowObjectDestroy();
    WindowDestroy(gAppSettings->gAppWindow);
    WindowMessagesProcess();
    gSystemFileReadFlag = 0;
    ScriptFilesTest::TearDown();
  }

  // Settings that hold for the whole run, as "default.ini" gives them before
  // the windows (and the save-menu watcher) exist.
  virtual void SettingsPrepare() {}

  WindowHandle GameWindowHandle() const { return gGameWindow->window.load(); }

  // Runs the script text as "start.qzs" on a game thread to its end, its
  // first frame with the skip kind given; the calling thread serves the
  // windows meanwhile, and calls serve between.
  template <typename Serve>
  void RunOnGameThread(const std::string& text, Serve serve, int32_t skipKind = 0) {
    Write("start.qzs", text);
    std::atomic<bool> done{false};
    std::thread game([&] {
      EngineLockHold hold;
      ScriptLoad(engine(), "start.qzs");
      if (engine().topFrame) {
        engine().topFrame->skipKind = skipKind;
        ScriptTopFramePublish(engine());
      }
      ScriptRun(engine());
      done = true;
    });
    while (!done) {
      WindowMessagesProcess();
      serve();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    game.join();
    WindowMessagesProcess();
  }
  void RunOnGameThread(const std::string& text) {
    RunOnGameThread(text, [] {});
  }

  // Whether the game thread waits on the game window now.
  bool Waiting() {
    std::lock_guard lock(gGameWindow->listenerLock);
    return gGameWindow->listenerCount > 0;
  }

  // The player's input, as window messages of the game window (public: the
  // tables of the tests call them).
 public:
  void Post(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0) {
    WindowPost(GameWindowHandle(), message, wParam, lParam);
    WindowMessagesProcess();
  }
  void Click(int32_t x = 20, int32_t y = 20) { Post(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y)); }
  void RightClick() { Post(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(20, 20)); }
  void Key(uint32_t vk) { Post(WM_KEYDOWN, vk, 1); }
  void Wheel(int32_t delta) { Post(WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(delta)), MakeLParam(20, 20)); }

 protected:
  // Every left click so far was taken by a key wait that has ended (each key
  // wait acknowledges the clicks when it starts and ends).
  bool ClicksTaken() {
    const InputButton& left = gGameWindow->input.mouseLeft;
    return left.seen.load() == left.press.load();
  }

  // Runs the script; steps are tried in order, each once, whenever the
  // previous one has been done and its condition holds.
  struct InputStep {
    std::function<bool()> when;
    std::function<void()> action;
  };
  size_t RunSteps(const std::string& text, std::vector<InputStep> steps, int32_t skipKind = 0) {
    size_t next = 0;
    RunOnGameThread(
        text,
        [&] {
          if (next < steps.size() && steps[next].when()) steps[next++].action();
        },
        skipKind);
    return next;
  }
};
