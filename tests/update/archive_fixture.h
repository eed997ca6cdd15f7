// Archives for the updater's tests: a builder of archive bytes and a reader
// of its own, independent of the code under test.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct FixtureMember {
  std::string name;  // CP932
  std::string data;
  bool operator==(const FixtureMember&) const = default;
};

// Readable failure output.
inline void PrintTo(const FixtureMember& m, std::ostream* os) { *os << '{' << m.name << " = " << m.data << '}'; }

struct FixtureRecord {
  uint32_t nameOffset, nameLength, dataOffset, dataSize, reserved;
};

struct FixtureArchive {
  std::string magic;  // the first six bytes
  uint32_t tableOffset = 0;
  uint32_t tableSize = 0;
  std::vector<FixtureRecord> records;
  std::vector<FixtureMember> members;  // in table order, names up to their NUL
};

// Header, then names and data, then the table at the end.
std::string ArchiveBytesBuild(const std::vector<FixtureMember>& members, const std::string& magic = "QZC001");

// Parses archive bytes; nullopt when anything lies outside them.
std::optional<FixtureArchive> ArchiveBytesParse(const std::string& bytes);

uint32_t FixtureU32(const std::string& bytes, size_t at);

std::string FileBytes(const std::string& path);
void FileBytesWrite(const std::string& path, const std::string& bytes);
// UTF-8 text as CP932 bytes.
std::string Sjis(const std::string& utf8);
