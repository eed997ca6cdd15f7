// Game-screen coordinates of the mouse. The window system hands the engine
// client points already in game pixels, whatever the window's scale in full
// screen; a screen point becomes one through the inverse of the window's
// presentation.
#pragma once

#include <cstdint>

#include "platform/window/messages.h"

// Maps a screen point to the game screen of the window (any thread; the
// mapping runs on the main thread). A window that is gone leaves it unchanged.
void CursorScreenToGame(WindowHandle window, int32_t& x, int32_t& y);

// The cursor position in game-screen coordinates of the window.
void CursorGamePositionGet(WindowHandle window, int32_t& x, int32_t& y);
