// The game window: the visible window of the program, with the player's
// controls around the window base class: the right-click popup menu and its
// save, load and font submenus (whose slot texts a watcher thread keeps
// current), the confirmations, the full-screen and quit shortcuts, the cursor
// auto-hide, the MIDI loop and the menu requests of the game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/menu.h"
#include "shell/app_window.h"
#include "shell/engine_window.h"

// Ids of the popup menu, in the order the menu shows them.
constexpr uint32_t kMenuLoad = 40047;
constexpr uint32_t kMenuSave = 40046;
constexpr uint32_t kMenuFullScreen = 40005;
constexpr uint32_t kMenuWindowMode = 40006;
constexpr uint32_t kMenuTextSpeedSlow = 40012;
constexpr uint32_t kMenuTextSpeedNormal = 40013;
constexpr uint32_t kMenuTextSpeedFast = 40014;
constexpr uint32_t kMenuTextSpeedNoWait = 40015;
constexpr uint32_t kMenuEffectSpeed = 40021;
constexpr uint32_t kMenuEffectNormal = 40020;
constexpr uint32_t kMenuEffectQuality = 40019;
constexpr uint32_t kMenuTextWindowHide = 40050;
constexpr uint32_t kMenuSkip = 40016;
constexpr uint32_t kMenuAlreadySkip = 40024;
constexpr uint32_t kMenuAuto = 40044;
constexpr uint32_t kMenuTitle = 40023;
constexpr uint32_t kMenuQuit = 40010;
// Slot and font items.
constexpr uint32_t kMenuSaveSlotBase = 48000;  // + slot 1..10
constexpr uint32_t kMenuLoadSlotBase = 49000;
constexpr uint32_t kMenuFontBase = 47000;  // + face number
constexpr int32_t kSlotMenuItems = 10;
constexpr int32_t kFontMenuMax = 1000;

// The game window's timer that hides the cursor.
constexpr uintptr_t kCursorHideTimer = 0;
// MM_MCINOTIFY wParam: the MIDI file played to its end.
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;

// What the game window needs of the script engine, the save files and the
// MIDI player. Start-up fills these in (the script library
// through GameWindowEngineHooksInstall); while one is unset the window does
// without it as written beside it.
struct GameWindowHooks {
  // The run gate: closed, the interpreter stops before its next instruction.
  // Unset: there is no game thread to stop.
  void (*runGateClose)() = nullptr;
  void (*runGateOpen)() = nullptr;
  // Unset: no choice, skip kind 1, no sub-menu frame. The select kind and
  // the sub-menu mark are read only under the engine lock (shell/engine_lock.h);
  // the skip kind is the value the game thread publishes, read at any time.
  uint32_t (*selectKind)() = nullptr;  // 0 none, 1 Select, 2 MouseSelect
  int32_t (*currentSkipKind)() = nullptr;
  bool (*currentSubMenuFrame)() = nullptr;
  // Save files (the command library's), run on the main thread while it holds
  // the engine lock. Unset: nothing is written or copied and no comment is read.
  void (*saveSlotWrite)(uint32_t slot, const std::string& comment) = nullptr;
  bool (*saveSlotCopy)(uint32_t from, uint32_t to) = nullptr;
  bool (*saveNamedImport)(const std::string& name, uint32_t slot) = nullptr;
  bool (*saveCommentSet)(uint32_t slot, const std::string& comment) = nullptr;
  std::string (*saveCommentGet)(uint32_t slot) = nullptr;
  // Plays the remembered MIDI file again when device is the one playing.
  // Unset: no MIDI plays.
  void (*midiReplay)(WindowHandle window, LPARAM device) = nullptr;
};
extern GameWindowHooks gGameWindowHooks;

// How long a save from the menu waits for the game thread to be parked (at
// the gate or inside a wait) before it tells the player it cannot save.
constexpr uint32_t kMenuSaveParkWaitMs = 3000;

// The save-file dialog record of request 0x800F: the proposed name goes in,
// the chosen path (CP932, at most 2048 bytes) comes back in file.
struct SaveFileDialogRecord {
  WindowHandle owner = 0;
  std::string file;
  std::string title;
  uint32_t flags = 0;  // OFN_* (platform/window/file_dialog.h)
};
constexpr size_t kSaveFileDialogPathMax = 2048;

class SaveMenuWatcher;

class GameWindow : public EngineWindow {
 public:
  GameWindow();
  ~GameWindow() override;

  LRESULT HandleMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) override;

  MenuHandle menuResource = 0;  // menu 106; its first submenu is the popup
  MenuHandle saveMenu = 0;
  MenuHandle loadMenu = 0;
  MenuHandle fontMenu = 0;
  int32_t fontCount = 0;
  std::unique_ptr<SaveMenuWatcher> watcher;

  // The colour of the owned text input box, answered to its colour request.
  uint32_t textBoxColour = 0;
  // How long a save from the menu waits for the game thread to be parked.
  uint32_t menuSaveWaitMs = kMenuSaveParkWaitMs;

 private:
  LRESULT Command(WindowHandle window, uint32_t id, LPARAM lParam);
  void MenuCreateAll();
  void MenuStateRefresh();
  void FullScreenSwitch(WindowHandle window, bool on);
  void ListenersEndWaits(WindowHandle window);
  void MenuSave(WindowHandle window, uint32_t slot);
  void MenuLoad(WindowHandle window, uint32_t slot);
};

// The one game window object; none before GameWindowObjectCreate.
extern GameWindow* gGameWindow;
void GameWindowObjectCreate();
void GameWindowObjectDestroy();

// Builds menu 106: one popup item holding the popup menu with every id above.
MenuHandle GameWindowMenuLoad();
// Appends one enumerated face (UTF-8) to the font submenu as FontMenuEnumProc
// does; false once the enumeration must stop.
bool FontMenuEnumProc(GameWindow& window, const std::string& faceUtf8);

// The CP932 name of save slot n in the save directory.
std::string SaveSlotFileName(uint32_t slot);
// The slot item text: dated, missing ("--" line) or without a time.
std::string SaveSlotMenuText(uint32_t slot, bool& exists);

// Senders of the game window's requests (game thread; they wait for the main
// thread). The point is in client coordinates; flags 0 or TPM_RIGHTALIGN.
void SavePopMenuRequest(uint32_t flags, int32_t x, int32_t y);
void LoadPopMenuRequest(uint32_t flags, int32_t x, int32_t y);
void FontPopMenuRequest(uint32_t flags, int32_t x, int32_t y);
// "Confirmation": kind 0 OK/Cancel, 1 OK, 2 Yes/No; 1 for OK or Yes.
int32_t ConfirmationRequest(int32_t kind, const std::string& caption, const std::string& text);
void CursorShowRequest();
void CursorHideRequest();
// The save-file dialog; non-zero when the player chose a file.
LRESULT SaveFileDialogSend(SaveFileDialogRecord& record);
// A menu command sent by the game thread (full screen, window mode, title).
LRESULT GameWindowCommandSend(uint32_t id, LPARAM lParam = 0);
LRESULT GameWindowCloseSend();
