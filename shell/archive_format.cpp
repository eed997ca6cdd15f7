/*
 * Converts archive headers and table records between bytes and structs, reads the table of an
 * existing archive, and plans the layout of a new one. Reading goes from header to table to names,
 * testing each range against the file size before its bytes are read. Planning places names first,
 * then data, then the table, whose position is finally stored in the header. The Parse and Store
 * functions of a pair share the same byte positions, so a change to one needs the same change in
 * the other.
 */
#include "shell/archive_format.h"

#include <algorithm>

namespace {

// Assembling single bytes makes the result independent of the host's byte order and of p's
// alignment: 18 00 00 00 in hex gives 24.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void StoreU32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// The subtraction runs after offset is known to be within the file, so it cannot wrap. In a
// 100-byte file, offset 90 with size 11 fails, while offset 100 with size 0 passes.
bool RangeInFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

ArchiveHeader ArchiveHeaderParse(std::span<const uint8_t, kArchiveHeaderSize> bytes) {
  ArchiveHeader header;
  std::copy_n(bytes.data(), 6, header.magic.begin());
  std::copy_n(bytes.data() + 6, 10, header.reserved.begin());
  header.tableOffset = LoadU32(bytes.data() + 16);
  header.tableSize = LoadU32(bytes.data() + 20);
  return header;
}

void ArchiveHeaderStore(const ArchiveHeader& header, std::span<uint8_t, kArchiveHeaderSize> out) {
  std::copy(header.magic.begin(), header.magic.end(), out.data());
  std::copy(header.reserved.begin(), header.reserved.end(), out.data() + 6);
  StoreU32(out.data() + 16, header.tableOffset);
  StoreU32(out.data() + 20, header.tableSize);
}

ArchiveTableRecord ArchiveTableRecordParse(std::span<const uint8_t, kArchiveRecordSize> bytes) {
  ArchiveTableRecord record;
  record.nameOffset = LoadU32(bytes.data());
  record.nameLength = LoadU32(bytes.data() + 4);
  record.dataOffset = LoadU32(bytes.data() + 8);
  record.dataSize = LoadU32(bytes.data() + 12);
  record.reserved = LoadU32(bytes.data() + 16);
  return record;
}

void ArchiveTableRecordStore(const ArchiveTableRecord& record, std::span<uint8_t, kArchiveRecordSize> out) {
  StoreU32(out.data(), record.nameOffset);
  StoreU32(out.data() + 4, record.nameLength);
  StoreU32(out.data() + 8, record.dataOffset);
  StoreU32(out.data() + 12, record.dataSize);
  StoreU32(out.data() + 16, record.reserved);
}

ArchiveTableRead ArchiveTableReadChecked(FileReader& file) {
  ArchiveTableRead result;
  const uint64_t fileSize = file.Size();
  std::array<uint8_t, kArchiveHeaderSize> headerBytes{};
  if (fileSize < kArchiveHeaderSize || !file.ReadAt(0, headerBytes.data(), headerBytes.size())) {
    result.status = ArchiveTableStatus::ShortHeader;
    return result;
  }
  result.header = ArchiveHeaderParse(headerBytes);
  // The table size comes from the file, so this test also keeps the allocation below from
  // exceeding the file's size.
  if (!RangeInFile(result.header.tableOffset, result.header.tableSize, fileSize)) {
    result.status = ArchiveTableStatus::TableOutsideFile;
    return result;
  }
  std::vector<uint8_t> table(result.header.tableSize);
  if (!file.ReadAt(result.header.tableOffset, table.data(), table.size())) {
    result.status = ArchiveTableStatus::ReadFailed;
    return result;
  }
  // A partial record at the end is dropped: 50 table bytes give 2 records and the last 10 bytes
  // are ignored.
  const size_t count = table.size() / kArchiveRecordSize;
  result.records.resize(count);
  std::vector<char> scratch;
  for (size_t i = 0; i < count; ++i) {
    ArchiveRecordRead& read = result.records[i];
    read.record = ArchiveTableRecordParse(
        std::span<const uint8_t, kArchiveRecordSize>(table.data() + i * kArchiveRecordSize, kArchiveRecordSize));
    read.dataInFile = RangeInFile(read.record.dataOffset, read.record.dataSize, fileSize);
    const uint32_t length = read.record.nameLength;
    // Skipping leaves the name unset but keeps the record, so positions in records still match the
    // table.
    if (length > kArchiveNameMax || !RangeInFile(read.record.nameOffset, length, fileSize)) continue;
    scratch.resize(length);
    // A zero length needs no read and gives an empty name, which is distinct from an unset one.
    if (length > 0 && !file.ReadAt(read.record.nameOffset, scratch.data(), length)) continue;
    read.name = std::string(scratch.data(), std::find(scratch.begin(), scratch.end(), '\0') - scratch.begin());
  }
  return result;
}

std::optional<ArchiveLayout> ArchiveLayoutPlan(std::span<const ArchiveMemberPlan> members) {
  constexpr uint64_t kLimit = UINT32_MAX;
  ArchiveLayout layout;
  // With the header's room reserved first, head.size() is the file offset of the next name. Names
  // "a.txt" and "b" land at 24 and 30, and the data starts at 32.
  layout.head.resize(kArchiveHeaderSize);
  layout.records.resize(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const uint64_t nameLength = members[i].name.size() + 1;
    if (layout.head.size() > kLimit || nameLength > kLimit) return std::nullopt;
    layout.records[i].nameOffset = static_cast<uint32_t>(layout.head.size());
    layout.records[i].nameLength = static_cast<uint32_t>(nameLength);
    layout.head.insert(layout.head.end(), members[i].name.begin(), members[i].name.end());
    layout.head.push_back(0);
  }
  uint64_t position = layout.head.size();
  for (size_t i = 0; i < members.size(); ++i) {
    // Tested before the casts, which would silently cut larger values. The 64-bit position grows
    // by at most UINT32_MAX between tests, so it cannot wrap.
    if (position > kLimit || members[i].size > kLimit) return std::nullopt;
    layout.records[i].dataOffset = static_cast<uint32_t>(position);
    layout.records[i].dataSize = static_cast<uint32_t>(members[i].size);
    position += members[i].size;
  }
  const uint64_t tableSize = static_cast<uint64_t>(members.size()) * kArchiveRecordSize;
  if (position > kLimit || tableSize > kLimit) return std::nullopt;
  ArchiveHeader header;
  header.tableOffset = static_cast<uint32_t>(position);
  header.tableSize = static_cast<uint32_t>(tableSize);
  // The table's position is known once all members are placed, so the header bytes are filled in
  // last.
  ArchiveHeaderStore(header, std::span<uint8_t, kArchiveHeaderSize>(layout.head.data(), kArchiveHeaderSize));
  layout.table.resize(tableSize);
  for (size_t i = 0; i < members.size(); ++i) {
    ArchiveTableRecordStore(layout.records[i], std::span<uint8_t, kArchiveRecordSize>(
                                                   layout.table.data() + i * kArchiveRecordSize, kArchiveRecordSize));
  }
  layout.totalSize = position + tableSize;
  return layout;
}
