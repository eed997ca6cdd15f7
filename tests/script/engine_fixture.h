// A fresh script engine per test, with the command table, the run hooks, the
// application settings and the input record at their start values, and boxes
// answered and recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/window/ui_responder.h"
#include "script/command_table.h"
#include "script/interpreter_hooks.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptCommandTableInit();
    ScriptRunHooksSetPlaceholders();
    ResetSettings();
    engine_ = std::make_unique<ScriptEngine>();
    ScriptEngineInit(*engine_);
  }
  void TearDown() override {
    ScriptEngineRelease(*engine_);
    AppSettingsDestroy();
    ScriptInputResetPlaceholder();
    ScriptCommandTableInit();
    ScriptRunHooksSetPlaceholders();
  }

  ScriptEngine& engine() { return *engine_; }

  // Settings at their defaults and no input counted.
  static void ResetSettings() {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    ScriptInputResetPlaceholder();
  }

  // The player's input as the game window counts it.
  static void Press(ScriptInput input) {
    switch (input) {
      case ScriptInput::kEnter:
        ++gScriptInputPlaceholder.enter.presses;
        break;
      case ScriptInput::kSpace:
        ++gScriptInputPlaceholder.space.presses;
        break;
      case ScriptInput::kMouseLeft:
        ++gScriptInputPlaceholder.mouseLeft.presses;
        break;
      case ScriptInput::kMouseRight:
        ++gScriptInputPlaceholder.mouseRight.presses;
        break;
    }
  }
  static void HoldCtrl(bool held) { gScriptInputPlaceholder.ctrlHeld = held ? 1 : 0; }

  ScriptedUiResponder boxes_;
  ScopedUiResponder scopedBoxes_{&boxes_};

 private:
  std::unique_ptr<ScriptEngine> engine_;
};
