// The save-data commands of the scripts, and the save files as the run loop,
// the game window's menus and the start-up reach them.
#include <memory>
#include <string>

#include "commands/command_values.h"
#include "commands/save_files.h"
#include "script/command_table.h"
#include "script/interpreter_hooks.h"
#include "script/mode_icons.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/startup.h"

namespace {

using Result = std::unique_ptr<ScriptValue>;

// The size counts a terminating zero, so the menus get at most 255 bytes of a comment.
constexpr size_t kCommentBuffer = 256;

// A missing argument means slot 0, so a bare SaveDataSave, SaveDataLoad, SaveDataCheck or
// SaveDataDelete works on savedata.000.
int32_t SlotArgument(const ScriptArguments& args, int32_t i) { return args.Count() > i ? args.Int(i) : 0; }

// Whether a choice or a sub menu is running: a save then holds the moment before it.
bool SaveFromBefore(const ScriptEngine& engine) {
  return engine.selectKind == 1 || engine.selectKind == 2 ||
         (engine.topFrame != nullptr && engine.topFrame->subMenuFrame != 0);
}

// Writes the running state, or, while a choice or sub menu is open, copies the snapshot file into
// the slot and then patches its comment. For example, SaveDataSave(3, "x") during a choice copies
// savedata.--- to savedata.003 and gives that copy the comment "x".
Result SaveDataSaveCommand(ScriptEngine& engine, const ScriptArguments& args) {
  const int32_t slot = SlotArgument(args, 0);
  // Without a second argument the comment is empty, and in the snapshot case that empty text
  // replaces the comment the snapshot was written with.
  const std::string comment = args.Count() >= 2 ? args.Text(1) : "";
  if (!SaveFromBefore(engine)) {
    SaveDataSlotWriteWithComment(slot, engine, comment);
  } else if (SaveDataFileImport(kSaveDataSnapshotName, slot)) {
    // Without a snapshot the slot is left as it was.
    SaveDataCommentSet(slot, comment);
  }
  return nullptr;
}

// Files a request and leaves the loading to the run loop, because replacing the engine's state
// here would pull it away from under the running instruction. Negative slots are ignored.
Result SaveDataLoadCommand(ScriptEngine& engine, const ScriptArguments& args) {
  const int32_t slot = SlotArgument(args, 0);
  if (slot < 0) return nullptr;
  // The icons go before the capture, so that the captured frame does not show them.
  for (int32_t icon = 0; icon < kModeIconCount; ++icon) ModeIconRemove(engine, icon);
  SaveDataScreenCapture();
  if (!SaveDataSlotExists(slot)) return nullptr;
  AppSettings& s = *gAppSettings;
  s.gLoadSlot = static_cast<uint32_t>(slot);
  s.gLoadRequest = 1;
  // A running wait ends; the run loop loads before the next instruction.
  if (gGameWindow) gGameWindow->ListenersDispatch(gGameWindow->window.load(), WM_DESTROY, 0, 0);
  return nullptr;
}

// Tests for the file alone and does not read it, so 1 does not promise that the slot can be
// loaded.
Result SaveDataCheckCommand(ScriptEngine&, const ScriptArguments& args) {
  return CommandInteger(SaveDataSlotExists(SlotArgument(args, 0)) ? 1 : 0);
}

Result SaveDataDeleteCommand(ScriptEngine&, const ScriptArguments& args) {
  SaveDataFileDelete(SlotArgument(args, 0));
  return nullptr;
}

// Both slots must be given; the default of slot 0 does not apply here.
Result SaveDataCopyCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  SaveDataFileCopy(args.Int(0), args.Int(1));
  return nullptr;
}

// A second argument that is not text leaves the slot's comment as it is.
Result SaveDataCommentChangeCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 2 || !args.IsText(1)) return nullptr;
  SaveDataCommentSet(args.Int(0), args.Text(1));
  return nullptr;
}

// The text names an image file, which is scaled to the thumbnail size of the card settings before
// it is stored.
Result SaveDataThumbnailChangeCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 2 || !args.IsText(1)) return nullptr;
  SaveDataFileThumbnailReplace(SaveDataPathMake(args.Int(0)), args.Text(1));
  return nullptr;
}

// The slot comes from gLoadSlot. SaveDataLoadCommand refuses negative numbers, so its slots pass
// through unsigned and back unchanged.
bool RunLoopSlotLoad(ScriptEngine& engine, uint32_t slot) {
  return SaveDataSlotLoad(static_cast<int32_t>(slot), engine);
}

}  // namespace

void SaveDataCommandsRegister() {
  ScriptCommandHandlerSet("SaveDataSave", SaveDataSaveCommand);
  ScriptCommandHandlerSet("SaveDataLoad", SaveDataLoadCommand);
  ScriptCommandHandlerSet("SaveDataCheck", SaveDataCheckCommand);
  ScriptCommandHandlerSet("SaveDataDelete", SaveDataDeleteCommand);
  ScriptCommandHandlerSet("SaveDataCopy", SaveDataCopyCommand);
  ScriptCommandHandlerSet("SaveDataCommentChange", SaveDataCommentChangeCommand);
  ScriptCommandHandlerSet("SaveDataThumbnailChange", SaveDataThumbnailChangeCommand);
  // Carries out what SaveDataLoad requested: the run loop reaches the loader through this hook.
  gScriptRunHooks.saveDataSlotLoad = RunLoopSlotLoad;
}

void SaveFilesHooksInstall() {
  // The menus run on the main thread while it holds the engine lock.
  gGameWindowHooks.saveSlotWrite = [](uint32_t slot, const std::string& comment) {
    if (gScriptEngine) SaveDataSlotWriteWithComment(static_cast<int32_t>(slot), *gScriptEngine, comment);
  };
  gGameWindowHooks.saveSlotCopy = [](uint32_t from, uint32_t to) {
    return SaveDataFileCopy(static_cast<int32_t>(from), static_cast<int32_t>(to));
  };
  gGameWindowHooks.saveNamedImport = [](const std::string& name, uint32_t slot) {
    return SaveDataFileImport(name, static_cast<int32_t>(slot));
  };
  gGameWindowHooks.saveCommentSet = [](uint32_t slot, const std::string& comment) {
    return SaveDataCommentSet(static_cast<int32_t>(slot), comment);
  };
  gGameWindowHooks.saveCommentGet = [](uint32_t slot) {
    std::string comment;
    // The result can be ignored: the reader empties the text first, so a missing or foreign file
    // gives an empty comment.
    SaveDataCommentGet(static_cast<int32_t>(slot), comment, kCommentBuffer);
    return comment;
  };
  gStartupHooks.saveSlotDelete = [](uint32_t slot) { return SaveDataFileDelete(static_cast<int32_t>(slot)); };
  gStartupHooks.saveNamedDelete = [](std::string_view name) { return SaveDataNamedDelete(name); };
}
