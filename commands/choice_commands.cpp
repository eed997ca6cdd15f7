/*
 * Gives the script its choice commands: most handlers only store settings, and the Select and
 * MouseSelect forms then call SelectRun, which reads them. The layout goes to the shared
 * gSelectLayout, the transition and the function bits to the engine, and the select id to the top
 * frame, so a script has to issue these before the choice they are meant for. Two plain runners
 * set the kind of choice, and the templates wrap each of them as an unmeasured, a measured and a
 * looped command.
 */
#include "commands/choice_commands.h"

#include <memory>

#include "commands/choice_engine.h"
#include "graphics/graphic_layer.h"
#include "graphics/sprite_glyph.h"
#include "platform/system/clock.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"

namespace {

using Result = std::unique_ptr<ScriptValue>;

Result Integer(int32_t value) {
  auto result = std::make_unique<ScriptValue>();
  result->type = kValueInteger;
  result->integer = value;
  return result;
}

// Mode 0 rewrites all four colours, so those not given fall back to their defaults; modes 1 and 2
// leave them as they were. A stored -1 means the message window's colour for the normal and
// focused entries, and "same as not taken" for the taken ones.
Result SelectModeCommand(ScriptEngine&, const ScriptArguments& args) {
  const int32_t n = args.Count();
  if (n == 0) return nullptr;
  auto& L = gAppSettings->gSelectLayout;
  switch (args.Int(0)) {
    case 0:
      L[kSelectMode] = 0;
      L[kSelectFocusedColour] = n > 1 ? args.Int(1) : 15914271;
      L[kSelectNormalColour] = n > 2 ? args.Int(2) : -1;
      L[kSelectTakenFocusedColour] = n > 3 ? args.Int(3) : -1;
      L[kSelectTakenNormalColour] = n > 4 ? args.Int(4) : -1;
      break;
    case 1:
      L[kSelectMode] = 1;
      break;
    case 2:
      L[kSelectMode] = 2;
      // Layer and character are changed as a pair: with just one of them given, the earlier pair
      // stays.
      if (n >= 3) {
        L[kSelectCursorLayer] = args.Int(1);
        L[kSelectCursorCharacter] = args.Int(2);
      }
      break;
    default:
      break;
  }
  return nullptr;
}

Result SelectPositionCommand(ScriptEngine& engine, const ScriptArguments& args) {
  const int32_t n = args.Count();
  if (n == 0) return nullptr;
  auto& L = gAppSettings->gSelectLayout;
  L[kSelectLayer] = args.Int(0);
  L[kSelectX] = n >= 3 ? args.Int(1) : 0;
  L[kSelectY] = n >= 3 ? args.Int(2) : 0;
  if (n >= 5) {
    L[kSelectDx] = args.Int(3);
    L[kSelectDy] = args.Int(4);
  } else {
    L[kSelectDx] = 0;
    // The line height is stored as a number, so a later change of the message window's font does
    // not move the step.
    L[kSelectDy] = SpriteGlyphFontCell(engine.textWindowLayer ? engine.textWindowLayer->fontNumber : 0).height;
  }
  return nullptr;
}

Result SelectTransitionSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  switch (args.Count()) {
    case 0:
      engine.selectTransition[0] = 0;
      engine.selectTransition[1] = -1;
      break;
    case 1:
      engine.selectTransition[0] = args.Int(0);
      engine.selectTransition[1] = -1;
      break;
    case 2:
      engine.selectTransition[0] = args.Int(0);
      engine.selectTransition[1] = args.Int(1);
      break;
    default:
      break;
  }
  return nullptr;
}

template <uint32_t ScriptEngine::*Bits>
Result FunctionSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() >= 1) engine.*Bits = static_cast<uint32_t>(args.Int(0));
  return nullptr;
}

template <uint32_t ScriptEngine::*Bits>
Result FunctionGetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // With an argument the bits are replaced first and the new value is returned; without one this
  // just reads them.
  FunctionSetCommand<Bits>(engine, args);
  return Integer(static_cast<int32_t>(engine.*Bits));
}

Result SelectIdCommand(ScriptEngine& engine, const ScriptArguments& args) {
  ScriptFrame* frame = engine.topFrame;
  if (!frame) return Integer(-1);
  // The id belongs to the frame and lasts until a case is picked, when SelectRun clears it; -1 is
  // returned while none is set.
  if (args.Count() >= 1) {
    frame->selectId = args.Int(0);
    frame->selectIdSet = 1;
  }
  return Integer(frame->selectIdSet == 1 ? frame->selectId : -1);
}

void SelectPlain(ScriptEngine& engine, const ScriptArguments& args) {
  engine.selectKind = 1;
  SelectRun(engine, args);
  engine.selectKind = 0;
}

void MouseSelectPlain(ScriptEngine& engine, const ScriptArguments& args) {
  if (engine.topFrame && engine.topFrame->subMenuFrame == 0 && gAppSettings->gSaveMenuEnabled.load() != 0) {
    gChoiceHooks.saveSlotWrite(engine, 0);
    gChoiceHooks.saveNamedWrite(engine, kSnapshotSaveName);
  }
  engine.selectKind = 2;
  SelectRun(engine, args);
  engine.selectKind = 0;
}

template <void (*Run)(ScriptEngine&, const ScriptArguments&)>
Result PlainCommand(ScriptEngine& engine, const ScriptArguments& args) {
  Run(engine, args);
  return nullptr;
}

// The reaction-time forms: the time from the choices' appearance to the pick;
// the loop forms keep it in 1..9999.
template <void (*Run)(ScriptEngine&, const ScriptArguments&), bool Loop>
Result MeasuredCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // A provisional start, kept only if SelectRun returns early: it sets the start again once the
  // choices are on screen. The flag also makes it withhold the sub menu.
  gReactionStart = ClockMs();
  gReactionMeasuring = 1;
  Run(engine, args);
  gReactionMeasuring = 0;
  // Unsigned subtraction stays right when the clock wraps: a start of 4294967290 and an end of 10
  // give 16.
  const uint32_t taken = ClockMs() - gReactionStart;
  if (Loop) {
    // 12345 ms becomes 2345, and 10000 ms, whose remainder is 0, becomes 1.
    const uint32_t kept = taken % 10000;
    gReactionTime = kept == 0 ? 1 : kept;
  } else {
    gReactionTime = taken;
  }
  return nullptr;
}

}  // namespace

void ChoiceCommandsRegister() {
  ChoiceHooksSetDefaults();
  ScriptCommandHandlerSet("SelectMode", SelectModeCommand);
  ScriptCommandHandlerSet("SelectPosition", SelectPositionCommand);
  ScriptCommandHandlerSet("SelectTransitionSet", SelectTransitionSetCommand);
  ScriptCommandHandlerSet("SelectFunctionSet", FunctionSetCommand<&ScriptEngine::selectFunctionBits>);
  ScriptCommandHandlerSet("SelectFunctionGet", FunctionGetCommand<&ScriptEngine::selectFunctionBits>);
  ScriptCommandHandlerSet("MouseSelectFunctionSet", FunctionSetCommand<&ScriptEngine::mouseSelectFunctionBits>);
  ScriptCommandHandlerSet("MouseSelectFunctionGet", FunctionGetCommand<&ScriptEngine::mouseSelectFunctionBits>);
  ScriptCommandHandlerSet("SelectID", SelectIdCommand);
  ScriptCommandHandlerSet("Select", PlainCommand<SelectPlain>);
  ScriptCommandHandlerSet("SelectTTE", MeasuredCommand<SelectPlain, false>);
  ScriptCommandHandlerSet("SelectTTELoop", MeasuredCommand<SelectPlain, true>);
  ScriptCommandHandlerSet("MouseSelect", PlainCommand<MouseSelectPlain>);
  ScriptCommandHandlerSet("MouseSelectTTE", MeasuredCommand<MouseSelectPlain, false>);
  ScriptCommandHandlerSet("MouseSelectTTELoop", MeasuredCommand<MouseSelectPlain, true>);
}
