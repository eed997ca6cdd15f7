/*
 * Replaces a file in one step, so that a reader finds either the old content or the new.
 * AtomicFileWriter creates a temporary beside the target, Append and WriteAt fill it, and Commit
 * syncs it and renames it over the target; without a successful Commit the destructor removes it.
 * The first failure is remembered and blocks later writes and the commit. A lock on the temporary
 * marks it as in use, which is how AtomicFileStaleRemove tells it from one left by a dead process.
 */
#include "platform/system/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/system/system_error.h"

namespace {

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
// folder.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

constexpr size_t kNameMax = 255;  // bytes of one name on the usual file systems
constexpr char kTempMark[] = ".tmp-";
constexpr size_t kTempRandom = 6;   // the XXXXXX that mkostemp fills in
// sizeof counts the closing zero, hence the -1: 5 + 6 = 11 bytes.
constexpr size_t kTempSuffix = sizeof kTempMark - 1 + kTempRandom;

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of the target's name that starts its temporaries: the whole name,
// or as much of it as leaves room for the suffix, cut before a UTF-8
// continuation byte.
std::string TempStem(const std::string& path) {
  std::string name = NameOf(path);
  if (name.size() + kTempSuffix <= kNameMax) return name;
  // 255 - 11 = 244 bytes remain. If the byte at 244 continues a character, the cut moves back to
  // that character's first byte and drops it whole.
  size_t keep = kNameMax - kTempSuffix;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

// Keeps the slash, and is empty for a bare name, so a file name can be appended directly.
std::string FolderPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsTempOf(const std::string& entry, const std::string& stem) {
  // The exact length keeps out temporaries of longer names: for "save", "save.tmp-Ab12Cd" has 4 +
  // 11 = 15 bytes and matches, "save.bak.tmp-Ab12Cd" does not.
  if (entry.size() != stem.size() + kTempSuffix || entry.compare(0, stem.size(), stem) != 0) return false;
  if (entry.compare(stem.size(), sizeof kTempMark - 1, kTempMark) != 0) return false;
  for (size_t i = entry.size() - kTempRandom; i < entry.size(); ++i) {
    char c = entry[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

mode_t CurrentUmask() {
  // The mask can be read only by setting it, so it is put straight back.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

void AtomicFileStaleRemove(const std::string& path) {
  const std::string folder = FolderPrefix(path);
  const std::string stem = TempStem(path);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTempOf(name, stem)) continue;
    const std::string temp = folder + name;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe of that name from blocking
    // the open.
    int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A live writer holds the lock, so this attempt fails and its file stays. The locks of a dead
    // process went with its descriptors.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(temp.c_str());
    close(fd);
  }
  closedir(dir);
}

// By default this signal ends the process when a write passes the file size limit. Ignored, the
// write fails with an error that WriteAll reports.
void FileSizeLimitSignalIgnore() { std::signal(SIGXFSZ, SIG_IGN); }

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  const int saved = errno;
  AtomicFileStaleRemove(path);
  errno = saved;
  for (int attempt = 0;; ++attempt) {
    // Built anew on each attempt, because mkostemp overwrites the X characters in place.
    tempPath_ = FolderPrefix(path) + TempStem(path) + kTempMark + std::string(kTempRandom, 'X');
    fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      failed_ = true;
      SystemLastErrorSet(static_cast<uint32_t>(error_));
      return;
    }
    // Locked while it is written; another writer's clean-up may have taken it
    // between its creation and the lock, and then it is made again.
    struct stat st {};
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && fstat(fd_, &st) == 0 && st.st_nlink > 0) break;
    close(fd_);
    fd_ = -1;
    // Attempts 0 to 3 make four tries. fd_ is already -1, so the destructor leaves the name alone.
    if (attempt == 3) {
      error_ = EAGAIN;
      failed_ = true;
      SystemLastErrorSet(static_cast<uint32_t>(error_));
      return;
    }
  }
  // Keep the old file's permissions; a new file gets the usual ones.
  struct stat old {};
  // mkostemp makes the file private to its owner, so the mode is set explicitly; with a mask of
  // 022 a new file gets 0644.
  mode_t mode = (stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  fchmod(fd_, mode);
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  // After a Commit fd_ is -1, so the destructor does not delete anything.
  if (fd_ >= 0) {
    unlink(tempPath_.c_str());
    close(fd_);
    fd_ = -1;
  }
}

bool AtomicFileWriter::WriteAll(std::span<const uint8_t> data, int64_t offset) {
  if (failed_ || fd_ < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const uint8_t* p = data.data() + done;
    const size_t left = data.size() - done;
    // A negative offset means the current file position. pwrite does not move that position, so
    // WriteAt leaves the place of the next Append unchanged. Either call may write only part, and
    // the loop sends the rest.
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
  // errno is saved first, since the unlink and close in Abandon may change it.
  auto fail = [this] {
    error_ = errno;
    failed_ = true;
    SystemLastErrorSet(static_cast<uint32_t>(error_));
    Abandon();
    return false;
  };
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  if (fsync(fd_) != 0) return fail();
  // A second descriptor keeps the temporary locked up to the rename.
  int lockFd = dup(fd_);
  // Both descriptors share one lock, so closing the first does not release it.
  if (lockFd < 0) return fail();
  int fd = fd_;
  // Cleared before the close so that Abandon cannot close the same descriptor again; failClosed
  // therefore removes the temporary itself.
  fd_ = -1;
  auto failClosed = [&] {
    int saved = errno;
    unlink(tempPath_.c_str());
    close(lockFd);
    errno = saved;
    return fail();
  };
  if (close(fd) != 0) return failClosed();
  if (rename(tempPath_.c_str(), path_.c_str()) != 0) return failClosed();
  close(lockFd);
  // Make the rename itself durable.
  int dir = open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so a failure here does not change the result.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool AtomicFileReplace(const std::string& path, std::span<const uint8_t> data) {
  AtomicFileWriter writer(path);
  if (!writer.IsOpen()) return false;
  // On an early return the writer's destructor removes the temporary and the old file stays as it
  // was.
  if (!writer.Append(data)) return false;
  return writer.Commit();
}
