// The game window tied to the script engine: a save from the menu waits
// until the game thread stands at the closed run gate, and the text input
// box commands through the command table.
#include "script/game_window_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/window/ui_responder.h"
#include "script/command_table.h"
#include "script/run_gate.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"

namespace {

std::atomic<bool> gWrittenWhileParked{false};

class GameWindowEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    gAppSettings->gAppWindow = AppWindowCreate();
    ScriptEngineCreate();
    gGameWindowHooks = GameWindowHooks{};
    GameWindowEngineHooksInstall();
    GameWindowObjectCreate();
    EngineWindowCreateRequest(*gGameWindow);
  }
  void TearDown() override {
    GameWindowObjectDestroy();
    gGameWindowHooks = GameWindowHooks{};
    ScriptEngineDestroy();
    AppSettingsDestroy();
  }
};

}  // namespace

TEST_F(GameWindowEngineTest, MenuSaveWritesOnlyOnceTheGameThreadIsParkedAtTheGate) {
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  responder.Answer("\x8A\x6D\x94\x46", IDOK);
  gAppSettings->gSaveMenuEnabled = 1;
  gGameWindowHooks.saveSlotWrite = [](uint32_t, const std::string&) {
    gWrittenWhileParked = gScriptEngine->runGate->waiting > 0 && !RunGateIsSet(*gScriptEngine->runGate);
  };
  std::atomic<bool> stop{false};
  std::atomic<int> steps{0};
  // The interpreter: one instruction after the other, each behind the gate.
  std::thread game([&] {
    while (!stop) {
      RunGateWait(*gScriptEngine->runGate);
      ++steps;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  WindowSend(gGameWindow->window, WM_COMMAND, kMenuSaveSlotBase + 1, 0);
  EXPECT_TRUE(gWrittenWhileParked);
  EXPECT_TRUE(RunGateIsSet(*gScriptEngine->runGate));  // open again
  const int before = steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(steps.load(), before);  // the story goes on
  stop = true;
  game.join();
}

TEST_F(GameWindowEngineTest, SkipItemsFollowTheRunningFramesSkipKind) {
  ScriptFrame* frame = ScriptFramePush(*gScriptEngine);
  ASSERT_NE(frame, nullptr);
  frame->skipKind = 0;
  EXPECT_EQ(gGameWindowHooks.currentSkipKind(), 0);
  frame->skipKind = 2;
  frame->subMenuFrame = 1;
  EXPECT_EQ(gGameWindowHooks.currentSkipKind(), 2);
  EXPECT_TRUE(gGameWindowHooks.currentSubMenuFrame());
  gScriptEngine->selectKind = 2;
  EXPECT_EQ(gGameWindowHooks.selectKind(), 2u);
}

TEST_F(GameWindowEngineTest, TextBoxCommandsThroughTheCommandTable) {
  ScriptCommandTableInit();
  TextBoxCommandsRegister();
  auto handler = [](const char* name) { return gScriptCommandTable[ScriptCommandFind(name)].handler; };
  int32_t values[5] = {4, 4, 80, 20, 0x00FF00};
  ScriptArguments args;
  auto setInts = [&](int32_t count) {
    args = ScriptArguments{};
    args.count = count;
    for (int32_t i = 0; i < count; ++i) args.items[static_cast<size_t>(i)].integer = reinterpret_cast<const uint8_t*>(&values[i]);
  };
  std::unique_ptr<ScriptValue> got;
  std::atomic<bool> done{false};
  std::thread game([&] {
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
    if (!noneWithThree) got.reset();
    done = true;
  });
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
