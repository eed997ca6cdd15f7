// The game window's right-click popup menu, which some commands take away
// for a while: read and written on the main thread, whose messages use it.
#pragma once

#include <cstdint>

#include "platform/window/window.h"
#include "shell/game_window.h"

inline uintptr_t GameWindowPopupMenuGet() {
  return static_cast<uintptr_t>(WindowMainThreadCall(
      [] { return static_cast<intptr_t>(gGameWindow != nullptr ? gGameWindow->popupMenu : 0); }));
}

inline void GameWindowPopupMenuSet(uintptr_t menu) {
  WindowMainThreadCall([menu] {
    if (gGameWindow != nullptr) gGameWindow->popupMenu = menu;
    return intptr_t{0};
  });
}
