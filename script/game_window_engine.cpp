/*
 * Gives the game window five callbacks into the script engine and binds four text box commands to
 * their handlers. The callbacks look up gScriptEngine on each call, so they also work without an
 * engine: the gate calls then do nothing and the readers give 0 or false. The command handlers
 * leave the engine alone and pass their arguments on to the text box functions.
 */
#include "script/game_window_engine.h"

#include <memory>

#include "script/command_table.h"
#include "script/run_gate.h"
#include "script/script_engine.h"
#include "shell/game_window.h"
#include "shell/text_box_window.h"

namespace {

// Null without an engine and also while the engine holds no gate, as after ScriptEngineRelease, so
// GateClose and GateOpen need a single test.
RunGate* Gate() { return gScriptEngine && gScriptEngine->runGate ? gScriptEngine->runGate.get() : nullptr; }

void GateClose() {
  if (RunGate* gate = Gate()) RunGateReset(*gate);
}

void GateOpen() {
  if (RunGate* gate = Gate()) RunGateSet(*gate);
}

// Read by the menu save, which holds the engine lock.
uint32_t SelectKind() { return gScriptEngine ? gScriptEngine->selectKind : 0; }

// Read by the main thread at any time: never the frame itself.
int32_t SkipKind() { return gScriptEngine ? gScriptEngine->topSkipKind.load(std::memory_order_acquire) : 0; }

// Read by the menu save, which holds the engine lock.
bool SubMenuFrame() { return gScriptEngine && gScriptEngine->topFrame && gScriptEngine->topFrame->subMenuFrame; }

std::unique_ptr<ScriptValue> TextBoxSetCommand(ScriptEngine&, const ScriptArguments& args) {
  // The count goes along with the values so that TextBoxSet can tell how many were really given.
  TextBoxSet(args.Count(), args.Int(0), args.Int(1), args.Int(2), args.Int(3), static_cast<uint32_t>(args.Int(4)));
  return nullptr;
}

std::unique_ptr<ScriptValue> TextBoxDeleteCommand(ScriptEngine&, const ScriptArguments&) {
  TextBoxDelete();
  return nullptr;
}

std::unique_ptr<ScriptValue> TextBoxStringGetCommand(ScriptEngine&, const ScriptArguments&) {
  // The interpreter stores a returned value in its pending target; the null from the other three
  // handlers leaves that target unwritten.
  auto value = std::make_unique<ScriptValue>();
  value->type = kValueString;
  value->string = TextBoxStringGet();
  return value;
}

std::unique_ptr<ScriptValue> TextBoxStringSetCommand(ScriptEngine&, const ScriptArguments& args) {
  TextBoxStringSet(args.Count() >= 1, args.Text(0));
  return nullptr;
}

}  // namespace

void GameWindowEngineHooksInstall() {
  gGameWindowHooks.runGateClose = GateClose;
  gGameWindowHooks.runGateOpen = GateOpen;
  gGameWindowHooks.selectKind = SelectKind;
  gGameWindowHooks.currentSkipKind = SkipKind;
  gGameWindowHooks.currentSubMenuFrame = SubMenuFrame;
}

void TextBoxCommandsRegister() {
  ScriptCommandHandlerSet("TextBoxSet", TextBoxSetCommand);
  ScriptCommandHandlerSet("TextBoxDelete", TextBoxDeleteCommand);
  ScriptCommandHandlerSet("TextBoxStringGet", TextBoxStringGetCommand);
  ScriptCommandHandlerSet("TextBoxStringSet", TextBoxStringSetCommand);
}
