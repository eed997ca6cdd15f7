/*
 * Implements the script commands that show, hide, load and time the cursor and that read or move
 * the mouse position. Handlers take their arguments from the script and return an integer value,
 * or null when they have no result. Cursor names and the hide delay live in the shared application
 * settings, while changes to the window's cursor and the pointer position go through calls on the
 * main thread.
 */
#include "commands/cursor_commands.h"

#include <memory>
#include <string>

#include "commands/command_values.h"
#include "commands/cursor_mapping.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "script/command_table.h"
#include "shell/app_settings.h"
#include "shell/cursor_file.h"
#include "shell/game_window.h"

namespace {

// The cursor kinds a script passes as the first argument of CursorLoad.
constexpr int32_t kNormalCursor = 0;
constexpr int32_t kSelectCursor = 1;

// Gives 0 while there is no game window, which MousePointSet tests before it moves the pointer.
WindowHandle GameWindowHandle() { return gGameWindow ? gGameWindow->window.load() : 0; }

}  // namespace

void GameWindowNormalCursorApply() {
  WindowMainThreadCall([] {
    if (!gGameWindow || !gAppSettings) return intptr_t{0};
    const CursorHandle normal = gAppSettings->gNormalCursor.load();
    // Without a loaded normal cursor the system arrow takes its place, so the class cursor is set
    // even before the window handle exists.
    gGameWindow->classCursor = normal ? normal : CursorArrow();
    if (const WindowHandle handle = gGameWindow->window.load()) {
      WindowClassCursorSet(handle, gGameWindow->classCursor);
      // Windows normally sends this message when the mouse moves; sending it here makes a resting
      // pointer change too.
      WindowSend(handle, WM_SETCURSOR, handle, MakeLParam(HTCLIENT, 0));
    }
    return intptr_t{1};
  });
}

namespace {

std::unique_ptr<ScriptValue> CursorShowCommand(ScriptEngine&, const ScriptArguments&) {
  CursorShowRequest();
  return nullptr;
}

std::unique_ptr<ScriptValue> CursorHideCommand(ScriptEngine&, const ScriptArguments&) {
  CursorHideRequest();
  return nullptr;
}

// One argument: back to the cursor of "default.ini"; two: the named file.
std::unique_ptr<ScriptValue> CursorLoadCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1 || !gAppSettings) return nullptr;
  const int32_t kind = args.Int(0);
  // Any other kind leaves the names and the loaded cursors as they are.
  if (kind != kNormalCursor && kind != kSelectCursor) return nullptr;
  AppSettings& s = *gAppSettings;
  std::string& name = kind == kNormalCursor ? s.gNormalCursorName : s.gSelectCursorName;
  if (args.Count() >= 2) {
    const std::string file = args.Text(1);
    // The name is kept in save files in a field of fixed size.
    if (file.size() > kSettingsNameMax) return nullptr;
    name = file;
  } else {
    name.clear();
  }
  CursorsReload();
  // This follows the reload because it takes the normal cursor from the settings as it finds it.
  // Loading the select cursor leaves the window's class cursor alone.
  if (kind == kNormalCursor) GameWindowNormalCursorApply();
  return nullptr;
}

std::unique_ptr<ScriptValue> CursorAutoHideCommand(ScriptEngine&, const ScriptArguments& args) {
  if (!gAppSettings) return CommandInteger(0);
  // Without an argument the command only reads the delay. A negative number wraps in the unsigned
  // setting: -1 is stored as 4294967295 and comes back to the script as -1.
  if (args.Count() >= 1) gAppSettings->gCursorAutoHideDelay = static_cast<uint32_t>(args.Int(0));
  return CommandInteger(static_cast<int32_t>(gAppSettings->gCursorAutoHideDelay.load()));
}

std::unique_ptr<ScriptValue> MouseXPointGetCommand(ScriptEngine&, const ScriptArguments&) {
  int32_t x = 0, y = 0;
  // Each of the two position commands reads the pointer afresh, so an x and a y fetched one after
  // the other can belong to different moments.
  CursorGamePositionGet(GameWindowHandle(), x, y);
  return CommandInteger(x);
}

std::unique_ptr<ScriptValue> MouseYPointGetCommand(ScriptEngine&, const ScriptArguments&) {
  int32_t x = 0, y = 0;
  CursorGamePositionGet(GameWindowHandle(), x, y);
  return CommandInteger(y);
}

// Only while the game window is the foreground window, so that the pointer
// never jumps while the player works elsewhere.
std::unique_ptr<ScriptValue> MousePointSetCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  const int32_t clientX = args.Int(0), clientY = args.Int(1);
  WindowMainThreadCall([&] {
    const WindowHandle handle = GameWindowHandle();
    if (handle == 0 || WindowActiveGet() != handle) return intptr_t{0};
    // The conversion overwrites its arguments, so it works on copies.
    int32_t x = clientX, y = clientY;
    WindowClientToScreen(handle, x, y);
    return static_cast<intptr_t>(CursorPositionSet(x, y));
  });
  return nullptr;
}

}  // namespace

void CursorCommandsRegister() {
  ScriptCommandHandlerSet("CursorShow", CursorShowCommand);
  ScriptCommandHandlerSet("CursorHide", CursorHideCommand);
  ScriptCommandHandlerSet("CursorLoad", CursorLoadCommand);
  ScriptCommandHandlerSet("CursorAutoHide", CursorAutoHideCommand);
  ScriptCommandHandlerSet("MouseXPointGet", MouseXPointGetCommand);
  ScriptCommandHandlerSet("MouseYPointGet", MouseYPointGetCommand);
  ScriptCommandHandlerSet("MousePointSet", MousePointSetCommand);
}
