// Stands in for the system's read-only file handles: a file opened for
// reading (others may read and write it meanwhile), its size when it was
// opened, and exact reads at an offset. Failures record the OS error as the
// last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;

  // Opens a regular file by its UTF-8 path; false for a missing file, a
  // directory or anything else that is not a regular file.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  uint64_t Size() const { return size_; }

  // Reads exactly size bytes from offset; false on an error or when the file
  // ends first.
  bool ReadAt(uint64_t offset, void* data, size_t size);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};
