// Scripts run on a game thread of their own, as the game main runs them,
// while the test's thread serves the application and game windows as the
// main thread does: the command library registered, boxes, menus and dialogs
// answered and recorded, the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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
};
