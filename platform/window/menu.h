// Stands in for the system's popup menus: menus of items with command ids,
// texts (CP932; '&' marks the mnemonic, TAB starts the accelerator column),
// check marks, disabled items, separators and submenus, and tracking a menu
// at a screen point for a window.
//
// What the engine may rely on:
// - Menus and their items may be built and changed from any thread (one lock
//   guards every menu); tracking runs on the main thread only.
// - Commands by id search the submenus too. Removing an item keeps its
//   submenu; destroying a menu destroys its submenus.
// - MenuTrack sends WM_ENTERMENULOOP (wParam TRUE) to the window, then
//   WM_INITMENUPOPUP (wParam the menu, lParam its position) for the menu and
//   each of its submenus before they can show, then shows the menu (through
//   the UI responder: the real menu, or an answer by rule), then sends
//   WM_EXITMENULOOP. The click that closed the menu does not reach the
//   window. The chosen id, when it names an enabled command item, is then
//   posted to the window as WM_COMMAND (wParam the id, lParam 0) unless
//   TPM_RETURNCMD is given, and returned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/messages.h"

using MenuHandle = uintptr_t;  // 0 = none

// Item flags.
constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_SEPARATOR = 0x0800;

// Tracking flags.
constexpr uint32_t TPM_LEFTALIGN = 0x0000;
constexpr uint32_t TPM_RIGHTALIGN = 0x0008;
constexpr uint32_t TPM_RETURNCMD = 0x0100;

struct MenuItemSpec {
  uint32_t id = 0;
  std::string text;  // CP932
  uint32_t flags = MF_STRING;
  MenuHandle submenu = 0;  // with MF_POPUP
};

struct MenuItemState {
  uint32_t id = 0;
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool separator = false;
  MenuHandle submenu = 0;
};

MenuHandle MenuCreate();
bool MenuDestroy(MenuHandle menu);
bool MenuExists(MenuHandle menu);

bool MenuItemAppend(MenuHandle menu, const MenuItemSpec& item);
// Inserts before the item at position (past the end: appends).
bool MenuItemInsert(MenuHandle menu, int32_t position, const MenuItemSpec& item);
bool MenuItemRemove(MenuHandle menu, uint32_t id);
int32_t MenuItemCount(MenuHandle menu);
MenuHandle MenuSubmenuGet(MenuHandle menu, int32_t position);
bool MenuItemSubmenuSet(MenuHandle menu, uint32_t id, MenuHandle submenu);
bool MenuItemCheck(MenuHandle menu, uint32_t id, bool checked);
bool MenuItemEnable(MenuHandle menu, uint32_t id, bool enabled);
bool MenuItemTextSet(MenuHandle menu, uint32_t id, const std::string& textCp932);
bool MenuItemStateGet(MenuHandle menu, uint32_t id, MenuItemState& state);
// The items of a menu in order (submenus not included).
std::vector<MenuItemState> MenuItemsGet(MenuHandle menu);

// Main thread. Returns the id chosen, 0 when the menu was dismissed.
uint32_t MenuTrack(MenuHandle menu, WindowHandle owner, int32_t screenX, int32_t screenY, uint32_t flags);
