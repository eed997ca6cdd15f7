// The screen lock: held by whoever composes or presents a window's picture
// (the frame thread, the game thread, and the main thread's own updates).
// The graphics library takes the same lock. Never wait on the main thread
// (send, box, dialog) while holding it.
#pragma once

#include <mutex>

extern std::recursive_mutex gScreenLock;
