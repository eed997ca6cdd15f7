// The cursor commands: showing and hiding the cursor, loading the normal and
// the select cursor, the auto-hide delay, and reading and moving the mouse
// position in game-screen coordinates.
#pragma once

// Registers CursorShow, CursorHide, CursorLoad, CursorAutoHide,
// MouseXPointGet, MouseYPointGet and MousePointSet.
void CursorCommandsRegister();

// The game window takes the normal cursor of the settings as its class
// cursor and shows it at once (on the main thread).
void GameWindowNormalCursorApply();
