// A picture of the game window as it was last presented, written when the
// game main ends, for runs without a player (FERNMOOR_SCREENSHOT names the
// BMP file to write; unset: nothing is written).
#pragma once

#include "platform/window/messages.h"

constexpr const char* kScreenshotVariable = "FERNMOOR_SCREENSHOT";

// Writes the game window's present buffer to the file the variable names.
// False when the variable is set and no picture could be written.
bool ScreenshotWriteFromEnvironment();

// The same at a scripted input's screenshot step (main thread): that picture is
// the one kept, and the later writes leave it.
void ScreenshotWriteOnRequest();

// The same when the game window is being destroyed (closed by the player, for
// one), so that its last picture is written however the game ends.
void ScreenshotWriteAtDestroy(WindowHandle window);
