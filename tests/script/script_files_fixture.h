// Runs scripts from loose files in a fresh working directory: the engine, the
// core commands, an empty already-read store, the virtual clock and a fixed
// random seed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "platform/system/clock.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/script_load.h"
#include "shell/already_store.h"
#include "shell/archive.h"
#include "shell/random.h"
#include "tests/support/temp_dir.h"

class ScriptFilesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ScriptCoreCommandsRegister();
    ArchiveTableReset();
    AlreadyStoreInit();
    ClockUseVirtual(1000);
    RandomSeed(1);
    gReactionTime = 0;
  }
  void TearDown() override {
    ScriptFramesRemoveAll(engine());
    ScriptConverterUnload();
    AlreadyStoreRelease();
    ArchiveTableReset();
    ClockUseReal();
    EngineTest::TearDown();
  }

  // A script file in the working directory; name and text are CP932 bytes.
  void Write(const std::string& name, const std::string& text) { dir_.WriteFile(name, text); }

  // Loads the script as the game main does and runs the frames to the end.
  bool Run(const std::string& name) {
    ScriptLoad(engine(), name);
    return ScriptRun(engine());
  }

  int32_t Flag(int32_t i) { return engine().Flag[i]; }

  // Boxes whose caption is the given one.
  std::vector<MessageBoxRequest> BoxesCaptioned(const std::string& caption) const {
    std::vector<MessageBoxRequest> found;
    for (const MessageBoxRequest& box : boxes_.Boxes()) {
      if (box.caption == caption) found.push_back(box);
    }
    return found;
  }

  TempDir dir_;
};
