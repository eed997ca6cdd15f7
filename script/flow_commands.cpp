/*
 * Steers a script by rewriting its frame's nextPc: a handler leaves it alone to go on, moves it
 * past a block, or sets it to codeCount() to end the frame, while calls and file jumps push a new
 * frame through ScriptLoad. ScriptCoreCommandsRegister has to run before scripts can use these
 * handlers. Waits sleep in short slices and look at the requests in ScriptSettings between them,
 * so that they can end early. The record of taken choices is kept in gAlreadyStore.
 */
#include "script/flow_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/system/clock.h"
#include "platform/window/window.h"
#include "script/assign.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/interpreter_inputs.h"
#include "script/script_load.h"
#include "shell/already_store.h"
#include "shell/little_endian.h"
#include "shell/random.h"

std::atomic<WindowHandle> gScriptGameWindow{0};
uint32_t gReactionTime = 0;

namespace {

constexpr char kLabelErrorCaption[] = "Label Error";
constexpr char kParameterErrorText[] =
    "ScriptJump Parameter Error\n\nCommand[ScriptJump]\nScripte[%s]\n\nParameter is NotLabelType and NotStringType";
constexpr char kCallLabelNotFoundText[] = "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[%s]\n\nCallLabel[%s]";
constexpr char kCallFileLabelNotFoundText[] =
    "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[%s]\n\nCallFile[%s]\nCallLabel[%s]";
constexpr char kJumpLabelNotFoundText[] = "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[%s]\n\nJumpLabel[%s]";
constexpr char kJumpFileLabelNotFoundText[] =
    "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[%s]\n\nJumpFile[%s]\nJumpLabel[%s]";
constexpr char kSelectRecordName[] = ".SELECT:%d";
constexpr uint32_t kSelectSizeRecordSize = 4;
// The choice array shares its record name with the 4-byte size record, so it is made at least 5
// bytes long to keep the two apart by size.
constexpr uint32_t kSelectArrayMinSize = 5;
constexpr uint32_t kWaitSliceMs = 100;
constexpr double kRadiansPerDegree = 0.01745328888888889;

// The format with each "%s" replaced by the next text.
std::string TextFormat(const char* format, std::initializer_list<std::string_view> texts) {
  std::string out;
  auto text = texts.begin();
  for (const char* p = format; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's' && text != texts.end()) {
      out += *text++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

void LabelErrorShow(const std::string& text) { MessageBox(0, text, kLabelErrorCaption, MB_OK | MB_ICONSTOP); }

bool RequestSet() {
  AppSettings& s = ScriptSettings();
  return s.gExitRequest.load() == 1 || s.gLoadRequest.load() == 1 || s.gRestartRequest.load() == 1 ||
         s.gShutdownRequest.load() == 1;
}

bool IsTextKind(uint32_t kind) {
  return kind == kTokenStringConstant || kind == kTokenStringLiteral || kind == kTokenNamedString ||
         kind == kTokenIndexedString;
}

// A target outside the code ends the frame.
int32_t TargetInCode(const ScriptFrame& frame, int32_t target) {
  // codeCount() is the end position, one past the last instruction. With 40 instructions, 39 is
  // kept, while 40 and -1 both become 40.
  return target >= 0 && target < frame.codeCount() ? target : frame.codeCount();
}

// When the instruction at the frame's next pc is the word "{": true, with the
// brace's target.
bool BraceAfter(const ScriptFrame& frame, int32_t& target) {
  const int32_t pc = frame.nextPc;
  if (pc < 0 || pc >= frame.codeCount()) return false;
  const uint32_t entry = frame.code[pc];
  if (entry >= frame.tokens.size()) return false;
  const ScriptToken& token = frame.tokens[entry];
  if (token.kind != kTokenWord || ScriptTokenName(frame, token) != "{") return false;
  // Stays -1 if the pool read stores nothing, which TargetInCode then turns into the end of the
  // frame.
  target = -1;
  ScriptPoolInt32Get(frame, token.b, target);
  return true;
}

// Passes over the block that follows the instruction, when one follows.
void BlockPassOver(ScriptEngine& engine) {
  ScriptFrame* frame = engine.topFrame;
  int32_t target = -1;
  // Without a brace nextPc is left alone, so a failed If that has no block goes on with the very
  // next instruction.
  if (frame != nullptr && BraceAfter(*frame, target)) frame->nextPc = TargetInCode(*frame, target);
}

// The target of the first word with the label's text; -1 when there is none.
int32_t LabelTarget(const ScriptFrame& frame, std::string_view label) {
  // The first word with this text decides: its target is returned even when negative, and later
  // words of the same text are not tried.
  for (const ScriptToken& token : frame.tokens) {
    if (token.kind != kTokenWord || ScriptTokenName(frame, token) != label) continue;
    int32_t target = -1;
    ScriptPoolInt32Get(frame, token.b, target);
    return target;
  }
  return -1;
}

// Sets pc as well as nextPc because the frame it is used on has not run yet; a running frame is
// ended through nextPc.
void FrameEnd(ScriptFrame& frame) { frame.pc = frame.nextPc = frame.codeCount(); }

// Loads the file into a new frame and starts it at the label; false (the new
// frame ended) when the label is not there.
bool FramePushAtLabel(ScriptEngine& engine, const std::string& file, const std::string& label) {
  // ScriptLoad makes the new frame the top one, so topFrame has to be read after it, and whatever
  // the caller needs from the old frame has to be taken before.
  ScriptLoad(engine, file);
  ScriptFrame& frame = *engine.topFrame;
  const int32_t target = LabelTarget(frame, label);
  if (target < 0) {
    FrameEnd(frame);
    return false;
  }
  frame.pc = frame.nextPc = TargetInCode(frame, target);
  return true;
}

std::unique_ptr<ScriptValue> IntegerValue(int32_t integer) {
  auto value = std::make_unique<ScriptValue>();
  value->type = kValueInteger;
  value->integer = integer;
  return value;
}

bool TimerIndex(int32_t n) { return n >= 0 && n < kTimerCount; }

std::string SelectRecordName(int32_t selectId) {
  char name[32];
  std::snprintf(name, sizeof name, kSelectRecordName, selectId);
  return name;
}

// --- Handlers -----------------------------------------------------------------

std::unique_ptr<ScriptValue> CmdIf(ScriptEngine& engine, const ScriptArguments& args) {
  // A non-zero condition changes nothing, and the script simply runs into the block that follows.
  // If without an argument acts like a true one.
  if (args.Count() >= 1 && args.Int(0) == 0) BlockPassOver(engine);
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdCase(ScriptEngine& engine, const ScriptArguments&) {
  BlockPassOver(engine);
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdTTE(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  const uint32_t limit = static_cast<uint32_t>(args.Int(0));
  // A matching row uses the time up, so at most one row of a series is entered. With 700 ms, TTE
  // 500 is passed over and leaves the time alone, TTE 1000 is entered and sets it to 0, and a TTE
  // 2000 after it is passed over.
  if (gReactionTime != 0 && gReactionTime < limit) {
    gReactionTime = 0;
  } else {
    BlockPassOver(engine);
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdScriptCall(ScriptEngine& engine, const ScriptArguments& args) {
  if (engine.topFrame == nullptr) return nullptr;
  const std::string script = engine.topFrame->name;
  if (args.Count() == 1) {
    const uint32_t kind = args.Kind(0);
    if (kind == kTokenWord) {
      // A label call loads the running script again into a frame of its own. The caller's nextPc
      // is untouched, so it continues after the call once the new frame has ended.
      const std::string label = args.Text(0);
      if (!FramePushAtLabel(engine, script, label)) LabelErrorShow(TextFormat(kCallLabelNotFoundText, {script, label}));
    } else if (IsTextKind(kind)) {
      ScriptLoad(engine, std::string(args.Text(0)));
    } else {
      LabelErrorShow(TextFormat(kParameterErrorText, {script}));
    }
  } else if (args.Count() == 2) {
    const std::string file = args.Text(0);
    const std::string label = args.Text(1);
    if (!FramePushAtLabel(engine, file, label)) {
      LabelErrorShow(TextFormat(kCallFileLabelNotFoundText, {script, file, label}));
    }
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdScriptJump(ScriptEngine& engine, const ScriptArguments& args) {
  ScriptFrame* current = engine.topFrame;
  if (current == nullptr) return nullptr;
  const std::string script = current->name;
  if (args.Count() == 1) {
    const uint32_t kind = args.Kind(0);
    if (kind == kTokenWord) {
      // A label in the same script needs no search and no new frame: the word's own token leads to
      // its target, and only nextPc moves.
      int32_t target = -1;
      const uint32_t token = args.Token(0);
      if (token < current->tokens.size()) ScriptPoolInt32Get(*current, current->tokens[token].b, target);
      if (target >= 0) {
        current->nextPc = TargetInCode(*current, target);
      } else {
        LabelErrorShow(TextFormat(kJumpLabelNotFoundText, {script, args.Text(0)}));
      }
    } else if (IsTextKind(kind)) {
      // A jump to a file is a call whose caller is then ended, so that nothing after the jump runs
      // when the new frame is done.
      ScriptLoad(engine, std::string(args.Text(0)));
      current->nextPc = current->codeCount();
    } else {
      LabelErrorShow(TextFormat(kParameterErrorText, {script}));
    }
  } else if (args.Count() == 2) {
    const std::string file = args.Text(0);
    const std::string label = args.Text(1);
    if (FramePushAtLabel(engine, file, label)) {
      current->nextPc = current->codeCount();
    } else {
      // The current frame is not ended here: the new frame has nothing to run, and the script goes
      // on after the jump.
      LabelErrorShow(TextFormat(kJumpFileLabelNotFoundText, {script, file, label}));
    }
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdReturn(ScriptEngine& engine, const ScriptArguments& args) {
  if (engine.topFrame != nullptr) engine.topFrame->nextPc = engine.topFrame->codeCount();
  if (args.Count() == 1) return IntegerValue(args.Int(0));
  return std::make_unique<ScriptValue>();
}

std::unique_ptr<ScriptValue> CmdRestart(ScriptEngine&, const ScriptArguments& args) {
  const int32_t n = args.Count() >= 1 ? args.Int(0) : 0;
  WindowSend(gScriptGameWindow.load(), WM_COMMAND, kMenuReturnToTitle, n);
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdScriptExit(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() >= 1 && args.Int(0) != 0) {
    AppSettings& s = ScriptSettings();
    // Raised before the two file writes are sent; from here on RequestSet is true and a wait that
    // checks it breaks off.
    s.gExitRequest = 1;
    WindowSend(s.gAppWindow, kRequestSystemFileWrite, 0, 0);
    WindowSend(s.gAppWindow, kRequestAlreadyFileWrite, 0, 0);
    // Frames below the running one end as well: they never run another instruction.
    for (ScriptFrame* frame = engine.bottomFrame; frame != nullptr; frame = frame->above) {
      frame->nextPc = frame->codeCount();
      if (frame != engine.topFrame) frame->pc = frame->codeCount();
    }
  } else {
    // A zero or missing argument only asks the game window to close. The frames are kept, so the
    // script can go on if the window stays open.
    WindowSend(gScriptGameWindow.load(), WM_CLOSE, 0, 0);
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdWait(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Int(0) < 1) return nullptr;
  // The unsigned difference stays right when the clock wraps: a start of 4294967290 and a reading
  // of 10 give 16 ms.
  const uint32_t start = ClockMs();
  for (;;) {
    const int64_t ms = args.Int(0);
    const uint32_t elapsed = ClockMs() - start;
    if (elapsed >= ms) break;
    if (RequestSet() || ScriptWaitSkipped(engine)) break;
    // A wait of 250 ms sleeps about 100, 100 and 50 ms, with the checks above made before each
    // sleep.
    ClockSleep(static_cast<uint32_t>(std::min<int64_t>(ms - elapsed, kWaitSliceMs)));
  }
  // The inputs are acknowledged whether the time ran out or the wait was cut short, but not under
  // skipKind 2, nor when a time below 1 returned at once.
  if (engine.topFrame == nullptr || engine.topFrame->skipKind != 2) {
    ScriptInputAcknowledge(ScriptInput::kEnter);
    ScriptInputAcknowledge(ScriptInput::kMouseLeft);
    ScriptInputAcknowledge(ScriptInput::kMouseRight);
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdTimerStart(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() == 1 && TimerIndex(args.Int(0))) ScriptSettings().gTimers[args.Int(0)] = ClockMs();
  return nullptr;
}

// Also ends on the requests, so that a long timer wait cannot hold up a load,
// a return to the title or the end of the program.
std::unique_ptr<ScriptValue> CmdTimerWait(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 2) return nullptr;
  AppSettings& s = ScriptSettings();
  for (;;) {
    const int32_t n = args.Int(0);
    if (!TimerIndex(n) || s.gTimers[n] == 0) break;
    const int64_t ms = args.Int(1);
    const uint32_t elapsed = ClockMs() - s.gTimers[n];
    if (elapsed >= ms) break;
    // Unlike in CmdWait, the checks come after the sleep, so an unfinished timer wait takes one
    // slice of up to 100 ms even while waits are being skipped.
    ClockSleep(static_cast<uint32_t>(std::min<int64_t>(ms - elapsed, kWaitSliceMs)));
    if (ScriptWaitSkipped(engine) || RequestSet()) break;
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> CmdTimerGet(ScriptEngine&, const ScriptArguments& args) {
  AppSettings& s = ScriptSettings();
  const int32_t n = args.Int(0);
  if (args.Count() != 1 || !TimerIndex(n) || s.gTimers[n] == 0) return IntegerValue(0);
  return IntegerValue(static_cast<int32_t>(ClockMs() - s.gTimers[n]));
}

std::unique_ptr<ScriptValue> CmdRandom(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() == 0) return IntegerValue(ScriptRandom());
  if (args.Count() == 1) return IntegerValue(ScriptRandomUpTo(args.Int(0)));
  return IntegerValue(ScriptRandomBetween(args.Int(0), args.Int(1)));
}

std::unique_ptr<ScriptValue> TrigCommand(ScriptTrigFunction function, const ScriptArguments& args) {
  if (args.Count() != 1) return nullptr;
  return IntegerValue(ScriptTrig(function, args.Int(0)));
}
std::unique_ptr<ScriptValue> CmdSin(ScriptEngine&, const ScriptArguments& args) {
  return TrigCommand(ScriptTrigFunction::kSin, args);
}
std::unique_ptr<ScriptValue> CmdCos(ScriptEngine&, const ScriptArguments& args) {
  return TrigCommand(ScriptTrigFunction::kCos, args);
}
std::unique_ptr<ScriptValue> CmdTan(ScriptEngine&, const ScriptArguments& args) {
  return TrigCommand(ScriptTrigFunction::kTan, args);
}

std::unique_ptr<ScriptValue> CmdStringLength(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1 || !args.IsText(0)) return IntegerValue(0);
  return IntegerValue(static_cast<int32_t>(std::strlen(args.Text(0))));
}

std::unique_ptr<ScriptValue> CmdNumberToString(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  auto value = std::make_unique<ScriptValue>();
  value->type = kValueString;
  value->string = std::to_string(args.Int(0));
  return value;
}

std::unique_ptr<ScriptValue> CmdFlagReset(ScriptEngine& engine, const ScriptArguments&) {
  engine.Flag.fill(0);
  TextHistoryClear(engine);
  return nullptr;
}

// A value drawn uniformly from 0 to k - 1 (k >= 1): values at or above the
// largest multiple of k below the generator's range are drawn again. Ranges
// beyond one output's 15 bits join two (or three) outputs.
int64_t RandomBelow(int64_t k) {
  // Each output adds 15 bits: k = 6 takes one, k = 32768 takes two, and a k above 2^30 takes
  // three. Those 45 bits cover the largest k asked for here, 2^32.
  const int outputs = k < 32768 ? 1 : (k <= (int64_t{1} << 30) ? 2 : 3);
  const uint64_t max = (uint64_t{1} << (15 * outputs)) - 1;
  // For k = 10 the limit is 32760, so 0 to 32759 are kept and each remainder comes up for 3276
  // values. Without the redraw, 32760 to 32767 would make 0 to 7 slightly likelier.
  const uint64_t limit = max - max % static_cast<uint64_t>(k);
  for (;;) {
    uint64_t value = 0;
    for (int i = 0; i < outputs; ++i) value = (value << 15) | static_cast<uint64_t>(RandomNext());
    if (value < limit) return static_cast<int64_t>(value % static_cast<uint64_t>(k));
  }
}

int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

int32_t ScriptRandom() { return RandomNext(); }

int32_t ScriptRandomUpTo(int32_t n) {
  // Widened before the addition, so that n = 2147483647 gives 2^31 instead of overflowing. n = 5
  // gives k = 6 and a draw from 0 to 5.
  const int64_t k = static_cast<int64_t>(n) + 1;
  if (k <= 0) return 0;  // an empty range gives its low end
  return Wrap(RandomBelow(k));
}

// Between a + 1 and b + 1, as scripts have always had it.
int32_t ScriptRandomBetween(int32_t a, int32_t b) {
  // Random(1, 6) gives k = 6, a draw from 0 to 5 and so a result from 2 to 7. When b is below a, k
  // is 0 or less and the result is a + 1. With b = 2147483647 the highest result wraps to
  // -2147483648.
  const int64_t k = static_cast<int64_t>(b) - a + 1;
  if (k <= 0) return Wrap(static_cast<int64_t>(a) + 1);
  return Wrap(RandomBelow(k) + a + 1);
}

int32_t ScriptTrig(ScriptTrigFunction function, int32_t degrees) {
  const double radians = degrees * kRadiansPerDegree;
  double value = 0;
  switch (function) {
    case ScriptTrigFunction::kSin: value = std::sin(radians); break;
    case ScriptTrigFunction::kCos: value = std::cos(radians); break;
    case ScriptTrigFunction::kTan: value = std::tan(radians); break;
  }
  // The fraction is cut off after 0.4 is added: sin of 30 comes to about 500.4 and gives 500, sin
  // of -30 to about -499.6 and gives -499. tan of 90 comes to about 3 billion, beyond the integer
  // range, and gives INT_MIN.
  value = value * 1000.0 + 0.4;
  // Out of the integer range (and not a number): the processor's INT_MIN.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<int32_t>(value);
}

bool SelectChoiceAlreadyCheck(int32_t selectId, int32_t index) {
  if (gAlreadyStore == nullptr) return false;
  const std::string name = SelectRecordName(selectId);
  uint8_t* sizeRecord = nullptr;
  AlreadyRecordGet(*gAlreadyStore, name, kSelectSizeRecordSize, sizeRecord);
  // The same name is read twice: first 4 bytes for the stored size, then that many bytes for the
  // choices, one byte to a choice.
  const uint32_t size = LeU32Get(sizeRecord);
  if (size <= kSelectSizeRecordSize || index < 0 || static_cast<uint32_t>(index) >= size) return false;
  uint8_t* choices = nullptr;
  AlreadyRecordGet(*gAlreadyStore, name, size, choices);
  return choices[index] != 0;
}

bool SelectChoiceAlreadySet(int32_t selectId, int32_t size, int32_t index, uint8_t value) {
  if (gAlreadyStore == nullptr) return false;
  const std::string name = SelectRecordName(selectId);
  uint8_t* sizeRecord = nullptr;
  AlreadyRecordGet(*gAlreadyStore, name, kSelectSizeRecordSize, sizeRecord);
  uint32_t stored = LeU32Get(sizeRecord);
  // The record grows but does not shrink. A first size of 3 makes a 5-byte array; a stored 8 asked
  // for 12 gets a 12-byte array with the old 8 bytes copied to its front.
  if (size > 0 && stored < static_cast<uint32_t>(size)) {
    uint32_t grown = static_cast<uint32_t>(size);
    uint8_t* choices = nullptr;
    if (stored > kSelectSizeRecordSize) {
      uint8_t* old = nullptr;
      AlreadyRecordGet(*gAlreadyStore, name, stored, old);
      AlreadyRecordGet(*gAlreadyStore, name, grown, choices);
      std::memcpy(choices, old, stored);
    } else {
      grown = std::max(grown, kSelectArrayMinSize);
      AlreadyRecordGet(*gAlreadyStore, name, grown, choices);
    }
    LeU32Put(sizeRecord, grown);
    stored = grown;
  }
  // A choice outside the record is not recorded.
  if (stored > kSelectSizeRecordSize && index >= 0 && static_cast<uint32_t>(index) < stored) {
    uint8_t* choices = nullptr;
    AlreadyRecordGet(*gAlreadyStore, name, stored, choices);
    choices[index] = value;
  }
  return false;
}

void ScriptCoreCommandsRegister() {
  ScriptCommandHandlerSet("=", CmdAssign);
  ScriptCommandHandlerSet("If", CmdIf);
  ScriptCommandHandlerSet("if", CmdIf);
  for (const char* name : {"Case", "Case2", "MouseCase", "MouseCase2", "MouseKeyCase", "KeyCase", "KeyTableCase",
                           "IndicateUsualCase", "IndicateCase", "IndicateUsualTimeCase", "TimeInterrupt",
                           "AlreadyIndicatePreceding"}) {
    ScriptCommandHandlerSet(name, CmdCase);
  }
  ScriptCommandHandlerSet("TTE", CmdTTE);
  ScriptCommandHandlerSet("ScriptCall", CmdScriptCall);
  ScriptCommandHandlerSet("ScriptJump", CmdScriptJump);
  ScriptCommandHandlerSet("Return", CmdReturn);
  ScriptCommandHandlerSet("Restart", CmdRestart);
  ScriptCommandHandlerSet("ScriptExit", CmdScriptExit);
  ScriptCommandHandlerSet("Wait", CmdWait);
  ScriptCommandHandlerSet("TimerStart", CmdTimerStart);
  ScriptCommandHandlerSet("TimerWait", CmdTimerWait);
  ScriptCommandHandlerSet("TimerGet", CmdTimerGet);
  ScriptCommandHandlerSet("Random", CmdRandom);
  ScriptCommandHandlerSet("sin", CmdSin);
  ScriptCommandHandlerSet("cos", CmdCos);
  ScriptCommandHandlerSet("tan", CmdTan);
  ScriptCommandHandlerSet("StringLength", CmdStringLength);
  ScriptCommandHandlerSet("NumberToString", CmdNumberToString);
  ScriptCommandHandlerSet("FlagReset", CmdFlagReset);
}
