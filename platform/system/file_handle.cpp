/*
 * Wraps one file descriptor for reads and writes at explicit offsets. Open accepts regular files
 * and must succeed before the other operations can work; closing or moving from a handle sets its
 * descriptor back to -1. Reads and writes loop until the whole span is done and retry after a
 * signal. Write, sync and truncate first consult a process-wide hook, so a test can make the step
 * fail before the file is touched.
 */
#include "platform/system/file_handle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/system/system_error.h"

namespace {

std::mutex gHookMutex;
FileStepHook gHook;

// False (with EIO as the last error) when the test hook fails the step.
bool StepAllowed(FileStepKind kind) {
  // The hook is copied under the mutex and called after its release, so a hook may itself install
  // another one without deadlocking.
  FileStepHook hook;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = gHook;
  }
  if (hook && !hook(kind)) {
    SystemLastErrorSet(EIO);
    return false;
  }
  return true;
}

// Has to run before another call can change errno.
bool Fail() {
  SystemLastErrorFromErrno();
  return false;
}

}  // namespace

FileStepHook FileStepHookSet(FileStepHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  // After the swap the parameter holds the previous hook, which the caller can later put back.
  std::swap(gHook, hook);
  return hook;
}

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor and lose it.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool FileHandle::Open(const std::string& path, FileOpenMode mode) {
  Close();
  // Not blocking: a FIFO or device under the name must not hang the opener;
  // it is refused below like anything that is not a regular file.
  int flags = (mode == FileOpenMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  int fd;
  do {
    fd = open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail();
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // close may change errno, so the fstat error is carried across it for Fail to record.
    int saved = errno;
    close(fd);
    errno = saved;
    return Fail();
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    SystemLastErrorSet(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

void FileHandle::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool FileHandle::Size(uint64_t& size) const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return Fail();
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool FileHandle::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    // A short read continues where it stopped: if 10 bytes are wanted at offset 100 and the first
    // call returns 4, the next asks for 6 at 104.
    ssize_t n = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // Zero means the file ended before the span was full. pread sets no errno for that, so an
    // error is chosen here.
    if (n == 0) {
      SystemLastErrorSet(EIO);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileHandle::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  if (!StepAllowed(FileStepKind::Write)) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (n == 0) {
      SystemLastErrorSet(ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileHandle::Sync() {
  if (!StepAllowed(FileStepKind::Sync)) return false;
  if (fsync(fd_) != 0) return Fail();
  return true;
}

bool FileHandle::Truncate(uint64_t size) {
  if (!StepAllowed(FileStepKind::Truncate)) return false;
  int rc;
  do {
    rc = ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Fail();
  return true;
}

bool FileHandle::LockExclusive() {
  int rc;
  do {
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to this open of
    // the file, so a second handle on the same file conflicts even within one process.
    rc = flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Fail();
  return true;
}
