#include "script/interpreter.h"

#include <cstdio>

#include "platform/system/clock.h"
#include "platform/window/message_box.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/interpreter_hooks.h"
#include "script/interpreter_inputs.h"

namespace {

bool StopRequested() {
  AppSettings& s = ScriptSettings();
  return s.gExitRequest.load() == 1 || s.gLoadRequest.load() == 1 || s.gRestartRequest.load() == 1 ||
         s.gShutdownRequest.load() == 1;
}

// A pending Enter press or left click ends the modes its cancel bytes name; a
// pending Space press or right click ends all three and is acknowledged.
void InputCancelsModes() {
  AppSettings& s = ScriptSettings();
  if (ScriptInputPending(ScriptInput::kEnter) || ScriptInputPending(ScriptInput::kMouseLeft)) {
    if (s.gLeftClickCancel[0] == 1) s.gAutoMode = 0;
    if (s.gLeftClickCancel[1] == 1) s.gAlreadySkipMode = 0;
    if (s.gLeftClickCancel[2] == 1) s.gSkipMode = 0;
  }
  if (ScriptInputPending(ScriptInput::kSpace) || ScriptInputPending(ScriptInput::kMouseRight)) {
    s.gAutoMode = 0;
    s.gAlreadySkipMode = 0;
    s.gSkipMode = 0;
  }
  ScriptInputAcknowledge(ScriptInput::kSpace);
  ScriptInputAcknowledge(ScriptInput::kMouseRight);
}

bool TextProgressClear(const ScriptFrame& frame) {
  for (uint32_t progress : frame.textProgress) {
    if (progress != 0) return false;
  }
  return true;
}

bool IsElseFollowedByBrace(const ScriptFrame& frame, const ScriptToken& token, int32_t pc, uint32_t& braceTarget) {
  if (token.kind != kTokenWord || ScriptTokenName(frame, token) != "else") return false;
  if (pc + 1 >= frame.codeCount()) return false;
  uint32_t next = frame.code[pc + 1];
  if (next >= frame.tokens.size()) return false;
  const ScriptToken& brace = frame.tokens[next];
  if (brace.kind != kTokenWord || ScriptTokenName(frame, brace) != "{") return false;
  int32_t target = -1;
  if (!ScriptPoolInt32Get(frame, brace.b, target)) return false;
  braceTarget = static_cast<uint32_t>(target);
  return true;
}

// Finds the row of a command token, by the cache when it is set.
int32_t CommandRow(ScriptFrame& frame, ScriptToken& token) {
  if (token.c >= 1 && token.c <= kScriptCommandCount) return static_cast<int32_t>(token.c - 1);
  int32_t row = ScriptCommandFind(ScriptTokenName(frame, token));
  if (row < 0) return kScriptCommandTerminator;
  token.c = static_cast<uint32_t>(row) + 1;
  return row;
}

// Runs the instruction at F's pc and sets F's next pc. False when the code is
// malformed there, which ends the frame.
bool RunInstruction(ScriptEngine& engine, ScriptFrame& f) {
  const int32_t pc = f.pc;
  const uint32_t entry = f.code[pc];
  if (entry >= f.tokens.size()) return false;
  ScriptToken& token = f.tokens[entry];

  if (token.kind != kTokenCommand) {
    switch (token.kind) {
      case kTokenWord:
      case kTokenStringConstant:
      case kTokenStringLiteral:
        f.pendingFlag = 0;
        break;
      default:
        f.pendingTarget = static_cast<int32_t>(entry);
        f.pendingFlag = 1;
        break;
    }
    f.nextPc = pc + 1;
    uint32_t braceTarget = 0;
    if (IsElseFollowedByBrace(f, token, pc, braceTarget)) {
      // A jump past the code ends the frame.
      f.nextPc = braceTarget < static_cast<uint32_t>(f.codeCount()) ? static_cast<int32_t>(braceTarget) + 1
                                                                      : f.codeCount();
    }
    return true;
  }

  int32_t row = CommandRow(f, token);
  if (pc + 1 >= f.codeCount()) return false;
  const uint32_t n = f.code[pc + 1];
  if (static_cast<uint64_t>(pc) + 2 + n > static_cast<uint64_t>(f.codeCount())) return false;
  const int32_t count = static_cast<int32_t>(n);

  ScriptArguments args;
  if (n > static_cast<uint32_t>(kScriptArgumentMax)) {
    char text[64];
    std::snprintf(text, sizeof text, kParameterOverflowText, count);
    MessageBox(0, text, kParameterOverflowCaption, MB_OK | MB_ICONSTOP);
    // The instruction is passed over: no handler sees a cut argument list.
    row = kScriptCommandTerminator;
  } else {
    args.count = count;
    for (int32_t i = 0; i < count; ++i) args.items[i] = ScriptArgumentResolve(engine, f, f.code[pc + 2 + i]);
  }

  if (engine.interruptBlockMode == 1 && gScriptCommandTable[row].flag != 1) row = kScriptCommandTerminator;

  f.nextPc = pc + count + 2;
  const ScriptCommandEntry& command = gScriptCommandTable[row];
  if (row == kScriptCommandTerminator || command.handler == nullptr || (command.name[0] == '=' && n == 0)) {
    return true;  // the pending target stays for the next result
  }

  f.textUnfinished = 0;
  std::unique_ptr<ScriptValue> result = command.handler(engine, args);

  if (command.textOutput) {
    // What the handler recorded; a handler that records nothing runs once.
    if (n > 0 && f.textUnfinished != 0) {
      f.nextPc = pc;
    } else {
      for (uint32_t& progress : f.textProgress) progress = 0;
    }
  }
  if (f.pendingFlag == 1) {
    if (result) ScriptResultStore(engine, f, static_cast<uint32_t>(f.pendingTarget), *result);
    f.pendingFlag = 0;
  }
  return true;
}

}  // namespace

bool ScriptWaitSkipped(ScriptEngine& engine) {
  const ScriptFrame* f = engine.topFrame;
  if (f == nullptr || f->skipKind == 0) return false;
  AppSettings& s = ScriptSettings();
  if (s.gSkipMode.load() != 0) return true;
  if (s.gAlreadySkipMode.load() != 0 && engine.instructionAlreadyRead != 0) return true;
  if (ScriptInputPending(ScriptInput::kEnter) || ScriptInputPending(ScriptInput::kMouseLeft)) return true;
  if (engine.subMenuScript.has_value() && f->subMenuEnabled == 1 && ScriptInputPending(ScriptInput::kMouseRight)) {
    return true;
  }
  return ScriptInputCtrlHeld();
}

bool ScriptStep(ScriptEngine& engine) {
  ScriptFrame* frame = engine.topFrame;
  if (frame == nullptr) return true;
  ScriptFrame& f = *frame;
  if (f.pc < 0) f.pc = f.runEnd();  // a jump before the code ends the frame
  if (f.pc >= f.runEnd()) return true;

  for (;;) {
    RunGateWait(*engine.runGate);
    InputCancelsModes();
    gScriptRunHooks.modeIconsUpdate(engine);
    if (f.skipKind == 2 && ScriptWaitSkipped(engine)) {
      f.pc = f.runEnd();
      return true;
    }

    // The already-read mark is taken when an instruction starts, not again
    // when a text output runs it once more for its next character.
    if (TextProgressClear(f)) {
      uint8_t* mark = f.alreadyRead != nullptr && f.pc < f.codeCount() ? &f.alreadyRead[f.pc] : nullptr;
      engine.instructionAlreadyRead = mark != nullptr ? *mark : 0;
      if (mark != nullptr) *mark = 1;
    }

    if (!RunInstruction(engine, f)) f.nextPc = f.runEnd();
    f.pc = f.nextPc;
    ScriptTopFramePublish(engine);

    if (f.skipKind == 2 && ScriptWaitSkipped(engine)) {
      f.pc = f.runEnd();
      return true;
    }
    if (f.above != nullptr) return true;
    if (StopRequested()) return false;
    if (f.pc < 0) f.pc = f.runEnd();
    if (f.pc >= f.runEnd()) return true;
  }
}

bool ScriptRun(ScriptEngine& engine) {
  AppSettings& s = ScriptSettings();
  do {
    if (s.gLoadRequest.load() == 1) {
      // A slot that cannot be loaded leaves the story running where it was.
      const bool loaded =
          gScriptRunHooks.saveDataSlotLoad != nullptr && gScriptRunHooks.saveDataSlotLoad(engine, s.gLoadSlot.load());
      s.gLoadRequest = 0;
      if (loaded) {
        if (engine.restoredWhileDrawingStopped == 0) gScriptRunHooks.screenTransition(engine, 1, -1, 0);
        if (engine.cdTrack != 0) {
          gScriptRunHooks.cdPlay(engine.cdTrack, engine.cdPlayMode);
        } else {
          gScriptRunHooks.cdStop();
        }
      }
    }
    ScriptFrame* f = engine.topFrame;
    while (f != nullptr) {
      ScriptStep(engine);
      // The load replaces the frames once the slot has been read.
      if (s.gLoadRequest.load() == 1) break;
      if (s.gRestartRequest.load() == 1) {
        ScriptFramesRemoveAll(engine);
        gScriptRunHooks.soundsFadeOut(engine, 500);
        ClockSleep(700);
        gScriptRunHooks.soundsDelete(engine);
        break;
      }
      if (ScriptFrameInStack(engine, f) && f->pc >= f->runEnd()) ScriptFrameRemove(engine, f);
      if (s.gExitRequest.load() == 1) return false;
      if (s.gShutdownRequest.load() == 1) return false;
      f = engine.topFrame;
    }
  } while (s.gLoadRequest.load() == 1);
  return true;
}
