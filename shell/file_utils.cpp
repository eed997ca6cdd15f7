/*
 * Answers questions about files and directories by game-side names, creates directory paths and
 * words file error messages. Every name goes through path resolution before the file system sees
 * it. The directory test is also the building block of path creation, which asks it about each
 * step before creating that step.
 */
#include "shell/file_utils.h"

#include <cstdio>

#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"
#include "shell/dbcs_string.h"

namespace {

// The name without a final single-byte '\' or '/'.
std::string_view WithoutFinalSeparator(std::string_view path) {
  // Steps by whole characters, so that a trail byte equal to '\' is not taken for a separator: for
  // the two bytes 83 5C, last stays 0, last + 1 is not 2, and the name is kept whole. A lone "\"
  // is kept too, as removing it would leave an empty name.
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size(); i += CodePageCharLength(path, i)) last = i;
  if (last != std::string_view::npos && last + 1 == path.size() && (path[last] == '\\' || path[last] == '/') &&
      path.size() > 1) {
    return path.substr(0, last);
  }
  return path;
}

bool DirectoryCreateOne(std::string_view path) {
  auto resolved = PathResolveForCreate(path);
  return resolved && FileSystemCreateDirectory(*resolved);
}

// Where the search for separators starts: after a leading separator, so that
// the root itself is never a step.
size_t FirstStepStart(std::string_view path) {
  size_t i = 0;
  while (i < path.size() && (path[i] == '\\' || path[i] == '/')) ++i;
  return i;
}

}  // namespace

bool FileTimesGet(std::string_view path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) {
  // Zeroed before anything can fail, so a caller that ignores the result reads 0. A null pointer
  // means that time is not wanted.
  if (creation) *creation = 0;
  if (lastAccess) *lastAccess = 0;
  if (lastWrite) *lastWrite = 0;
  auto resolved = PathResolve(path);
  if (!resolved) return false;
  FileTimes times;
  if (!FileSystemTimesGet(*resolved, times)) return false;
  if (creation) *creation = times.creation;
  if (lastAccess) *lastAccess = times.lastAccess;
  if (lastWrite) *lastWrite = times.lastWrite;
  return true;
}

bool FileExists(std::string_view path) {
  for (const PathMatch& match : PathFindMatches(path)) {
    if (match.kind != FileKind::Directory && match.kind != FileKind::None) return true;
  }
  return false;
}

bool DirectoryExists(std::string_view path) {
  for (const PathMatch& match : PathFindMatches(WithoutFinalSeparator(path))) {
    if (match.kind == FileKind::Directory) return true;
  }
  return false;
}

bool DirectoryCreatePath(std::string_view path) {
  if (DirectoryExists(path)) return true;
  // Enough when only the last directory is missing; the loop below is for missing parents.
  if (DirectoryCreateOne(path)) return true;
  // Creates one step for each separator, from the outermost in. For "a\b\" the prefixes are "a\"
  // (i = 0, found = 1) and then "a\b\" (i = 2, found = 1).
  for (size_t i = FirstStepStart(path); i < path.size();) {
    size_t found = StringFindCharDbcs(path.substr(i), '\\');
    size_t slash = StringFindCharDbcs(path.substr(i), '/');
    // npos is the largest size_t, so this picks the nearer separator even when one of the two
    // kinds is absent.
    if (slash < found) found = slash;
    if (found == std::string_view::npos) break;
    std::string_view prefix = path.substr(0, i + found + 1);
    if (!DirectoryExists(prefix) && !DirectoryCreateOne(prefix)) return false;
    i += found + 1;
  }
  return true;
}

std::string FileAccessErrorText(std::string_view name, uint32_t code) {
  return FileAccessErrorText(name, code, SystemErrorText(code));
}

std::string FileAccessErrorText(std::string_view name, uint32_t code, std::string_view comment) {
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "%x", code);
  std::string text = "filename:";
  text.append(name);
  text += "\nerrorcode:";
  text += codeText;
  text += "\n\nerrorcomment:";
  text.append(comment);
  return text;
}
