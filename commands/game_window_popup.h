// The game window's popup menu, which views that use the right button take
// away for their time. Read and written on the main thread.
#pragma once

#include <cstdint>

#include "platform/window/window.h"
#include "shell/game_window.h"

inline uintptr_t PopupMenuGet() {
  return static_cast<uintptr_t>(WindowMainThreadCall([] {
    return static_cast<intptr_t>(gGameWindow != nullptr ? gGameWindow->popupMenu : 0);
  }));
}

inline void PopupMenuSet(uintptr_t menu) {
  WindowMainThreadCall([menu] {
    if (gGameWindow != nullptr) gGameWindow->popupMenu = menu;
    return intptr_t{0};
  });
}
