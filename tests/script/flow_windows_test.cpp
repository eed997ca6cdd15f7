// Restart and ScriptExit reach the application window and the game window
// through the window system's sends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

#include "engine_fixture.h"
#include "platform/window/window.h"
#include "script/command_table.h"
#include "script/flow_commands.h"

namespace {

using Sent = std::tuple<uint32_t, WPARAM, LPARAM>;

// Puts two message-only windows in place of the application window and the game window, so a test
// can compare exactly what was sent to either one. Recorder's procedures fill appSent_ and
// gameSent_.
class FlowWindowsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ScriptCoreCommandsRegister();
    appWindow_ = Recorder("TestAppWindow", appSent_);
    gameWindow_ = Recorder("TestGameWindow", gameSent_);
    gAppSettings->gAppWindow = appWindow_;
    gScriptGameWindow = gameWindow_;
    ScriptFramePush(engine());
  }
  void TearDown() override {
    // The global lets go of the handle before the window behind it is destroyed.
    gScriptGameWindow = 0;
    WindowDestroy(appWindow_);
    WindowDestroy(gameWindow_);
    EngineTest::TearDown();
  }

  static WindowHandle Recorder(const char* className, std::vector<Sent>& sent) {
    WindowCreateParams params;
    params.className = className;
    params.messageOnly = true;
    // The procedure keeps a reference to the vector, so the vector must outlive the window;
    // TearDown destroys the windows while the fixture's members still exist.
    params.procedure = [&sent](WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message >= WM_APP || message == WM_CLOSE || message == WM_COMMAND) {
        sent.emplace_back(message, wParam, lParam);
        return 0;
      }
      return WindowDefaultProc(window, message, wParam, lParam);
    };
    return WindowCreate(params);
  }

  void Command(const char* name, std::vector<int32_t> integers) {
    values_ = std::move(integers);
    ScriptArguments args;
    args.count = static_cast<int32_t>(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
      // The argument holds the address of an element of values_, so values_ must stay unchanged
      // until the handler returns.
      args.items[i].kind = kTokenIntegerLiteral;
      args.items[i].integer = reinterpret_cast<const uint8_t*>(&values_[i]);
    }
    gScriptCommandTable[ScriptCommandFind(name)].handler(engine(), args);
  }

  WindowHandle appWindow_ = 0;
  WindowHandle gameWindow_ = 0;
  std::vector<Sent> appSent_;
  std::vector<Sent> gameSent_;
  std::vector<int32_t> values_;
};

TEST_F(FlowWindowsTest, RestartSendsTheReturnToTitleCommand) {
  Command("Restart", {1});
  Command("Restart", {});
  // The argument travels in lParam: 1 for {1}, and 0 when the list is empty.
  EXPECT_EQ(gameSent_, (std::vector<Sent>{{WM_COMMAND, 40023, 1}, {WM_COMMAND, 40023, 0}}));
  EXPECT_TRUE(appSent_.empty());
}

TEST_F(FlowWindowsTest, ExitWritesTheStoresOrAsksTheGameWindow) {
  Command("ScriptExit", {});
  Command("ScriptExit", {0});
  EXPECT_EQ(gameSent_, (std::vector<Sent>{{WM_CLOSE, 0, 0}, {WM_CLOSE, 0, 0}}));
  EXPECT_EQ(gAppSettings->gExitRequest.load(), 0);
  EXPECT_TRUE(appSent_.empty());

  // An argument of 1 sets the exit request and sends to the application window; the game window's
  // count stays at the two WM_CLOSE from above.
  Command("ScriptExit", {1});
  EXPECT_EQ(gAppSettings->gExitRequest.load(), 1);
  EXPECT_EQ(appSent_, (std::vector<Sent>{{0x800D, 0, 0}, {0x800E, 0, 0}}));
  EXPECT_EQ(gameSent_.size(), 2u);
}

TEST_F(FlowWindowsTest, SendsFromTheGameThreadAreServedByTheMainThread) {
  // A send to another thread's window returns after that thread has handled the message, so the
  // main thread processes messages until done is set; joining first would deadlock.
  std::atomic<bool> done{false};
  std::thread game([&] {
    Command("ScriptExit", {1});
    done = true;
  });
  while (!done) WindowMessagesProcess();
  game.join();
  EXPECT_EQ(appSent_, (std::vector<Sent>{{0x800D, 0, 0}, {0x800E, 0, 0}}));
}

}  // namespace
