/*
 * Builds and takes apart archives for tests with byte arithmetic of its own. The layout is a head
 * of 24 bytes, then each member's name with a closing zero followed by its data, then a table of
 * 20-byte records whose offsets count from the start of the file. The numbers are stored low byte
 * first.
 */
#include "tests/update/archive_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/system/codepage.h"

namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

uint32_t FixtureU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down. The cast keeps bytes from 0x80 up from being extended with
  // sign bits, and at() throws when the position is past the end.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
  return v;
}

std::string ArchiveBytesBuild(const std::vector<FixtureMember>& members, const std::string& magic) {
  std::string body;
  std::string table;
  // Six bytes of magic, ten reserved, then the table's offset and size. One member "a" with data
  // "xy" gets its name at 24 with length 2, its data at 26 with size 2, and the table at 28.
  const uint32_t start = 24;
  for (const FixtureMember& m : members) {
    uint32_t nameAt = start + static_cast<uint32_t>(body.size());
    body += m.name;
    body.push_back('\0');
    uint32_t dataAt = start + static_cast<uint32_t>(body.size());
    body += m.data;
    PutU32(table, nameAt);
    PutU32(table, static_cast<uint32_t>(m.name.size() + 1));
    PutU32(table, dataAt);
    PutU32(table, static_cast<uint32_t>(m.data.size()));
    PutU32(table, 0);
  }
  std::string out = magic.substr(0, 6);
  // Pads a short magic, as the fields after it must stay at their fixed positions.
  out.resize(6, ' ');
  out += std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10);  // reserved bytes, kept as they are
  PutU32(out, start + static_cast<uint32_t>(body.size()));
  PutU32(out, static_cast<uint32_t>(table.size()));
  return out + body + table;
}

std::optional<FixtureArchive> ArchiveBytesParse(const std::string& bytes) {
  if (bytes.size() < 24) return std::nullopt;
  FixtureArchive a;
  a.magic = bytes.substr(0, 6);
  a.tableOffset = FixtureU32(bytes, 16);
  a.tableSize = FixtureU32(bytes, 20);
  // The sum is taken in 64 bits: in 32 bits an offset of 0xFFFFFFFF with size 2 would wrap to 1
  // and seem to be inside.
  auto inside = [&](uint64_t off, uint64_t size) { return off + size <= bytes.size(); };
  if (!inside(a.tableOffset, a.tableSize)) return std::nullopt;
  // A remainder of less than 20 bytes is left out, so a size of 43 gives two records.
  for (uint32_t i = 0; i < a.tableSize / 20; ++i) {
    size_t r = a.tableOffset + i * 20;
    FixtureRecord rec{FixtureU32(bytes, r), FixtureU32(bytes, r + 4), FixtureU32(bytes, r + 8),
                      FixtureU32(bytes, r + 12), FixtureU32(bytes, r + 16)};
    if (!inside(rec.nameOffset, rec.nameLength) || !inside(rec.dataOffset, rec.dataSize)) return std::nullopt;
    std::string name = bytes.substr(rec.nameOffset, rec.nameLength);
    // Cuts at the first zero; a name without one is kept in its full stored length.
    name = name.substr(0, name.find('\0'));
    a.records.push_back(rec);
    a.members.push_back({name, bytes.substr(rec.dataOffset, rec.dataSize)});
  }
  return a;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A marker instead of an empty string, so an absent file does not compare equal to an empty one.
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void FileBytesWrite(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Sjis(const std::string& utf8) {
  auto cp932 = Utf8ToCp932(utf8);
  if (!cp932) throw std::runtime_error("not convertible: " + utf8);
  return *cp932;
}
