// The data archive file: a 24-byte header naming where the member table lies,
// a table of 20-byte records, and the names and member bytes the records
// point at. All numbers are little-endian; all offsets are positions from the
// start of the file; names are CP932 texts ending in a NUL. The game reads
// archives, the packer writes them and the updater patches them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/system/file_reader.h"

constexpr size_t kArchiveHeaderSize = 24;
constexpr size_t kArchiveRecordSize = 20;
// Longest name length (NUL included) taken from a record; a longer one makes
// the record unreadable.
constexpr uint32_t kArchiveNameMax = 4096;

struct ArchiveHeader {
  std::array<uint8_t, 6> magic{'Q', 'Z', 'C', '0', '0', '1'};  // never checked when reading
  std::array<uint8_t, 10> reserved{};
  uint32_t tableOffset = 0;
  uint32_t tableSize = 0;  // bytes; the member count is tableSize / 20
};

struct ArchiveTableRecord {
  uint32_t nameOffset = 0;
  uint32_t nameLength = 0;  // NUL included
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  uint32_t reserved = 0;
};

ArchiveHeader ArchiveHeaderParse(std::span<const uint8_t, kArchiveHeaderSize> bytes);
void ArchiveHeaderStore(const ArchiveHeader& header, std::span<uint8_t, kArchiveHeaderSize> out);
ArchiveTableRecord ArchiveTableRecordParse(std::span<const uint8_t, kArchiveRecordSize> bytes);
void ArchiveTableRecordStore(const ArchiveTableRecord& record, std::span<uint8_t, kArchiveRecordSize> out);

// One record of an archive as read, with what of it lies inside the file.
struct ArchiveRecordRead {
  ArchiveTableRecord record;
  // The name cut at its first NUL and at its length; none when the name lies
  // outside the file, is longer than kArchiveNameMax or cannot be read.
  std::optional<std::string> name;
  bool dataInFile = false;  // the data range lies inside the file
};

enum class ArchiveTableStatus {
  Ok,
  ShortHeader,       // fewer than 24 bytes
  TableOutsideFile,  // the table does not lie wholly inside the file
  ReadFailed,
};

struct ArchiveTableRead {
  ArchiveTableStatus status = ArchiveTableStatus::Ok;
  ArchiveHeader header;
  std::vector<ArchiveRecordRead> records;  // table order; empty unless status is Ok
};

// Reads the header, the table (one read) and each name (one read per name),
// checking every offset and size against the file's size.
ArchiveTableRead ArchiveTableReadChecked(FileReader& file);

// A member of a new archive: its CP932 name and its size in bytes.
struct ArchiveMemberPlan {
  std::string name;
  uint64_t size = 0;
};

// Layout of a new archive: the header, every name with its NUL, the member
// data in the given order, then the table with one record per member in the
// same order. Written as head, each member's bytes, table.
struct ArchiveLayout {
  std::vector<uint8_t> head;   // header and names
  std::vector<uint8_t> table;  // the member table
  std::vector<ArchiveTableRecord> records;
  uint64_t totalSize = 0;
};

// nullopt when an offset or size would not fit in 32 bits.
std::optional<ArchiveLayout> ArchiveLayoutPlan(std::span<const ArchiveMemberPlan> members);
