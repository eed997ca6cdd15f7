// The single-instance guard of the game program: one copy runs per working
// directory. The lock's name is "Global\QuezSystemRunning-" followed by the
// working directory with each path separator outside double-byte characters
// turned into "_"; a name of 260 characters or more keeps only the last
// characters of the directory, so that it is exactly 260 long.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/instance_lock.h"

constexpr char kInstanceMutexPrefix[] = "Global\\QuezSystemRunning-";
constexpr size_t kInstanceMutexNameMax = 260;

// The lock's name for a working directory given in UTF-8: the directory is
// spelt in CP932 (scanned double-byte-aware) when it has a CP932 spelling,
// else it keeps its UTF-8 bytes, in which a separator byte is always one.
std::string InstanceMutexNameBuild(std::string_view utf8Directory);

// The working directory (UTF-8); empty when it cannot be found.
std::string InstanceMutexDirectory();

// Tests and takes the lock of the working directory in one step; on success
// its handle goes into gAppSettings.
InstanceLockResult InstanceMutexAcquire();
// Lets the lock go; nothing when it is not held.
void InstanceMutexRelease();
