/*
 * Carries out one update on a thread of its own. Run reads the folder text once and loads the
 * list, passes it through the checks, then applies its lines in order, reading sources through the
 * package opened by the latest P line. Checks come before the line loop because nothing is rolled
 * back: an abort inside the loop leaves the lines already applied in place. The dialog steers the
 * worker through the gate and the abort flag of the shared record. Each ending clears running,
 * shows a box, asks the dialog to close and then stores the exit code.
 */
#include "update/update_worker.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/system/atomic_file.h"
#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"
#include "platform/window/message_box.h"
#include "shell/file_utils.h"
#include "update/setup_log.h"
#include "update/update_list.h"

namespace {

// Box texts and captions (CP932).
constexpr char kTextListFailed[] =
    "\x8DX\x90V\x83t\x83@\x83" "C\x83\x8B\x83\x8A\x83X\x83g\x82\xAA\x90\xB3\x8F\xED\x82\xC9\x8E\xE6\x93\xBE\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\x8DX\x90V\x8F\x88\x97\x9D\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7\x81" "B";  // 更新ファイルリストが正常に取得出来ませんでした。更新処理を中止します。
constexpr char kCaptionAbort[] =
    "\x83" "A\x83" "b\x83v\x83" "f\x81[\x83g\x92\x86\x8E~";  // アップデート中止
constexpr char kTextSourceMissing[] =
    "\x8DX\x90V\x97p\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\x8DX\x90V\x8F\x88\x97\x9D\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7\x81" "B";  // 更新用ファイルが見つかりませんでした。更新処理を中止します。
constexpr char kTextDestinationMissing[] =
    "\x8DX\x90V\x90\xE6\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\x8DX\x90V\x8F\x88\x97\x9D\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7\x81" "B";  // 更新先ファイルが見つかりませんでした。更新処理を中止します。
constexpr char kTextArchiveDamaged[] =
    "\x8DX\x90V\x90\xE6\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x89\xC2\x94\\\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x82\xCC\x82\xC5\x81" "A\x8DX\x90V\x8F\x88\x97\x9D\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";  // 更新先ファイルが壊れている可能性がありますので、更新処理を中止しました。
constexpr char kTextUserAbort[] =
    "\x83\x86\x81[\x83U\x81[\x82\xC9\x82\xE6\x82\xE8\x8DX\x90V\x8F\x88\x97\x9D\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";  // ユーザーにより更新処理を中止しました。
constexpr char kTextUpdateErrorHead[] =
    "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8DX\x90V\x92\x86\x82\xC9\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n\nfilename:";  // ファイルの更新中にエラーが発生しました\n\nfilename:
constexpr char kTextUpdateFailed[] =
    "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8DX\x90V\x82\xAA\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\x8DX\x90V\x8F\x88\x97\x9D\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7\x81" "B";  // ファイルの更新が出来ませんでした。更新処理を中止します。
constexpr char kTextFinished[] =
    "\x83t\x83@\x83" "C\x83\x8B\x8DX\x90V\x8F\x88\x97\x9D\x82\xAA\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD";  // ファイル更新処理が終了しました
constexpr char kTextAllUpToDate[] =
    "\x91S\x83" "f\x81[\x83^\x82\xAA\x8D\xC5\x90V\x82\xC5\x82\xB5\x82\xBD\x82\xCC\x82\xC5\x8DX\x90V\x8F\x88\x97\x9D\x82\xCD\x8Ds\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";  // 全データが最新でしたので更新処理は行いませんでした
constexpr char kCaptionFinished[] =
    "\x83" "A\x83" "b\x83v\x83" "f\x81[\x83g\x8FI\x97\xB9";  // アップデート終了
constexpr char kCaptionCopyError[] = "Copy File Access Error";
constexpr char kCaptionUpdateError[] = "Update File Access Error";

constexpr int kProgressEnd = 1000;

// The code is printed in hexadecimal without a prefix, so 32 appears as "20". A 32-bit value needs
// at most eight digits and the terminator, which fits the 16-byte buffer.
std::string UpdateErrorText(std::string_view path, uint32_t code) {
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "%x", code);
  std::string text = kTextUpdateErrorHead;
  text.append(path);
  text += "\nerrorcode:";
  text += codeText;
  text += "\nerrorcomment:";
  text += SystemErrorText(code);
  return text;
}

// The source's bytes: a member of the package, else the loose file.
bool SourceRead(PatchArchive* package, std::string_view name, std::vector<uint8_t>& data) {
  // A package that lacks the member, or fails to deliver it, falls through to the loose file, so
  // one list can mix packed and loose sources.
  if (package && package->MemberRead(name, data)) return true;
  return LooseFileRead(name, data);
}

// One object serves one run: folder_ and logged_ start empty each time, while the package and the
// counters live in the shared record. record.ui is dereferenced in the constructor and so must be
// set beforehand.
class Worker {
 public:
  explicit Worker(UpdateThread& record) : record_(record), ui_(*record.ui) {}

  int Run();

 private:
  int Abort(const char* text);
  bool SourcesCheck(const UpdateList& list, const char** failure);
  bool DestinationsCheck(const UpdateList& list, const char** failure);
  // False when a name of the install folder leads out of it through a link.
  bool DestinationsInside(const UpdateList& list);
  // One attempt at a C (createAllowed) or R line.
  bool CopyAttempt(const std::string& destination, std::string_view source, bool createAllowed);

  UpdateThread& record_;
  UpdateUi& ui_;
  std::string folder_;
  // Kept across retries, so that a new file whose write failed after its log line was appended is
  // not logged again by the next attempt.
  std::vector<std::string> logged_;  // destinations whose log line is written
};

// Common ending for a failed check, a user abort and a refused retry. The package is released
// before the box, so it is not held open while the box waits for an answer.
int Worker::Abort(const char* text) {
  record_.package.reset();
  record_.running = false;
  ui_.MessageBoxShow(true, text, kCaptionAbort, MB_OK | MB_ICONWARNING);
  ui_.DialogClose();
  record_.exitCode = 0;
  return 0;
}

// Walks the P lines with a package of its own, in the same order as Run will, leaving the record's
// package alone. With P a, C x, P b, C y, x is sought in a and y in b, and each falls back to a
// loose file.
bool Worker::SourcesCheck(const UpdateList& list, const char** failure) {
  std::unique_ptr<PatchArchive> package;
  for (const UpdateListEntry& entry : list.entries) {
    const std::string* source = nullptr;
    switch (entry.kind) {
      case 'P':
        package = std::make_unique<PatchArchive>(entry.path);
        continue;
      case 'C':
      case 'R':
        source = &entry.path;
        break;
      case 'I':
        source = &entry.source;
        break;
      default:
        continue;
    }
    if (package && package->MemberFind(*source) >= 0) continue;
    if (!FileExistCheck(*source)) {
      *failure = kTextSourceMissing;
      return false;
    }
  }
  return true;
}

// Two passes, so a missing file anywhere in the list is reported before a damaged archive, even
// one listed earlier. Checks start on and E or N affects the lines after it: in N, R a, E, R b
// just b is tested. C lines are left out because they may create their file.
bool Worker::DestinationsCheck(const UpdateList& list, const char** failure) {
  bool checks = true;
  for (const UpdateListEntry& entry : list.entries) {
    if (entry.kind == 'E') checks = true;
    if (entry.kind == 'N') checks = false;
    if (checks && (entry.kind == 'I' || entry.kind == 'R') && !FileExistCheck(InstallPathJoin(folder_, entry.path))) {
      *failure = kTextDestinationMissing;
      return false;
    }
  }
  // The second pass must begin in the same state as the first, not in the one the last E or N line
  // left behind.
  checks = true;
  for (const UpdateListEntry& entry : list.entries) {
    if (entry.kind == 'E') checks = true;
    if (entry.kind == 'N') checks = false;
    if (checks && entry.kind == 'I' && !ArchiveFileCheck(InstallPathJoin(folder_, entry.path))) {
      *failure = kTextArchiveDamaged;
      return false;
    }
  }
  return true;
}

// Unlike DestinationsCheck this ignores E and N, so an N line cannot switch it off. A name that
// does not resolve is passed over here; for C and R lines CopyAttempt then fails on it if it still
// does not resolve.
bool Worker::DestinationsInside(const UpdateList& list) {
  const std::optional<std::string> folder = PathResolve(folder_);
  if (!folder) return true;  // nothing can be written there anyway
  for (const UpdateListEntry& entry : list.entries) {
    if (entry.kind != 'C' && entry.kind != 'R' && entry.kind != 'I') continue;
    const std::optional<std::string> path = PathResolveForCreate(InstallPathJoin(folder_, entry.path));
    if (path && !PathIsInside(*folder, *path)) return false;
  }
  return true;
}

// Returns true when the destination holds the source's bytes, whether or not a write was needed.
// An R line needs an old file that can be read; a C line also goes on when the old file is absent
// or unreadable.
bool Worker::CopyAttempt(const std::string& destination, std::string_view source, bool createAllowed) {
  auto path = createAllowed ? PathResolveForCreate(destination) : PathResolve(destination);
  if (!path) return false;
  bool existed = FileSystemKind(*path) != FileKind::None;
  std::vector<uint8_t> oldData;
  bool oldRead = existed && FileReadWhole(*path, oldData);
  if (!createAllowed && !oldRead) return false;
  std::vector<uint8_t> newData;
  if (!SourceRead(record_.package.get(), source, newData)) return false;
  // Without the oldRead test, an empty source would equal the empty buffer of an absent file, and
  // the new file would not be created.
  if (oldRead && oldData == newData) return true;
  // The log line of a new file is on the disk before the file is, so that the
  // file is never there unlogged (a re-run finds it up to date).
  if (!existed && std::find(logged_.begin(), logged_.end(), destination) == logged_.end()) {
    SetupLogAppend(destination, folder_);
    logged_.push_back(destination);
  }
  if (!AtomicFileReplace(*path, newData)) return false;
  // Counted after a successful replace, so files already up to date do not add to it and the final
  // box can tell the two outcomes apart.
  ++record_.updatedCount;
  return true;
}

int Worker::Run() {
  record_.running = true;
  record_.updatedCount = 0;
  // Taken once, so later edits of the field cannot split the update between two folders.
  folder_ = ui_.FolderTextGet();

  UpdateList list;
  if (!UpdateListLoad(list) || !DestinationsInside(list)) {
    record_.running = false;
    ui_.MessageBoxShow(true, kTextListFailed, kCaptionAbort, MB_OK | MB_ICONWARNING);
    ui_.DialogClose();
    record_.exitCode = 0;
    return 0;
  }
  ui_.ProgressRangeSet(0, kProgressEnd);
  ui_.ProgressPositionSet(0);

  const char* failure = nullptr;
  // The second check is skipped when the first fails, so failure holds the text of the check that
  // stopped the run.
  if (!SourcesCheck(list, &failure) || !DestinationsCheck(list, &failure)) return Abort(failure);

  const int count = list.count();
  for (int i = 0; i < count; ++i) {
    const UpdateListEntry& entry = list.entries[static_cast<size_t>(i)];
    // The gate comes before the flag: a worker paused by the abort question must see the answer
    // given during the pause. Reading the flag first would let one more line be applied after a
    // yes.
    record_.cancelEvent.Wait();
    if (record_.abortFlag) return Abort(kTextUserAbort);

    if (entry.kind == 'P') {
      // Replaces the previous package, so the following lines read from this one.
      record_.package = std::make_unique<PatchArchive>(entry.path);
    } else if (entry.kind == 'C' || entry.kind == 'R' || entry.kind == 'I') {
      const std::string destination = InstallPathJoin(folder_, entry.path);
      // Each retry repeats the whole attempt, reading source and destination afresh, so a file
      // freed or restored while the box was open is picked up.
      for (;;) {
        bool done = entry.kind == 'I'
                        ? ArchiveMemberPut(destination, entry.source, entry.member, record_.package.get(),
                                           &record_.updatedCount)
                        : CopyAttempt(destination, entry.path, entry.kind == 'C');
        if (done) break;
        // The error code is fetched right after the failed attempt, before showing a box could
        // overwrite it.
        int answer = ui_.MessageBoxShow(false, UpdateErrorText(destination, SystemLastErrorGet()),
                                        entry.kind == 'I' ? kCaptionUpdateError : kCaptionCopyError,
                                        MB_RETRYCANCEL | MB_ICONERROR);
        if (answer != IDRETRY) return Abort(kTextUpdateFailed);
      }
    }
    // The list is not empty here, as UpdateListLoad refuses one without entries. Dividing as a
    // double keeps long lists moving: with 1500 lines an integer 1000 / 1500 would stay at 0. Four
    // lines give 0, 250, 500 and 750, and the end position is set after the loop.
    ui_.ProgressPositionSet(static_cast<int>(1000.0 / count * i));
  }

  ui_.ProgressPositionSet(kProgressEnd);
  record_.package.reset();
  // Holds back the final box while the abort question is open. All lines are applied by now, so
  // the flag is not read again.
  record_.cancelEvent.Wait();
  record_.running = false;
  ui_.MessageBoxShow(true, record_.updatedCount > 0 ? kTextFinished : kTextAllUpToDate, kCaptionFinished, MB_OK);
  ui_.DialogClose();
  // Stored after the close request, so whoever wants the code must join the thread first instead
  // of reading it when the dialog closes.
  record_.exitCode = 1;
  return 1;
}

}  // namespace

void UpdateGate::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  // Notifying after the lock is released lets a woken thread take the mutex at once.
  changed_.notify_all();
}

void UpdateGate::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

// The condition is tested under the lock, which covers a gate already set and spurious wakeups.
// Passing through does not reset the gate; a Reset that comes before a woken thread rechecks keeps
// it waiting.
void UpdateGate::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return set_; });
}

bool UpdateGate::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

// The flag is raised before the gate opens, otherwise a paused worker could wake, find it still
// false and apply another line. The join is required because destroying a joinable std::thread
// terminates the program; ui must stay alive until it returns.
UpdateThread::~UpdateThread() {
  if (thread.joinable()) {
    abortFlag = true;
    cancelEvent.Set();
    thread.join();
  }
}

bool UpdateThreadStart(UpdateThread& record) {
  if (record.thread.joinable()) {
    if (record.running) return false;
    // A finished thread stays joinable until joined, and assigning a new thread over a joinable
    // one would terminate the program.
    record.thread.join();
  }
  record.abortFlag = false;
  // Marked running and the gate set before the thread exists, so that a
  // cancel right after the start already pauses the first line.
  record.running = true;
  record.cancelEvent.Set();
  try {
    // The thread keeps a reference to the record, which must therefore outlive it.
    record.thread = std::thread([&record] { UpdateThreadProc(record); });
  } catch (const std::system_error&) {
    // No worker exists to clear the mark, so it is taken back here.
    record.running = false;
    return false;
  }
  return true;
}

// Does nothing when no worker was started or it was already joined, so repeated calls are
// harmless.
void UpdateThreadJoin(UpdateThread& record) {
  if (record.thread.joinable()) record.thread.join();
}

int UpdateThreadProc(UpdateThread& record) { return Worker(record).Run(); }

bool FileExistCheck(std::string_view path) { return FileExists(path); }
