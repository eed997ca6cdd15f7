// A fresh script engine per test, with the command table, the run hooks, the
// settings and the input record put back to their start values, and boxes
// answered and recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/window/ui_responder.h"
#include "script/command_table.h"
#include "script/script_engine.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptCommandTableInit();
    engine_ = std::make_unique<ScriptEngine>();
    ScriptEngineInit(*engine_);
  }
  void TearDown() override {
    ScriptEngineRelease(*engine_);
    ScriptCommandTableInit();
  }

  ScriptEngine& engine() { return *engine_; }

  ScriptedUiResponder boxes_;
  ScopedUiResponder scopedBoxes_{&boxes_};

 private:
  std::unique_ptr<ScriptEngine> engine_;
};
