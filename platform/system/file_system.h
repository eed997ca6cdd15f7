// Stands in for the system's file and directory services on UTF-8 paths that
// the path resolution has produced. Failures record the OS error as the last error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FileKind { None, File, Directory, Other };

FileKind FileSystemKind(const std::string& path);

struct DirectoryEntry {
  std::string name;  // UTF-8, as stored on disk
  FileKind kind;
};
// Entries of a directory without "." and "..", sorted by name; empty on failure.
std::vector<DirectoryEntry> FileSystemListDirectory(const std::string& path);

// Creates one directory; false when it cannot be created (also when it exists).
bool FileSystemCreateDirectory(const std::string& path);
// Renames a file over another in the same file system (replacing it).
bool FileSystemRename(const std::string& from, const std::string& to);

// Deletes one file; false when it cannot be deleted (also when it does not exist).
bool FileSystemDeleteFile(const std::string& path);

// File times as local file times: 100-ns intervals since 1601-01-01 in local time.
// The creation time is the birth time where the file system keeps one, else
// the last change time.
struct FileTimes {
  uint64_t creation = 0;
  uint64_t lastAccess = 0;
  uint64_t lastWrite = 0;
};
// Opens the file for reading and takes its times; false for a file that cannot
// be opened or for a directory.
bool FileSystemTimesGet(const std::string& path, FileTimes& times);

// Local date and time split into fields.
struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0, weekday = 0;
};
bool SystemLocalTimeGet(LocalDateTime& out);
