// Stands in for the system's named mutex that keeps a second copy of the
// program from running: a lock on a file in the system's temporary folder
// ($TMPDIR, else /tmp) whose file name is made from the lock's name, so that
// every process of every user that asks for the same name meets the same file.
//
// What the engine may rely on:
// - InstanceLockAcquire tests and takes the lock in one step: of two processes
//   asking at the same moment exactly one gets it.
// - The lock is held until InstanceLockRelease or the end of the process
//   (also when the process is killed).
// - Names are byte strings of any content and length; equal names give the
//   same lock, and the file name never holds anything but letters, digits,
//   '-' and '.'.
#pragma once

#include <string>
#include <string_view>

enum class InstanceLockResult {
  kAcquired,
  kHeldElsewhere,  // another process holds a lock of this name
  kUnavailable,    // the lock file cannot be opened; nothing is held
};

struct InstanceLock {
  int fd = -1;
  std::string path;  // of the lock file, UTF-8
};

// The lock file that stands for a name.
std::string InstanceLockPath(std::string_view name);

InstanceLockResult InstanceLockAcquire(std::string_view name, InstanceLock& lock);
// Lets the lock go (the file stays for the next start); nothing without a lock.
void InstanceLockRelease(InstanceLock& lock);
