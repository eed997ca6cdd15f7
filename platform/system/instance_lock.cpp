#include "platform/system/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/system/system_error.h"

namespace {

// 64-bit FNV-1a, twice with different bases, so that the file name stands
// for the whole name whatever its length or bytes.
uint64_t NameHash(std::string_view name, uint64_t basis) {
  uint64_t hash = basis;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

int OpenLockFile(const std::string& path) {
  // An existing file is opened without O_CREAT: in a sticky folder the kernel
  // may refuse O_CREAT on another user's file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      fchmod(fd, 0666);  // every user meets the same lock, whatever the umask
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

std::string InstanceLockPath(std::string_view name) {
  char hex[40];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(NameHash(name, 0xCBF29CE484222325ull)),
                static_cast<unsigned long long>(NameHash(name, 0x84222325CBF29CE4ull)));
  return TemporaryFolder() + "QuezSystemRunning-" + hex + ".lock";
}

InstanceLockResult InstanceLockAcquire(std::string_view name, InstanceLock& lock) {
  InstanceLockRelease(lock);
  const std::string path = InstanceLockPath(name);
  const int fd = OpenLockFile(path);
  if (fd < 0) {
    SystemLastErrorSet(errno);
    return InstanceLockResult::kUnavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    SystemLastErrorSet(error);
    return error == EWOULDBLOCK ? InstanceLockResult::kHeldElsewhere : InstanceLockResult::kUnavailable;
  }
  lock.fd = fd;
  lock.path = path;
  return InstanceLockResult::kAcquired;
}

void InstanceLockRelease(InstanceLock& lock) {
  if (lock.fd < 0) return;
  flock(lock.fd, LOCK_UN);
  close(lock.fd);
  lock.fd = -1;
  lock.path.clear();
}
