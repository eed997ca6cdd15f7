// qzpack: the data archive packer.
//
//   qzpack create ARCHIVE DIR    packs every regular file below DIR
//   qzpack list ARCHIVE          one line per table record: name TAB size
//   qzpack extract ARCHIVE DIR   writes every member below DIR
//
// Member names are the paths relative to DIR with '\' as separator, in CP932.
// An archive written here holds the 24-byte header, then every name with its
// NUL, then the member data, then the member table at the end. Members are
// sorted by their CP932 name, so that one folder always gives the same bytes.
// Every failure, a damaged archive included, prints a message and exits with 1.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/system/atomic_file.h"
#include "platform/system/codepage.h"
#include "platform/system/file_reader.h"
#include "platform/system/system_error.h"
#include "shell/archive_format.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 1 << 20;

int Fail(const std::string& message) {
  std::fprintf(stderr, "qzpack: %s\n", message.c_str());
  return 1;
}

std::string LastErrorText() { return std::strerror(static_cast<int>(SystemLastErrorGet())); }

int Usage() {
  std::fprintf(stderr,
               "usage: qzpack create ARCHIVE DIR\n"
               "       qzpack list ARCHIVE\n"
               "       qzpack extract ARCHIVE DIR\n");
  return 1;
}

// Copies size bytes from offset of the file to the writer, a piece at a time.
bool CopyBytes(FileReader& file, uint64_t offset, uint64_t size, AtomicFileWriter& writer) {
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(size, kChunk)));
  while (size > 0) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(size, kChunk));
    if (!file.ReadAt(offset, chunk.data(), piece)) return false;
    if (!writer.Append(std::span<const uint8_t>(chunk.data(), piece))) return false;
    offset += piece;
    size -= piece;
  }
  return true;
}

struct Member {
  std::string name;  // CP932, '\' separators
  fs::path path;
  uint64_t size = 0;
};

int Create(const std::string& archive, const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail("not a folder: " + dir);
  std::vector<Member> members;
  fs::recursive_directory_iterator it(dir, ec), end;
  if (ec) return Fail("cannot read " + dir + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return Fail("cannot read " + dir + ": " + ec.message());
    if (!it->is_regular_file(ec)) continue;
    if (fs::equivalent(it->path(), archive, ec)) continue;  // the archive being replaced
    std::string relative = it->path().lexically_relative(dir).generic_string();
    if (relative.find('\\') != std::string::npos) {
      return Fail("a file name holds a backslash, which is the archive's separator: " + relative);
    }
    std::replace(relative.begin(), relative.end(), '/', '\\');
    auto name = Utf8ToCp932(relative);
    if (!name) return Fail("file name cannot be represented in CP932: " + it->path().string());
    if (name->size() + 1 > kArchiveNameMax) return Fail("file name too long: " + it->path().string());
    uint64_t size = fs::file_size(it->path(), ec);
    if (ec) return Fail("cannot read " + it->path().string() + ": " + ec.message());
    members.push_back({std::move(*name), it->path(), size});
  }
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.name < b.name; });

  std::vector<ArchiveMemberPlan> plan;
  for (const Member& m : members) plan.push_back({m.name, m.size});
  auto layout = ArchiveLayoutPlan(plan);
  if (!layout) return Fail("the archive would pass 4 GiB, the most its offsets can address");

  AtomicFileWriter writer(archive);
  if (!writer.IsOpen()) return Fail("cannot write " + archive + ": " + LastErrorText());
  if (!writer.Append(layout->head)) return Fail("cannot write " + archive + ": " + LastErrorText());
  for (const Member& m : members) {
    FileReader file;
    if (!file.Open(m.path.string())) return Fail("cannot read " + m.path.string() + ": " + LastErrorText());
    if (file.Size() != m.size) return Fail("file changed while packing: " + m.path.string());
    if (!CopyBytes(file, 0, m.size, writer)) {
      return Fail("cannot copy " + m.path.string() + " into " + archive + ": " + LastErrorText());
    }
  }
  if (!writer.Append(layout->table) || !writer.Commit()) {
    return Fail("cannot write " + archive + ": " + LastErrorText());
  }
  return 0;
}

// Opens and reads the table; prints why and returns false when the archive is
// unusable as a whole.
bool OpenArchive(const std::string& archive, FileReader& file, ArchiveTableRead& table) {
  if (!file.Open(archive)) {
    Fail("cannot open " + archive + ": " + LastErrorText());
    return false;
  }
  table = ArchiveTableReadChecked(file);
  switch (table.status) {
    case ArchiveTableStatus::Ok:
      return true;
    case ArchiveTableStatus::ShortHeader:
      Fail("damaged archive " + archive + ": shorter than its 24-byte header");
      return false;
    case ArchiveTableStatus::TableOutsideFile:
      Fail("damaged archive " + archive + ": the member table (offset " + std::to_string(table.header.tableOffset) +
           ", " + std::to_string(table.header.tableSize) + " bytes) lies outside the file of " +
           std::to_string(file.Size()) + " bytes");
      return false;
    case ArchiveTableStatus::ReadFailed:
      Fail("cannot read " + archive + ": " + LastErrorText());
      return false;
  }
  return false;
}

// The record's name in UTF-8, or a message about what is wrong with it.
std::optional<std::string> RecordName(const std::string& archive, size_t index, const ArchiveRecordRead& record) {
  std::string where = "damaged archive " + archive + ": record " + std::to_string(index);
  if (!record.name) {
    Fail(where + ": its name lies outside the file or is too long");
    return std::nullopt;
  }
  if (!record.dataInFile) {
    Fail(where + " (" + Cp932ToUtf8Lossy(*record.name) + "): its data lies outside the file");
    return std::nullopt;
  }
  auto utf8 = Cp932ToUtf8(*record.name);
  if (!utf8) Fail(where + ": its name is not a CP932 text");
  return utf8;
}

int List(const std::string& archive) {
  FileReader file;
  ArchiveTableRead table;
  if (!OpenArchive(archive, file, table)) return 1;
  bool damaged = false;
  for (size_t i = 0; i < table.records.size(); ++i) {
    auto name = RecordName(archive, i, table.records[i]);
    if (!name) {
      damaged = true;
      continue;
    }
    std::printf("%s\t%u\n", name->c_str(), table.records[i].record.dataSize);
  }
  return damaged ? 1 : 0;
}

// Splits a member name at '\' and '/' outside double-byte characters into the
// UTF-8 components of a path below the target folder; nullopt when the name
// would leave it (absolute, a drive, "." or "..") or is not a file name.
std::optional<std::vector<std::string>> SafeComponents(std::string_view name) {
  std::vector<std::string> components;
  std::string current;
  bool ok = !name.empty();
  auto flush = [&] {
    if (current.empty() || current == "." || current == "..") ok = false;
    components.push_back(current);
    current.clear();
  };
  for (size_t i = 0; i < name.size(); i += CodePageCharLength(name, i)) {
    size_t length = CodePageCharLength(name, i);
    if (length == 1 && (name[i] == '\\' || name[i] == '/')) {
      flush();
    } else {
      current.append(name.substr(i, length));
    }
  }
  flush();
  if (!ok) return std::nullopt;
  if (components[0].size() >= 2 && components[0][1] == ':') return std::nullopt;
  for (std::string& component : components) {
    auto utf8 = Cp932ToUtf8(component);
    if (!utf8) return std::nullopt;
    component = std::move(*utf8);
  }
  return components;
}

int Extract(const std::string& archive, const std::string& dir) {
  FileReader file;
  ArchiveTableRead table;
  if (!OpenArchive(archive, file, table)) return 1;

  // Check every record before anything is written.
  struct Output {
    size_t record;
    std::vector<std::string> components;
  };
  std::vector<Output> outputs;
  std::vector<std::string> seen;  // CP932 names already taken
  bool damaged = false;
  for (size_t i = 0; i < table.records.size(); ++i) {
    const ArchiveRecordRead& record = table.records[i];
    auto utf8 = RecordName(archive, i, record);
    if (!utf8) {
      damaged = true;
      continue;
    }
    auto components = SafeComponents(*record.name);
    if (!components) {
      Fail("refusing member " + std::to_string(i) + " (" + *utf8 + "): its name would leave " + dir);
      damaged = true;
      continue;
    }
    // The game takes the first record of a name, its case ignored.
    bool duplicate = std::any_of(seen.begin(), seen.end(), [&](const std::string& other) {
      return CodePageCompareNoCase(other, *record.name) == 0;
    });
    if (duplicate) continue;
    seen.push_back(*record.name);
    outputs.push_back({i, std::move(*components)});
  }
  if (damaged) return 1;

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) return Fail("cannot create " + dir);
  for (const Output& out : outputs) {
    fs::path path = dir;
    for (size_t c = 0; c < out.components.size(); ++c) {
      path /= out.components[c];
      fs::file_status status = fs::symlink_status(path, ec);
      if (fs::is_symlink(status)) return Fail("refusing to write through the symbolic link " + path.string());
      if (c + 1 == out.components.size()) {
        if (fs::is_directory(status)) return Fail("a folder stands where a member goes: " + path.string());
      } else if (!fs::exists(status)) {
        if (!fs::create_directory(path, ec)) return Fail("cannot create " + path.string() + ": " + ec.message());
      } else if (!fs::is_directory(status)) {
        return Fail("a file stands where a folder goes: " + path.string());
      }
    }
    const ArchiveTableRecord& record = table.records[out.record].record;
    AtomicFileWriter writer(path.string());
    if (!CopyBytes(file, record.dataOffset, record.dataSize, writer) || !writer.Commit()) {
      return Fail("cannot write " + path.string() + ": " + LastErrorText());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FileSizeLimitSignalIgnore();
  if (argc < 2) return Usage();
  std::string_view command = argv[1];
  if (command == "create" && argc == 4) return Create(argv[2], argv[3]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 4) return Extract(argv[2], argv[3]);
  return Usage();
}
