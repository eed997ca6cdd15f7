/*
 * Reads whole files into memory for the game. The loader that knows archives asks them first and
 * falls back to the plain file reader, which resolves the name, checks the size and fills a buffer
 * of its own before it hands anything over.
 */
#include "shell/file_load.h"

#include <cerrno>
#include <new>
#include <string>

#include "platform/system/file_reader.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"
#include "shell/archive.h"

bool FileLoadWhole(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
  auto path = PathResolve(name);
  if (!path) {
    SystemLastErrorSet(ENOENT);
    return false;
  }
  FileReader file;
  if (!file.Open(*path)) return false;
  // The largest length let through is UINT32_MAX - 1, so the cast below loses nothing.
  if (file.Size() >= UINT32_MAX) {
    SystemLastErrorSet(EFBIG);
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(file.Size());
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
  if (!data) {
    SystemLastErrorSet(ENOMEM);
    return false;
  }
  if (length > 0 && !file.ReadAt(0, data.get(), length)) return false;
  data[length] = 0;
  buffer = std::move(data);
  size = length;
  return true;
}

bool ArchiveOrFileLoad(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
  std::string member(name);
  if (ArchiveFileLoad(member.c_str(), buffer, size)) return true;
  // Kept now, because the loose-file attempt puts its own error in its place.
  const uint32_t memberError = SystemLastErrorGet();
  if (FileLoadWhole(name, buffer, size)) return true;
  // A damaged or unreadable member is the cause to report, not the missing loose file.
  if (memberError != ENOENT && SystemLastErrorGet() == ENOENT) SystemLastErrorSet(memberError);
  return false;
}
