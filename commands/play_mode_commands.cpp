/*
 * Gives scripts control of the play modes, speeds and permissions by writing flags in the shared
 * application settings, in the engine or in the top script frame, and answers the check and get
 * calls as integers. Switching skip on or off also acknowledges earlier presses and clears the
 * held Ctrl state, so old input does not carry over the switch. Mode icons are changed along with
 * the flags, and where they are worked out from the flags, the flags must be written first. The
 * settings are reached through a global pointer, which has to be set before these commands run.
 * Commands that differ just in the value they touch share a template.
 */
#include "commands/play_mode_commands.h"

#include <memory>
#include <mutex>

#include "commands/command_values.h"
#include "graphics/frame_thread.h"
#include "graphics/particle_state.h"
#include "script/command_table.h"
#include "script/interpreter_inputs.h"
#include "script/mode_icons.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

// Indices of the cancel bytes.
constexpr int kCancelAuto = 0;
constexpr int kCancelAlreadySkip = 1;
constexpr int kCancelSkip = 2;

AppSettings& Settings() { return *gAppSettings; }

// Presses made before the command end no wait after it.
void PressesAcknowledge() {
  // Ctrl is not among these inputs: its held state is cleared apart, through
  // ScriptInputCtrlHeldClear.
  for (ScriptInput input : {ScriptInput::kEnter, ScriptInput::kSpace, ScriptInput::kMouseLeft, ScriptInput::kMouseRight})
    ScriptInputAcknowledge(input);
}

void IconsInLine(ScriptEngine& engine) { ModeIconsUpdateFromModes(engine); }

// Milliseconds from a script number: a negative one is no pause at all.
uint32_t Milliseconds(int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

// The flag goes up last, after the earlier presses and the held Ctrl have been dealt with, so the
// mode starts from fresh input.
std::unique_ptr<ScriptValue> SkipModeSetCommand(ScriptEngine& engine, const ScriptArguments&) {
  ModeIconShow(engine, kModeIconSkip);
  PressesAcknowledge();
  ScriptInputCtrlHeldClear();
  Settings().gSkipMode = 1;
  return nullptr;
}

// The flag falls first here; input and icon are tidied up afterwards.
std::unique_ptr<ScriptValue> SkipModeResetCommand(ScriptEngine& engine, const ScriptArguments&) {
  Settings().gSkipMode = 0;
  ScriptInputCtrlHeldClear();
  PressesAcknowledge();
  ModeIconRemove(engine, kModeIconSkip);
  return nullptr;
}

std::unique_ptr<ScriptValue> SkipModeCheckCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(Settings().gSkipMode != 0 ? 1 : 0);
}

std::unique_ptr<ScriptValue> AutoModeSetCommand(ScriptEngine& engine, const ScriptArguments&) {
  // The old flag is tested before it is overwritten, so setting auto mode twice shows the icon
  // once.
  if (Settings().gAutoMode == 0) ModeIconShow(engine, kModeIconAuto);
  Settings().gAutoMode = 1;
  return nullptr;
}

std::unique_ptr<ScriptValue> AutoModeResetCommand(ScriptEngine& engine, const ScriptArguments&) {
  // A reset while auto mode is off leaves the icons untouched; the test has to come before the
  // flag is cleared.
  if (Settings().gAutoMode != 0) ModeIconRemove(engine, kModeIconAuto);
  Settings().gAutoMode = 0;
  return nullptr;
}

std::unique_ptr<ScriptValue> AutoModeCheckCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(Settings().gAutoMode != 0 ? 1 : 0);
}

std::unique_ptr<ScriptValue> AlreadySkipModeSetCommand(ScriptEngine& engine, const ScriptArguments&) {
  // The icons are worked out from the modes in the next step, so the flag must already be set.
  Settings().gAlreadySkipMode = 1;
  IconsInLine(engine);
  return nullptr;
}

std::unique_ptr<ScriptValue> AlreadySkipModeResetCommand(ScriptEngine& engine, const ScriptArguments&) {
  // Needs the old value of the flag, as in the reset of auto mode.
  if (Settings().gAlreadySkipMode != 0) ModeIconRemove(engine, kModeIconAlreadySkip);
  Settings().gAlreadySkipMode = 0;
  return nullptr;
}

std::unique_ptr<ScriptValue> AlreadySkipModeCheckCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(Settings().gAlreadySkipMode != 0 ? 1 : 0);
}

// Clears the three modes together and then updates the icons once from the cleared flags, instead
// of removing them one by one.
std::unique_ptr<ScriptValue> AllSkipModeResetCommand(ScriptEngine& engine, const ScriptArguments&) {
  AppSettings& s = Settings();
  s.gSkipMode = 0;
  s.gAlreadySkipMode = 0;
  s.gAutoMode = 0;
  ScriptInputCtrlHeldClear();
  PressesAcknowledge();
  IconsInLine(engine);
  return nullptr;
}

// Kinds 1 and 2 are just stored in the top frame. Kind 0 forbids skipping there, so it also ends
// both skip modes that may be running; auto mode stays as it is. Any other kind returns early and
// changes nothing.
std::unique_ptr<ScriptValue> ScriptSkipModeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 1 || engine.topFrame == nullptr) return nullptr;
  const int32_t kind = args.Int(0);
  if (kind == 1 || kind == 2) {
    engine.topFrame->skipKind = kind;
  } else if (kind == 0) {
    engine.topFrame->skipKind = 0;
    Settings().gSkipMode = 0;
    Settings().gAlreadySkipMode = 0;
    PressesAcknowledge();
  } else {
    return nullptr;
  }
  // Reached for kinds 0, 1 and 2 alone, once the frame holds its new value.
  ScriptTopFramePublish(engine);
  return nullptr;
}

// The index picks one byte of gLeftClickCancel at compile time. With one argument the byte is set
// first, so the answer is the new value; with any other count the call is a plain query.
template <int kIndex>
std::unique_ptr<ScriptValue> CancelLKeyCommand(ScriptEngine&, const ScriptArguments& args) {
  uint8_t& cancel = Settings().gLeftClickCancel[kIndex];
  if (args.Count() == 1) cancel = args.Int(0) != 0 ? 1 : 0;
  return CommandInteger(cancel);
}

// The member pointer picks the flag, so the save and load permissions share this body. Values
// other than 0 and 1 are ignored here, where the cancel bytes take any non-zero value as 1.
template <std::atomic<uint8_t> AppSettings::*kFlag>
std::unique_ptr<ScriptValue> MenuEnableCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() == 1 && (args.Int(0) == 0 || args.Int(0) == 1)) Settings().*kFlag = static_cast<uint8_t>(args.Int(0));
  return nullptr;
}

// This permission belongs to the top script frame and not to the settings, so without a frame the
// call does nothing.
std::unique_ptr<ScriptValue> SubMenuEnableModeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() == 1 && engine.topFrame != nullptr && (args.Int(0) == 0 || args.Int(0) == 1))
    engine.topFrame->subMenuEnabled = static_cast<uint8_t>(args.Int(0));
  return nullptr;
}

template <std::atomic<uint32_t> AppSettings::*kSpeed>
std::unique_ptr<ScriptValue> SpeedSetCommand(ScriptEngine&, const ScriptArguments& args) {
  // An argument of 30 is stored as 30, one of -5 as 0.
  if (args.Count() == 1) Settings().*kSpeed = Milliseconds(args.Int(0));
  return nullptr;
}

template <std::atomic<uint32_t> AppSettings::*kSpeed>
std::unique_ptr<ScriptValue> SpeedGetCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(static_cast<int32_t>((Settings().*kSpeed).load()));
}

// The script counts the modes from -2 (no effects) to 1 (quality first).
std::unique_ptr<ScriptValue> TransitionModeCommand(ScriptEngine&, const ScriptArguments& args) {
  AppSettings& s = Settings();
  if (args.Count() >= 1) {
    const int32_t v = args.Int(0);
    // Stores the script's number plus one, held within -1 to 2: -2 and below become -1, -1 becomes
    // 0, 0 becomes 1, and 1 and above become 2.
    s.gTransitionMode = v < -1 ? -1 : v == -1 ? 0 : v == 0 ? 1 : 2;
  }
  // The frame interval is set to the same constant whatever the mode, even when the call has no
  // argument.
  gFrameThread.interval = kFrameInterval;
  const int32_t mode = s.gTransitionMode;
  // The particle setting below is shared with the frame thread, which moves the particles, so it
  // is written under the screen lock.
  std::lock_guard lock(gScreenLock);
  // Works on the stored number, not the script's: script mode -1 is stored as 0 and gives 2,
  // script mode 0 gives 1, and script mode 1 gives 0.
  gParticleMoveEvery = mode <= 0 ? 2 : mode == 1 ? 1 : 0;
  return nullptr;
}

std::unique_ptr<ScriptValue> TransitionModeGetCommand(ScriptEngine&, const ScriptArguments&) {
  // Takes off the one that was added on storing, so a script reads back the number it set, from -2
  // to 1.
  return CommandInteger(Settings().gTransitionMode - 1);
}

std::unique_ptr<ScriptValue> TransitionSkipCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() == 1) Settings().gTransitionSkip = args.Int(0) != 0 ? 1 : 0;
  return nullptr;
}

std::unique_ptr<ScriptValue> TransitionSkipGetCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(Settings().gTransitionSkip != 0 ? 1 : 0);
}

// Switches through the game window's menu commands, which return once the
// switch is done.
std::unique_ptr<ScriptValue> FullScreenModeCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  // A menu command is sent just when the wanted state differs from the present one, so asking
  // twice for full screen switches once. The flag is not written here.
  const bool full = Settings().gFullScreen != 0;
  if (args.Int(0) == 0 && full) {
    GameWindowCommandSend(kMenuWindowMode);
  } else if (args.Int(0) != 0 && !full) {
    GameWindowCommandSend(kMenuFullScreen);
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> FullScreenModeGetCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(Settings().gFullScreen != 0 ? 1 : 0);
}

// Kept in the engine, not in the settings. Without an argument it answers the present value, like
// the get call.
std::unique_ptr<ScriptValue> AlreadyNoWaitModeSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() >= 1) engine.AlreadyNoWaitMode = args.Int(0) != 0 ? 1 : 0;
  return CommandInteger(engine.AlreadyNoWaitMode);
}

std::unique_ptr<ScriptValue> AlreadyNoWaitModeGetCommand(ScriptEngine& engine, const ScriptArguments&) {
  return CommandInteger(engine.AlreadyNoWaitMode);
}

}  // namespace

// Some handlers are entered under two names, such as TransitionMode and TransitionModeSet, so a
// change to one of them changes both commands.
void PlayModeCommandsRegister() {
  ScriptCommandHandlerSet("SkipModeSet", SkipModeSetCommand);
  ScriptCommandHandlerSet("SkipModeReset", SkipModeResetCommand);
  ScriptCommandHandlerSet("SkipModeCheck", SkipModeCheckCommand);
  ScriptCommandHandlerSet("AutoModeSet", AutoModeSetCommand);
  ScriptCommandHandlerSet("AutoModeReset", AutoModeResetCommand);
  ScriptCommandHandlerSet("AutoModeCheck", AutoModeCheckCommand);
  ScriptCommandHandlerSet("AlreadySkipModeSet", AlreadySkipModeSetCommand);
  ScriptCommandHandlerSet("AlreadySkipModeReset", AlreadySkipModeResetCommand);
  ScriptCommandHandlerSet("AlreadySkipModeCheck", AlreadySkipModeCheckCommand);
  ScriptCommandHandlerSet("ScriptSkipReset", AllSkipModeResetCommand);
  ScriptCommandHandlerSet("AllSkipModeReset", AllSkipModeResetCommand);
  ScriptCommandHandlerSet("ScriptSkipMode", ScriptSkipModeCommand);
  ScriptCommandHandlerSet("SkipModeCancelLKey", CancelLKeyCommand<kCancelSkip>);
  ScriptCommandHandlerSet("AutoModeCancelLKey", CancelLKeyCommand<kCancelAuto>);
  ScriptCommandHandlerSet("AlreadySkipModeCancelLKey", CancelLKeyCommand<kCancelAlreadySkip>);
  ScriptCommandHandlerSet("SaveEnableMode", MenuEnableCommand<&AppSettings::gSaveMenuEnabled>);
  ScriptCommandHandlerSet("LoadEnableMode", MenuEnableCommand<&AppSettings::gLoadMenuEnabled>);
  ScriptCommandHandlerSet("SubMenuEnableMode", SubMenuEnableModeCommand);
  ScriptCommandHandlerSet("TextSpeedSet", SpeedSetCommand<&AppSettings::gTextSpeed>);
  ScriptCommandHandlerSet("TextSpeedGet", SpeedGetCommand<&AppSettings::gTextSpeed>);
  ScriptCommandHandlerSet("AutoSpeedSet", SpeedSetCommand<&AppSettings::gAutoSpeed>);
  ScriptCommandHandlerSet("AutoSpeedGet", SpeedGetCommand<&AppSettings::gAutoSpeed>);
  ScriptCommandHandlerSet("TransitionMode", TransitionModeCommand);
  ScriptCommandHandlerSet("TransitionModeSet", TransitionModeCommand);
  ScriptCommandHandlerSet("TransitionModeGet", TransitionModeGetCommand);
  ScriptCommandHandlerSet("TransitionSkip", TransitionSkipCommand);
  ScriptCommandHandlerSet("TransitionSkipSet", TransitionSkipCommand);
  ScriptCommandHandlerSet("TransitionSkipGet", TransitionSkipGetCommand);
  ScriptCommandHandlerSet("FullScreenMode", FullScreenModeCommand);
  ScriptCommandHandlerSet("FullScreenModeSet", FullScreenModeCommand);
  ScriptCommandHandlerSet("FullScreenModeGet", FullScreenModeGetCommand);
  ScriptCommandHandlerSet("AlreadyNoWaitModeSet", AlreadyNoWaitModeSetCommand);
  ScriptCommandHandlerSet("AlreadyNoWaitModeGet", AlreadyNoWaitModeGetCommand);
}
