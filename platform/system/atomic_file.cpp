#include "platform/system/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system/system_error.h"

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  tempPath_ = path + ".tmp-XXXXXX";
  fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    failed_ = true;
    SystemLastErrorSet(static_cast<uint32_t>(error_));
    return;
  }
  // Keep the old file's permissions; a new file gets the usual ones.
  struct stat old {};
  mode_t mode = (stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  fchmod(fd_, mode);
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(tempPath_.c_str());
    fd_ = -1;
  }
}

bool AtomicFileWriter::WriteAll(std::span<const uint8_t> data, int64_t offset) {
  if (failed_ || fd_ < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const uint8_t* p = data.data() + done;
    const size_t left = data.size() - done;
    ssize_t n = offset < 0 ? write(fd_, p, left) : pwrite(fd_, p, left, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      failed_ = true;
      SystemLastErrorSet(static_cast<uint32_t>(error_));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::Append(std::span<const uint8_t> data) { return WriteAll(data, -1); }

bool AtomicFileWriter::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  return WriteAll(data, static_cast<int64_t>(offset));
}

bool AtomicFileWriter::Commit() {
  if (failed_ || fd_ < 0) {
    SystemLastErrorSet(static_cast<uint32_t>(error_ ? error_ : EBADF));
    Abandon();
    return false;
  }
  auto fail = [this] {
    error_ = errno;
    failed_ = true;
    SystemLastErrorSet(static_cast<uint32_t>(error_));
    Abandon();
    return false;
  };
  if (fsync(fd_) != 0) return fail();
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    int saved = errno;
    unlink(tempPath_.c_str());
    errno = saved;
    return fail();
  }
  if (rename(tempPath_.c_str(), path_.c_str()) != 0) {
    int saved = errno;
    unlink(tempPath_.c_str());
    errno = saved;
    return fail();
  }
  // Make the rename itself durable.
  int dir = open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool AtomicFileReplace(const std::string& path, std::span<const uint8_t> data) {
  AtomicFileWriter writer(path);
  if (!writer.IsOpen()) return false;
  if (!writer.Append(data)) return false;
  return writer.Commit();
}
