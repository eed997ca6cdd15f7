// Popup menus: the menu records and the tracking sequence. The menus are
// shown by the UI responder (the real toolkit menu or an answer by rule).
#include "platform/window/menu.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/window/ui_responder.h"
#include "platform/window/window.h"

namespace {

struct MenuRecord {
  std::vector<MenuItemSpec> items;
};

// Guards gMenus, gNextMenu and the items of every record. It has to be recursive, since
// MenuDestroy and MenuItemRemove call themselves for submenus while still holding it.
std::recursive_mutex gMenusLock;
std::map<MenuHandle, std::unique_ptr<MenuRecord>> gMenus;
MenuHandle gNextMenu = 0x20000;

// The caller holds gMenusLock for as long as it uses the pointer, because MenuDestroy on another
// thread frees the record.
MenuRecord* Find(MenuHandle menu) {
  auto it = gMenus.find(menu);
  return it == gMenus.end() ? nullptr : it->second.get();
}

// The item with the id in the menu or its submenus.
MenuItemSpec* FindItem(MenuHandle menu, uint32_t id, int depth = 0) {
  MenuRecord* record = Find(menu);
  // The first menu has depth 0 and one at depth 17 is not entered, so the search ends even if
  // submenus come to form a ring.
  if (!record || depth > 16) return nullptr;
  // All items of this menu are tried before a submenu is entered, so when an id occurs twice, the
  // one here wins. Separators are passed over; one with the default id 0 would otherwise answer a
  // search for 0.
  for (MenuItemSpec& item : record->items)
    if (!(item.flags & MF_SEPARATOR) && item.id == id) return &item;
  for (MenuItemSpec& item : record->items)
    if (item.submenu)
      if (MenuItemSpec* found = FindItem(item.submenu, id, depth + 1)) return found;
  return nullptr;
}

MenuItemState StateOf(const MenuItemSpec& item) {
  MenuItemState state;
  state.id = item.id;
  state.text = item.text;
  state.checked = (item.flags & MF_CHECKED) != 0;
  // Either flag alone disables an item, which is why MenuItemEnable clears both but sets only
  // MF_GRAYED.
  state.enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
  state.separator = (item.flags & MF_SEPARATOR) != 0;
  state.submenu = item.submenu;
  return state;
}

// Copies the menu and its submenus into a tree of values that the responder can use without the
// lock. The caller holds gMenusLock. A submenu that no longer exists leaves its item with popup
// set and no children.
std::vector<PopupMenuItem> Snapshot(MenuHandle menu, int depth = 0) {
  std::vector<PopupMenuItem> items;
  MenuRecord* record = Find(menu);
  if (!record || depth > 16) return items;
  for (const MenuItemSpec& spec : record->items) {
    const MenuItemState state = StateOf(spec);
    PopupMenuItem item;
    item.id = state.id;
    item.text = state.text;
    item.checked = state.checked;
    item.enabled = state.enabled;
    item.separator = state.separator;
    item.popup = spec.submenu != 0;
    if (spec.submenu) item.children = Snapshot(spec.submenu, depth + 1);
    items.push_back(std::move(item));
  }
  return items;
}

void SubmenusInit(WindowHandle owner, MenuHandle menu, int depth = 0) {
  if (depth > 16) return;
  // The handles are copied under the lock and the messages sent after its release, because the
  // owner's procedure may change the menus in answer to them. Walking record->items across the
  // sends could leave a dead iterator.
  std::vector<MenuHandle> submenus;
  {
    std::lock_guard lock(gMenusLock);
    if (MenuRecord* record = Find(menu))
      for (const MenuItemSpec& item : record->items)
        if (item.submenu) submenus.push_back(item.submenu);
  }
  for (size_t i = 0; i < submenus.size(); ++i) {
    WindowSend(owner, WM_INITMENUPOPUP, submenus[i], static_cast<LPARAM>(i));
    // The submenu's items are read only after the owner has handled its message, so submenus added
    // by that handler are announced too.
    SubmenusInit(owner, submenus[i], depth + 1);
  }
}

}  // namespace

MenuHandle MenuCreate() {
  std::lock_guard lock(gMenusLock);
  const MenuHandle handle = gNextMenu;
  // Handles run 0x20000, 0x20004, 0x20008 and are not reused after MenuDestroy, so a stale one
  // finds nothing instead of another menu.
  gNextMenu += 4;
  gMenus[handle] = std::make_unique<MenuRecord>();
  return handle;
}

bool MenuDestroy(MenuHandle menu) {
  std::lock_guard lock(gMenusLock);
  auto it = gMenus.find(menu);
  if (it == gMenus.end()) return false;
  // The record leaves the map before its submenus are destroyed. If one of them leads back here,
  // the nested call finds no entry and returns false, which ends the recursion.
  std::unique_ptr<MenuRecord> record = std::move(it->second);
  gMenus.erase(it);
  for (const MenuItemSpec& item : record->items)
    if (item.submenu) MenuDestroy(item.submenu);
  return true;
}

bool MenuExists(MenuHandle menu) {
  std::lock_guard lock(gMenusLock);
  return Find(menu) != nullptr;
}

bool MenuItemAppend(MenuHandle menu, const MenuItemSpec& item) { return MenuItemInsert(menu, INT32_MAX, item); }

bool MenuItemInsert(MenuHandle menu, int32_t position, const MenuItemSpec& item) {
  std::lock_guard lock(gMenusLock);
  MenuRecord* record = Find(menu);
  // A submenu must exist before the item that opens it is inserted, and a menu cannot be its own
  // submenu.
  if (!record || (item.submenu && (item.submenu == menu || !Find(item.submenu)))) return false;
  MenuItemSpec copy = item;
  if (copy.submenu) copy.flags |= MF_POPUP;
  // With 3 items, the positions -1, 3 and INT32_MAX (from MenuItemAppend) all give 3 and append,
  // while 1 inserts between the first and the second.
  const size_t at = position < 0 ? record->items.size()
                                 : std::min(static_cast<size_t>(position), record->items.size());
  record->items.insert(record->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  return true;
}

bool MenuItemRemove(MenuHandle menu, uint32_t id) {
  std::lock_guard lock(gMenusLock);
  MenuRecord* record = Find(menu);
  if (!record) return false;
  for (auto it = record->items.begin(); it != record->items.end(); ++it) {
    if (!(it->flags & MF_SEPARATOR) && it->id == id) {
      // The erase invalidates the iterator, so the loop must not go on; only the first match is
      // removed.
      record->items.erase(it);
      return true;
    }
  }
  for (const MenuItemSpec& item : record->items)
    if (item.submenu && MenuItemRemove(item.submenu, id)) return true;
  return false;
}

int32_t MenuItemCount(MenuHandle menu) {
  std::lock_guard lock(gMenusLock);
  MenuRecord* record = Find(menu);
  // An unknown menu gives -1, an empty one 0.
  return record ? static_cast<int32_t>(record->items.size()) : -1;
}

MenuHandle MenuSubmenuGet(MenuHandle menu, int32_t position) {
  std::lock_guard lock(gMenusLock);
  MenuRecord* record = Find(menu);
  // The result 0 covers an unknown menu, a position out of range and an item without a submenu.
  if (!record || position < 0 || static_cast<size_t>(position) >= record->items.size()) return 0;
  return record->items[static_cast<size_t>(position)].submenu;
}

bool MenuItemSubmenuSet(MenuHandle menu, uint32_t id, MenuHandle submenu) {
  std::lock_guard lock(gMenusLock);
  MenuItemSpec* item = FindItem(menu, id);
  if (!item || (submenu && !Find(submenu))) return false;
  // Only the link changes: a submenu replaced here stays in gMenus until MenuDestroy is called for
  // it.
  item->submenu = submenu;
  if (submenu)
    item->flags |= MF_POPUP;
  else
    item->flags &= ~MF_POPUP;
  return true;
}

bool MenuItemCheck(MenuHandle menu, uint32_t id, bool checked) {
  std::lock_guard lock(gMenusLock);
  MenuItemSpec* item = FindItem(menu, id);
  if (!item) return false;
  if (checked)
    item->flags |= MF_CHECKED;
  else
    item->flags &= ~MF_CHECKED;
  return true;
}

bool MenuItemEnable(MenuHandle menu, uint32_t id, bool enabled) {
  std::lock_guard lock(gMenusLock);
  MenuItemSpec* item = FindItem(menu, id);
  if (!item) return false;
  if (enabled)
    item->flags &= ~(MF_GRAYED | MF_DISABLED);
  else
    item->flags |= MF_GRAYED;
  return true;
}

bool MenuItemTextSet(MenuHandle menu, uint32_t id, const std::string& textCp932) {
  std::lock_guard lock(gMenusLock);
  MenuItemSpec* item = FindItem(menu, id);
  if (!item) return false;
  item->text = textCp932;
  return true;
}

bool MenuItemStateGet(MenuHandle menu, uint32_t id, MenuItemState& state) {
  std::lock_guard lock(gMenusLock);
  MenuItemSpec* item = FindItem(menu, id);
  if (!item) return false;
  state = StateOf(*item);
  return true;
}

std::vector<MenuItemState> MenuItemsGet(MenuHandle menu) {
  std::lock_guard lock(gMenusLock);
  std::vector<MenuItemState> states;
  if (MenuRecord* record = Find(menu))
    for (const MenuItemSpec& item : record->items) states.push_back(StateOf(item));
  return states;
}

uint32_t MenuTrack(MenuHandle menu, WindowHandle owner, int32_t screenX, int32_t screenY, uint32_t flags) {
  if (!WindowSystemIsMainThread() || !MenuExists(menu)) return 0;
  WindowSend(owner, WM_ENTERMENULOOP, 1, 0);
  WindowSend(owner, WM_INITMENUPOPUP, menu, 0);
  SubmenusInit(owner, menu);
  PopupMenuRequest request;
  request.owner = owner;
  request.x = screenX;
  request.y = screenY;
  request.flags = flags;
  {
    // The copy is taken after the init messages, so it holds what the owner changed in answer to
    // them. The lock is released before the menu is shown, or other threads would wait for it as
    // long as the menu is open.
    std::lock_guard lock(gMenusLock);
    request.items = Snapshot(menu);
  }
  uint32_t chosen = UiResponderCurrent().AnswerPopupMenu(request);
  // Only an enabled command item counts.
  const PopupMenuItem* item = chosen ? PopupMenuItemFind(request.items, chosen) : nullptr;
  // The answer is checked against the snapshot that was shown, not against the menu as it may be
  // by now.
  if (!item || !item->enabled) chosen = 0;
  WindowSend(owner, WM_EXITMENULOOP, 1, 0);
  if (chosen && !(flags & TPM_RETURNCMD)) WindowPost(owner, WM_COMMAND, chosen, 0);
  return chosen;
}
