// Stands in for the system's file handles where a file is changed in place
// (an archive being patched, a log being appended to): an open file read and
// written at explicit offsets, with every write checked, flushes, truncation
// and an exclusive advisory lock. Paths are UTF-8 paths from the path
// resolution. Every failure records the OS error as the last error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

enum class FileOpenMode { Read, ReadWrite };

class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens an existing regular file; never creates one.
  bool Open(const std::string& path, FileOpenMode mode);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  bool Size(uint64_t& size) const;
  // Reads exactly out.size() bytes at offset; a short read is a failure.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const;
  // Writes all of data at offset or fails.
  bool WriteAt(uint64_t offset, std::span<const uint8_t> data);
  // Flushes the file's data to the disk.
  bool Sync();
  bool Truncate(uint64_t size);
  // Takes an exclusive advisory lock without waiting; false while another
  // holder has it. Released when the handle closes.
  bool LockExclusive();

 private:
  int fd_ = -1;
};

// Test seam: every write, flush and truncation of a FileHandle first asks the
// installed hook, which may let the step fail (false) or end the process.
enum class FileStepKind { Write, Sync, Truncate };
using FileStepHook = std::function<bool(FileStepKind)>;
// Installs a hook (empty = none) and returns the previous one.
FileStepHook FileStepHookSet(FileStepHook hook);
