/*
 * Replaces files in a temporary folder and then looks at what the folder holds: the target's
 * content and, through FileCount, whether a temporary was left beside it. The tests go through
 * AtomicFileReplace for a whole content at once, or through AtomicFileWriter, where Append gathers
 * pieces and Commit puts them in the target's place. Failures are provoked by a file size limit, a
 * missing folder and a directory in the target's place. The targets are relative names, so each
 * test declares its TempDir before the first write.
 */
#include "platform/system/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/system/system_error.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

// The span borrows the string's storage. A temporary made from a literal lives to the end of the
// full expression, so the result may be used inside the call but not kept.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

size_t FileCount(const std::string& dir) {
  size_t n = 0;
  // is_regular_file follows symbolic links, so a link to a file counts as one, while a directory
  // adds nothing.
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}


}  // namespace

TEST(AtomicFile, ReplacesAndCreates) {
  TempDir dir;
  ASSERT_TRUE(AtomicFileReplace("new.dat", Bytes("first")));
  EXPECT_EQ(dir.ReadFile("new.dat"), "first");
  ASSERT_TRUE(AtomicFileReplace("new.dat", Bytes("second, longer")));
  EXPECT_EQ(dir.ReadFile("new.dat"), "second, longer");
  // An empty span is a valid content: it leaves a file of zero bytes and is not refused.
  ASSERT_TRUE(AtomicFileReplace("new.dat", {}));
  EXPECT_EQ(dir.ReadFile("new.dat"), "");
  EXPECT_EQ(FileCount(dir.path()), 1u);  // no temporary left behind
}

TEST(AtomicFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  dir.WriteFile("System.dat", "old content");
  std::string big(64 * 1024, 'x');
  {
    // 64 KiB is 65536 bytes against a limit of 1000, so the write cannot finish.
    FileSizeLimit limit(1000);
    EXPECT_FALSE(AtomicFileReplace("System.dat", Bytes(big)));
  }
  // The error can still be read after the failed call, although the temporary is already gone by
  // then.
  EXPECT_NE(SystemLastErrorGet(), 0u);
  EXPECT_EQ(dir.ReadFile("System.dat"), "old content");
  EXPECT_EQ(FileCount(dir.path()), 1u);
}

TEST(AtomicFile, WriterInPiecesCommitsOnlyWhenAsked) {
  TempDir dir;
  dir.WriteFile("a.dat", "old");
  {
    // The block destroys this writer without a Commit, which must discard the appended bytes and
    // leave the target alone.
    AtomicFileWriter writer("a.dat");
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Append(Bytes("abandoned")));
  }
  EXPECT_EQ(dir.ReadFile("a.dat"), "old");
  AtomicFileWriter writer("a.dat");
  ASSERT_TRUE(writer.Append(Bytes("ab")));
  ASSERT_TRUE(writer.Append(Bytes("cd")));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(dir.ReadFile("a.dat"), "abcd");
  // The second writer is still alive here, so it is Commit itself, not the destructor, that leaves
  // no temporary.
  EXPECT_EQ(FileCount(dir.path()), 1u);
}

TEST(AtomicFile, RefusesAMissingFolderOrADirectoryTarget) {
  TempDir dir;
  EXPECT_FALSE(AtomicFileReplace("missing/x.dat", Bytes("x")));
  dir.MakeDir("target");
  EXPECT_FALSE(AtomicFileReplace("target", Bytes("x")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/target"));
  EXPECT_EQ(FileCount(dir.path()), 0u);
}

TEST(AtomicFile, NamesUpToTheSystemLimitCanBeWritten) {
  TempDir dir;
  // A suffix such as ".tmp-a1B2c3" takes 11 bytes and a name may have 255, so 244 is the longest
  // name that takes it whole; from 245 on the stem must be shortened.
  for (size_t length : {244u, 245u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    ASSERT_TRUE(AtomicFileReplace(name, Bytes("first")));
    ASSERT_TRUE(AtomicFileReplace(name, Bytes("second")));
    EXPECT_EQ(dir.ReadFile(name), "second");
    std::filesystem::remove(dir.path() + "/" + name);
  }
  // A name of multi-byte characters is shortened between characters.
  std::string wide;
  while (wide.size() + 3 <= 255) wide += "\xE3\x81\x82";
  // The name is 85 characters of 3 bytes, 255 in all. A cut at 244 bytes would split the 82nd
  // character, since 81 characters end at byte 243.
  ASSERT_TRUE(AtomicFileReplace(wide, Bytes("x")));
  EXPECT_EQ(dir.ReadFile(wide), "x");
  EXPECT_EQ(FileCount(dir.path()), 1u);
}

TEST(AtomicFile, StaleTemporariesOfTheTargetAreRemovedBeforeWriting) {
  TempDir dir;
  dir.WriteFile("System.dat", "old");
  const std::vector<std::string> stale = {"System.dat.tmp-a1B2c3", "System.dat.tmp-XXXXXX"};
  // Each name misses the pattern in one way: another stem, four or seven characters instead of
  // six, a character that is no letter or digit, another suffix, or a prefix before the stem.
  const std::vector<std::string> kept = {"Other.dat.tmp-a1B2c3", "System.dat.tmp-a1B2", "System.dat.tmp-a1B2c3d",
                                         "System.dat.tmp-a1B2c!", "System.dat.bak", "xSystem.dat.tmp-a1B2c3"};
  for (const std::string& name : stale) dir.WriteFile(name, std::string(1000, 'x'));
  for (const std::string& name : kept) dir.WriteFile(name, "keep");
  // The directory and the link below have endings of six letters, so their names match; they must
  // survive because of their type.
  dir.MakeDir("System.dat.tmp-dirdir");
  std::filesystem::create_symlink("System.dat.bak", dir.path() + "/System.dat.tmp-linkln");
  {
    // A temporary that another writer is still writing is left alone.
    AtomicFileWriter live("System.dat");
    ASSERT_TRUE(live.Append(Bytes("live")));
    ASSERT_TRUE(AtomicFileReplace("System.dat", Bytes("new")));
    // That is 6 + 3 = 9. The link is counted because it leads to System.dat.bak; the directory is
    // not, and both stale files are gone.
    EXPECT_EQ(FileCount(dir.path()), kept.size() + 3);  // the target, the live one, the link
    ASSERT_TRUE(live.Commit());
  }
  EXPECT_EQ(dir.ReadFile("System.dat"), "live");
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(dir.ReadFile(name), "keep") << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/System.dat.tmp-dirdir"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/System.dat.tmp-linkln"));

  // Long names: the shortened stem finds its own temporaries too.
  const std::string longName(250, 'n');
  // The 250-byte name is cut to 244, so its temporaries carry that stem and have 255 bytes in all.
  const std::string longStale = std::string(244, 'n') + ".tmp-q1w2e3";
  dir.WriteFile(longStale, "x");
  ASSERT_TRUE(AtomicFileReplace(longName, Bytes("x")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + longStale));
}

TEST(AtomicFile, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  TempDir dir;
  dir.WriteFile("a.dat", "old content");
  // The statement runs in a child process, so the lowered limit does not reach the other tests.
  // Exceeding it raises a signal that by default ends the process; with the signal ignored the
  // write fails with EFBIG, and code 7 reports exactly that. _Exit runs no destructors, so the
  // child does not destroy its copy of dir while the parent still has to check the folder.
  ASSERT_EXIT(
      {
        FileSizeLimitSignalIgnore();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        bool written = AtomicFileReplace("a.dat", Bytes(std::string(64 * 1024, 'x')));
        std::_Exit(!written && SystemLastErrorGet() == EFBIG ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(dir.ReadFile("a.dat"), "old content");
  EXPECT_EQ(FileCount(dir.path()), 1u);
}
