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
    ScriptRunHooksSetDefaults();
    ResetSettings();
    input_ = std::make_unique<InputRecord>();
    ScriptInputRecordSet(input_.get());
    engine_ = std::make_unique<ScriptEngine>();
    ScriptEngineInit(*engine_);
  }
  void TearDown() override {
    ScriptEngineRelease(*engine_);
    AppSettingsDestroy();
    ScriptInputRecordSet(nullptr);
    ScriptCommandTableInit();
    ScriptRunHooksSetDefaults();
  }

  ScriptEngine& engine() { return *engine_; }

  // Settings at their defaults and no input counted.
  static void ResetSettings() {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    InputRecord* input = ScriptInputRecordGet();
    if (input == nullptr) return;
    input->controlHeld = 0;
    for (InputButton* button : {&input->enter, &input->space, &input->mouseLeft, &input->mouseRight}) {
      button->held = 0;
      button->press = 0;
      button->seen = 0;
    }
  }

  // The player's input as the game window counts it.
  static void Press(ScriptInput input) {
    switch (input) {
      case ScriptInput::kEnter:
        ++ScriptInputRecordGet()->enter.press;
        break;
      case ScriptInput::kSpace:
        ++ScriptInputRecordGet()->space.press;
        break;
      case ScriptInput::kMouseLeft:
        ++ScriptInputRecordGet()->mouseLeft.press;
        break;
      case ScriptInput::kMouseRight:
        ++ScriptInputRecordGet()->mouseRight.press;
        break;
    }
  }
  static void HoldCtrl(bool held) { ScriptInputRecordGet()->controlHeld = held ? 1 : 0; }

  ScriptedUiResponder boxes_;
  ScopedUiResponder scopedBoxes_{&boxes_};

 private:
  std::unique_ptr<InputRecord> input_;
  std::unique_ptr<ScriptEngine> engine_;
};
