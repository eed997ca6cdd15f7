#include "script/interpreter_inputs.h"

namespace {

ScriptInputCounters& Counters(ScriptInput input) {
  switch (input) {
    case ScriptInput::kEnter:
      return gScriptInputPlaceholder.enter;
    case ScriptInput::kSpace:
      return gScriptInputPlaceholder.space;
    case ScriptInput::kMouseLeft:
      return gScriptInputPlaceholder.mouseLeft;
    case ScriptInput::kMouseRight:
      break;
  }
  return gScriptInputPlaceholder.mouseRight;
}

void CountersReset(ScriptInputCounters& counters) {
  counters.held = 0;
  counters.presses = 0;
  counters.seen = 0;
}

}  // namespace

ScriptInputRecordPlaceholder gScriptInputPlaceholder;

void ScriptInputResetPlaceholder() {
  gScriptInputPlaceholder.ctrlHeld = 0;
  CountersReset(gScriptInputPlaceholder.enter);
  CountersReset(gScriptInputPlaceholder.space);
  CountersReset(gScriptInputPlaceholder.mouseLeft);
  CountersReset(gScriptInputPlaceholder.mouseRight);
}

bool ScriptInputPending(ScriptInput input) {
  ScriptInputCounters& counters = Counters(input);
  return counters.presses.load() != counters.seen.load();
}

void ScriptInputAcknowledge(ScriptInput input) {
  ScriptInputCounters& counters = Counters(input);
  counters.seen = counters.presses.load();
}

bool ScriptInputCtrlHeld() { return gScriptInputPlaceholder.ctrlHeld.load() != 0; }
