/*
 * Runs a loop that refreshes the slot items and then sleeps until the folder changes or Finish
 * wakes it. The texts set last are remembered per slot, so an unchanged slot costs no menu call
 * and no read of its comment. The same pass sets the save and load items, and a load item is
 * enabled only while its file exists.
 */
#include "shell/save_menu_watcher.h"

#include "platform/system/path.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"

namespace {

// The folder the slot files lie in, as a path of the file system.
std::string WatchedFolder() {
  const std::optional<std::string>& folder = gAppSettings->gSaveDataDirectory;
  if (!folder || folder->empty()) return ".";
  std::string name = *folder;
  if (name.back() == '\\') name.pop_back();
  std::optional<std::string> resolved = PathResolve(name);
  // Empty when the path cannot be resolved; the thread then opens no watch and tries again after a
  // second.
  return resolved ? *resolved : std::string();
}

}  // namespace

SaveMenuWatcher::SaveMenuWatcher(MenuHandle save, MenuHandle load)
    : WorkerThread(SaveMenuWatchThreadProc), saveMenu(save), loadMenu(load) {}

void SaveMenuWatcher::SlotTextsUpdate() {
  const int32_t count = std::min<int32_t>(MenuItemCount(saveMenu), static_cast<int32_t>(lastSet.size()));
  for (int32_t n = 1; n <= count; ++n) {
    bool exists = false;
    std::string text = SaveSlotMenuText(static_cast<uint32_t>(n), exists);
    std::string& last = lastSet[static_cast<size_t>(n - 1)];
    const std::string head = text.substr(0, kSlotTextCompared);
    // Compared before the comment is appended. The remembered texts start empty, so the first pass
    // sets each item.
    if (head == last) continue;
    last = head;
    if (exists && gGameWindowHooks.saveCommentGet)
      text += gGameWindowHooks.saveCommentGet(static_cast<uint32_t>(n)).substr(0, kSlotCommentMax);
    MenuItemTextSet(saveMenu, kMenuSaveSlotBase + static_cast<uint32_t>(n), text);
    MenuItemTextSet(loadMenu, kMenuLoadSlotBase + static_cast<uint32_t>(n), text);
    MenuItemEnable(loadMenu, kMenuLoadSlotBase + static_cast<uint32_t>(n), exists);
  }
}

void SaveMenuWatcher::Finish() {
  // The flag is set before the wake, so the woken thread finds it and leaves its loop. The
  // destructor calls this while the watch and the texts the thread uses still exist.
  stopFlag = 1;
  watch.Wake();
  WorkerThreadClose(*this);
}

uint32_t SaveMenuWatchThreadProc(WorkerThread* record) {
  auto* watcher = static_cast<SaveMenuWatcher*>(record);
  while (!watcher->stopFlag) {
    if (!watcher->watch.IsWatching()) {
      const std::string folder = WatchedFolder();
      if (!folder.empty()) watcher->watch.Open(folder);
    }
    watcher->SlotTextsUpdate();
    // Tested again because Finish may have been called during the pass, and the wait below can
    // have no time limit.
    if (watcher->stopFlag) break;
    // A folder that cannot be watched (yet) is looked at again each second.
    watcher->watch.Wait(watcher->watch.IsWatching() ? -1 : 1000);
  }
  return 0;
}
