/*
 * Answers the script commands that concern the program as a whole and not a picture or a sound.
 * SystemCommandsRegister binds the names to the handlers; several names share one template, which
 * takes a request function, a flag or a date field as its parameter. Handlers work on globals such
 * as gGameWindow and gAppSettings and cope with those being absent. Queries answer with an
 * integer, with 0 for missing arguments or a failed lookup, while commands without an answer
 * return null.
 */
#include "commands/system_commands.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "commands/command_values.h"
#include "commands/file_extract.h"
#include "commands/script_state.h"
#include "platform/system/clock.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "script/command_table.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/app_window.h"
#include "shell/date_time.h"
#include "shell/file_utils.h"
#include "shell/game_window.h"
#include "shell/global_data_lock.h"

namespace {

constexpr char kConfirmCaption[] = "\x8A\x6D\x94\x46";  // 確認
constexpr int32_t kConfirmOkCancel = 0;
// Also the upper bound of the accepted kinds, so kind 1 passes the range test in
// ConfirmationCommand although it has no name here.
constexpr int32_t kConfirmYesNo = 2;
constexpr int32_t kExclusiveArguments = 11;
// The identifier the exclusive check tests when the script names none.
constexpr std::array<uint8_t, 16> kProgramIdentifier = {0x4D, 0x6F, 0x72, 0x6C, 0x6F, 0x46, 0x65, 0x72,
                                                         0x6E, 0x6D, 0x6F, 0x6F, 0x72, 0x51, 0x75, 0x65};

std::unique_ptr<ScriptValue> WindowNameSetCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  // Copied before the call below, whose lambda holds it by reference; this relies on
  // WindowMainThreadCall returning only after the lambda has run.
  const std::string caption = args.Text(0);
  // The caption is the main thread's, which creates and paints the window.
  WindowMainThreadCall([&] {
    if (!gGameWindow) return intptr_t{0};
    gGameWindow->caption = caption;
    // The caption is stored even while there is no window handle; with a handle it is also put on
    // the window at once.
    if (const WindowHandle handle = gGameWindow->window.load()) WindowCaptionSet(handle, caption);
    return intptr_t{1};
  });
  return nullptr;
}

// The program carries no icon resources on this system, so there is no icon
// of that number to put on the window: the command changes nothing.
std::unique_ptr<ScriptValue> WindowIconChangeCommand(ScriptEngine&, const ScriptArguments&) { return nullptr; }

// At the client point (x, y), or right-aligned at the top right corner.
template <void (*Request)(uint32_t, int32_t, int32_t)>
std::unique_ptr<ScriptValue> PopMenuCommand(ScriptEngine&, const ScriptArguments& args) {
  // Exactly two arguments count as a point; any other number of them selects the corner. With a
  // client width of 800 the menu is then anchored at (800, 0), and TPM_RIGHTALIGN makes it extend
  // to the left from there.
  if (args.Count() == 2) {
    Request(0, args.Int(0), args.Int(1));
  } else {
    Request(TPM_RIGHTALIGN, gGameWindow ? gGameWindow->clientWidth : 0, 0);
  }
  return nullptr;
}

// The meaning of the first argument depends on the count: alone it is the message, under the fixed
// caption; with two or more it is the caption and the second is the message. A third selects the
// kind, and one outside 0 to 2 answers 0 without showing a box.
std::unique_ptr<ScriptValue> ConfirmationCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return CommandInteger(0);
  if (args.Count() == 1) return CommandInteger(ConfirmationRequest(kConfirmOkCancel, kConfirmCaption, args.Text(0)));
  const int32_t kind = args.Count() >= 3 ? args.Int(2) : kConfirmOkCancel;
  if (kind < kConfirmOkCancel || kind > kConfirmYesNo) return CommandInteger(0);
  return CommandInteger(ConfirmationRequest(kind, args.Text(0), args.Text(1)));
}

std::unique_ptr<ScriptValue> NowScriptStateGetCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(static_cast<int32_t>(gNowScriptState));
}

// Hands the result of the request to the script unchanged, as AlreadyDataWriteCommand does.
std::unique_ptr<ScriptValue> SystemDataWriteCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(SystemDataWriteRequest());
}

std::unique_ptr<ScriptValue> AlreadyDataWriteCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(AlreadyDataWriteRequest());
}

// Called without arguments it clears the text, since the reset comes before the count is tested.
std::unique_ptr<ScriptValue> IndexCommand(ScriptEngine& engine, const ScriptArguments& args) {
  engine.indexText.reset();
  if (args.Count() >= 1) engine.indexText = args.Text(0);
  return nullptr;
}

template <bool kWithDialog>
std::unique_ptr<ScriptValue> FileExtractCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return CommandInteger(0);
  const std::string name = args.Text(0);
  // Without a second argument the file is extracted under its own name.
  const std::string target = args.Count() >= 2 ? std::string(args.Text(1)) : name;
  return CommandInteger(ComponentFileExtract(name, target, kWithDialog));
}

std::unique_ptr<ScriptValue> FileExistCheckCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return CommandInteger(0);
  return CommandInteger(FileExists(args.Text(0)) ? 1 : 0);
}

// Answers 0 whatever the arguments.
std::unique_ptr<ScriptValue> DebugModeCheckCommand(ScriptEngine&, const ScriptArguments&) { return CommandInteger(0); }

// 1 when the identifier (u32, u16, u16 and eight bytes, each argument cut to
// its field) is all zero.
std::unique_ptr<ScriptValue> ExclusiveCheckCommand(ScriptEngine&, const ScriptArguments& args) {
  std::array<uint8_t, 16> identifier = kProgramIdentifier;
  // Any count other than eleven keeps the built-in identifier, which is not all zero, so the
  // answer is then 0.
  if (args.Count() == kExclusiveArguments) {
    const uint32_t data1 = static_cast<uint32_t>(args.Int(0));
    // The cut comes before the test: 0x10000 becomes 0 here and counts as zero.
    const uint16_t data2 = static_cast<uint16_t>(args.Int(1));
    const uint16_t data3 = static_cast<uint16_t>(args.Int(2));
    // The fields are laid out low byte first, as a GUID lies in memory on a little-endian machine:
    // data1 of 0x11223344 gives the bytes 44 33 22 11.
    for (int i = 0; i < 4; ++i) identifier[i] = static_cast<uint8_t>(data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) identifier[4 + i] = static_cast<uint8_t>(data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) identifier[6 + i] = static_cast<uint8_t>(data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) identifier[8 + i] = static_cast<uint8_t>(args.Int(3 + i));
  }
  for (uint8_t byte : identifier) {
    if (byte != 0) return CommandInteger(0);
  }
  return CommandInteger(1);
}

// One body serves all date and time commands; the member pointer picks the field. Each command
// reads the clock anew, so a script that asks for the minute and then the second can get values
// from either side of a full minute.
template <int LocalDateTime::*kField>
std::unique_ptr<ScriptValue> DateTimeCommand(ScriptEngine&, const ScriptArguments&) {
  LocalDateTime now;
  if (!LocalTimeGet(now)) return CommandInteger(0);
  return CommandInteger(now.*kField);
}

std::unique_ptr<ScriptValue> PlayTimeCommand(ScriptEngine&, const ScriptArguments&) {
  if (!gAppSettings) return CommandInteger(0);
  const AppSettings& s = *gAppSettings;
  // gPlayTime holds whole seconds gathered earlier, gPlayTimeStart the clock in milliseconds from
  // which the present stretch counts. With 120 stored, a start of 5000 and a clock of 9500, the
  // 4500 ms give 4 and the answer is 124.
  return CommandInteger(static_cast<int32_t>(s.gPlayTime + (ClockMs() - s.gPlayTimeStart) / 1000));
}

std::unique_ptr<ScriptValue> PlayTimeResetCommand(ScriptEngine&, const ScriptArguments&) {
  if (!gAppSettings) return nullptr;
  // Both at once, as the System.dat writer reads them.
  std::lock_guard data(gGlobalDataLock);
  // The start must move together with the total: if only the total were cleared, the present
  // stretch would still be counted by PlayTimeCommand.
  gAppSettings->gPlayTime = 0;
  gAppSettings->gPlayTimeStart = ClockMs();
  return nullptr;
}

}  // namespace

void SystemCommandsRegister() {
  ScriptCommandHandlerSet("WindowNameSet", WindowNameSetCommand);
  ScriptCommandHandlerSet("WindowIconChange", WindowIconChangeCommand);
  ScriptCommandHandlerSet("SavePopMenu", PopMenuCommand<SavePopMenuRequest>);
  ScriptCommandHandlerSet("LoadPopMenu", PopMenuCommand<LoadPopMenuRequest>);
  ScriptCommandHandlerSet("FontPopMenu", PopMenuCommand<FontPopMenuRequest>);
  ScriptCommandHandlerSet("Confirmation", ConfirmationCommand);
  ScriptCommandHandlerSet("NowScriptStateGet", NowScriptStateGetCommand);
  ScriptCommandHandlerSet("SystemDataWrite", SystemDataWriteCommand);
  ScriptCommandHandlerSet("AlreadyDataWrite", AlreadyDataWriteCommand);
  ScriptCommandHandlerSet("Index", IndexCommand);
  ScriptCommandHandlerSet("FileExtract", FileExtractCommand<false>);
  ScriptCommandHandlerSet("FileExtractDialog", FileExtractCommand<true>);
  ScriptCommandHandlerSet("FileExistCheck", FileExistCheckCommand);
  ScriptCommandHandlerSet("DebugModeCheck", DebugModeCheckCommand);
  ScriptCommandHandlerSet("ExclusiveCheck", ExclusiveCheckCommand);
  ScriptCommandHandlerSet("Year", DateTimeCommand<&LocalDateTime::year>);
  ScriptCommandHandlerSet("Month", DateTimeCommand<&LocalDateTime::month>);
  ScriptCommandHandlerSet("Day", DateTimeCommand<&LocalDateTime::day>);
  ScriptCommandHandlerSet("Hour", DateTimeCommand<&LocalDateTime::hour>);
  ScriptCommandHandlerSet("Minute", DateTimeCommand<&LocalDateTime::minute>);
  ScriptCommandHandlerSet("Second", DateTimeCommand<&LocalDateTime::second>);
  ScriptCommandHandlerSet("Millisecond", DateTimeCommand<&LocalDateTime::millisecond>);
  ScriptCommandHandlerSet("Week", DateTimeCommand<&LocalDateTime::weekday>);
  ScriptCommandHandlerSet("PlayTime", PlayTimeCommand);
  ScriptCommandHandlerSet("PlayTimeReset", PlayTimeResetCommand);
}
