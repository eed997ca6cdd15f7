/*
 * Checks a store of byte arrays looked up by name and size, and the file Already.dat that keeps
 * them. AlreadyFixture builds that file independently of the store's writer, so reading and
 * writing are each compared with known bytes; later tests damage, cut or lock such a file. A store
 * reads only while it holds no records and writes only when it holds some, which is why many steps
 * use a fresh store or add a record first. Asking for a record that does not exist creates it, so
 * a lookup with the wrong size changes the record count.
 */
#include "shell/already_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/system/file_handle.h"
#include "tests/shell/store_test_support.h"

namespace {

// The name is held without the two NUL bytes that follow it in the file.
struct Named {
  std::string name;
  std::vector<uint8_t> data;
};

// Fields in the order they have in the file, 16 bytes per row. nameLength includes the two NULs,
// so a five-byte name gives 7.
struct Row {
  uint32_t nameOffset, nameLength, dataSize, dataOffset;
};

// An "Already.dat" put together here, field by field: the names and data in
// order, then the index rows; rowCount and indexOffset can be overridden.
std::vector<uint8_t> AlreadyFixture(const std::vector<Named>& records, std::vector<Row>* rowsOut = nullptr) {
  std::vector<uint8_t> out;
  // The length is passed because the twelfth byte is a NUL, at which the plain string constructor
  // would stop.
  AppendText(out, std::string("QZALREADY01\0", 12));
  // Room for the row count and the index offset, which are known only after the records are
  // written.
  AppendU32(out, 0);
  AppendU32(out, 0);
  std::vector<Row> rows;
  for (const Named& r : records) {
    // The size of the output before the name is appended is the name's offset; the data offset is
    // filled in once the name and its NULs are there.
    Row row{static_cast<uint32_t>(out.size()), static_cast<uint32_t>(r.name.size() + 2), static_cast<uint32_t>(r.data.size()), 0};
    AppendText(out, r.name);
    out.push_back(0);
    out.push_back(0);
    row.dataOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), r.data.begin(), r.data.end());
    rows.push_back(row);
  }
  PutU32(out, 12, static_cast<uint32_t>(rows.size()));
  // Has to come before the rows are appended, since the size at this point is where the index
  // starts.
  PutU32(out, 16, static_cast<uint32_t>(out.size()));
  for (const Row& row : rows) {
    AppendU32(out, row.nameOffset);
    AppendU32(out, row.nameLength);
    AppendU32(out, row.dataSize);
    AppendU32(out, row.dataOffset);
  }
  // Lets a caller make further rows that point at the names and data already in the file.
  if (rowsOut) *rowsOut = rows;
  return out;
}

// Values wrap after 255; Counting(3, 200) gives 200, 201, 202.
std::vector<uint8_t> Counting(size_t n, uint8_t from) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
  return v;
}

// Covers an ordinary file name, a name that is no file name and one with double-byte characters.
// The names and data take up bytes 20 to 70, so the index starts at 71 and the file is 119 bytes
// long.
const std::vector<Named> kThree = {
    {"start.qzs", Counting(10, 1)},
    {".SELECT:1", {4, 0, 0, 0}},
    {"\x8e\xe5\x90\x6c\x8c\xf6.qzs", Counting(3, 200)},
};

// The size has to be that of the stored record; any other size would add a zero-filled record and
// return that.
std::vector<uint8_t> RecordData(AlreadyStore& store, const std::string& name, uint32_t size) {
  uint8_t* data = nullptr;
  EXPECT_TRUE(AlreadyRecordGet(store, name, size, data));
  return {data, data + size};
}

class AlreadyStoreTest : public StoreTest {
 protected:
  AlreadyStore store_;
};

// Name and size together form the key. The mark set through one pointer shows up under the other
// spelling, while size 120 gets an array of its own, still zero.
TEST_F(AlreadyStoreTest, RecordsByNameWithoutCaseAndBySize) {
  uint8_t* lower = nullptr;
  ASSERT_TRUE(AlreadyRecordGet(store_, "script.qzs", 100, lower));
  EXPECT_EQ(std::vector<uint8_t>(lower, lower + 100), std::vector<uint8_t>(100, 0));
  lower[5] = 1;
  uint8_t* upper = nullptr;
  AlreadyRecordGet(store_, "SCRIPT.QZS", 100, upper);
  EXPECT_EQ(upper, lower);
  uint8_t* larger = nullptr;
  AlreadyRecordGet(store_, "script.qzs", 120, larger);
  EXPECT_NE(larger, lower);
  EXPECT_EQ(larger[5], 0);
  ASSERT_EQ(store_.records.size(), 2u);

  // The trail byte of a double-byte character is not a letter: "\x83\x41" and
  // "\x83\x61" are different characters; the ASCII after them still folds.
  uint8_t *a = nullptr, *b = nullptr, *c = nullptr;
  // The x after the escape is no hex digit and so ends it; a letter from a to f there would be
  // read as part of the escape.
  AlreadyRecordGet(store_, "\x83\x41x", 4, a);
  AlreadyRecordGet(store_, "\x83\x61x", 4, b);
  AlreadyRecordGet(store_, "\x83\x41X", 4, c);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(store_.records.size(), 4u);

  // Arrays stay where they are however many records follow.
  for (int i = 0; i < 2000; ++i) {
    // Script frames hold on to the array pointer they were given, so growth of the store must not
    // move the arrays.
    uint8_t* other = nullptr;
    AlreadyRecordGet(store_, "s" + std::to_string(i), 8, other);
  }
  uint8_t* again = nullptr;
  AlreadyRecordGet(store_, "Script.Qzs", 100, again);
  EXPECT_EQ(again, lower);
  EXPECT_EQ(again[5], 1);
}

// The name starts behind the 20-byte header and takes 5 + 2 bytes, so the data is at 27, the index
// at 127, and one row of 16 bytes ends the file at 143.
TEST_F(AlreadyStoreTest, OneRecordOfFiveByteNameWritesTheGolden143Bytes) {
  uint8_t* data = nullptr;
  AlreadyRecordGet(store_, "empty", 0, data);  // size 0: neither stored nor indexed
  AlreadyRecordGet(store_, "abcde", 100, data);
  // The cast wraps the larger products: 99 * 3 = 297 is stored as 41.
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(i * 3);
  ASSERT_TRUE(AlreadyFileWrite(store_));

  const std::vector<uint8_t> file = FileBytes("Already.dat");
  ASSERT_EQ(file.size(), 143u);
  EXPECT_EQ(file, AlreadyFixture({{"abcde", std::vector<uint8_t>(data, data + 100)}}));
  EXPECT_EQ(GetU32(file, 12), 1u);
  EXPECT_EQ(GetU32(file, 16), 127u);
  EXPECT_EQ(GetU32(file, 127), 20u);
  EXPECT_EQ(GetU32(file, 131), 7u);
  EXPECT_EQ(GetU32(file, 135), 100u);
  EXPECT_EQ(GetU32(file, 139), 27u);
  // Record 1, because the empty record keeps its place in the store even though the file leaves it
  // out. Writing also updates the offsets held in memory.
  EXPECT_EQ(store_.records[1]->nameOffset, 20u);
  EXPECT_EQ(store_.records[1]->dataOffset, 27u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Already.dat"});
}

// Byte equality also requires that the order of the records and the case of their names survive
// the round trip.
TEST_F(AlreadyStoreTest, FixtureIsReadAndWrittenBackByteForByte) {
  const std::vector<uint8_t> fixture = AlreadyFixture(kThree);
  FileWrite("Already.dat", fixture);
  ASSERT_TRUE(AlreadyFileRead(store_));
  ASSERT_EQ(store_.records.size(), 3u);
  for (size_t i = 0; i < kThree.size(); ++i) {
    EXPECT_EQ(store_.records[i]->name, kThree[i].name);
    EXPECT_EQ(RecordData(store_, kThree[i].name, static_cast<uint32_t>(kThree[i].data.size())), kThree[i].data);
  }
  ASSERT_TRUE(AlreadyFileWrite(store_));
  EXPECT_EQ(FileBytes("Already.dat"), fixture);

  // A store that already holds records does not read again.
  FileWrite("Already.dat", AlreadyFixture({{"other", {1}}}));
  // The result is still true: having records already counts as success, and the file's "other" is
  // not added.
  EXPECT_TRUE(AlreadyFileRead(store_));
  EXPECT_EQ(store_.records.size(), 3u);
}

TEST_F(AlreadyStoreTest, IndexRowsThatCannotBeUsedAreSkipped) {
  std::vector<Row> rows;
  // "one" and "ONE" differ only in case and have the same size, so they share one record.
  std::vector<uint8_t> file = AlreadyFixture({{"one", {1, 2, 3}}, {"ONE", {7, 8, 9}}, {"two", {5, 5}}}, &rows);
  constexpr uint32_t kExtraRows = 7;
  // The size of the whole file: the extra rows and one last byte follow.
  const uint32_t size = static_cast<uint32_t>(file.size() + kExtraRows * 16 + 1);
  // Rows added by hand after the good ones.
  const std::vector<Row> extra = {
      {0, 5, 3, rows[0].dataOffset},             // no name
      {rows[2].nameOffset, 5, 0, 0},             // no data
      {rows[2].nameOffset, 5, 3, size - 2},      // data past the end
      {rows[2].nameOffset, 5, 0x20, 0xFFFFFFF0}, // data offset and size overflow
      {size + 4, 5, 1, rows[0].dataOffset},      // name past the end
      {0xFFFFFFFF, 5, 1, rows[0].dataOffset},    // name far outside
      {size - 1, 5, 1, rows[0].dataOffset},      // name without a NUL before the end
  };
  // The size above is right only while the constant matches the table.
  ASSERT_EQ(extra.size(), kExtraRows);
  // The index is the last part of the fixture, so appended rows simply continue it; the row count
  // is raised to 10 below.
  for (const Row& r : extra) {
    AppendU32(file, r.nameOffset);
    AppendU32(file, r.nameLength);
    AppendU32(file, r.dataSize);
    AppendU32(file, r.dataOffset);
  }
  file.push_back('Z');  // the last byte, not a NUL
  ASSERT_EQ(file.size(), size);
  PutU32(file, 12, static_cast<uint32_t>(rows.size() + extra.size()));
  FileWrite("Already.dat", file);

  ASSERT_TRUE(AlreadyFileRead(store_));
  // A bad row that got through would show here: most of them carry a size that "two" does not have
  // in the good rows.
  ASSERT_EQ(store_.records.size(), 2u);
  // Rows of one name and size feed one record; the later row's bytes win.
  EXPECT_EQ(RecordData(store_, "one", 3), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(RecordData(store_, "two", 2), (std::vector<uint8_t>{5, 5}));
}

TEST_F(AlreadyStoreTest, MagicAndHeaderChecks) {
  // The result tells whether the file was accepted by its length and magic. Bad counts or offsets
  // behind a good header still give true, with as many records as whole rows can be found.
  const std::vector<uint8_t> good = AlreadyFixture(kThree);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool result;
    size_t records;
  } cases[] = {
      {"twelfth byte is not compared", [](auto& f) { f[11] = 'X'; }, true, 3},
      {"eleventh byte differs", [](auto& f) { f[10] = '2'; }, false, 0},
      {"lower-case magic", [](auto& f) { f[0] = 'q'; }, false, 0},
      {"shorter than the header", [](auto& f) { f.resize(19); }, false, 0},
      {"empty file", [](auto& f) { f.clear(); }, false, 0},
      {"no rows", [](auto& f) { PutU32(f, 12, 0); }, true, 0},
      {"row count far beyond the index", [](auto& f) { PutU32(f, 12, 0xFFFFFFFF); }, true, 3},
      {"index offset past the end", [](auto& f) { PutU32(f, 16, 0xFFFFFFF0); }, true, 0},
      {"index offset at the end", [](auto& f) { PutU32(f, 16, static_cast<uint32_t>(f.size())); }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = good;
    c.damage(file);
    FileWrite("Already.dat", file);
    // A new store for each case, because one that already holds records would not read the file.
    AlreadyStore store;
    EXPECT_EQ(AlreadyFileRead(store), c.result);
    EXPECT_EQ(store.records.size(), c.records);
  }

  // A file that was ignored is replaced by the next write.
  FileWrite("Already.dat", {'n', 'o', 't', ' ', 'o', 'u', 'r', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_FALSE(AlreadyFileRead(store_));
  uint8_t* data = nullptr;
  AlreadyRecordGet(store_, "abcde", 100, data);
  ASSERT_TRUE(AlreadyFileWrite(store_));
  EXPECT_EQ(FileBytes("Already.dat").size(), 143u);
}

TEST_F(AlreadyStoreTest, TruncatedFileKeepsWhatLiesInside) {
  const std::vector<uint8_t> full = AlreadyFixture(kThree);
  // With this fixture the index starts at 71: a cut at 86 leaves no whole row, 87 leaves one and
  // 103 two. Cuts from 20 to 70 are read successfully but give no records.
  const size_t index = GetU32(full, 16);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    FileWrite("Already.dat", std::vector<uint8_t>(full.begin(), full.begin() + cut));
    AlreadyStore store;
    const bool read = AlreadyFileRead(store);
    EXPECT_EQ(read, cut >= 20);
    // The index comes last, so a row that is whole has its name and data too.
    const size_t whole = cut >= index ? (cut - index) / 16 : 0;
    ASSERT_EQ(store.records.size(), whole);
    for (size_t i = 0; i < whole; ++i) EXPECT_EQ(store.records[i]->name, kThree[i].name);
  }
}

// Having nothing to save counts as success. If an empty store were written, a run that recorded
// nothing would wipe out the marks of earlier ones.
TEST_F(AlreadyStoreTest, WithNoRecordsTheFileIsLeftAlone) {
  EXPECT_TRUE(AlreadyFileWrite(store_));
  EXPECT_FALSE(dir_.Exists("Already.dat"));
  FileWrite("Already.dat", AlreadyFixture(kThree));
  EXPECT_TRUE(AlreadyFileWrite(store_));
  EXPECT_EQ(FileBytes("Already.dat"), AlreadyFixture(kThree));
}

TEST_F(AlreadyStoreTest, MissingFileGivesFalse) {
  EXPECT_FALSE(AlreadyFileRead(store_));
  EXPECT_TRUE(store_.records.empty());
  EXPECT_EQ(AlreadyFilePath(store_), "Already.dat");
}

TEST_F(AlreadyStoreTest, LockedFileFollowsTheQuietFlagAndTheBoxes) {
  const std::vector<uint8_t> old = AlreadyFixture(kThree);
  FileWrite("Already.dat", old);
  // The lock is held through this handle until Close, so every attempt in the blocks below meets a
  // locked file.
  FileHandle held;
  ASSERT_TRUE(held.Open(dir_.path() + "/Already.dat", FileOpenMode::Read));
  ASSERT_TRUE(held.LockExclusive());
  uint8_t* data = nullptr;

  {
    SCOPED_TRACE("quiet: no box, no wait");
    AlreadyStore store;
    store.quiet = true;
    EXPECT_FALSE(AlreadyFileRead(store));
    // Without a record the write would return true at once and never reach the locked file.
    AlreadyRecordGet(store, "new", 4, data);
    EXPECT_FALSE(AlreadyFileWrite(store));
    EXPECT_EQ(ClockMs(), kClockStart);
    EXPECT_TRUE(noBoxes_.seen().empty());
  }
  {
    SCOPED_TRACE("reading: Ignore and Abort give up");
    BoxScript boxes({{IDIGNORE, nullptr}, {IDABORT, nullptr}});
    UseBoxes(boxes);
    AlreadyStore store;
    // A failed read leaves the store empty, so the second call tries the file again and gets the
    // second answer.
    EXPECT_FALSE(AlreadyFileRead(store));
    EXPECT_EQ(gAbortCount, 0);
    EXPECT_FALSE(AlreadyFileRead(store));
    EXPECT_EQ(gAbortCount, 1);
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].request.caption, "File Access Error");
    EXPECT_EQ(boxes.seen()[0].request.flags, static_cast<uint32_t>(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes.seen()[0].request.text.rfind("filename:Already.dat\nerrorcode:b\n\nerrorcomment:", 0), 0u);
  }
  {
    SCOPED_TRACE("writing: Cancel gives up, Retry goes on");
    const uint32_t start = ClockMs();
    BoxScript boxes({{IDRETRY, nullptr}, {IDCANCEL, nullptr}});
    UseBoxes(boxes);
    AlreadyStore store;
    AlreadyRecordGet(store, "new", 4, data);
    EXPECT_FALSE(AlreadyFileWrite(store));
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].request.flags, static_cast<uint32_t>(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
    // Each attempt uses up 1000 ms of the clock before its box appears; Retry starts a second
    // attempt with a wait of its own.
    EXPECT_EQ(boxes.seen()[0].clockMs, start + 1000);
    EXPECT_EQ(boxes.seen()[1].clockMs, start + 2000);
  }
  EXPECT_EQ(FileBytes("Already.dat"), old);
  held.Close();
  // This store never tried to read the file, so writing replaces it and sets no .unread copy
  // aside.
  AlreadyStore store;
  AlreadyRecordGet(store, "abcde", 100, data);
  EXPECT_TRUE(AlreadyFileWrite(store));
  EXPECT_EQ(FileBytes("Already.dat").size(), 143u);
  EXPECT_FALSE(dir_.Exists("Already.dat.unread"));
}

// Clean-up goes by the form of the name: a file that merely shares the prefix must stay.
TEST_F(AlreadyStoreTest, ReadingRemovesTemporariesACrashLeft) {
  FileWrite("Already.dat", AlreadyFixture(kThree));
  dir_.WriteFile("Already.dat.tmp-a1b2c3", "left by a crash");
  dir_.WriteFile("Already.dat.tmp-note", "not one of ours");
  ASSERT_TRUE(AlreadyFileRead(store_));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Already.dat", "Already.dat.tmp-note"}));
}

TEST_F(AlreadyStoreTest, FileThatCouldNotBeReadIsKeptBesideTheNewOne) {
  const std::vector<uint8_t> old = AlreadyFixture(kThree);
  FileWrite("Already.dat", old);
  AlreadyStore store;
  {
    // The inner scope releases the lock before the write, so the file is unreadable for the read
    // alone.
    FileHandle held;
    ASSERT_TRUE(held.Open(dir_.path() + "/Already.dat", FileOpenMode::Read));
    ASSERT_TRUE(held.LockExclusive());
    BoxScript boxes({{IDIGNORE, nullptr}});
    UseBoxes(boxes);
    EXPECT_FALSE(AlreadyFileRead(store));
  }
  uint8_t* data = nullptr;
  AlreadyRecordGet(store, "abcde", 100, data);
  EXPECT_TRUE(AlreadyFileWrite(store));
  EXPECT_EQ(FileBytes("Already.dat.unread"), old);
  EXPECT_EQ(FileBytes("Already.dat").size(), 143u);
  // The second write must not set the file aside again, or the 143 bytes just written would take
  // the place of the old data in the .unread copy.
  AlreadyRecordGet(store, "other", 4, data);
  EXPECT_TRUE(AlreadyFileWrite(store));
  EXPECT_EQ(FileBytes("Already.dat.unread"), old);
}

TEST_F(AlreadyStoreTest, WriteIntoAFullDiskKeepsTheOldFile) {
  const std::vector<uint8_t> old = AlreadyFixture(kThree);
  FileWrite("Already.dat", old);
  ASSERT_TRUE(AlreadyFileRead(store_));
  uint8_t* data = nullptr;
  // Far larger than the limit of 4096 bytes below, so the write fails partway.
  AlreadyRecordGet(store_, "big", 64 * 1024, data);
  store_.quiet = true;
  {
    FileSizeLimit limit(4096);
    EXPECT_FALSE(AlreadyFileWrite(store_));
  }
  EXPECT_EQ(ClockMs(), kClockStart);
  // The old file has to stay whole until the new one is complete, and the unfinished output must
  // not be left in the folder.
  EXPECT_EQ(FileBytes("Already.dat"), old);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Already.dat"});
}

// The path keeps the spelling and backslash it was given, yet both "Save\" and "save\" must reach
// the folder SAVE on disk.
TEST_F(AlreadyStoreTest, LivesInTheSaveDirectoryWhateverItsCase) {
  dir_.MakeDir("SAVE");
  store_.directory = "Save\\";
  EXPECT_EQ(AlreadyFilePath(store_), "Save\\Already.dat");
  uint8_t* data = nullptr;
  AlreadyRecordGet(store_, "a", 2, data);
  data[1] = 9;
  ASSERT_TRUE(AlreadyFileWrite(store_));
  EXPECT_EQ(FolderEntries("SAVE"), std::vector<std::string>{"Already.dat"});

  AlreadyStore again;
  again.directory = "save\\";
  ASSERT_TRUE(AlreadyFileRead(again));
  EXPECT_EQ(RecordData(again, "A", 2), (std::vector<uint8_t>{0, 9}));
}

// Needs no fixture, as no file is touched. The release at the end leaves the global pointer null
// for the tests that follow.
TEST(AlreadyStoreGlobal, BuiltEmptyAndReleased) {
  AlreadyStoreInit();
  ASSERT_NE(gAlreadyStore, nullptr);
  EXPECT_TRUE(gAlreadyStore->records.empty());
  EXPECT_FALSE(gAlreadyStore->quiet);
  AlreadyStoreRelease();
  EXPECT_EQ(gAlreadyStore, nullptr);
}

}  // namespace
