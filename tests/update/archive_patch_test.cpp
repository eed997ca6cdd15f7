/*
 * Checks that an archive file can be patched in place without losing its old content. The usual
 * path is to build an archive with ArchiveBytesBuild, change it through ArchiveMemberPut or a
 * PatchArchive, and read it back with ArchiveBytesParse, so a mistake in the patch code cannot
 * hide in its own reader. Relative file names work because a TempDir, created first, becomes the
 * working directory. The fault tests count the steps of a good run through the step hook, then
 * break each one in turn.
 */
#include "update/archive_patch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/system/file_handle.h"
#include "platform/system/system_error.h"
#include "tests/support/temp_dir.h"
#include "tests/update/archive_fixture.h"

namespace {

const std::vector<FixtureMember> kBase = {
    {"script\\start.qzs", "0123456789"},  // 10 bytes
    {"bgm01.ogg", "OggS-data"},
};

class ArchivePatchTest : public ::testing::Test {
 protected:
  void SetUp() override { FileBytesWrite("FM01.dat", original_ = ArchiveBytesBuild(kBase)); }

  FixtureArchive Parsed() {
    auto parsed = ArchiveBytesParse(FileBytes("FM01.dat"));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(FixtureArchive{});
  }

  // Constructed before SetUp runs, so the relative name FM01.dat already lies in the temporary
  // directory.
  TempDir dir_;
  std::string original_;
};

// A replacement does not overwrite the old data: the new bytes go to the end of the file, and the
// record in the unmoved table is then pointed at them.
TEST_F(ArchivePatchTest, ReplacedMemberIsAppendedAndOnlyItsRecordChanges) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  FileBytesWrite("new.qzs", twenty);
  int updated = 0;
  ASSERT_TRUE(ArchiveMemberPut("FM01.dat", "new.qzs", "script\\start.qzs", nullptr, &updated));
  EXPECT_EQ(updated, 1);

  std::string after = FileBytes("FM01.dat");
  ASSERT_EQ(after.size(), original_.size() + 20);
  EXPECT_EQ(after.substr(original_.size()), twenty);
  FixtureArchive a = Parsed();
  uint32_t oldTable = FixtureU32(original_, 16);
  EXPECT_EQ(a.tableOffset, oldTable);
  EXPECT_EQ(a.tableSize, 40u);
  EXPECT_EQ(a.records[0].dataOffset, original_.size());
  EXPECT_EQ(a.records[0].dataSize, 20u);
  EXPECT_EQ(a.members[0].data, twenty);
  EXPECT_EQ(a.members[1], kBase[1]);
  // Everything but the record's data offset and size is as it was, the old
  // 10 bytes included.
  std::string expected = original_;
  // Record 0 starts at oldTable, with its data offset at +8 and its data size at +12. Only these 8
  // bytes are taken from the result, so a change anywhere else fails the compare.
  expected.replace(oldTable + 8, 8, after.substr(oldTable + 8, 8));
  EXPECT_EQ(after.substr(0, original_.size()), expected);
  EXPECT_NE(after.find("0123456789"), std::string::npos);
}

// An added member gets a whole new table behind its name and data. The header is changed last, so
// a reader finds either the complete old table or the complete new one.
TEST_F(ArchivePatchTest, NewMemberAppendsNameDataAndTableThenSwitchesHeader) {
  FileBytesWrite("five.txt", "12345");
  int updated = 0;
  ASSERT_TRUE(ArchiveMemberPut("FM01.dat", "five.txt", "123456789", nullptr, &updated));
  EXPECT_EQ(updated, 1);

  const size_t end = original_.size();
  std::string after = FileBytes("FM01.dat");
  ASSERT_EQ(after.size(), end + 10 + 5 + 3 * 20);
  // Bytes 16 to 23 hold the table's offset and size, the only old bytes that may change, so the
  // two compares go around them.
  EXPECT_EQ(after.substr(0, 16), original_.substr(0, 16));
  EXPECT_EQ(after.substr(24, end - 24), original_.substr(24));  // old table stays as dead space
  // The literal is split after the NUL because \012 would otherwise be read as one octal escape.
  // The length 15 is 9 + 1 + 5 and keeps the NUL from ending the string.
  EXPECT_EQ(after.substr(end, 15), std::string("123456789\0" "12345", 15));
  FixtureArchive a = Parsed();
  EXPECT_EQ(a.tableOffset, end + 15);
  EXPECT_EQ(a.tableSize, 60u);
  ASSERT_EQ(a.records.size(), 3u);
  EXPECT_EQ(a.records[2].nameOffset, end);
  EXPECT_EQ(a.records[2].nameLength, 10u);
  EXPECT_EQ(a.records[2].dataOffset, end + 10);
  EXPECT_EQ(a.records[2].dataSize, 5u);
  EXPECT_EQ(a.records[2].reserved, 0u);
  EXPECT_EQ(a.members, (std::vector<FixtureMember>{kBase[0], kBase[1], {"123456789", "12345"}}));
}

TEST_F(ArchivePatchTest, EqualContentLeavesFileUntouched) {
  FileBytesWrite("same.ogg", "OggS-data");
  int updated = 0;
  EXPECT_TRUE(ArchiveMemberPut("FM01.dat", "same.ogg", "BGM01.OGG", nullptr, &updated));
  EXPECT_EQ(updated, 0);
  EXPECT_EQ(FileBytes("FM01.dat"), original_);
}

TEST_F(ArchivePatchTest, RecordOperationsOnDataAlreadyInTheFile) {
  PatchArchive archive("fm01.dat");
  ASSERT_EQ(archive.MemberFind("BGM01.OGG"), 1);
  const FixtureRecord second = Parsed().records[1];
  // The first member now shares the second one's data.
  ASSERT_TRUE(archive.MemberRelocate("SCRIPT\\START.QZS", second.dataOffset, second.dataSize));
  EXPECT_EQ(archive.entries()[0].dataOffset, second.dataOffset);
  EXPECT_FALSE(archive.MemberRelocate("absent", 0, 0));
  // Offset 1 plus the full file length ends one byte past the end, so the range is refused
  // although it starts inside.
  EXPECT_FALSE(archive.MemberRelocate("bgm01.ogg", 1, static_cast<uint32_t>(original_.size())));
  // A third record naming "bgm01.ogg" again, over the old first data.
  const FixtureRecord first = ArchiveBytesParse(original_)->records[0];
  // The new record reuses the second one's name bytes, so two records now carry the same name and
  // MemberFind has to return the earlier, 1.
  ASSERT_TRUE(archive.MemberAppend(second.nameOffset, second.nameLength, first.dataOffset, first.dataSize));
  EXPECT_EQ(Parsed().members, (std::vector<FixtureMember>{{kBase[0].name, kBase[1].data}, kBase[1],
                                                           {kBase[1].name, kBase[0].data}}));
  EXPECT_EQ(archive.MemberFind("bgm01.ogg"), 1);
  EXPECT_EQ(archive.count(), 3);  // reloaded
  EXPECT_FALSE(archive.MemberAppend(0, 0, static_cast<uint32_t>(original_.size()) + 1000, 1));
  EXPECT_EQ(Parsed().records.size(), 3u);
}

// Which record a put lands in, by the name compare.
TEST(ArchivePatchNames, MemberMatching) {
  // Folding case byte by byte would turn 83 41 into 83 61 and replace the wrong member, so the
  // compare must leave trail bytes alone.
  const std::string a = Sjis("ア"), di = Sjis("ヂ");  // 83 41 and 83 61: trail bytes that look like 'A' and 'a'
  ASSERT_EQ(a, "\x83\x41");
  ASSERT_EQ(di, "\x83\x61");
  struct Case {
    const char* what;
    std::vector<FixtureMember> members;
    std::string put;
    int replaced;  // index of the replaced record; -1 when a record is added
  } cases[] = {
      {"ASCII case", {{"system.qzg", "old"}, {"x", "x"}}, "SYSTEM.QZG", 0},
      {"folder names", {{"cg\\Bg01.qzg", "old"}}, "CG\\BG01.QZG", 0},
      {"first of duplicates", {{"dup.txt", "one"}, {"DUP.txt", "two"}}, "Dup.Txt", 0},
      {"trail byte not folded", {{a + ".txt", "old"}}, di + ".txt", -1},
      {"double-byte name", {{a + "bc.txt", "old"}}, a + "BC.TXT", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FileBytesWrite("FM02.dat", ArchiveBytesBuild(c.members));
    FileBytesWrite("src", "brand new");
    int updated = 0;
    ASSERT_TRUE(ArchiveMemberPut("FM02.dat", "src", c.put, nullptr, &updated));
    EXPECT_EQ(updated, 1);
    auto parsed = ArchiveBytesParse(FileBytes("FM02.dat"));
    ASSERT_TRUE(parsed);
    // The whole list is compared, names included: a replaced member keeps the spelling it had, an
    // added one takes the spelling passed in.
    std::vector<FixtureMember> expected = c.members;
    if (c.replaced >= 0) {
      expected[static_cast<size_t>(c.replaced)].data = "brand new";
    } else {
      expected.push_back({c.put, "brand new"});
    }
    EXPECT_EQ(parsed->members, expected);

    PatchArchive archive("fm02.DAT");
    std::vector<uint8_t> data;
    ASSERT_TRUE(archive.MemberRead(c.put, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "brand new");
  }
}

TEST_F(ArchivePatchTest, SourceComesFromPackageBeforeLooseFile) {
  FileBytesWrite("pkg.dat", ArchiveBytesBuild({{"Start.QZS", "from package"}}));
  FileBytesWrite("start.qzs", "loose file");
  PatchArchive package("pkg.dat");
  int updated = 0;
  ASSERT_TRUE(ArchiveMemberPut("FM01.dat", "start.qzs", "script\\start.qzs", &package, &updated));
  EXPECT_EQ(Parsed().members[0].data, "from package");
  // Not in the package: the loose file.
  FileBytesWrite("other.txt", "loose other");
  ASSERT_TRUE(ArchiveMemberPut("FM01.dat", "other.txt", "bgm01.ogg", &package, &updated));
  EXPECT_EQ(Parsed().members[1].data, "loose other");
  // ArchiveMemberPut adds to the counter instead of setting it, so one variable can total several
  // puts.
  EXPECT_EQ(updated, 2);
}

// A missing source is an error when the member exists, but a success without any change when the
// member is absent as well.
TEST_F(ArchivePatchTest, MissingContentOrArchive) {
  int updated = 0;
  // A member without new content is not wiped.
  EXPECT_FALSE(ArchiveMemberPut("FM01.dat", "gone.txt", "bgm01.ogg", nullptr, &updated));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(ENOENT));
  // Neither old nor new content: nothing to do.
  EXPECT_TRUE(ArchiveMemberPut("FM01.dat", "gone.txt", "absent", nullptr, &updated));
  EXPECT_EQ(FileBytes("FM01.dat"), original_);
  // A missing archive is not created.
  FileBytesWrite("src", "x");
  EXPECT_FALSE(ArchiveMemberPut("FM09.dat", "src", "m", nullptr, &updated));
  EXPECT_FALSE(std::filesystem::exists("FM09.dat"));
  EXPECT_EQ(updated, 0);
}

// One bad range makes the whole archive unusable. With the first record's data offset damaged, for
// example, reading b.txt fails too, although its own record is intact.
TEST(ArchivePatchDamaged, TablesOutsideTheFileAreRefused) {
  const std::string good = ArchiveBytesBuild({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
  const uint32_t table = FixtureU32(good, 16);
  // Returns a copy of good with a little-endian 32-bit value at the given position. Records take
  // 20 bytes, so table + 8 is the first record's data offset, and table + 20, + 24 and + 32 are
  // the second's name offset, name length and data size.
  auto patched = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // The data size 0xFFFFFFFF is there for wrap-around: added to an offset in 32 bits it gives
  // offset - 1, which would seem to lie inside the file.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", good.substr(0, 20)},
      {"table offset past the end", patched(16, static_cast<uint32_t>(good.size()) + 1)},
      {"table size past the end", patched(20, 0x7FFFFFF0)},
      {"table truncated", good.substr(0, good.size() - 10)},
      {"name offset past the end", patched(table + 20, 0xFFFFFFF0)},
      {"name length past the end", patched(table + 24, 0x10000000)},
      {"data offset past the end", patched(table + 8, static_cast<uint32_t>(good.size()))},
      {"data size past the end", patched(table + 32, 0xFFFFFFFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FileBytesWrite("FM01.dat", c.bytes);
    FileBytesWrite("src", "new content");
    PatchArchive archive("FM01.dat");
    EXPECT_FALSE(archive.IndexLoad());
    EXPECT_EQ(archive.count(), 0);
    std::vector<uint8_t> data;
    EXPECT_FALSE(archive.MemberRead("b.txt", data));
    EXPECT_FALSE(ArchiveFileCheck("FM01.dat"));
    int updated = 0;
    EXPECT_FALSE(ArchiveMemberPut("FM01.dat", "src", "b.txt", nullptr, &updated));
    EXPECT_FALSE(ArchiveMemberPut("FM01.dat", "src", "new.txt", nullptr, &updated));
    EXPECT_EQ(FileBytes("FM01.dat"), c.bytes);
    EXPECT_EQ(updated, 0);
  }
}

// A record whose name length is 0 has an empty name: the archive loads, the
// member put and the archive check work on it, and nothing reads a name.
TEST(ArchivePatchDamaged, RecordWithAnEmptyNameLoads) {
  std::string bytes = ArchiveBytesBuild({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
  const uint32_t table = FixtureU32(bytes, 16);
  for (int i = 0; i < 4; ++i) bytes[table + 4 + static_cast<size_t>(i)] = 0;  // the first record's name length
  TempDir dir;
  FileBytesWrite("FM01.dat", bytes);
  FileBytesWrite("src", "new content");
  PatchArchive archive("FM01.dat");
  ASSERT_TRUE(archive.IndexLoad());
  EXPECT_EQ(archive.count(), 2);
  EXPECT_EQ(archive.MemberFind("a.txt"), -1);
  std::vector<uint8_t> data;
  ASSERT_TRUE(archive.MemberRead("b.txt", data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "bbbb");
  EXPECT_TRUE(ArchiveFileCheck("FM01.dat"));
  int updated = 0;
  EXPECT_TRUE(ArchiveMemberPut("FM01.dat", "src", "b.txt", nullptr, &updated));
  EXPECT_EQ(updated, 1);
}

// A wrong magic fails ArchiveFileCheck, as does a missing file, but ArchiveMemberPut still patches
// an archive marked QZC002.
TEST(ArchivePatchCheck, MagicIsCheckedOnlyByTheCheck) {
  TempDir dir;
  FileBytesWrite("FM01.dat", ArchiveBytesBuild({{"a.txt", "aaaa"}}, "QZC002"));
  FileBytesWrite("src", "new");
  EXPECT_FALSE(ArchiveFileCheck("FM01.dat"));
  EXPECT_FALSE(ArchiveFileCheck("FM05.dat"));
  int updated = 0;
  EXPECT_TRUE(ArchiveMemberPut("FM01.dat", "src", "a.txt", nullptr, &updated));
  FileBytesWrite("FM02.dat", ArchiveBytesBuild({{"a.txt", "aaaa"}}));
  EXPECT_TRUE(ArchiveFileCheck("fm02.dat"));
}

TEST(ArchivePatchLimits, GrowthPastFourGigabytesIsRefused) {
  TempDir dir;
  // A sparse archive just below the limit: the table lies at its start.
  std::string bytes = ArchiveBytesBuild({{"a.txt", "aaaa"}});
  FileBytesWrite("FM01.dat", bytes);
  // Leaves 30 bytes below the largest 32-bit value. A 40-byte replacement overshoots by 10 and the
  // added member needs 3 + 2 + 40 = 45, while a 2-byte replacement fits.
  const uintmax_t big = 0xFFFFFFFFull - 30;
  std::error_code ec;
  std::filesystem::resize_file("FM01.dat", big, ec);
  if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
  FileBytesWrite("src", std::string(40, 'x'));
  FileBytesWrite("small", "12");
  int updated = 0;
  EXPECT_FALSE(ArchiveMemberPut("FM01.dat", "src", "a.txt", nullptr, &updated));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EFBIG));
  // 3 bytes of name, 2 of data and a 40-byte table would pass the limit too.
  EXPECT_FALSE(ArchiveMemberPut("FM01.dat", "small", "b.", nullptr, &updated));
  EXPECT_EQ(std::filesystem::file_size("FM01.dat"), big);
  // Replacing with 2 bytes still fits.
  EXPECT_TRUE(ArchiveMemberPut("FM01.dat", "small", "a.txt", nullptr, &updated));
  EXPECT_EQ(std::filesystem::file_size("FM01.dat"), big + 2);
  EXPECT_EQ(updated, 1);
}

TEST(ArchivePatchLock, APatchWaitsForNoOtherHolder) {
  TempDir dir;
  std::string bytes = ArchiveBytesBuild({{"a.txt", "aaaa"}});
  FileBytesWrite("FM01.dat", bytes);
  FileBytesWrite("src", "new");
  FileHandle other;
  // This conflicts with the put only if the lock belongs to the open handle. Classic fcntl record
  // locks belong to the process, so here both opens would share one owner.
  ASSERT_TRUE(other.Open(dir.path() + "/FM01.dat", FileOpenMode::ReadWrite));
  ASSERT_TRUE(other.LockExclusive());
  int updated = 0;
  EXPECT_FALSE(ArchiveMemberPut("FM01.dat", "src", "a.txt", nullptr, &updated));
  // The put has to give up at once; waiting would hang the test, since this same thread holds the
  // lock.
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EWOULDBLOCK));
  EXPECT_EQ(FileBytes("FM01.dat"), bytes);
  other.Close();
  EXPECT_TRUE(ArchiveMemberPut("FM01.dat", "src", "a.txt", nullptr, &updated));
}

// Failure injection: every write, flush and truncation of a patch is a step.
class ArchivePatchFaults : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    FileBytesWrite("new.bin", "a longer replacement content");
    original_ = ArchiveBytesBuild(kBase);
    FileBytesWrite("FM01.dat", original_);
    // A clean run gives the new archive and the number of steps.
    int steps = 0;
    FileStepHookSet([&](FileStepKind) { return ++steps, true; });
    int updated = 0;
    bool ok = Put(&updated);
    FileStepHookSet({});
    ASSERT_TRUE(ok);
    steps_ = steps;
    updated_ = FileBytes("FM01.dat");
    ASSERT_GE(steps_, 4);  // data, flush, switch, flush
  }
  // An ASSERT_ that leaves a test early skips the clearing there, and the hook would go on
  // referring to locals that are gone.
  void TearDown() override { FileStepHookSet({}); }

  bool Put(int* updated) { return ArchiveMemberPut("FM01.dat", "new.bin", GetParam(), nullptr, updated); }

  TempDir dir_;
  std::string original_, updated_;
  int steps_ = 0;
};

TEST_P(ArchivePatchFaults, AFailedStepLeavesTheArchiveAsItWas) {
  for (int k = 1; k <= steps_; ++k) {
    SCOPED_TRACE("failing step " + std::to_string(k));
    FileBytesWrite("FM01.dat", original_);
    int step = 0;
    // Only step k fails. Later steps go through, so the put can still undo what it wrote. In a
    // replacement, k = 2 fails the flush when the new data is already in the file.
    FileStepHookSet([&](FileStepKind) { return ++step != k; });
    int updated = 0;
    EXPECT_FALSE(Put(&updated));
    FileStepHookSet({});
    EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EIO));
    EXPECT_EQ(updated, 0);
    EXPECT_EQ(FileBytes("FM01.dat"), original_);
  }
}

// A killed process cannot clean up, so extra bytes at the end are allowed here and members are
// compared instead of file bytes. The archive must still parse as one of the two states.
TEST_P(ArchivePatchFaults, AKilledPatchLeavesTheOldOrTheNewArchive) {
  const auto oldMembers = ArchiveBytesParse(original_)->members;
  const auto newMembers = ArchiveBytesParse(updated_)->members;
  ASSERT_NE(oldMembers, newMembers);
  int sawOld = 0, sawNew = 0;
  for (int k = 1; k <= steps_; ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k));
    FileBytesWrite("FM01.dat", original_);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int step = 0;
      FileStepHookSet([&](FileStepKind) {
        // Steps 1 to k - 1 are done at this point. What they wrote is visible to the parent even
        // without a flush, because the kernel keeps it after the process dies.
        if (++step == k) raise(SIGKILL);
        return true;
      });
      int updated = 0;
      Put(&updated);
      // Reached only when no step killed the child, which the signal check below then reports.
      // _exit skips the exit handlers inherited from the test process.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    auto parsed = ArchiveBytesParse(FileBytes("FM01.dat"));
    ASSERT_TRUE(parsed.has_value());
    if (parsed->members == oldMembers) {
      ++sawOld;
    } else {
      EXPECT_EQ(parsed->members, newMembers);
      ++sawNew;
    }
  }
  // Both outcomes must occur, or the switch was not really crossed. With the four steps data,
  // flush, switch and flush, killing before steps 1 to 3 leaves the old archive and before step 4
  // the new one.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

// bgm01.ogg is in kBase, so it is replaced; the other name is not, so it is added and needs a new
// table.
INSTANTIATE_TEST_SUITE_P(ReplaceAndAdd, ArchivePatchFaults, ::testing::Values("bgm01.ogg", "cg\\new.qzg"));

}  // namespace
