// Replaces a file so that it is never left torn: the new content goes to a
// temporary file in the same folder, every write is checked, the data is
// flushed to the disk, and only then is the temporary renamed over the old file.
// On any failure the old file stays as it was, the temporary is removed, the
// OS error is the last error, and the result is false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

//
// The temporary is named after the target, "<name>.tmp-XXXXXX", with the name
// shortened where the whole would not fit the system's name limit. A writer
// holds a lock on its temporary, so that one left by a crash (unlocked) can be
// told from one being written: every writer first removes the stale
// temporaries of its target.
bool AtomicFileReplace(const std::string& path, std::span<const uint8_t> data);

// Removes the stale temporaries that writes of path left behind (only names
// of the writers' own pattern, only regular files no writer holds).
void AtomicFileStaleRemove(const std::string& path);

// Makes writes beyond the process's file-size limit fail with an error (EFBIG)
// instead of ending the process, so that they take the normal failure path.
// Called once at the start of each program.
void FileSizeLimitSignalIgnore();

// The same, for content written in pieces: Append any number of times, then
// Commit. Dropping the writer without a successful Commit leaves the old file.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();  // abandons an uncommitted write
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  bool Append(std::span<const uint8_t> data);
  // Overwrites bytes already appended (a header completed at the end).
  bool WriteAt(uint64_t offset, std::span<const uint8_t> data);
  // Flushes, renames over the target and flushes the folder. False when any
  // earlier append failed or any of these steps fails.
  bool Commit();

 private:
  void Abandon();
  // Appends at the end (offset < 0) or writes at offset.
  bool WriteAll(std::span<const uint8_t> data, int64_t offset);

  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
};
