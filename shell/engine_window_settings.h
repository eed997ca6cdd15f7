// The settings and start-up state the window base class reads: key codes,
// cursors, the full-screen, skip and auto flags, the transition mode,
// vertical sync, the application window and the game thread.
//
// Placeholder until the application settings object exists: these fields
// stand in for the ones of the settings, which will take their place (one
// instance, set by start-up; every field may be read from any thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window/cursor.h"
#include "platform/window/messages.h"

struct WorkerThread;

struct EngineWindowSettings {
  // Virtual-key codes of Ctrl, Enter, Space, Left and Right.
  std::atomic<uint32_t> keyControl{VK_CONTROL};
  std::atomic<uint32_t> keyReturn{VK_RETURN};
  std::atomic<uint32_t> keySpace{VK_SPACE};
  std::atomic<uint32_t> keyLeft{VK_LEFT};
  std::atomic<uint32_t> keyRight{VK_RIGHT};
  std::atomic<CursorHandle> normalCursor{0};  // 0: the arrow
  std::atomic<uint8_t> fullScreen{0};
  std::atomic<uint8_t> skipMode{0};
  std::atomic<uint8_t> autoMode{0};
  std::atomic<int32_t> transitionMode{2};
  std::atomic<uint8_t> verticalSync{0};
  std::atomic<WindowHandle> appWindow{0};
  std::atomic<WorkerThread*> gameThread{nullptr};
  // Reloads the cursors after a full-screen switch (none: nothing to reload).
  std::atomic<void (*)()> cursorsReload{nullptr};
  // Tracks a popup menu at a screen point (none: no menus yet).
  std::atomic<void (*)(WindowHandle window, uintptr_t menu, int32_t x, int32_t y, uint32_t flags)> popupMenuTrack{
      nullptr};
  // Runs the save-file dialog for its record; its result (none: 0).
  std::atomic<LRESULT (*)(WindowHandle window, LPARAM record)> saveFileDialog{nullptr};
};

extern EngineWindowSettings gEngineWindowSettings;
