/*
 * Adds one line to an existing log in the install folder, restoring the old length if that fails.
 */
#include "update/setup_log.h"

#include <cstdint>
#include <string>

#include "platform/system/file_handle.h"
#include "platform/system/path.h"
#include "update/update_list.h"

bool SetupLogAppend(std::string_view path, std::string_view installFolder) {
  auto resolved = PathResolve(InstallPathJoin(installFolder, kSetupLogName));
  if (!resolved) return false;
  FileHandle log;
  uint64_t end = 0;
  // The old size is both the place to append at and the length to cut back to.
  if (!log.Open(*resolved, FileOpenMode::ReadWrite) || !log.Size(end)) return false;
  std::string line = "F\t";
  line.append(path);
  line += "\r\n";
  if (!log.WriteAt(end, {reinterpret_cast<const uint8_t*>(line.data()), line.size()}) || !log.Sync()) {
    log.Truncate(end);
    return false;
  }
  return true;
}
