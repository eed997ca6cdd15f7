// Any bytes as a compiled script image "fuzz.qzs": loaded as the game loads
// a script and run for a bounded number of instructions with the language's
// own commands, waits skipped and every box given up.
#include <memory>

#include "platform/system/clock.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/interpreter_hooks.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "script/script_image.h"
#include "script/script_load.h"
#include "shell/already_store.h"
#include "shell/app_settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int kStepMax = 5000;
int gSteps = 0;

// Called before every instruction: past the bound the run is asked to end.
void StepCount(ScriptEngine&) {
  if (++gSteps > kStepMax) gAppSettings->gShutdownRequest = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  static InputRecord input;
  if (!ready) {
    FuzzSetUp();
    ClockUseVirtual(1000);
    ScriptCommandTableInit();
    ScriptCoreCommandsRegister();
    ScriptInputRecordSet(&input);
    AlreadyStoreInit();
    gAlreadyStore->quiet = true;
    ready = true;
  }
  if (!ScriptImageIs(data, size)) return 0;
  FuzzFileWrite("fuzz.qzs", data, size);
  ScriptRunHooksSetDefaults();
  gScriptRunHooks.modeIconsUpdate = StepCount;
  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  gAppSettings->gSkipMode = 1;
  gSteps = 0;
  gAlreadyStore->records.clear();
  auto engine = std::make_unique<ScriptEngine>();
  ScriptEngineInit(*engine);
  ScriptLoad(*engine, "fuzz.qzs");
  if (engine->topFrame) engine->topFrame->skipKind = 1;  // waits end at once
  ScriptRun(*engine);
  ScriptEngineRelease(*engine);
  AppSettingsDestroy();
  return 0;
}
