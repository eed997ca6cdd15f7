/*
 * Answers file, directory and time queries through POSIX calls and hands back plain values: a
 * kind, a sorted listing, a success flag or filled-in fields. The listing falls back on the kind
 * lookup where the directory entry alone does not settle the type. File times pass through one
 * helper that shifts each stamp to local time and to the 1601 epoch.
 */
#include "platform/system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/system/system_error.h"

namespace {

FileKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISREG(mode)) return FileKind::File;
  return FileKind::Other;
}

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ULL;

// Uses the zone offset in force at the stamp's own moment, or 0 when the conversion fails. At
// UTC+1, tv_sec 0 and tv_nsec 500 give 0 + 3600 + 11644473600 = 11644477200 seconds, and so
// 116444772000000005 units.
uint64_t LocalFileTime(const struct statx_timestamp& ts) {
  time_t seconds = static_cast<time_t>(ts.tv_sec);
  struct tm local {};
  long offset = 0;
  if (localtime_r(&seconds, &local)) offset = local.tm_gmtoff;
  int64_t localSeconds = static_cast<int64_t>(ts.tv_sec) + offset + static_cast<int64_t>(kEpochDifference);
  // A moment before 1601 would wrap to a huge unsigned value, so it becomes 0.
  if (localSeconds < 0) return 0;
  return static_cast<uint64_t>(localSeconds) * 10000000ULL + ts.tv_nsec / 100;
}

}  // namespace

FileKind FileSystemKind(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link reports the kind of its target and a dangling one
  // reports None.
  if (stat(path.c_str(), &st) != 0) {
    SystemLastErrorFromErrno();
    return FileKind::None;
  }
  return KindOfMode(st.st_mode);
}

std::vector<DirectoryEntry> FileSystemListDirectory(const std::string& path) {
  std::vector<DirectoryEntry> entries;
  // An empty path lists the current directory; the prefix then stays empty too, so entry names
  // resolve against the same place.
  DIR* dir = opendir(path.empty() ? "." : path.c_str());
  if (!dir) {
    SystemLastErrorFromErrno();
    return entries;
  }
  const std::string prefix = path.empty() ? "" : (path.back() == '/' ? path : path + "/");
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FileKind kind = FileKind::Other;
    if (e->d_type == DT_DIR) {
      kind = FileKind::Directory;
    } else if (e->d_type == DT_REG) {
      kind = FileKind::File;
    } else {
      // Symbolic links and unknown types: take what they point at.
      kind = FileSystemKind(prefix + name);
    }
    entries.push_back({std::move(name), kind});
  }
  closedir(dir);
  // readdir gives no fixed order; sorting by bytes makes the listing repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

bool FileSystemCreateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) {
    SystemLastErrorFromErrno();
    return false;
  }
  return true;
}

bool FileSystemRename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    SystemLastErrorFromErrno();
    return false;
  }
  return true;
}

bool FileSystemDeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) {
    SystemLastErrorFromErrno();
    return false;
  }
  return true;
}

bool FileSystemTimesGet(const std::string& path, FileTimes& times) {
  // Cleared first, so a failed call leaves zeros and not the caller's old values.
  times = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SystemLastErrorFromErrno();
    return false;
  }
  struct statx sx {};
  int rc = statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx);
  int savedErrno = errno;
  close(fd);
  if (rc != 0) {
    errno = savedErrno;
    SystemLastErrorFromErrno();
    return false;
  }
  if (S_ISDIR(sx.stx_mode)) {
    SystemLastErrorSet(EISDIR);
    return false;
  }
  // The mask tells whether the file system supplied a birth time, so the bit is tested and not the
  // value.
  times.creation = LocalFileTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
  times.lastAccess = LocalFileTime(sx.stx_atime);
  times.lastWrite = LocalFileTime(sx.stx_mtime);
  return true;
}

bool SystemLocalTimeGet(LocalDateTime& out) {
  struct timespec now {};
  // One reading supplies both the seconds and the milliseconds, so they belong to the same
  // instant.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  struct tm local {};
  time_t seconds = now.tv_sec;
  if (!localtime_r(&seconds, &local)) return false;
  // struct tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2. The
  // weekday is passed on as it is, with Sunday as 0.
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  out.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  out.weekday = local.tm_wday;
  return true;
}
