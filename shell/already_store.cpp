/*
 * Keeps one byte array for each pair of name and size, and loads and saves them all as one file.
 * AlreadyRecordGet hands out pointers into the arrays, and the file parser stores its rows through
 * that same lookup. Each record is allocated separately, so these pointers stay good while the
 * list grows. The recursive lock guards the list, but is not held by these functions while the
 * file is accessed. The unread mark set by a failed read is passed on to the next write.
 */
#include "shell/already_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/atomic_file.h"
#include "platform/system/codepage.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"
#include "shell/file_utils.h"
#include "shell/little_endian.h"
#include "shell/store_file_access.h"

AlreadyStore* gAlreadyStore = nullptr;

// A second call keeps the existing store and its records.
void AlreadyStoreInit() {
  if (!gAlreadyStore) gAlreadyStore = new AlreadyStore;
}

// The records go with the store, so a frame's alreadyRead pointer must not be used after this.
void AlreadyStoreRelease() {
  delete gAlreadyStore;
  gAlreadyStore = nullptr;
}

std::string AlreadyFilePath(const AlreadyStore& store) {
  return store.directory.value_or("") + kAlreadyFileName;
}

bool AlreadyRecordGet(AlreadyStore& store, std::string_view name, uint32_t size, uint8_t*& data) {
  std::lock_guard<std::recursive_mutex> lock(store.lock);
  for (const auto& record : store.records) {
    // Case is ignored in the name, but the size must match exactly: one script seen with 120 and
    // later 130 code entries has two records.
    if (record->size == size && CodePageCompareNoCase(record->name, name) == 0) {
      data = record->data.get();
      return true;
    }
  }
  auto record = std::make_unique<AlreadyRecord>();
  record->name = std::string(name);
  record->size = size;
  record->data = std::make_unique<uint8_t[]>(size);  // zero-filled
  data = record->data.get();
  store.records.push_back(std::move(record));
  return true;
}

namespace {

bool AlreadyFileParse(AlreadyStore& store, const std::vector<uint8_t>& file) {
  const uint64_t fileSize = file.size();
  if (fileSize < kAlreadyHeaderSize || std::memcmp(file.data(), kAlreadyMagic, kAlreadyMagicCompared) != 0)
    return false;
  const uint32_t rowCount = LeU32Get(&file[12]);
  const uint32_t indexOffset = LeU32Get(&file[16]);
  // A file without rows is a valid empty one, so this counts as success.
  if (rowCount < 1) return true;
  // Rows that lie outside the file are skipped; so are all past its end.
  uint64_t rowsInside = indexOffset <= fileSize ? (fileSize - indexOffset) / kAlreadyIndexRowSize : 0;
  // A row count too large for the file is cut down: with 40 bytes left from the index on, 16-byte
  // rows and a count of 5, two rows are read.
  uint64_t rows = std::min<uint64_t>(rowCount, rowsInside);
  for (uint64_t i = 0; i < rows; ++i) {
    const uint8_t* row = &file[indexOffset + i * kAlreadyIndexRowSize];
    const uint32_t nameOffset = LeU32Get(row);
    const uint32_t dataSize = LeU32Get(row + 8);
    const uint32_t dataOffset = LeU32Get(row + 12);
    // Offset 0 is the file's own header, so it cannot be a name.
    if (nameOffset == 0 || dataSize == 0) continue;
    // The data size is compared with what is left after its offset, which avoids a sum that could
    // wrap. In a 100-byte file, data at 90 may have 10 bytes but not 11.
    if (nameOffset >= fileSize || dataOffset > fileSize || fileSize - dataOffset < dataSize) continue;
    const void* nul = std::memchr(&file[nameOffset], 0, fileSize - nameOffset);
    if (!nul) continue;
    std::string_view name(reinterpret_cast<const char*>(&file[nameOffset]),
                          static_cast<const uint8_t*>(nul) - &file[nameOffset]);
    uint8_t* data = nullptr;
    AlreadyRecordGet(store, name, dataSize, data);
    // The record was found or made with exactly dataSize bytes, so the copy fits. Of two rows with
    // equal name and size the later one wins.
    std::memcpy(data, &file[dataOffset], dataSize);
  }
  return true;
}

void NameAppend(std::vector<uint8_t>& out, const std::string& name) {
  // Cut at an embedded NUL, where the parser would end the name too. The index counts the same
  // length plus the two closing NULs, so a name of 4 bytes is listed as 6.
  size_t length = strnlen(name.data(), name.size());
  out.insert(out.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(length));
  out.push_back(0);
  out.push_back(0);
}

// The file's bytes; records the offsets in each record written. Called with the lock held.
std::vector<uint8_t> AlreadyFileImage(AlreadyStore& store) {
  std::vector<uint8_t> out(kAlreadyHeaderSize, 0);
  std::memcpy(out.data(), kAlreadyMagic, sizeof kAlreadyMagic);
  std::vector<AlreadyRecord*> written;
  for (const auto& record : store.records) {
    // The parser skips rows without data, so none are written.
    if (record->size == 0) continue;
    record->nameOffset = static_cast<uint32_t>(out.size());
    NameAppend(out, record->name);
    record->dataOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), record->data.get(), record->data.get() + record->size);
    written.push_back(record.get());
  }
  const uint32_t indexOffset = static_cast<uint32_t>(out.size());
  for (const AlreadyRecord* record : written) {
    LeU32Append(out, record->nameOffset);
    LeU32Append(out, static_cast<uint32_t>(strnlen(record->name.data(), record->name.size()) + 2));
    LeU32Append(out, record->size);
    LeU32Append(out, record->dataOffset);
  }
  // These two header fields are known only once all records are laid out; the parser reads them
  // from the same places.
  LeU32Put(&out[12], static_cast<uint32_t>(written.size()));
  LeU32Put(&out[16], indexOffset);
  return out;
}

}  // namespace

bool AlreadyFileRead(AlreadyStore& store) {
  {
    std::lock_guard<std::recursive_mutex> lock(store.lock);
    // Records already in memory take precedence, and the file is not read over them.
    if (!store.records.empty()) return true;
  }
  const std::string name = AlreadyFilePath(store);
  // Temporaries a crash left of this file go at start-up, not only at its next write.
  if (auto path = PathResolveForCreate(name)) AtomicFileStaleRemove(*path);
  if (!FileExists(name)) return false;
  std::vector<uint8_t> file;
  bool read = StoreFileAccess(name, store.quiet, StoreFilePrompt::AbortRetryIgnore, [&] {
    auto path = PathResolve(name);
    if (!path) {
      SystemLastErrorSet(ENOENT);
      return false;
    }
    return StoreFileReadWhole(*path, file);
  });
  // Marks a file that exists but could not be read; a missing one is not marked.
  store.unread = !read && FileExists(name);
  return read && AlreadyFileParse(store, file);
}

bool AlreadyFileWrite(AlreadyStore& store) {
  // The lock is held while the records are gathered into the file's bytes, so
  // that each record is written whole or not at all; the game thread is not
  // kept waiting while a box about the file is open.
  std::vector<uint8_t> image;
  {
    std::lock_guard<std::recursive_mutex> lock(store.lock);
    // With no records the file on disk is left untouched, which counts as success.
    if (store.records.empty()) return true;
    image = AlreadyFileImage(store);
  }
  const std::string name = AlreadyFilePath(store);
  return StoreFileAccess(name, store.quiet, StoreFilePrompt::RetryCancel, [&] {
    auto path = PathResolveForCreate(name);
    if (!path) {
      SystemLastErrorSet(ENOENT);
      return false;
    }
    return StoreFileReplace(*path, image, &store.unread);
  });
}
