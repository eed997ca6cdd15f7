/*
 * Runs the game's main window: its menu commands, confirmation questions, full-screen switches,
 * cursor hiding and popup menus. Messages enter through one handler, which deals with its own and
 * passes the rest to the base class; menu commands branch off from there. Loading and returning to
 * the title are not done here: a command raises a request flag in the settings and then ends the
 * listeners' waits. Saving is done on the spot, under the engine lock. The free functions at the
 * end send messages to the window, so that their work runs in the same handler.
 */
#include "shell/game_window.h"

#include <algorithm>
#include <filesystem>

#include "platform/system/clock.h"
#include "platform/system/codepage.h"
#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "platform/window/file_dialog.h"
#include "platform/window/line_edit.h"
#include "shell/app_settings.h"
#include "shell/engine_lock.h"
#include "shell/engine_window_hooks.h"
#include "shell/file_utils.h"
#include "shell/font_slot.h"
#include "shell/save_menu_watcher.h"
#include "shell/window_graphics.h"

GameWindowHooks gGameWindowHooks;
// Owned through the create and destroy functions below; null before the first and after the
// second.
GameWindow* gGameWindow = nullptr;

namespace {

constexpr char kConfirmCaption[] = "\x8A\x6D\x94\x46";  // 確認
constexpr char kQuitQuestion[] =                       // 終了します。よろしいですか？
    "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48";
constexpr char kTitleQuestion[] =  // タイトルへ戻りますか？
    "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xD6\x96\xDF\x82\xE8\x82\xDC\x82\xB7\x82\xA9\x81\x48";
constexpr char kSaveQuestion[] =  // セーブします。よろしいですか？
    "\x83\x5A\x81\x5B\x83\x75\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48";
constexpr char kLoadQuestion[] =  // ロードします。よろしいですか？
    "\x83\x8D\x81\x5B\x83\x68\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48";
constexpr char kSaveFailedText[] =  // セーブできませんでした。
    "\x83\x5A\x81\x5B\x83\x75\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";
constexpr char kSnapshotName[] = "savedata.---";
constexpr size_t kCaptionCommentMax = 255;
// A slot file of no more than its header holds nothing to restore.
constexpr uint64_t kSaveHeaderBytes = 72;

// Blocks until the player answers; anything but OK counts as no.
bool Ask(WindowHandle window, const char* text) {
  return MessageBox(window, text, kConfirmCaption, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TOPMOST) == IDOK;
}

void PopupTrackHook(WindowHandle window, uintptr_t menu, int32_t x, int32_t y, uint32_t flags) {
  MenuTrack(menu, window, x, y, flags);
}

// Returns 1 with the chosen name in the record. Returns 0, with the record's file name unchanged,
// for a null record, a cancelled dialog, or a name that CP932 cannot express or that is too long.
LRESULT SaveFileDialogHook(WindowHandle window, LPARAM lParam) {
  auto* record = reinterpret_cast<SaveFileDialogRecord*>(lParam);
  if (!record) return 0;
  SaveFileDialogRequest request;
  request.owner = record->owner ? record->owner : window;
  request.title = record->title;
  request.proposedName = record->file;
  request.flags = record->flags;
  std::string chosen;
  if (!SaveFileDialogRun(request, chosen)) return 0;
  // The program's file names are CP932 and fit the record's buffer.
  const std::optional<std::string> name = Utf8ToCp932(chosen);
  if (!name || name->size() > kSaveFileDialogPathMax) return 0;
  record->file = *name;
  return 1;
}

// Whether a slot file can be loaded at all: it opens and holds more than its header.
bool SaveSlotLoadable(uint32_t slot) {
  const std::optional<std::string> path = PathResolve(SaveSlotFileName(slot));
  if (!path) return false;
  if (FileSystemKind(*path) != FileKind::File) return false;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(*path, error);
  // A file of 72 bytes is refused and one of 73 is accepted; a size that cannot be read counts as
  // not loadable.
  return !error && size > kSaveHeaderBytes;
}

}  // namespace

GameWindow::GameWindow() {
  exStyle = WS_EX_APPWINDOW;
  style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

GameWindow::~GameWindow() {
  // The watcher was given the save and load menu handles, so it is finished and released before
  // those menus are destroyed below.
  if (watcher) watcher->Finish();
  watcher.reset();
  // The window goes first (its destroy handler still uses the menus).
  EngineWindowDestroyRequest(*this);
  // The direct destroy is for a window that still exists, and is made on the window system's main
  // thread only.
  if (const WindowHandle handle = window.load(); handle != 0 && WindowExists(handle) && WindowSystemIsMainThread())
    WindowDestroy(handle);
  // Goes through pointers to the members, so that each handle is zeroed as well as destroyed.
  for (MenuHandle* menu : {&menuResource, &saveMenu, &loadMenu, &fontMenu}) {
    if (*menu) MenuDestroy(*menu);
    *menu = 0;
  }
}

void GameWindowObjectCreate() {
  if (!gGameWindow) gGameWindow = new GameWindow;
}

void GameWindowObjectDestroy() {
  delete gGameWindow;
  gGameWindow = nullptr;
}

// Holds the calling thread for half a second and asks for a repaint both before and after that
// pause. The Enter key path does not come through here, which is why it has no pause.
void GameWindow::FullScreenSwitch(WindowHandle handle, bool on) {
  EngineWindowFullScreenSet(*this, on);
  WindowInvalidate(handle);
  ClockSleep(500);
  WindowInvalidate(handle);
  WindowActivate(handle);
}

// Gives the listeners a WM_DESTROY although the window stays open. Callers set their request or
// mode flag first, so that code whose wait ends here already finds the new state.
void GameWindow::ListenersEndWaits(WindowHandle handle) { ListenersDispatch(handle, WM_DESTROY, 0, 0); }

// Saves into a slot after asking the player. Once the run gate is closed, every path must come
// down to the gate opening at the end, so do not add an early return after that point.
void GameWindow::MenuSave(WindowHandle handle, uint32_t slot) {
  AppSettings& settings = *gAppSettings;
  if (settings.gSnapshotRequest || !settings.gSaveMenuEnabled) return;
  const GameWindowHooks& hooks = gGameWindowHooks;
  if (hooks.runGateClose) hooks.runGateClose();
  if (Ask(handle, kSaveQuestion)) {
    // Written only while the game thread stands still, at the gate or inside
    // a wait; requests and repaints go on being served meanwhile.
    if (EngineLockTake(menuSaveWaitMs, WindowMessagesProcess)) {
      std::string comment = SettingsTextBound(WindowCaptionGet(handle), kCaptionCommentMax);
      // An unset hook counts as 0, which is neither of the select kinds, so the choice falls
      // through to the sub menu test and then to an ordinary save.
      const uint32_t select = hooks.selectKind ? hooks.selectKind() : 0;
      const bool subMenu = hooks.currentSubMenuFrame && hooks.currentSubMenuFrame();
      if (select == 1 || select == 2) {
        // The moment the choice began: the select-point save.
        // Only a slot that took the copy gets the new comment.
        if (hooks.saveSlotCopy && hooks.saveSlotCopy(0, slot) && hooks.saveCommentSet)
          hooks.saveCommentSet(slot, comment);
      } else if (subMenu) {
        // The moment before the sub menu began: the snapshot.
        if (hooks.saveNamedImport && hooks.saveNamedImport(kSnapshotName, slot) && hooks.saveCommentSet)
          hooks.saveCommentSet(slot, comment);
      } else if (hooks.saveSlotWrite) {
        hooks.saveSlotWrite(slot, comment);
      }
      // Given back only in the branch that took it; the other branch never held the lock.
      EngineLockGive();
    } else {
      MessageBox(handle, kSaveFailedText, kConfirmCaption, MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
    }
  }
  if (hooks.runGateOpen) hooks.runGateOpen();
}

// Only requests the load; nothing is read here beyond the check of the slot file.
void GameWindow::MenuLoad(WindowHandle handle, uint32_t slot) {
  AppSettings& settings = *gAppSettings;
  if (settings.gSnapshotRequest) return;
  // A missing or empty slot would leave the story with nothing to run.
  if (!SaveSlotLoadable(slot)) return;
  if (!Ask(handle, kLoadQuestion)) return;
  // The slot goes in before the flag, so that the request is not raised while the previous slot
  // number still stands.
  settings.gLoadSlot = slot;
  settings.gLoadRequest = 1;
  ListenersEndWaits(handle);
}

// Carries out one menu command. Returns 0 for an id it knows, even when the command had nothing to
// do, and -1 for any other, which makes the message handler pass it to the base class.
LRESULT GameWindow::Command(WindowHandle handle, uint32_t id, LPARAM lParam) {
  AppSettings& settings = *gAppSettings;
  switch (id) {
    case kMenuFullScreen:
      if (!settings.gFullScreen) FullScreenSwitch(handle, true);
      return 0;
    case kMenuWindowMode:
      if (settings.gFullScreen) FullScreenSwitch(handle, false);
      return 0;
    case kMenuQuit:
      // Posted, so that this command returns first and the quit question is asked from the
      // WM_CLOSE case, as it is for Escape.
      WindowPost(handle, WM_CLOSE, 0, 0);
      return 0;
    // Smaller is faster: 60 is slow and 0 does not wait at all.
    case kMenuTextSpeedSlow: settings.gTextSpeed = 60; return 0;
    case kMenuTextSpeedNormal: settings.gTextSpeed = 30; return 0;
    case kMenuTextSpeedFast: settings.gTextSpeed = 1; return 0;
    case kMenuTextSpeedNoWait: settings.gTextSpeed = 0; return 0;
    case kMenuEffectSpeed: settings.gTransitionMode = 0; return 0;
    case kMenuEffectNormal: settings.gTransitionMode = 1; return 0;
    case kMenuEffectQuality: settings.gTransitionMode = 2; return 0;
    case kMenuTextWindowHide:
      WindowPost(handle, kMessageTextWindowHide, 0, 0);
      return 0;
    case kMenuSkip:
    case kMenuAlreadySkip:
    case kMenuAuto: {
      // One toggle serves three commands; the reference picks the flag that belongs to the id.
      std::atomic<uint8_t>& mode = id == kMenuSkip ? settings.gSkipMode
                                   : id == kMenuAlreadySkip ? settings.gAlreadySkipMode
                                                            : settings.gAutoMode;
      mode = mode ? 0 : 1;
      ListenersEndWaits(handle);
      input.space.Acknowledge();
      return 0;
    }
    case kMenuTitle:
      // A nonzero lParam skips the question, which lets a sender of the command return to the
      // title without asking.
      if (lParam != 0 || Ask(handle, kTitleQuestion)) {
        settings.gRestartRequest = 1;
        ListenersEndWaits(handle);
      }
      return 0;
    default:
      break;
  }
  // The slot number is the distance from the base, 0 to 999: an id of kMenuSaveSlotBase + 12 saves
  // to slot 12. The load ids below work alike.
  if (id >= kMenuSaveSlotBase && id < kMenuSaveSlotBase + 1000) {
    MenuSave(handle, id - kMenuSaveSlotBase);
    return 0;
  }
  if (id >= kMenuLoadSlotBase && id < kMenuLoadSlotBase + 1000) {
    MenuLoad(handle, id - kMenuLoadSlotBase);
    return 0;
  }
  if (id >= kMenuFontBase && id < kMenuFontBase + kFontMenuMax) {
    MenuItemState item;
    // The item's text is itself the face name to set, so an item that cannot be found changes
    // nothing.
    if (!MenuItemStateGet(fontMenu, id, item)) return 0;
    FontSlotsFaceSet(item.text);
    return 0;
  }
  return -1;  // not a command of the menu
}

// A case that breaks goes on to the base class at the end; one that returns keeps the message from
// it. Choose between the two with care when adding a case.
LRESULT GameWindow::HandleMessage(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  AppSettings& settings = *gAppSettings;
  switch (message) {
    case WM_CREATE:
      // The menus come first, since the watcher started below is handed their handles.
      MenuCreateAll();
      gEngineWindowHooks.popupMenuTrack = PopupTrackHook;
      gEngineWindowHooks.saveFileDialog = SaveFileDialogHook;
      watcher = std::make_unique<SaveMenuWatcher>(saveMenu, loadMenu);
      WorkerThreadStart(*watcher);
      break;
    case WM_DESTROY:
      if (watcher) watcher->Finish();
      settings.gExitRequest = 1;
      WindowQuitPost(0);
      break;
    case WM_ACTIVATE: {
      const ScreenInfo screen = ScreenInfoGet();
      // On a display of 8 bits per pixel or fewer the window goes full screen as soon as it is
      // activated. A depth of 0 is not counted as such a display.
      if (LoWord(wParam) != WA_INACTIVE && screen.bitsPerPixel > 0 && screen.bitsPerPixel <= 8 && !settings.gFullScreen)
        EngineWindowFullScreenSet(*this, true);
      break;
    }
    case WM_CLOSE: {
      // With Direct3D ready, full screen is left while the question is open and entered again
      // whatever the answer. Returning 0 on a refusal keeps the close from the base class, so the
      // window stays.
      const bool leaveFullScreen = settings.gFullScreen && WindowGraphicsCurrent().Direct3DReady();
      if (leaveFullScreen) EngineWindowFullScreenSet(*this, false);
      const bool quit = Ask(handle, kQuitQuestion);
      if (leaveFullScreen) EngineWindowFullScreenSet(*this, true);
      if (!quit) return 0;
      settings.gExitRequest = 1;
      break;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) WindowPost(handle, WM_CLOSE, 0, 0);
      break;
    case WM_SYSKEYUP:
      // Alt+Enter toggles full screen on the key's release, except while a movie listener is
      // registered.
      if (wParam == VK_RETURN) {
        {
          // Held for the scan only; the inner block ends before the full-screen switch.
          std::lock_guard lock(listenerLock);
          for (int32_t i = 0; i < listenerCount; ++i)
            if (listeners[static_cast<size_t>(i)] && listeners[static_cast<size_t>(i)]->kind == kListenerKindMovie) return 0;
        }
        // The key switches at once; the pause belongs to the menu commands.
        EngineWindowFullScreenSet(*this, !settings.gFullScreen);
        WindowInvalidate(handle);
        WindowActivate(handle);
        return 0;
      }
      break;
    case WM_DISPLAYCHANGE:
      if (settings.gDrawingMode == 0) {
        const int32_t width = static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam)));
        const int32_t height = static_cast<int32_t>(HiWord(static_cast<uintptr_t>(lParam)));
        // A display that now has exactly the client size is only repainted, and the stored desktop
        // size is left alone. With a client of 800x600, a change to 800x600 stores nothing, while
        // one to 1920x1080 is recorded as the desktop.
        if (width == clientWidth && height == clientHeight) {
          WindowInvalidate(handle);
        } else {
          settings.gDesktopBitsPerPixel = static_cast<int32_t>(wParam);
          settings.gDesktopHeight = height;
          settings.gDesktopWidth = width;
        }
      }
      break;
    case WM_INITMENUPOPUP:
      // Brings the items up to date just before the popup opens.
      MenuStateRefresh();
      break;
    case WM_COMMAND: {
      const LRESULT result = Command(handle, LoWord(wParam), lParam);
      if (result != -1) return result;
      break;
    }
    case WM_CTLCOLOREDIT:
      // The owned text input box: its colour over a transparent background.
      if (child && child->window && static_cast<WindowHandle>(lParam) == child->window.load()) {
        const uint32_t highlight = LineEditSystemHighlight();
        // The selection must differ from the text colour. It is the system highlight unless the
        // text has that very colour; then it is 0xFF0000, or 0 when the text is 0xFF0000 itself.
        const uint32_t selection = textBoxColour != highlight ? highlight : textBoxColour == 0xFF0000 ? 0 : 0xFF0000;
        LineEditColoursSet(child->window, textBoxColour, selection, textBoxColour);
        return 1;
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_SETCURSOR:
      WindowPost(handle, kMessageCursorShow, 0, 0);
      // Each mouse movement sets the same timer again, so the delay counts from the last one. A
      // delay of 0 sets no timer.
      if (const uint32_t delay = settings.gCursorAutoHideDelay) WindowTimerSet(handle, kCursorHideTimer, delay);
      break;
    case WM_TIMER:
      if (wParam == kCursorHideTimer) {
        // Killed at its first tick, since a window timer would otherwise go on firing.
        WindowTimerKill(handle, kCursorHideTimer);
        WindowPost(handle, kMessageCursorHide, 0, 0);
      }
      return 0;
    case MM_MCINOTIFY:
      // Only a piece that played to its end is replayed; one that was stopped or replaced reports
      // another code.
      if (wParam == MCI_NOTIFY_SUCCESSFUL && gGameWindowHooks.midiReplay)
        gGameWindowHooks.midiReplay(handle, lParam);
      break;
    case kMessageSavePopMenu:
    case kMessageLoadPopMenu:
    case kMessageFontPopMenu: {
      const MenuHandle menu = message == kMessageSavePopMenu ? saveMenu : message == kMessageLoadPopMenu ? loadMenu : fontMenu;
      int32_t x = XFromLParam(lParam), y = YFromLParam(lParam);
      // The senders pass client coordinates, while menu tracking takes screen coordinates.
      WindowClientToScreen(handle, x, y);
      MenuTrack(menu, handle, x, y, static_cast<uint32_t>(wParam));
      return 0;
    }
    default:
      break;
  }
  return EngineWindow::HandleMessage(handle, message, wParam, lParam);
}

// ---- senders ---------------------------------------------------------------

namespace {

// Gives 0 while there is no game window.
WindowHandle GameWindowHandle() { return gGameWindow ? gGameWindow->window.load() : 0; }

}  // namespace

// The flags travel as wParam and the point packed into lParam, 16 bits for each coordinate. The
// two requests below use the same layout.
void SavePopMenuRequest(uint32_t flags, int32_t x, int32_t y) {
  WindowSend(GameWindowHandle(), kMessageSavePopMenu, flags, MakeLParam(x, y));
}

void LoadPopMenuRequest(uint32_t flags, int32_t x, int32_t y) {
  WindowSend(GameWindowHandle(), kMessageLoadPopMenu, flags, MakeLParam(x, y));
}

void FontPopMenuRequest(uint32_t flags, int32_t x, int32_t y) {
  WindowSend(GameWindowHandle(), kMessageFontPopMenu, flags, MakeLParam(x, y));
}

// Kind 1 asks with OK alone, 2 with yes and no, and any other value with OK and cancel. It has to
// be a send, not a post: the message carries pointers into the caller's strings, and the answer
// comes back as its result.
int32_t ConfirmationRequest(int32_t kind, const std::string& caption, const std::string& text) {
  const uint32_t message = kind == 1 ? kMessageConfirmOk : kind == 2 ? kMessageConfirmYesNo : kMessageConfirmOkCancel;
  return static_cast<int32_t>(WindowSend(GameWindowHandle(), message, reinterpret_cast<WPARAM>(caption.c_str()),
                                         reinterpret_cast<LPARAM>(text.c_str())));
}

void CursorShowRequest() { WindowSend(GameWindowHandle(), kMessageCursorShow, 0, 0); }

void CursorHideRequest() { WindowSend(GameWindowHandle(), kMessageCursorHide, 0, 0); }

// The record is filled in place by the handler, so it must outlive the call, which a send
// guarantees.
LRESULT SaveFileDialogSend(SaveFileDialogRecord& record) {
  return WindowSend(GameWindowHandle(), kMessageSaveFileDialog, 0, reinterpret_cast<LPARAM>(&record));
}

LRESULT GameWindowCommandSend(uint32_t id, LPARAM lParam) { return WindowSend(GameWindowHandle(), WM_COMMAND, id, lParam); }

// Asks the player like any other close; a refusal comes back as 0.
LRESULT GameWindowCloseSend() { return WindowSend(GameWindowHandle(), WM_CLOSE, 0, 0); }
