// What the window base class needs from the parts above it: the game thread
// (its priority drops while a popup menu is open), popup menu tracking and the
// save-file dialog. Start-up and the game window fill these in; while one is
// unset the window does without it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window/messages.h"

struct WorkerThread;
class EngineWindow;

struct EngineWindowHooks {
  std::atomic<WorkerThread*> gameThread{nullptr};
  // Tracks a popup menu at a screen point.
  std::atomic<void (*)(WindowHandle window, uintptr_t menu, int32_t x, int32_t y, uint32_t flags)> popupMenuTrack{
      nullptr};
  // Runs the save-file dialog for its record and returns its result.
  std::atomic<LRESULT (*)(WindowHandle window, LPARAM record)> saveFileDialog{nullptr};
  // Told of a window's destroy while its last picture is still there.
  std::atomic<void (*)(WindowHandle window)> windowDestroying{nullptr};
  // Told of every rectangle of a back buffer presented (null: all of it),
  // after the copy; tests record what the player saw.
  std::atomic<void (*)(EngineWindow& window, const WindowRect* rect)> presented{nullptr};
};

extern EngineWindowHooks gEngineWindowHooks;
