// The thread that keeps the texts of the save and load slot items current:
// it builds every slot's text, changes the items whose first 32 bytes
// differ from what it set last, and waits for a change in the save
// directory (the working directory without one) or its wake signal.
#pragma once

#include <array>
#include <string>

#include "platform/system/file_watch.h"
#include "platform/window/menu.h"
#include "shell/worker_thread.h"

constexpr size_t kSlotTextCompared = 32;
constexpr size_t kSlotCommentMax = 256;

class SaveMenuWatcher : public WorkerThread {
 public:
  SaveMenuWatcher(MenuHandle saveMenu, MenuHandle loadMenu);
  ~SaveMenuWatcher() override { Finish(); }

  // One pass over the slots (the thread runs it after every change).
  void SlotTextsUpdate();
  // Wakes and stops the thread (waits up to 1000 ms).
  void Finish();

  MenuHandle saveMenu;
  MenuHandle loadMenu;
  DirectoryWatch watch;
  std::array<std::string, 10> lastSet;  // first 32 bytes of each slot's text
};

uint32_t SaveMenuWatchThreadProc(WorkerThread* record);
