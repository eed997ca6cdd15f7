#include "app/fernmoor/placeholders.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"
#include "shell/game_window.h"

namespace {

std::optional<uint32_t> GameEndMs() {
  const char* text = std::getenv(kPlaceholderGameEndVariable);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end) return std::nullopt;
  return static_cast<uint32_t>(value);
}

bool SaveDirectoryFileDelete(const std::string& fileName) {
  const std::string name = gAppSettings->gSaveDataDirectory.value_or("") + fileName;
  const std::optional<std::string> path = PathResolve(name);
  return path && FileSystemDeleteFile(*path);
}

}  // namespace

uint32_t PlaceholderGameMain(WorkerThread& thread) {
  const std::optional<uint32_t> endMs = GameEndMs();
  const uint32_t start = ClockMs();
  gGameWindow->clientWidth = gAppSettings->gWindowWidth;
  gGameWindow->clientHeight = gAppSettings->gWindowHeight;
  gGameWindow->style |= WS_VISIBLE;
  EngineWindowCreateRequest(*gGameWindow);
  while (!thread.stopFlag && !gAppSettings->gExitRequest && !gAppSettings->gShutdownRequest) {
    if (endMs && ClockMs() - start >= *endMs) break;
    ClockSleep(10);
  }
  return 0;
}

bool PlaceholderSaveSlotDelete(uint32_t slot) {
  char name[32];
  std::snprintf(name, sizeof name, "savedata.%03u", slot);
  return SaveDirectoryFileDelete(name);
}

bool PlaceholderSaveNamedDelete(std::string_view name) { return SaveDirectoryFileDelete(std::string(name)); }
