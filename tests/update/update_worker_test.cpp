/*
 * Drives the update worker through real temporary folders and checks its exit code, its boxes, its
 * progress and the bytes it leaves on disk. A test lays out source files beside an install folder
 * "inst", writes the command list UpDate.lst and calls UpdateThreadProc, mostly on the test's own
 * thread through the fixture's Run. RecordingUi takes the dialog's place: it records what the
 * worker reports and chooses the answer to each box. Tree and Flattened turn folders into maps, so
 * that snapshots from before and after a run can be compared whole. The gate test alone starts a
 * real thread, and it must join the thread before reading the result.
 */
#include "update/update_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "platform/window/message_box.h"
#include "platform/system/file_handle.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/update/archive_fixture.h"

namespace fs = std::filesystem;

namespace {

// One message box as the worker asked for it. Closing boxes are expected with ownedByDialog true,
// the retry boxes of a failed line with false.
struct Box {
  bool ownedByDialog;
  std::string text, caption;
  uint32_t flags;
};

// Stands in for the dialog: a folder text, a record of the progress and the
// boxes, and answers given by a function of the box.
class RecordingUi : public UpdateUi {
 public:
  std::string folder;
  // OK suits the closing box. A test that expects a retry box installs its own function, which has
  // to return IDRETRY or IDCANCEL for that box.
  std::function<int(const Box&)> answer = [](const Box&) { return IDOK; };
  std::function<void(int)> onProgress;

  std::string FolderTextGet() override { return folder; }
  void ProgressRangeSet(int low, int high) override {
    std::lock_guard<std::mutex> lock(mutex_);
    range = {low, high};
  }
  void ProgressPositionSet(int position) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      positions.push_back(position);
    }
    // Called after the lock is dropped and the position is stored: the hook can read positions,
    // count the current one, and block without holding mutex_.
    if (onProgress) onProgress(position);
  }
  int MessageBoxShow(bool owned, const std::string& text, const std::string& caption, uint32_t flags) override {
    Box box{owned, text, caption, flags};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes.push_back(box);
    }
    // The box is already recorded here, and the lock is free, so an answer that takes long or
    // changes files holds up nobody but the worker.
    return answer(box);
  }
  void DialogClose() override { ++closes; }

  // Neither value is one the worker is expected to set, so a run that never sets the range can't
  // pass for one that did.
  std::pair<int, int> range{-1, -1};
  std::vector<int> positions;
  std::vector<Box> boxes;
  int closes = 0;

 private:
  // Guards the writes to range, positions and boxes. Test bodies read these fields without it, so
  // they do so once the worker has returned or has been stopped at the gate.
  std::mutex mutex_;
};

// Box texts, written here from their UTF-8 form.
const std::string kAbortCaption = Sjis("アップデート中止");
const std::string kEndCaption = Sjis("アップデート終了");
// Also the expected answer to an unsafe name. It means that the list was refused as a whole, with
// no line of it applied.
const std::string kListFailed = Sjis("更新ファイルリストが正常に取得出来ませんでした。更新処理を中止します。");
const std::string kSourceMissing = Sjis("更新用ファイルが見つかりませんでした。更新処理を中止します。");
// Comes from the check made before the first line. After an N line the same lack shows up as a
// retry box instead, and cancelling that ends with kUpdateFailed.
const std::string kDestinationMissing = Sjis("更新先ファイルが見つかりませんでした。更新処理を中止します。");
const std::string kArchiveDamaged =
    Sjis("更新先ファイルが壊れている可能性がありますので、更新処理を中止しました。");
const std::string kUserAbort = Sjis("ユーザーにより更新処理を中止しました。");
const std::string kUpdateFailed = Sjis("ファイルの更新が出来ませんでした。更新処理を中止します。");
const std::string kFinished = Sjis("ファイル更新処理が終了しました");
// Replaces kFinished when no line had anything to change. The exit code is 1 in both cases.
const std::string kAllUpToDate = Sjis("全データが最新でしたので更新処理は行いませんでした");

// Every file below a folder with its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Keys are relative to the root, so a snapshot of the temporary folder holds "inst/a.txt".
    // Only regular files are entered; an empty folder adds no key.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = FileBytes(entry.path().string());
  }
  return files;
}

// Archives (".dat") as "name=data;" per member in table order, or "<damaged>".
std::map<std::string, std::string> Flattened(std::map<std::string, std::string> files) {
  // Works on its own copy of the map and replaces archive bytes in place. Comparing by members
  // keeps the tests independent of how the worker lays out a patched archive: the two-member
  // archive of Scenarios becomes "script\a.qzs=script a;cg.qzg=picture;".
  for (auto& [name, bytes] : files) {
    // The length is tested first because size() - 4 would wrap around for a shorter name and make
    // substr throw.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".dat") continue;
    auto parsed = ArchiveBytesParse(bytes);
    // A fixed mark lets an archive that was damaged before the run match itself afterwards, and
    // never match one that parses.
    if (!parsed) {
      bytes = "<damaged>";
      continue;
    }
    bytes.clear();
    for (const FixtureMember& m : parsed->members) bytes += m.name + "=" + m.data + ";";
  }
  return files;
}

class UpdateWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sources and the list lie in the temporary folder itself, destinations one level below in
    // "inst", so the same name can exist on both sides with different bytes.
    dir_.MakeDir("inst");
    ui_.folder = dir_.path() + "/inst/";
    record_.ui = &ui_;
  }
  std::string Inst(const std::string& name) const { return dir_.path() + "/inst/" + name; }
  // Writes the list and runs the worker on this thread.
  int Run(const std::string& list) {
    dir_.WriteFile("UpDate.lst", list);
    // Cleared so that checks see this run alone. The answer function, the folder text and the
    // closes count carry over from one Run to the next.
    ui_.boxes.clear();
    ui_.positions.clear();
    return UpdateThreadProc(record_);
  }
  void ExpectLastBox(const std::string& caption, const std::string& text) {
    // A failed ASSERT leaves this helper only; the calling test goes on with its next check.
    ASSERT_FALSE(ui_.boxes.empty());
    EXPECT_EQ(ui_.boxes.back().caption, caption);
    EXPECT_EQ(ui_.boxes.back().text, text);
    EXPECT_TRUE(ui_.boxes.back().ownedByDialog);
    EXPECT_FALSE(record_.running);
  }

  // Members are destroyed in reverse order: record_, which holds the address of ui_, goes first,
  // and the folder goes last.
  TempDir dir_;
  RecordingUi ui_;
  UpdateThread record_;
};

TEST_F(UpdateWorkerTest, MissingOrEmptyListStopsWithNothingChanged) {
  dir_.WriteFile("inst/a.txt", "old");
  auto before = Tree(dir_.path());
  // Called directly because Run would write a list, and this first pass needs the list file to be
  // absent.
  EXPECT_EQ(UpdateThreadProc(record_), 0);
  ExpectLastBox(kAbortCaption, kListFailed);
  EXPECT_EQ(ui_.boxes.back().flags, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(ui_.closes, 1);
  // An empty list, a lower-case command letter, and a 300-character name behind a valid line.
  // There is no source a.txt either, yet the list box is expected and not kSourceMissing: the list
  // is judged before the sources are looked for.
  const std::string lists[] = {"", "c\ta.txt\n", "C\ta.txt\nC\t" + std::string(300, 'x') + "\n"};
  for (const std::string& list : lists) {
    EXPECT_EQ(Run(list), 0);
    ExpectLastBox(kAbortCaption, kListFailed);
  }
  // The list of the last pass is the one file the test itself added, so it is entered by hand. Any
  // other difference means that a refused run wrote something.
  before["UpDate.lst"] = FileBytes(dir_.path() + "/UpDate.lst");
  EXPECT_EQ(Tree(dir_.path()), before);
}

TEST_F(UpdateWorkerTest, NewFileIsCreatedAndLoggedOnce) {
  dir_.WriteFile("new.txt", "fresh");
  // Spelled differently from the Setup.log of other tests, so the worker has to find the log in
  // any case. The earlier line must survive, as new entries are appended.
  dir_.WriteFile("inst/setup.LOG", "F\tearlier\r\n");
  EXPECT_EQ(Run("C\tnew.txt\n"), 1);
  ExpectLastBox(kEndCaption, kFinished);
  EXPECT_EQ(ui_.boxes.back().flags, MB_OK);
  EXPECT_EQ(FileBytes(Inst("new.txt")), "fresh");
  EXPECT_EQ(FileBytes(Inst("setup.LOG")), "F\tearlier\r\nF\t" + Inst("new.txt") + "\r\n");
  EXPECT_EQ(record_.updatedCount, 1);

  // Source and installed file are now equal, so nothing is copied or logged, and updatedCount
  // starts again from zero instead of keeping the 1 of the first run.
  EXPECT_EQ(Run("C\tnew.txt\n"), 1);
  ExpectLastBox(kEndCaption, kAllUpToDate);
  EXPECT_EQ(FileBytes(Inst("setup.LOG")), "F\tearlier\r\nF\t" + Inst("new.txt") + "\r\n");
  EXPECT_EQ(record_.updatedCount, 0);
}

// The log line of a new file reaches the disk before the file takes its name:
// a kill between the two leaves a logged file that is not there yet, never an
// unlogged one.
TEST_F(UpdateWorkerTest, LogLineIsFlushedBeforeTheNewFileIsInPlace) {
  dir_.WriteFile("new.txt", "fresh");
  dir_.WriteFile("inst/Setup.log", "");
  // Holds one entry per Sync step, telling whether new.txt was in place at that moment.
  std::vector<bool> fileThereAtLogSync;
  FileStepHookSet([&](FileStepKind kind) {
    if (kind == FileStepKind::Sync) fileThereAtLogSync.push_back(fs::exists(Inst("new.txt")));
    return true;
  });
  EXPECT_EQ(Run("C\tnew.txt\n"), 1);
  // The hook refers to local variables, so it is removed before they go away; it also keeps the
  // second half of the test out of the record.
  FileStepHookSet(nullptr);
  // Checks two things at once: there was exactly one Sync in the run, and the new file was not yet
  // visible when it came.
  EXPECT_EQ(fileThereAtLogSync, std::vector<bool>{false});
  EXPECT_EQ(FileBytes(Inst("Setup.log")), "F\t" + Inst("new.txt") + "\r\n");

  // A write that fails and is retried logs its file once.
  dir_.WriteFile("big.txt", std::string(64 * 1024, 'b'));
  std::optional<FileSizeLimit> limit;
  // The 65536 bytes of big.txt exceed this limit, so the first copy fails. The answer below lifts
  // it before returning IDRETRY, which is why it sits in an optional.
  limit.emplace(8192);
  int asked = 0;
  ui_.answer = [&](const Box& box) {
    if (box.caption != "Copy File Access Error") return IDOK;
    ++asked;
    limit.reset();
    return IDRETRY;
  };
  EXPECT_EQ(Run("C\tbig.txt\n"), 1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(FileBytes(Inst("big.txt")).size(), 64u * 1024);
  EXPECT_EQ(FileBytes(Inst("Setup.log")), "F\t" + Inst("new.txt") + "\r\nF\t" + Inst("big.txt") + "\r\n");
}

// A name that leads out of the install folder through a symbolic link is
// refused like any other unsafe name, before anything is written.
TEST_F(UpdateWorkerTest, LinksLeadingOutOfTheFolderRefuseTheWholeList) {
  dir_.MakeDir("outside");
  dir_.WriteFile("outside/x.txt", "outside");
  dir_.WriteFile("outside/FM01.dat", ArchiveBytesBuild({{"m.qzs", "old"}}));
  // Every linked name used by a C or R line below has a source, so a refusal can only come from
  // where the name leads.
  for (const char* source : {"x.txt", "out/x.txt", "out/new.txt", "dangling.txt", "in/x.txt"}) dir_.WriteFile(source, "new");
  dir_.WriteFile("m.qzs", "new member");
  dir_.WriteFile("inst/a.txt", "old a");
  dir_.MakeDir("inst/inner");
  fs::create_symlink(dir_.path() + "/outside", Inst("out"));
  fs::create_symlink("../outside/x.txt", Inst("x.txt"));
  fs::create_symlink(dir_.path() + "/outside/FM01.dat", Inst("FM01.dat"));
  // The target does not exist. Writing through this link would create "none" outside the install
  // folder, which the comparison of Tree snapshots would show.
  fs::create_symlink(dir_.path() + "/outside/none", Inst("dangling.txt"));
  fs::create_symlink("inner", Inst("in"));
  struct Case {
    const char* list;
    int exitCode;
  } cases[] = {
      {"C\ta.txt\nC\tout\\x.txt\n", 0},
      {"C\tout\\new.txt\n", 0},
      {"R\tx.txt\n", 0},
      {"I\tFM01.dat\tm.qzs\n", 0},
      {"C\tdangling.txt\n", 0},
      {"C\tin\\x.txt\n", 1},  // a link that stays inside is fine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const auto before = Tree(dir_.path() + "/outside");
    EXPECT_EQ(Run(c.list), c.exitCode);
    if (c.exitCode == 0) {
      ExpectLastBox(kAbortCaption, kListFailed);
      EXPECT_EQ(FileBytes(Inst("a.txt")), "old a");
    }
    EXPECT_EQ(Tree(dir_.path() + "/outside"), before);
  }
  // The accepted link was followed: the file landed in the real folder "inner" behind "in".
  EXPECT_EQ(FileBytes(Inst("inner/x.txt")), "new");
}

TEST_F(UpdateWorkerTest, Scenarios) {
  // The first member has a folder in its name, so lines can address it as script\a.qzs, in any
  // case, while the second must come through a patch unchanged.
  const std::string archive = ArchiveBytesBuild({{"script\\a.qzs", "script a"}, {"cg.qzg", "picture"}});
  const std::string otherMagic = ArchiveBytesBuild({{"script\\a.qzs", "script a"}}, "XYZ999");
  struct Case {
    const char* what;
    std::map<std::string, std::string> sources;  // working directory
    std::map<std::string, std::string> install;  // install folder
    std::string list;
    std::function<int(const Box&)> answer;  // default: OK
    int exitCode;
    std::string lastCaption, lastText;
    // Archives are given in the form Flattened produces, not as bytes. A name that was not there
    // before counts as a new file.
    std::map<std::string, std::string> changed;  // install files after the run that differ from before
    std::vector<std::string> otherCaptions = {};    // boxes before the last
  } cases[] = {
      {"all up to date",
       {{"a.txt", "same"}, {"b.txt", "same b"}, {"a.qzs", "script a"}},
       {{"a.txt", "same"}, {"b.txt", "same b"}, {"FM01.dat", archive}, {"Setup.log", ""}},
       "C\ta.txt\nR\tb.txt\nI\tFM01.dat\ta.qzs\tscript\\a.qzs\n",
       nullptr, 1, kEndCaption, kAllUpToDate, {}},
      {"replace, copy and put",
       {{"a.txt", "new a"}, {"b.txt", "new b"}, {"a.qzs", "script A2"}},
       {{"a.txt", "old a"}, {"b.txt", "old b"}, {"FM01.dat", archive}, {"Setup.log", ""}},
       "C\ta.txt\nR\tb.txt\nI\tFM01.dat\ta.qzs\tSCRIPT\\A.QZS\n",
       nullptr, 1, kEndCaption, kFinished,
       {{"a.txt", "new a"}, {"b.txt", "new b"}, {"FM01.dat", "script\\a.qzs=script A2;cg.qzg=picture;"}}},
      {"new file without an installer log", {{"n.txt", "n"}}, {}, "C\tn.txt\n", nullptr, 1, kEndCaption, kFinished,
       {{"n.txt", "n"}}},
      {"missing source", {}, {{"a.txt", "old"}}, "C\ta.txt\n", nullptr, 0, kAbortCaption, kSourceMissing, {}},
      {"missing destination stops before any line",
       {{"a.txt", "new"}, {"b.txt", "new b"}}, {{"a.txt", "old"}},
       "C\ta.txt\nR\tb.txt\n", nullptr, 0, kAbortCaption, kDestinationMissing, {}},
      {"missing destination after N gives the retry box",
       {{"a.txt", "new"}, {"b.txt", "new b"}}, {{"a.txt", "old"}},
       "C\ta.txt\nN\nR\tb.txt\n", [](const Box&) { return IDCANCEL; }, 0, kAbortCaption, kUpdateFailed,
       {{"a.txt", "new"}}, {"Copy File Access Error"}},
      {"archive without the magic stops before any line",
       {{"a.txt", "new"}, {"a.qzs", "x"}}, {{"a.txt", "old"}, {"FM01.dat", otherMagic}},
       "C\ta.txt\nI\tFM01.dat\ta.qzs\tscript\\a.qzs\n", nullptr, 0, kAbortCaption, kArchiveDamaged, {}},
      {"archive without the magic after N is patched",
       {{"a.qzs", "xy"}}, {{"FM01.dat", otherMagic}},
       "N\nI\tFM01.dat\ta.qzs\tscript\\a.qzs\n", nullptr, 1, kEndCaption, kFinished,
       {{"FM01.dat", "script\\a.qzs=xy;"}}},
      {"damaged archive table stops before any line",
       {{"a.qzs", "x"}}, {{"FM01.dat", archive.substr(0, archive.size() - 5)}},
       "I\tFM01.dat\ta.qzs\n", nullptr, 0, kAbortCaption, kArchiveDamaged, {}},
      {"missing archive after N gives the update retry box",
       {{"a.qzs", "x"}}, {},
       "N\nI\tFM02.dat\ta.qzs\n", [](const Box&) { return IDCANCEL; }, 0, kAbortCaption, kUpdateFailed, {},
       {"Update File Access Error"}},
      {"names leaving the folder refuse the whole list",
       {{"a.txt", "new"}, {"evil", "evil"}}, {{"a.txt", "old"}},
       "C\ta.txt\nC\t..\\evil\n", nullptr, 0, kAbortCaption, kListFailed, {}},
      {"absolute names refuse the whole list",
       {{"a.txt", "new"}}, {{"a.txt", "old"}},
       "C\ta.txt\nI\t/tmp/FM01.dat\ta.txt\n", nullptr, 0, kAbortCaption, kListFailed, {}},
      {"names match installed files in any case",
       {{"DATA/README.TXT", "x"}, {"new.qzs", "nn"}},
       {{"Data/ReadMe.txt", "old"}, {"FM01.dat", archive}},
       "R\tdata\\readme.txt\nI\tfm01.dat\tNEW.QZS\tcg.qzg\n", nullptr, 1, kEndCaption, kFinished,
       {{"Data/ReadMe.txt", "x"}, {"FM01.dat", "script\\a.qzs=script a;cg.qzg=nn;"}}},
      {"a name near the length limit is written", {{std::string(250, 'n'), "x"}}, {{std::string(250, 'n'), "old"}},
       "C\t" + std::string(250, 'n') + "\n", nullptr, 1, kEndCaption, kFinished, {{std::string(250, 'n'), "x"}}},
      {"missing folder of a new file gives the retry box",
       {{"sub/a.txt", "x"}}, {}, "C\tsub\\a.txt\n", [](const Box&) { return IDCANCEL; }, 0, kAbortCaption,
       kUpdateFailed, {}, {"Copy File Access Error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder, dialog and record for each case, so no files, boxes or flags leak into the
    // next one.
    TempDir dir;
    dir.MakeDir("inst");
    for (const auto& [name, bytes] : c.sources) dir.WriteFile(name, bytes);
    for (const auto& [name, bytes] : c.install) dir.WriteFile("inst/" + name, bytes);
    dir.WriteFile("UpDate.lst", c.list);
    // Covers the whole temporary folder, "inst" included, so a stray file anywhere in it makes the
    // final comparison fail.
    const auto outside = Tree(dir.path());
    RecordingUi ui;
    ui.folder = dir.path() + "/inst/";
    if (c.answer) ui.answer = c.answer;
    UpdateThread record;
    record.ui = &ui;

    EXPECT_EQ(UpdateThreadProc(record), c.exitCode);
    // The count is exact, so an unexpected retry box fails the case. It has to be an ASSERT, as
    // the lines below index boxes and call back().
    ASSERT_EQ(ui.boxes.size(), c.otherCaptions.size() + 1);
    for (size_t i = 0; i < c.otherCaptions.size(); ++i) {
      EXPECT_EQ(ui.boxes[i].caption, c.otherCaptions[i]);
      EXPECT_FALSE(ui.boxes[i].ownedByDialog);
      EXPECT_EQ(ui.boxes[i].flags, MB_RETRYCANCEL | MB_ICONERROR);
    }
    EXPECT_EQ(ui.boxes.back().caption, c.lastCaption);
    EXPECT_EQ(ui.boxes.back().text, c.lastText);
    EXPECT_EQ(ui.closes, 1);
    EXPECT_FALSE(record.running);

    // Everything holds what it held but for the changes; archives are
    // compared by the members they hold.
    auto expected = Flattened(outside);
    // Entered after flattening, so the text for an archive stands as it is and replaces the old
    // member list.
    for (const auto& [name, bytes] : c.changed) expected["inst/" + name] = bytes;
    auto after = Flattened(Tree(dir.path()));
    EXPECT_EQ(after, expected);
  }
}

}  // namespace

namespace {

TEST_F(UpdateWorkerTest, ProgressAfterEachLineAndAtTheEnd) {
  for (const char* name : {"a", "b", "c"}) dir_.WriteFile(name, name);
  EXPECT_EQ(Run("C\ta\nC\tb\nC\tc\n"), 1);
  EXPECT_EQ(ui_.range, std::make_pair(0, 1000));
  // The first 0 comes before any line. After the line with index i the value is i * 1000 / 3 in
  // whole numbers, giving 0, 333 and 666, and the end of the run sets 1000.
  EXPECT_EQ(ui_.positions, (std::vector<int>{0, 0, 333, 666, 1000}));
  EXPECT_EQ(FileBytes(Inst("c")), "c");
}

TEST_F(UpdateWorkerTest, RetryRepeatsTheAttemptWithTheErrorText) {
  dir_.WriteFile("b.txt", "new b");
  int asked = 0;
  // The N line turns off the check up front, so the missing inst/b.txt fails in the copy itself.
  // The first retry meets the same error; the second box creates the file, and the third attempt
  // succeeds.
  ui_.answer = [&](const Box& box) {
    if (box.caption != "Copy File Access Error") return IDOK;
    // The player fixes the cause and retries.
    if (++asked == 2) dir_.WriteFile("inst/b.txt", "old b");
    return IDRETRY;
  };
  EXPECT_EQ(Run("N\nR\tb.txt\n"), 1);
  EXPECT_EQ(asked, 2);
  // Two retry boxes and the closing one.
  ASSERT_EQ(ui_.boxes.size(), 3u);
  EXPECT_EQ(ui_.boxes[0].text, Sjis("ファイルの更新中にエラーが発生しました\n\nfilename:") + Inst("b.txt") +
                                   "\nerrorcode:2\nerrorcomment:No such file or directory");
  ExpectLastBox(kEndCaption, kFinished);
  EXPECT_EQ(FileBytes(Inst("b.txt")), "new b");
}

TEST_F(UpdateWorkerTest, PackageMembersAreSourcesUntilTheNextPackageLine) {
  dir_.WriteFile("pkg.dat", ArchiveBytesBuild({{"A.TXT", "from package"}, {"m.qzs", "member data"}}));
  dir_.WriteFile("a.txt", "loose a");
  dir_.WriteFile("inst/FM01.dat", ArchiveBytesBuild({{"m.qzs", "old"}}));
  // b.txt exists only in the package: the source check follows the P lines.
  EXPECT_EQ(Run("P\tpkg.dat\nC\ta.txt\nI\tFM01.dat\tm.qzs\nP\nC\tb.txt\n"), 0);
  ExpectLastBox(kAbortCaption, kSourceMissing);
  // The line for a.txt came first and had a source, but the missing source of a later line stops
  // the run before it is applied.
  EXPECT_FALSE(fs::exists(Inst("a.txt")));

  dir_.WriteFile("c.txt", "loose c");
  EXPECT_EQ(Run("P\tpkg.dat\nC\ta.txt\nI\tFM01.dat\tm.qzs\nP\nC\tc.txt\n"), 1);
  // While the package is open its member A.TXT serves a.txt, matched without regard to case, and
  // wins over the loose file. The bare P line closes it, so c.txt comes from the folder.
  EXPECT_EQ(FileBytes(Inst("a.txt")), "from package");
  EXPECT_EQ(FileBytes(Inst("c.txt")), "loose c");
  EXPECT_EQ(ArchiveBytesParse(FileBytes(Inst("FM01.dat")))->members,
            (std::vector<FixtureMember>{{"m.qzs", "member data"}}));
  // Two files and one archive member; the P lines don't count.
  EXPECT_EQ(record_.updatedCount, 3);
}

TEST_F(UpdateWorkerTest, FolderWithoutSeparatorStillWritesInsideIt) {
  dir_.WriteFile("a.txt", "new");
  ui_.folder = dir_.path() + "/inst";
  EXPECT_EQ(Run("C\ta.txt\n"), 1);
  EXPECT_EQ(FileBytes(Inst("a.txt")), "new");
  // Joining the folder text and the name without adding a separator would produce this path.
  EXPECT_FALSE(fs::exists(dir_.path() + "/insta.txt"));
}

// The dialog pauses the worker while it asks whether to abort, then lets it
// go on or sets the abort flag.
TEST(UpdateWorkerGate, PauseThenGoOnOrAbort) {
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "abort" : "go on");
    TempDir dir;
    dir.MakeDir("inst");
    dir.WriteFile("a", "a");
    dir.WriteFile("b", "b");
    dir.WriteFile("UpDate.lst", "C\ta\nC\tb\n");
    RecordingUi ui;
    ui.folder = dir.path() + "/inst/";
    UpdateThread record;
    record.ui = &ui;
    // These let the test wait until the worker's own thread has closed the gate, rather than guess
    // the moment with a sleep.
    std::mutex mutex;
    std::condition_variable cv;
    bool paused = false;
    // After the first line, the dialog's cancel closes the gate.
    ui.onProgress = [&](int) {
      std::lock_guard<std::mutex> lock(mutex);
      // The second position is the one reported after the first line. Closing the gate inside this
      // callback, on the worker's thread, makes sure that it is shut before the second line can
      // start.
      if (ui.positions.size() == 2) {
        record.cancelEvent.Reset();
        paused = true;
        cv.notify_all();
      }
    };
    ASSERT_TRUE(UpdateThreadStart(record));
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The time limit turns a worker that never gets here into a failed test instead of a hang.
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return paused; }));
    }
    // Gives a worker that ignores the gate time to write b, so that the checks below would notice
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(record.running);
    // A record whose worker is still running must refuse a second start.
    EXPECT_FALSE(UpdateThreadStart(record));
    EXPECT_EQ(FileBytes(dir.path() + "/inst/a"), "a");
    EXPECT_FALSE(fs::exists(dir.path() + "/inst/b"));
    EXPECT_TRUE(ui.boxes.empty());

    // Set before the gate opens; the other way round, the worker could pass and apply the second
    // line before it sees the flag.
    if (abort) record.abortFlag = true;
    record.cancelEvent.Set();
    // The exit code, the boxes and the files are final only after the join, and the worker's
    // callback refers to variables of this loop pass.
    UpdateThreadJoin(record);
    EXPECT_FALSE(record.running);
    EXPECT_EQ(record.exitCode, abort ? 0 : 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, abort ? kUserAbort : kFinished);
    EXPECT_EQ(fs::exists(dir.path() + "/inst/b"), !abort);  // the line before the abort stays applied
    EXPECT_EQ(FileBytes(dir.path() + "/inst/a"), "a");
    EXPECT_EQ(ui.closes, 1);
  }
}

}  // namespace
