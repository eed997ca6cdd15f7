// Any bytes as a whole save file: the parser must refuse them or hand back a
// checked image (every history row, the embedded select-point save a good
// file of its own), never read outside the data or change the engine.
#include "commands/save_files.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptEngine* engine = [] {
    FuzzSetUp();
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    ScriptCommandTableInit();
    ScriptCoreCommandsRegister();
    auto* e = new ScriptEngine;
    ScriptEngineInit(*e);
    e->Flag[7] = 70;
    return e;
  }();
  SaveDataImage image;
  if (!SaveDataImageParse(*engine, {data, size}, image)) return 0;
  if (!image.selectPoint.empty()) {
    SaveDataImage embedded;
    if (!SaveDataImageParse(*engine, image.selectPoint, embedded)) __builtin_trap();
  }
  for (const TextHistoryRow& row : image.history) {
    if (row.items.size() * kTextHistoryItemSize >= size) __builtin_trap();
  }
  if (engine->Flag[7] != 70 || engine->topFrame != nullptr) __builtin_trap();
  return 0;
}
