/*
 * Runs the packer as a separate process and checks its exit status, its two output streams and the
 * files it leaves. Sound archives come from the packer itself; those with hostile, repeated or
 * damaged content are put together by ArchiveBytes from the program's own layout planner. A
 * TempDir has to exist before a run, because it becomes the working directory in which the
 * relative names and the error file are resolved.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/archive.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Inside single quotes the shell takes every character as it is, backslashes included. A single
// quote has to close the string, follow escaped and open it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs qzpack in the working directory and collects its output.
Result Qzpack(const std::vector<std::string>& args) {
  std::string command = Quote(QZPACK_PATH);
  for (const std::string& arg : args) command += " " + Quote(arg);
  // popen hands back one stream only, so the error output takes the way over a file.
  command += " 2>qzpack.err";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  // Called after the output was read to its end, so the packer cannot be left blocked on a full
  // pipe.
  int status = pclose(pipe);
  // An end by a signal gives -1 and so cannot pass for the status 1 of a refusal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::FILE* err = std::fopen("qzpack.err", "rb");
  if (err) {
    while ((n = fread(buffer, 1, sizeof buffer, err)) > 0) result.err.append(buffer, n);
    std::fclose(err);
  }
  // Removed so that it does not count among the files a test looks at.
  fs::remove("qzpack.err");
  return result;
}

// Every regular file below root: relative path -> bytes.
std::vector<std::pair<std::string, std::string>> Tree(const TempDir& dir, const std::string& root) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() + "/" + root)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), dir.path() + "/" + root).generic_string();
    files.emplace_back(relative, dir.ReadFile(root + "/" + relative));
  }
  // The iterator's order is unspecified; sorting makes two trees comparable with ==.
  std::sort(files.begin(), files.end());
  return files;
}

// Archive bytes from (CP932 name, data) pairs in the given order.
std::string ArchiveBytes(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<ArchiveMemberPlan> plan;
  // The planner needs names and sizes only. The data must then follow the head in the same order
  // as the plan, or the offsets in the table would point at other members.
  for (const auto& [name, data] : members) plan.push_back({name, data.size()});
  auto layout = ArchiveLayoutPlan(plan);
  std::string bytes(layout->head.begin(), layout->head.end());
  for (const auto& member : members) bytes += member.second;
  bytes.append(layout->table.begin(), layout->table.end());
  return bytes;
}

// Overwrites four bytes in place, low byte first, so 0x10000 is stored as 00 00 01 00. The string
// must already reach to position + 4.
void PutU32(std::string& bytes, size_t position, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[position + i] = static_cast<char>(value >> (8 * i));
}

TEST(Qzpack, RoundTripOfAFolder) {
  TempDir dir;
  // The length is given because the first byte is zero and would end the string. "end" is a
  // literal of its own, as its e would otherwise be read as a further hex digit of \x5C.
  std::string binary("\x00\x5C\xFF\x83\x5C" "end", 8);
  dir.WriteFile("src/a.txt", "hello");
  dir.WriteFile("src/empty", "");
  dir.WriteFile("src/Sub/B.TXT", "B");
  dir.WriteFile("src/sub/日本/データ.bin", binary);

  Result create = Qzpack({"create", "FM01.dat", "src"});
  ASSERT_EQ(create.status, 0) << create.err;
  const std::string archive = dir.ReadFile("FM01.dat");
  EXPECT_EQ(archive.substr(0, 16), std::string("QZC001\0\0\0\0\0\0\0\0\0\0", 16));

  Result list = Qzpack({"list", "FM01.dat"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Members come in byte order, which puts the capital S of Sub before a, and sub last; the number
  // after the tab is the size in bytes.
  EXPECT_EQ(list.out, "Sub\\B.TXT\t1\na.txt\t5\nempty\t0\nsub\\日本\\データ.bin\t8\n");

  Result extract = Qzpack({"extract", "FM01.dat", "out/x"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  // Also shows that the empty file comes back and that Sub and sub stay two folders.
  EXPECT_EQ(Tree(dir, "out/x"), Tree(dir, "src"));

  // The game reads what the packer wrote, names in CP932 and any case.
  ArchiveTableReset();
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  ASSERT_TRUE(ArchiveFileLoad("SUB\\\x93\xFA\x96\x7B\\\x83\x66\x81\x5B\x83\x5E.BIN", buffer, size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), size), binary);
  ArchiveTableReset();

  // The same folder gives the same bytes.
  ASSERT_EQ(Qzpack({"create", "again.dat", "src"}).status, 0);
  EXPECT_EQ(dir.ReadFile("again.dat"), archive);
}

// Names up to the system's limit can be packed and written back out (the
// temporary a write makes fits the limit too).
TEST(Qzpack, NamesAtTheLengthLimitRoundTrip) {
  TempDir dir;
  const std::string longName(255, 'n');
  dir.WriteFile("src/" + longName, "long");
  // Ten bytes short of 255, so a suffix added to this name could still fit, while one added to the
  // name above could not.
  dir.WriteFile("src/" + std::string(245, 'm'), "shorter");
  ASSERT_EQ(Qzpack({"create", longName, "src"}).status, 0);
  Result extract = Qzpack({"extract", longName, "out"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(Tree(dir, "out"), Tree(dir, "src"));
}

TEST(Qzpack, CreateRefusesNamesWithoutACp932Form) {
  TempDir dir;
  dir.WriteFile("src/ok.txt", "x");
  dir.WriteFile("src/café.txt", "x");
  dir.WriteFile("old.dat", "old archive");
  Result create = Qzpack({"create", "old.dat", "src"});
  EXPECT_EQ(create.status, 1);
  EXPECT_NE(create.err.find("CP932"), std::string::npos) << create.err;
  EXPECT_NE(create.err.find("café.txt"), std::string::npos) << create.err;
  // A refused create must not have touched the archive already there.
  EXPECT_EQ(dir.ReadFile("old.dat"), "old archive");

  EXPECT_EQ(Qzpack({"create", "new.dat", "missing"}).status, 1);
  EXPECT_FALSE(dir.Exists("new.dat"));
  EXPECT_EQ(Qzpack({}).status, 1);
  EXPECT_EQ(Qzpack({"list"}).status, 1);
  EXPECT_EQ(Qzpack({"pack", "a", "b"}).status, 1);
}

TEST(Qzpack, DamagedArchivesGiveAMessageAndNothingWritten) {
  const std::string good = ArchiveBytes({{"a.txt", "aaaa"}, {"b.txt", "bb"}});
  // The table is two records of 20 bytes at the very end. In the cases below, table + 4 is the
  // name length of the first record, and table + 20 + 12 the data size of the second; positions 16
  // and 20 hold the table's offset and size.
  const size_t table = good.size() - 40;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"table offset past the end", [](std::string& b) { PutU32(b, 16, 0x10000); }},
      {"table size past the end", [](std::string& b) { PutU32(b, 20, 60); }},
      {"data past the end", [table](std::string& b) { PutU32(b, table + 20 + 12, 0xFFFFFFFF); }},
      {"name past the end", [table](std::string& b) { PutU32(b, table + 4, 0x7FFFFFFF); }},
      {"shorter than the header", [](std::string& b) { b.resize(10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string bytes = good;
    c.damage(bytes);
    dir.WriteFile("bad.dat", bytes);
    Result list = Qzpack({"list", "bad.dat"});
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find("damaged archive"), std::string::npos) << list.err;
    Result extract = Qzpack({"extract", "bad.dat", "out"});
    EXPECT_EQ(extract.status, 1);
    // When only the second record is damaged, a.txt itself could be written; its absence shows
    // that the whole table is checked before the first write.
    EXPECT_FALSE(dir.Exists("out/a.txt"));
  }
  // A table size that is not a multiple of 20 leaves the odd bytes out, as the game does.
  TempDir dir;
  // The three extra bytes keep a table of 43 bytes inside the file, so nothing but the odd size is
  // put to the test: 43 / 20 leaves two whole records.
  std::string odd = good + "xyz";
  PutU32(odd, 20, 43);
  dir.WriteFile("odd.dat", odd);
  EXPECT_EQ(Qzpack({"list", "odd.dat"}).out, "a.txt\t4\nb.txt\t2\n");
}

TEST(Qzpack, ExtractKeepsInsideTheFolder) {
  // Steps to the parent, absolute paths with either slash, a drive, an empty part in the middle, a
  // trailing separator and an empty name.
  const char* escaping[] = {"..\\evil.txt", "\\evil.txt", "/tmp/evil.txt", "C:\\evil.txt", "a\\..\\..\\evil.txt",
                            "a\\\\b.txt", "dir\\", ""};
  for (const char* name : escaping) {
    SCOPED_TRACE(name);
    TempDir dir;
    // The harmless member stands first, so it would be on disk if names were checked one at a time
    // while extracting.
    dir.WriteFile("bad.dat", ArchiveBytes({{"fine.txt", "x"}, {name, "evil"}}));
    // Two levels deep, so that a step to the parent would land in out, still within the temporary
    // directory, where the checks below can see it.
    Result extract = Qzpack({"extract", "bad.dat", "out/inner"});
    EXPECT_EQ(extract.status, 1);
    EXPECT_NE(extract.err.find("refusing"), std::string::npos) << extract.err;
    EXPECT_FALSE(dir.Exists("out/inner/fine.txt"));
    EXPECT_FALSE(dir.Exists("out/evil.txt"));
    EXPECT_FALSE(dir.Exists("evil.txt"));
  }

  TempDir dir;
  dir.MakeDir("elsewhere");
  dir.MakeDir("out");
  // The target is relative to the folder of the link, so out/link leads to elsewhere. The member's
  // name is harmless by itself; only the link on disk would carry the write out of the folder.
  fs::create_symlink("../elsewhere", dir.path() + "/out/link");
  dir.WriteFile("link.dat", ArchiveBytes({{"link\\f.txt", "x"}}));
  EXPECT_EQ(Qzpack({"extract", "link.dat", "out"}).status, 1);
  EXPECT_FALSE(dir.Exists("elsewhere/f.txt"));
}

// Names that differ only in case count as one here: x.txt is written with "first" and X.TXT is
// passed over without an error, although list still shows both records.
TEST(Qzpack, ExtractTakesTheFirstRecordOfAName) {
  TempDir dir;
  // "表" (95 5C) holds a '\' byte that is not a separator.
  dir.WriteFile("dup.dat", ArchiveBytes({{"x.txt", "first"}, {"X.TXT", "second"}, {"\x95\x5C.txt", "hyou"}}));
  Result extract = Qzpack({"extract", "dup.dat", "out"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(dir.ReadFile("out/x.txt"), "first");
  EXPECT_FALSE(dir.Exists("out/X.TXT"));
  EXPECT_EQ(dir.ReadFile("out/表.txt"), "hyou");
  EXPECT_EQ(Qzpack({"list", "dup.dat"}).out, "x.txt\t5\nX.TXT\t6\n表.txt\t4\n");
}

}  // namespace
