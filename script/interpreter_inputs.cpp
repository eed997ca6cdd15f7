/*
 * Answers the interpreter's questions about keys and mouse buttons from one input record, reached
 * through an atomic pointer. Button maps an input to its counters, and the pending test and the
 * acknowledgement both go through it. Without a record nothing is pending and acknowledging does
 * nothing.
 */
#include "script/interpreter_inputs.h"

namespace {

std::atomic<InputRecord*> gScriptInputRecord{nullptr};

InputButton* Button(ScriptInput input) {
  InputRecord* record = gScriptInputRecord.load();
  if (record == nullptr) return nullptr;
  switch (input) {
    case ScriptInput::kEnter:
      return &record->enter;
    case ScriptInput::kSpace:
      return &record->space;
    case ScriptInput::kMouseLeft:
      return &record->mouseLeft;
    case ScriptInput::kMouseRight:
      break;
  }
  return &record->mouseRight;
}

}  // namespace

void ScriptInputRecordSet(InputRecord* record) { gScriptInputRecord = record; }
InputRecord* ScriptInputRecordGet() { return gScriptInputRecord.load(); }

bool ScriptInputPending(ScriptInput input) {
  InputButton* button = Button(input);
  return button != nullptr && button->press.load() != button->seen.load();
}

void ScriptInputAcknowledge(ScriptInput input) {
  InputButton* button = Button(input);
  // Catches up with several presses at once: press 5 and seen 2 become 5 and 5. A press counted
  // after this load stays pending.
  if (button != nullptr) button->seen = button->press.load();
}

bool ScriptInputCtrlHeld() {
  InputRecord* record = gScriptInputRecord.load();
  return record != nullptr && record->controlHeld.load() != 0;
}

void ScriptInputCtrlHeldClear() {
  if (InputRecord* record = gScriptInputRecord.load()) record->controlHeld = 0;
}
