// Stands in for the system's directory change notification: a watch on one
// folder (not its subfolders) that reports when a file in it is created,
// deleted, renamed, written or has its times changed, plus a wake signal that
// another thread can give to end a wait early.
#pragma once

#include <cstdint>
#include <string>

enum class DirectoryWatchResult { kChanged, kWoken, kTimeout, kError };

class DirectoryWatch {
 public:
  DirectoryWatch();
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches the folder (UTF-8 path); false when it cannot be watched. The
  // wake signal works whether or not a folder is watched.
  bool Open(const std::string& folderUtf8);
  bool IsWatching() const { return watch_ >= 0; }
  // Waits up to timeoutMs (negative: without limit) for a change or the wake
  // signal. Changes that came together are reported once.
  DirectoryWatchResult Wait(int32_t timeoutMs);
  // Any thread: ends the current or next wait with kWoken.
  void Wake();
  void Close();

 private:
  int notify_ = -1;
  int watch_ = -1;
  int wake_ = -1;
};
