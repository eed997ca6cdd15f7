/*
 * Reads archive indexes, and replaces or adds members by writing past the old end and then
 * switching one record or the header. ArchiveMemberPut drives a whole patch: it locks the file,
 * loads the index through that same handle, compares old and new bytes, appends, and ends with
 * RelocateOn for a known name or AppendOn for a new one. Both helpers read the header and table
 * again and report through a flag whether a failed switch could not be rolled back. That flag
 * decides whether the appended bytes may be cut off.
 */
#include "update/archive_patch.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/system/codepage.h"
#include "platform/system/file_handle.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"

namespace {

// Offsets and sizes are stored in 32 bits. Checking a file's new length against this limit first
// keeps the later casts to uint32_t from losing bits.
constexpr uint64_t kArchiveSizeLimit = 0xFFFFFFFFull;

// Works on unaligned bytes and on hosts of either byte order: 18 01 00 00 gives 0x118, or 280.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

bool Invalid() {
  SystemLastErrorSet(EINVAL);
  return false;
}

// Compares without adding, so large values cannot wrap. In a file of 100 bytes, offset 90 with
// size 10 passes and size 11 fails. The first test keeps the subtraction from going below zero,
// and an empty range at the very end is accepted.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize) { return offset <= fileSize && size <= fileSize - offset; }

// Kept as raw bytes so that AppendOn can write the header back with its magic and reserved bytes
// unchanged.
struct ArchiveHeader {
  uint8_t bytes[kArchiveHeaderSize] = {};
  uint32_t tableOffset() const { return ReadU32(bytes + 16); }
  uint32_t tableSize() const { return ReadU32(bytes + 20); }
};

// Header and table of an open archive, checked against the file's size.
bool ReadHeaderAndTable(const FileHandle& file, uint64_t fileSize, ArchiveHeader& header,
                        std::vector<uint8_t>& table) {
  if (fileSize < kArchiveHeaderSize) return Invalid();
  if (!file.ReadAt(0, header.bytes)) return false;
  if (!InFile(header.tableOffset(), header.tableSize(), fileSize)) return Invalid();
  // Rounds down to whole records: a table size of 50 reads 40 bytes, or two records. Callers can
  // then divide table.size() by the record size without a remainder.
  table.resize(header.tableSize() / kArchiveRecordSize * kArchiveRecordSize);
  return file.ReadAt(header.tableOffset(), table);
}

std::optional<std::string> ResolveArchive(const std::string& path) {
  if (path.empty()) {
    SystemLastErrorSet(ENOENT);
    return std::nullopt;
  }
  return PathResolve(path);
}

// Undoes an append: the file back to its old length, flushed.
void TruncateBack(FileHandle& file, uint64_t length) {
  // Keeps the error that made the patch fail, since truncating and flushing may set another one.
  uint32_t error = SystemLastErrorGet();
  if (file.Truncate(length)) file.Sync();
  SystemLastErrorSet(error);
}

}  // namespace

PatchArchive::PatchArchive(std::string path) : path_(std::move(path)) {}

void PatchArchive::Clear() {
  entries_.clear();
  indexLoaded_ = false;
}

// Fills a local list and moves it into entries_ only at the end, so a failure at any record leaves
// the index empty rather than half filled. indexLoaded_ is left to the callers.
bool PatchArchive::LoadFrom(const FileHandle& file) {
  entries_.clear();
  uint64_t fileSize = 0;
  ArchiveHeader header;
  std::vector<uint8_t> table;
  if (!file.Size(fileSize) || !ReadHeaderAndTable(file, fileSize, header, table)) return false;
  std::vector<PatchArchiveEntry> entries(table.size() / kArchiveRecordSize);
  std::vector<uint8_t> name;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t* record = table.data() + i * kArchiveRecordSize;
    uint32_t nameOffset = ReadU32(record), nameLength = ReadU32(record + 4);
    entries[i].dataOffset = ReadU32(record + 8);
    entries[i].dataSize = ReadU32(record + 12);
    // Both ranges are checked before the name buffer is sized, so a bad length cannot ask for more
    // memory than the file is long.
    if (!InFile(nameOffset, nameLength, fileSize) || !InFile(entries[i].dataOffset, entries[i].dataSize, fileSize)) {
      return Invalid();
    }
    name.resize(nameLength);
    if (!file.ReadAt(nameOffset, name)) return false;
    // An empty name (length 0) has no bytes to search; memchr must not see its null data.
    const uint8_t* end =
        name.empty() ? nullptr : static_cast<const uint8_t*>(std::memchr(name.data(), 0, name.size()));
    // A stored length of 6 for "a.dat" and its NUL gives a name of 5 characters. A name without a
    // NUL is taken at its full length.
    entries[i].name.assign(reinterpret_cast<const char*>(name.data()),
                           end ? static_cast<size_t>(end - name.data()) : name.size());
  }
  entries_ = std::move(entries);
  return true;
}

bool PatchArchive::IndexLoad() {
  entries_.clear();
  auto resolved = ResolveArchive(path_);
  if (!resolved) return false;
  FileHandle file;
  if (!file.Open(*resolved, FileOpenMode::Read)) return false;
  return LoadFrom(file);
}

// The index counts as loaded even when loading failed. A missing archive is therefore tried once,
// and later lookups search an empty list until Clear or MemberAppend resets the flag.
void PatchArchive::EnsureIndex() {
  if (indexLoaded_) return;
  IndexLoad();
  indexLoaded_ = true;
}

int PatchArchive::MemberFind(std::string_view name) {
  EnsureIndex();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (CodePageCompareNoCase(entries_[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

// data is replaced only after the whole member has been read, so on failure the caller's bytes
// stay as they were.
bool PatchArchive::MemberRead(std::string_view name, std::vector<uint8_t>& data) {
  int index = MemberFind(name);
  if (index < 0) {
    SystemLastErrorSet(ENOENT);
    return false;
  }
  auto resolved = ResolveArchive(path_);
  if (!resolved) return false;
  FileHandle file;
  if (!file.Open(*resolved, FileOpenMode::Read)) return false;
  const PatchArchiveEntry& entry = entries_[static_cast<size_t>(index)];
  std::vector<uint8_t> bytes(entry.dataSize);
  if (!file.ReadAt(entry.dataOffset, bytes)) return false;
  data = std::move(bytes);
  return true;
}

// Callers take the file size only after this succeeds, so that the end they append at is the one
// seen under the lock.
bool PatchArchive::OpenForPatch(FileHandle& file) {
  auto resolved = ResolveArchive(path_);
  if (!resolved) return false;
  return file.Open(*resolved, FileOpenMode::ReadWrite) && file.LockExclusive();
}

bool PatchArchive::RelocateOn(FileHandle& file, size_t index, uint32_t dataOffset, uint32_t dataSize,
                              bool* switched) {
  *switched = false;
  uint64_t fileSize = 0;
  ArchiveHeader header;
  std::vector<uint8_t> table;
  if (!file.Size(fileSize) || !ReadHeaderAndTable(file, fileSize, header, table)) return false;
  if (index >= table.size() / kArchiveRecordSize || !InFile(dataOffset, dataSize, fileSize)) return Invalid();
  // Only the record's data offset and size change.
  uint64_t at = uint64_t{header.tableOffset()} + index * kArchiveRecordSize + 8;
  // The eight old bytes are kept for the rollback. With the table at 1000 and index 3, the fields
  // start at 1000 + 60 + 8 = 1068, just past the name offset and length.
  uint8_t old[8], fields[8];
  std::memcpy(old, table.data() + index * kArchiveRecordSize + 8, sizeof old);
  WriteU32(fields, dataOffset);
  WriteU32(fields + 4, dataSize);
  if (!file.WriteAt(at, fields) || !file.Sync()) {
    // The failed write may have changed part of the record, so the old fields are written and
    // flushed again. Only if that fails too is *switched set. The first error is the one reported.
    uint32_t error = SystemLastErrorGet();
    *switched = !(file.WriteAt(at, old) && file.Sync());
    SystemLastErrorSet(error);
    return false;
  }
  return true;
}

// The whole table is written again at the end with one record more, because other data may
// directly follow the old one. The old table stays in place, unused once the header is switched.
bool PatchArchive::AppendOn(FileHandle& file, uint64_t end, uint32_t nameOffset, uint32_t nameLength,
                            uint32_t dataOffset, uint32_t dataSize, bool* switched) {
  *switched = false;
  uint64_t fileSize = 0;
  ArchiveHeader header;
  std::vector<uint8_t> table;
  if (!file.Size(fileSize) || !ReadHeaderAndTable(file, fileSize, header, table)) return false;
  // end must be the current file length, so the table lands directly after what is already there
  // and overwrites nothing.
  if (end != fileSize || !InFile(nameOffset, nameLength, fileSize) || !InFile(dataOffset, dataSize, fileSize)) {
    return Invalid();
  }
  // Counted before the new record is inserted: 3 records make a table of 80 bytes, and the header
  // gets (3 + 1) * 20 = 80.
  size_t count = table.size() / kArchiveRecordSize;
  uint8_t record[kArchiveRecordSize] = {};
  WriteU32(record, nameOffset);
  WriteU32(record + 4, nameLength);
  WriteU32(record + 8, dataOffset);
  WriteU32(record + 12, dataSize);
  table.insert(table.end(), record, record + kArchiveRecordSize);
  if (end + table.size() > kArchiveSizeLimit) {
    SystemLastErrorSet(EFBIG);
    return false;
  }
  // A failure here leaves *switched false: the header still names the old table, so the caller may
  // truncate.
  if (!file.WriteAt(end, table) || !file.Sync()) return false;
  // A copy is changed, so that header still holds the old bytes for the rollback below.
  ArchiveHeader updated = header;
  WriteU32(updated.bytes + 16, static_cast<uint32_t>(end));
  WriteU32(updated.bytes + 20, static_cast<uint32_t>((count + 1) * kArchiveRecordSize));
  if (!file.WriteAt(0, updated.bytes) || !file.Sync()) {
    uint32_t error = SystemLastErrorGet();
    *switched = !(file.WriteAt(0, header.bytes) && file.Sync());
    SystemLastErrorSet(error);
    return false;
  }
  return true;
}

bool PatchArchive::MemberRelocate(std::string_view name, uint32_t dataOffset, uint32_t dataSize) {
  int index = MemberFind(name);
  if (index < 0) {
    SystemLastErrorSet(ENOENT);
    return false;
  }
  FileHandle file;
  bool switched = false;
  if (!OpenForPatch(file) || !RelocateOn(file, static_cast<size_t>(index), dataOffset, dataSize, &switched)) {
    return false;
  }
  // The loaded entry follows only after the file was changed, so a failed relocation leaves both
  // at the old values.
  entries_[static_cast<size_t>(index)].dataOffset = dataOffset;
  entries_[static_cast<size_t>(index)].dataSize = dataSize;
  return true;
}

bool PatchArchive::MemberAppend(uint32_t nameOffset, uint32_t nameLength, uint32_t dataOffset, uint32_t dataSize) {
  // Dropped before anything can fail, so the next lookup reads the file again whatever the
  // outcome.
  indexLoaded_ = false;
  FileHandle file;
  uint64_t end = 0;
  if (!OpenForPatch(file) || !file.Size(end)) return false;
  bool switched = false;
  if (!AppendOn(file, end, nameOffset, nameLength, dataOffset, dataSize, &switched)) {
    // Only the new table lies past end. The name and data the caller put there earlier lie before
    // it and survive the cut.
    if (!switched) TruncateBack(file, end);
    return false;
  }
  return true;
}

bool LooseFileRead(std::string_view cp932Name, std::vector<uint8_t>& data) {
  auto resolved = PathResolve(cp932Name);
  return resolved && FileReadWhole(*resolved, data);
}

bool FileReadWhole(const std::string& path, std::vector<uint8_t>& data) {
  FileHandle file;
  uint64_t size = 0;
  if (!file.Open(path, FileOpenMode::Read) || !file.Size(size)) return false;
  std::vector<uint8_t> bytes(size);
  if (!file.ReadAt(0, bytes)) return false;
  data = std::move(bytes);
  return true;
}

bool ArchiveFileCheck(const std::string& archivePath) {
  auto resolved = ResolveArchive(archivePath);
  if (!resolved) return false;
  FileHandle file;
  uint8_t magic[6];
  if (!file.Open(*resolved, FileOpenMode::Read) || !file.ReadAt(0, magic)) return false;
  // Six bytes are compared, so the constant's closing NUL takes no part.
  if (std::memcmp(magic, kArchiveMagic, sizeof magic) != 0) return Invalid();
  return PatchArchive(archivePath).IndexLoad();
}

bool ArchiveMemberPut(const std::string& archivePath, std::string_view sourceName, std::string_view memberName,
                      PatchArchive* package, int* updatedCount) {
  PatchArchive archive(archivePath);
  FileHandle file;
  uint64_t end = 0;
  if (!archive.OpenForPatch(file) || !file.Size(end)) return false;
  // The index is read under the lock, so that it is the one being patched.
  if (!archive.LoadFrom(file)) return false;
  // Without this, MemberFind would load the index again through a second handle, replacing the one
  // read under the lock.
  archive.indexLoaded_ = true;

  int index = archive.MemberFind(memberName);
  std::vector<uint8_t> oldData;
  if (index >= 0) {
    const PatchArchiveEntry& entry = archive.entries_[static_cast<size_t>(index)];
    oldData.resize(entry.dataSize);
    if (!file.ReadAt(entry.dataOffset, oldData)) return false;
  }
  std::vector<uint8_t> newData;
  // The loose file is tried whenever the package yields nothing, whether it is null, lacks the
  // name or cannot be read.
  bool haveNew = (package && package->MemberRead(sourceName, newData)) || LooseFileRead(sourceName, newData);
  if (!haveNew) {
    if (index < 0) return true;  // neither old nor new content
    SystemLastErrorSet(ENOENT);
    return false;
  }
  // The index test matters for empty content: a missing member also has empty oldData, and would
  // otherwise count as equal and never be added.
  if (index >= 0 && oldData == newData) return true;

  std::vector<uint8_t> appended;
  // For a known name the data starts at the old end. For a new one the name goes first: with end
  // 1000 and "a.dat", the name takes 6 bytes and the data starts at 1006. Ten bytes of data then
  // put the new table at 1016.
  uint64_t dataAt = end;
  if (index < 0) {
    appended.assign(memberName.begin(), memberName.end());
    appended.push_back(0);
    dataAt = end + appended.size();
  }
  appended.insert(appended.end(), newData.begin(), newData.end());
  // Includes the larger table AppendOn will write, so a patch that would grow too big is refused
  // before the file is touched.
  uint64_t growth = appended.size() + (index < 0 ? (archive.entries_.size() + 1) * kArchiveRecordSize : 0);
  if (end + growth > kArchiveSizeLimit) {
    SystemLastErrorSet(EFBIG);
    return false;
  }

  // Switched stays false unless a failed switch could not be undone; the
  // file then holds the new archive and must keep what it points at.
  bool switched = false;
  bool done = file.WriteAt(end, appended) && file.Sync();
  if (done && index >= 0) {
    done = archive.RelocateOn(file, static_cast<size_t>(index), static_cast<uint32_t>(dataAt),
                              static_cast<uint32_t>(newData.size()), &switched);
  } else if (done) {
    done = archive.AppendOn(file, end + appended.size(), static_cast<uint32_t>(end),
                            static_cast<uint32_t>(memberName.size() + 1), static_cast<uint32_t>(dataAt),
                            static_cast<uint32_t>(newData.size()), &switched);
  }
  if (!done) {
    if (!switched) TruncateBack(file, end);
    return false;
  }
  // Reached only after a successful switch, so equal content and failures are not counted.
  if (updatedCount) ++*updatedCount;
  return true;
}
