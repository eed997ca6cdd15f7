/*
 * Tests finding and reading members in the game's archives, and the planning of an archive's
 * layout. Most tests build archive bytes in memory, damage some of them, write them to a temporary
 * directory and look members up through Load, which also checks what the lookup promises about its
 * outputs. The archive slots, the volume name and the drive list are global, and a slot loads its
 * index once, so a test that changes an archive must reset the table before the change is noticed.
 * The disc tests replace the machine's drives with directories.
 */
#include "shell/archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/drives.h"
#include "tests/support/temp_dir.h"

namespace {

struct TestMember {
  std::string name;
  std::string data;
};

// Writes the value little-endian over four bytes that must already exist: 40 becomes 28 00 00 00
// in hex.
void PutU32(std::string& bytes, size_t position, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[position + i] = static_cast<char>(value >> (8 * i));
}

// Archive bytes built field by field: the header, then each member's name and
// data, then the table at the end (or, with tableFirst, the table right after
// the header). Fields can be overwritten afterwards to damage the archive.
struct TestArchive {
  std::string bytes;
  // Kept after building so that SetRecord can find a record wherever the table was placed.
  size_t tableOffset = 0;

  explicit TestArchive(const std::vector<TestMember>& members, bool tableFirst = false,
                       const std::string& magic = "QZC001") {
    // The header is 24 bytes: a magic of 6, ten zeros, then the table's offset at 16 and its size
    // at 20. A magic of another length would shift those two fields.
    bytes = magic + std::string(10, '\0') + std::string(8, '\0');
    // A record is five 32-bit fields, hence 20 bytes.
    const size_t tableSize = members.size() * 20;
    if (tableFirst) {
      tableOffset = bytes.size();
      // The space is reserved now, because the offsets noted below are taken from the current
      // length and would be 20 bytes per member too small otherwise.
      bytes.append(tableSize, '\0');
    }
    // Collected first and written in one go at the end, since a table behind the data has no place
    // yet while the members are being added.
    std::vector<uint32_t> fields;
    for (const TestMember& m : members) {
      fields.push_back(static_cast<uint32_t>(bytes.size()));
      // The stored length counts the NUL, so "a.txt" is recorded as 6.
      fields.push_back(static_cast<uint32_t>(m.name.size() + 1));
      bytes += m.name;
      bytes.push_back('\0');
      fields.push_back(static_cast<uint32_t>(bytes.size()));
      fields.push_back(static_cast<uint32_t>(m.data.size()));
      fields.push_back(0);
      bytes += m.data;
    }
    if (!tableFirst) {
      tableOffset = bytes.size();
      bytes.append(tableSize, '\0');
    }
    // Five fields follow each other per member, so field 7 is the data offset of record 1: 4 * 7 =
    // 28 = 20 + 8.
    for (size_t i = 0; i < fields.size(); ++i) PutU32(bytes, tableOffset + 4 * i, fields[i]);
    PutU32(bytes, 16, static_cast<uint32_t>(tableOffset));
    PutU32(bytes, 20, static_cast<uint32_t>(tableSize));
  }

  static TestArchive Of(const std::vector<TestMember>& members, bool tableFirst = false,
                        const std::string& magic = "QZC001") {
    return TestArchive(members, tableFirst, magic);
  }

  // Byte positions inside a record, to be added to its start. The fifth field, at 16, has no name
  // here and is written as 0.
  enum Field { kNameOffset = 0, kNameLength = 4, kDataOffset = 8, kDataSize = 12 };
  // For example, the data size of record 1 lies 1 * 20 + 12 = 32 bytes into the table.
  void SetRecord(size_t record, Field field, uint32_t value) { PutU32(bytes, tableOffset + record * 20 + field, value); }
  // Changes what the header says about the table; the table itself and tableOffset stay as they
  // were.
  void SetTable(uint32_t offset, uint32_t size) {
    PutU32(bytes, 16, offset);
    PutU32(bytes, 20, size);
  }
};

// Looks a member up and returns its data, or nothing if it is not found. A failed lookup must
// leave both outputs alone, which the null buffer and the odd starting size 12345 make visible.
std::optional<std::string> Load(const char* name) {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 12345;
  if (!ArchiveFileLoad(name, buffer, size)) {
    EXPECT_EQ(buffer, nullptr) << name;
    EXPECT_EQ(size, 12345u) << name;
    return std::nullopt;
  }
  EXPECT_NE(buffer, nullptr) << name;
  if (!buffer) return std::nullopt;
  // The buffer is one byte longer than the reported size, so an empty member still has a buffer
  // holding its NUL.
  EXPECT_EQ(buffer[size], 0) << "no NUL after " << name;
  return std::string(reinterpret_cast<const char*>(buffer.get()), size);
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Runs before and after each test because all three are global. The empty drive list also keeps
  // real drives of the machine out of the search.
  static void Reset() {
    ArchiveTableReset();
    gFileSearchVolumeName.reset();
    DriveListSet(std::vector<Drive>{});
  }
  // The temporary directory is also the working directory, which is why archives written here are
  // found by their bare names.
  void Write(const std::string& file, const TestArchive& archive) { dir_.WriteFile(file, archive.bytes); }

  TempDir dir_;
};

// Case folding must work on characters, not bytes. The pair 0x83 0x41 ends in the code of 'A';
// folding that byte would make it equal to 0x83 0x61, which is a different character.
TEST_F(ArchiveTest, LooksUpNamesInAnyAsciiCaseFirstRecordWinning) {
  Write("FM01.dat", TestArchive::Of({{"system.qzg", "G"},
                                 {"Script\\start.qzs", "S"},
                                 {"dup.txt", "first"},
                                 {"DUP.TXT", "second"},
                                 {"empty.bin", ""},
                                 {"\x83\x41.txt", "a-katakana"}}));  // ア: trail byte 'A'
  struct Case {
    const char* name;
    std::optional<std::string> data;
  } cases[] = {
      {"SYSTEM.QZG", "G"},
      {"system.qzg", "G"},
      {"script\\START.QZS", "S"},
      {"dup.txt", "first"},
      {"Dup.Txt", "first"},
      {"empty.bin", ""},
      {"\x83\x41.TXT", "a-katakana"},
      {"\x83\x61.txt", std::nullopt},  // ヂ differs only in its trail byte's case bit
      {"system.qz", std::nullopt},
      {"system.qzg.", std::nullopt},
      {"script/start.qzs", std::nullopt},
      {"missing.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.name), c.data) << c.name;
  EXPECT_EQ(gArchiveFiles[0].fileName, "FM01.dat");
  // Both records of the duplicate name are counted; the second is merely never reached by a
  // lookup.
  EXPECT_EQ(gArchiveFiles[0].count, 6);
}

TEST_F(ArchiveTest, NullNameAndUnusedSlotsFindNothing) {
  // The empty name is here on purpose: a null name must not be taken for it.
  Write("FM01.dat", TestArchive::Of({{"", "nameless"}}));
  EXPECT_EQ(Load(nullptr), std::nullopt);
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  EXPECT_FALSE(ArchiveFileRead(gArchiveFiles[0], nullptr, buffer, size));
  EXPECT_FALSE(ArchiveFileReadFromDisc(nullptr, buffer, size));
  // The name is in no archive, so the search walks through all slots and marks the unused ones as
  // loaded with no records.
  Load("x");
  for (size_t i = 4; i < kArchiveSlotCount; ++i) {
    EXPECT_EQ(gArchiveFiles[i].fileName, "");
    EXPECT_TRUE(gArchiveFiles[i].indexLoaded);
    EXPECT_EQ(gArchiveFiles[i].count, 0);
  }
}

TEST_F(ArchiveTest, SearchesTheArchivesInOrderAndTriesAMissingOneOnce) {
  Write("fm02.DAT", TestArchive::Of({{"two.txt", "from 2"}}));
  // With the table in front of the data, this archive can be read only if the table's place is
  // taken from the header.
  Write("FM03.dat", TestArchive::Of({{"three.txt", "from 3"}, {"two.txt", "shadowed"}}, /*tableFirst=*/true));
  EXPECT_EQ(Load("two.txt"), "from 2");
  EXPECT_EQ(Load("THREE.txt"), "from 3");
  EXPECT_EQ(Load("four.txt"), std::nullopt);
  // FM01 was looked for once; appearing later changes nothing in this process.
  Write("FM01.dat", TestArchive::Of({{"late.txt", "late"}, {"two.txt", "late two"}}));
  EXPECT_EQ(Load("late.txt"), std::nullopt);
  EXPECT_EQ(Load("two.txt"), "from 2");
  // The index is never reloaded: a changed archive is read with its old table.
  Write("fm02.DAT", TestArchive::Of({{"new.txt", "new"}}));
  EXPECT_EQ(Load("new.txt"), std::nullopt);
  // Forgets the loaded indexes, so FM01 is looked for again and the rewritten archive gets a fresh
  // index.
  ArchiveTableReset();
  EXPECT_EQ(Load("late.txt"), "late");
  EXPECT_EQ(Load("new.txt"), "new");
}

TEST_F(ArchiveTest, MagicIsNotChecked) {
  // The replacement has the same 6 characters as the usual magic, so the offsets stay right and
  // just the text differs.
  Write("FM01.dat", TestArchive::Of({{"a.txt", "read anyway"}}, false, "XXXXXX"));
  EXPECT_EQ(Load("a.txt"), "read anyway");
}

TEST_F(ArchiveTest, DamagedArchivesNeverReadOutsideTheFile) {
  // Every case damages FM01; FM02 holds the same name, so a member that FM01
  // cannot give is found there instead.
  const std::vector<TestMember> members = {{"a.txt", "fm01 a"}, {"b.txt", "fm01 b"}};
  enum Outcome { kFromFm01, kFromFm02 };
  struct Case {
    const char* what;
    // Two cases trace the arithmetic. Offset 0xFFFFFFF0 plus size 0x20 is 0x10 in 32 bits, which
    // would look like a valid end if the sum were allowed to wrap. A table size of 39 holds 39 /
    // 20 = 1 whole record, so "a.txt" still comes from FM01 while "b.txt" has to come from FM02.
    std::function<void(TestArchive&)> damage;
    Outcome a;
    Outcome b;
    // Records expected in FM01's index: 0 when the table itself is refused, but 2 when one record
    // is bad, since a bad record is kept in the index and fails alone.
    int count;
  } cases[] = {
      {"table offset past the end", [](TestArchive& t) { t.SetTable(0x7FFFFFF0, 40); }, kFromFm02, kFromFm02, 0},
      {"table size past the end", [](TestArchive& t) { t.SetTable(static_cast<uint32_t>(t.tableOffset), 60); },
       kFromFm02, kFromFm02, 0},
      {"table range wrapping 32 bits", [](TestArchive& t) { t.SetTable(0xFFFFFFF0, 0x20); }, kFromFm02, kFromFm02, 0},
      {"table size below one record",
       [](TestArchive& t) { t.SetTable(static_cast<uint32_t>(t.tableOffset), 19); }, kFromFm02, kFromFm02, 0},
      {"table size not a multiple of 20",
       [](TestArchive& t) { t.SetTable(static_cast<uint32_t>(t.tableOffset), 39); }, kFromFm01, kFromFm02, 1},
      {"data offset past the end", [](TestArchive& t) { t.SetRecord(0, TestArchive::kDataOffset, 0x10000); },
       kFromFm02, kFromFm01, 2},
      {"data size past the end", [](TestArchive& t) { t.SetRecord(0, TestArchive::kDataSize, 1000); }, kFromFm02,
       kFromFm01, 2},
      {"data size 0xFFFFFFFF", [](TestArchive& t) { t.SetRecord(1, TestArchive::kDataSize, 0xFFFFFFFF); },
       kFromFm01, kFromFm02, 2},
      {"name offset past the end", [](TestArchive& t) { t.SetRecord(0, TestArchive::kNameOffset, 0xFFFFFFFE); },
       kFromFm02, kFromFm01, 2},
      {"name length 0xFFFFFFFF", [](TestArchive& t) { t.SetRecord(1, TestArchive::kNameLength, 0xFFFFFFFF); },
       kFromFm01, kFromFm02, 2},
      {"name length past the end",
       [](TestArchive& t) { t.SetRecord(0, TestArchive::kNameLength, static_cast<uint32_t>(t.bytes.size())); },
       kFromFm02, kFromFm01, 2},
      // A name without its NUL is cut at its length: "a.txt" read as "a.tx".
      {"name without NUL", [](TestArchive& t) { t.SetRecord(0, TestArchive::kNameLength, 4); }, kFromFm02,
       kFromFm01, 2},
      {"shorter than the header", [](TestArchive& t) { t.bytes.resize(23); }, kFromFm02, kFromFm02, 0},
      {"empty file", [](TestArchive& t) { t.bytes.clear(); }, kFromFm02, kFromFm02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, slot 0 would keep the index of the previous case and the new damage would go
    // unseen.
    ArchiveTableReset();
    TestArchive damaged = TestArchive::Of(members);
    c.damage(damaged);
    Write("FM01.dat", damaged);
    Write("FM02.dat", TestArchive::Of({{"a.txt", "fm02 a"}, {"b.txt", "fm02 b"}, {"a.tx", "fm02 a.tx"}}));
    EXPECT_EQ(Load("a.txt"), c.a == kFromFm01 ? "fm01 a" : "fm02 a");
    EXPECT_EQ(Load("b.txt"), c.b == kFromFm01 ? "fm01 b" : "fm02 b");
    EXPECT_EQ(gArchiveFiles[0].count, c.count);
  }
}

// The name range is the last 4 bytes of the file, so it ends exactly at the file's end and is
// still accepted; reading on in search of a NUL would leave the file.
TEST_F(ArchiveTest, NameCutAtTheEndOfTheFileAndAtItsFirstNul) {
  // The last name of the file has no NUL; its length stops at the file's end.
  TestArchive archive = TestArchive::Of({{"data.bin", "bytes"}});
  archive.bytes += "tail";
  archive.SetRecord(0, TestArchive::kNameOffset, static_cast<uint32_t>(archive.bytes.size() - 4));
  archive.SetRecord(0, TestArchive::kNameLength, 4);
  Write("FM01.dat", archive);
  EXPECT_EQ(Load("TAIL"), "bytes");

  ArchiveTableReset();
  // The explicit length of 7 keeps the NUL inside the name; a plain literal would stop at "one"
  // and test nothing.
  TestArchive early = TestArchive::Of({{std::string("one\0two", 7), "x"}});
  Write("FM01.dat", early);
  EXPECT_EQ(Load("one"), "x");
  EXPECT_EQ(Load("two"), std::nullopt);
}

// The first record points beyond the file. The readable second one with the same name is not
// tried; the search moves on to the next archive.
TEST_F(ArchiveTest, FirstRecordOfANameDecidesEvenWhenItCannotBeRead) {
  TestArchive archive = TestArchive::Of({{"a.txt", "broken"}, {"a.txt", "second"}});
  archive.SetRecord(0, TestArchive::kDataOffset, 0x7FFFFFFF);
  Write("FM01.dat", archive);
  Write("FM02.dat", TestArchive::Of({{"a.txt", "next archive"}}));
  EXPECT_EQ(Load("a.txt"), "next archive");
}

// The data of big.bin starts at 24 + 8 = 32 and needs 1000 bytes. Cut at 500, the file has 468 of
// them left, while the index loaded by the first lookup still promises all.
TEST_F(ArchiveTest, ArchiveCutShortAfterItsIndexWasLoaded) {
  Write("FM01.dat", TestArchive::Of({{"big.bin", std::string(1000, 'x')}, {"small.txt", "s"}}));
  EXPECT_EQ(Load("small.txt"), "s");
  // The data of big.bin now ends early: the short read is a failure, not content.
  std::filesystem::resize_file("FM01.dat", 500);
  EXPECT_EQ(Load("big.bin"), std::nullopt);
}

class ArchiveDiscTest : public ArchiveTest {
 protected:
  // Gives the full path of a directory that stands for the root of a drive.
  std::string Root(const std::string& name) {
    dir_.MakeDir(name);
    return dir_.path() + "/" + name;
  }
};

// A match may start only where a character starts. In 0x83 0x41 0x83 0x42 the bytes 0x41 0x83 do
// occur, but across two characters, so they do not count. An empty volume name matches a drive
// that has a name, yet a drive without one never matches.
TEST_F(ArchiveDiscTest, VolumeNameMatchesAtCharacterPositions) {
  struct Case {
    std::string display;
    std::string volume;
    bool match;
  } cases[] = {
      {"FERNMOOR DISC", "fernmoor", true},
      {"My Fernmoor Disc", "FERNMOOR", true},
      {"FERNMOOR", "FERNMOOR", true},
      {"OTHER", "fernmoor", false},
      {"FERN", "fernmoor", false},
      {"X", "", true},
      {"", "", false},
      {"\x83\x41\x83\x42", "\x83\x42", true},       // アイ contains イ
      {"\x83\x41\x83\x42", "\x41\x83", false},      // bytes that straddle two characters
      {"\x83\x61", "\x83\x41", false},              // trail bytes are never folded
      {"\x95\x5C" "DISC", "\\disc", false},          // 表: trail byte '\'
      {"\x95\x5C" "DISC", "disc", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ArchiveVolumeNameMatches(c.display, c.volume), c.match) << c.display;
}

// The first drive is a CD-ROM with the wrong name and the second has a fitting name but is a
// removable drive; the third meets both conditions.
TEST_F(ArchiveDiscTest, ReadsFromTheFirstMatchingCdRomDrive) {
  Write("other/FM01.dat", TestArchive::Of({{"a.txt", "other disc"}}));
  Write("usb/FM01.dat", TestArchive::Of({{"a.txt", "usb stick"}}));
  Write("disc/fm01.DAT", TestArchive::Of({{"a.txt", "game disc"}, {"b.txt", "game disc b"}}));
  Write("disc/FM02.dat", TestArchive::Of({{"c.txt", "disc fm02"}}));
  const std::string disc = Root("disc");
  DriveListSet(std::vector<Drive>{{DriveKind::CdRom, Root("other"), "OTHER"},
                                  {DriveKind::Removable, Root("usb"), "Fernmoor USB"},
                                  {DriveKind::CdRom, disc, "Fernmoor Disc 1"}});

  EXPECT_EQ(Load("a.txt"), std::nullopt);  // no volume name: no disc search
  gFileSearchVolumeName = "FERNMOOR";
  EXPECT_EQ(Load("a.txt"), "game disc");
  EXPECT_TRUE(gArchiveFiles[0].useDiscPath);
  // The path carries the file name as it is spelled on the disc, not the slot's own "FM01.dat".
  EXPECT_EQ(gArchiveFiles[0].discPath, disc + "/fm01.DAT");
  // The slot stays on its disc path after the hit: reads go straight there.
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  // This reads the slot directly, without the search over all slots, so it works only because the
  // slot still points at the disc.
  ASSERT_TRUE(ArchiveFileRead(gArchiveFiles[0], "B.txt", buffer, size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), size), "game disc b");
  // A later disc search that passes over the slot clears the flag again; the
  // member is then found by the next disc search.
  EXPECT_EQ(Load("C.TXT"), "disc fm02");
  EXPECT_FALSE(gArchiveFiles[0].useDiscPath);
  EXPECT_TRUE(gArchiveFiles[1].useDiscPath);
  // The search stops at the hit in the second slot, so the third is not switched to the disc.
  EXPECT_FALSE(gArchiveFiles[2].useDiscPath);
  EXPECT_EQ(Load("b.txt"), "game disc b");
  EXPECT_EQ(Load("missing.txt"), std::nullopt);
  // A search that finds nothing leaves no slot on its disc path.
  for (const ArchiveFile& slot : gArchiveFiles) EXPECT_FALSE(slot.useDiscPath);
}

// An empty volume name is not the same as an unset one: it turns the disc search on and accepts
// the first CD-ROM drive that has a name.
TEST_F(ArchiveDiscTest, EmptyVolumeNameTakesAnyNamedDriveAndWorkingDirectoryComesFirst) {
  Write("FM01.dat", TestArchive::Of({{"local.txt", "working directory"}}));
  Write("unnamed/FM01.dat", TestArchive::Of({{"a.txt", "unnamed drive"}, {"local.txt", "disc copy"}}));
  Write("named/FM01.dat", TestArchive::Of({{"a.txt", "named drive"}, {"local.txt", "disc copy"}}));
  DriveListSet(std::vector<Drive>{{DriveKind::CdRom, Root("unnamed"), ""},
                                  {DriveKind::CdRom, Root("named"), "ANYTHING"}});
  gFileSearchVolumeName = "";
  EXPECT_EQ(Load("local.txt"), "working directory");
  // FM01's index came from the working directory and holds no a.txt.
  EXPECT_EQ(Load("a.txt"), std::nullopt);
  EXPECT_FALSE(gArchiveFiles[0].useDiscPath);

  // Both steps are needed: with the old index still loaded, the slot would not look for FM01 on
  // the disc.
  ArchiveTableReset();
  std::filesystem::remove("FM01.dat");
  EXPECT_EQ(Load("a.txt"), "named drive");
}

// No lookup is made before the threads start, so they may also meet while the indexes are first
// being loaded.
TEST_F(ArchiveTest, LookupsFromSeveralThreadsAtOnce) {
  Write("FM02.dat", TestArchive::Of({{"a.txt", "A"}, {"b.txt", "B"}}));
  std::vector<std::thread> threads;
  // Failures are counted atomically and checked once after the joins.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong, t] {
      for (int i = 0; i < 50; ++i) {
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t size = 0;
        // Threads with even and odd numbers ask for different members in the same round, and each
        // thread switches between the two.
        const char* name = (t + i) % 2 ? "A.TXT" : "b.txt";
        if (!ArchiveFileLoad(name, buffer, size) || size != 1 || buffer[0] != ((t + i) % 2 ? 'A' : 'B')) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// The names start at 24 and take 2 + 4 bytes, so the data starts at 30. Its 2 bytes end at 32,
// where the table of 2 * 20 bytes follows, giving 72 in all. The empty second member still gets an
// offset, 32, equal to the end of the data.
TEST(ArchiveLayoutPlan, HeaderNamesDataThenTable) {
  std::vector<ArchiveMemberPlan> members = {{"a", 2}, {"B\\c", 0}};
  auto layout = ArchiveLayoutPlan(members);
  ASSERT_TRUE(layout);
  const std::vector<uint8_t> head = {'Q', 'Z', 'C', '0', '0', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     32,  0,   0,   0,   40,  0,   0, 0, 'a', 0, 'B', '\\', 'c', 0};
  const std::vector<uint8_t> table = {24, 0, 0, 0, 2, 0, 0, 0, 30, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                      26, 0, 0, 0, 4, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(layout->head, head);
  EXPECT_EQ(layout->table, table);
  EXPECT_EQ(layout->totalSize, 72u);

  // The two sizes add up to more than 32 bits can hold, so no offsets could describe the archive
  // and the planner returns no layout.
  std::vector<ArchiveMemberPlan> tooBig = {{"a", 0xFFFFFFF0u}, {"b", 0x20}};
  EXPECT_FALSE(ArchiveLayoutPlan(tooBig));
}

}  // namespace
