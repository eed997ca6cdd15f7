/*
 * Opens a regular file for reading, remembers the size it had then, and serves exact reads at an
 * offset. Descriptor and size travel together: a successful open sets both, while closing or
 * moving away resets them to -1 and 0. A failed open leaves the reader closed, because the earlier
 * file is closed first.
 */
#include "platform/system/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/system/system_error.h"

FileReader::~FileReader() { Close(); }

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool FileReader::Open(const std::string& path) {
  Close();
  // Not blocking: a FIFO or device under the name must not hang the opener;
  // it is refused below like anything that is not a regular file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SystemLastErrorFromErrno();
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // Recorded before close, which may overwrite errno.
    SystemLastErrorFromErrno();
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SystemLastErrorSet(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

void FileReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool FileReader::ReadAt(uint64_t offset, void* data, size_t size) {
  if (fd_ < 0) {
    SystemLastErrorSet(EBADF);
    return false;
  }
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    // off_t is signed, so a larger offset would turn negative in the cast below. The test is
    // repeated as offset grows; a read of zero bytes skips the loop and succeeds.
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
      SystemLastErrorSet(EINVAL);
      return false;
    }
    ssize_t n = pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      SystemLastErrorFromErrno();
      return false;
    }
    // On this failure the first part of data may already be filled.
    if (n == 0) {
      SystemLastErrorSet(EIO);  // the file ended first
      return false;
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}
