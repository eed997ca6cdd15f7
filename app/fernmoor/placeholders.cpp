/*
 * Deletes files of the save data directory: a slot number or a name becomes a file name, and one
 * shared helper resolves and deletes it.
 */
#include "app/fernmoor/placeholders.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "shell/app_settings.h"

namespace {

bool SaveDirectoryFileDelete(const std::string& fileName) {
  const std::string name = gAppSettings->gSaveDataDirectory.value_or("") + fileName;
  const std::optional<std::string> path = PathResolve(name);
  return path && FileSystemDeleteFile(*path);
}

}  // namespace

bool PlaceholderSaveSlotDelete(uint32_t slot) {
  char name[32];
  // At least three digits: slot 7 gives savedata.007, slot 1000 savedata.1000.
  std::snprintf(name, sizeof name, "savedata.%03u", slot);
  return SaveDirectoryFileDelete(name);
}

bool PlaceholderSaveNamedDelete(std::string_view name) { return SaveDirectoryFileDelete(std::string(name)); }
