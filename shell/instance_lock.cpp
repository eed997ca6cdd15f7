/*
 * Derives a mutex name from the working directory and holds the lock in one object private to this
 * code. The gMutex setting mirrors the lock: it becomes 1 only after a successful acquire and 0 on
 * release, and is left alone while no settings exist.
 */
#include "shell/instance_lock.h"

#include <filesystem>
#include <system_error>

#include "platform/system/codepage.h"
#include "shell/app_settings.h"

namespace {

InstanceLock gInstanceLock;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string InstanceMutexNameBuild(std::string_view utf8Directory) {
  std::string converted;
  std::optional<std::string> cp932 = Utf8ToCp932(utf8Directory);
  const bool doubleByteAware = cp932.has_value();
  converted = doubleByteAware ? *cp932 : std::string(utf8Directory);
  for (size_t i = 0; i < converted.size();) {
    // The second byte of a CP932 character can be 0x5C, the code of the backslash, so both bytes
    // are skipped together and such a character stays intact.
    if (doubleByteAware && CodePageIsLeadByte(static_cast<unsigned char>(converted[i])) && i + 1 < converted.size()) {
      i += 2;
      continue;
    }
    if (IsSeparator(converted[i])) converted[i] = '_';
    ++i;
  }
  const std::string prefix = kInstanceMutexPrefix;
  // The prefix has 25 bytes, so a directory of 240 bytes loses its first 5 to make 260. The end is
  // kept because it is what tells neighbouring directories apart.
  if (prefix.size() + converted.size() >= kInstanceMutexNameMax)
    converted.erase(0, prefix.size() + converted.size() - kInstanceMutexNameMax);
  return prefix + converted;
}

std::string InstanceMutexDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  return error ? std::string() : directory.string();
}

InstanceLockResult InstanceMutexAcquire() {
  const InstanceLockResult result = InstanceLockAcquire(InstanceMutexNameBuild(InstanceMutexDirectory()), gInstanceLock);
  if (result == InstanceLockResult::kAcquired && gAppSettings) gAppSettings->gMutex = 1;
  return result;
}

void InstanceMutexRelease() {
  InstanceLockRelease(gInstanceLock);
  if (gAppSettings) gAppSettings->gMutex = 0;
}
