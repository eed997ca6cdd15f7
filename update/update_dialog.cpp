/*
 * Runs the update dialog on the main thread while a worker thread does the update and reports to
 * it. Commands from the dialog browse for a folder, start the worker or ask whether to abort. The
 * worker's requests for the folder text, progress and closing go through WindowMainThreadCall.
 * After the dialog ends, the message loop must run on until the worker has closed, and only then
 * is the thread joined.
 */
#include "update/update_dialog.h"

#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "update/install_folder.h"

namespace {

// Texts (CP932).
constexpr char kCaption[] =
    "\x81uFernmoorTovan\x81v\x81\x40\x83" "A\x83" "b\x83v\x83" "f\x81\x5B\x83g";  // 「FernmoorTovan」　アップデート
// Literals here are split where a letter from A to F follows an escape, because a hex escape takes
// in every hex digit after it.
constexpr char kFontFace[] = "\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N";  // ＭＳ Ｐゴシック
constexpr char kTextCancel[] = "\xB7\xAC\xDD\xBE\xD9";                   // ｷｬﾝｾﾙ
constexpr char kTextBrowse[] = "\x8EQ\x8F\xC6";                          // 参照
constexpr char kTextExecute[] = "\x8E\xC0\x8Ds";                         // 実行
constexpr char kTextTitle[] =
    "\x83" "A\x83" "b\x83v\x83" "f\x81\x5B\x83g\x82\xF0\x8Ds\x82\xA2\x82\xDC\x82\xB7";  // アップデートを行います
constexpr char kProductTitle[] =
    "\x82" "e\x82\x85\x82\x92\x82\x8E\x82\x8D\x82\x8F\x82\x8F\x82\x92Tovan";  // ＦｅｒｎｍｏｏｒTovan
constexpr char kTitleSuffix[] = "\x81\x40\x83" "A\x83" "b\x83v\x83" "f\x81\x5B\x83g";  // 　アップデート
constexpr char kTextExecuteQuestion[] =
    "\x83t\x83\x40\x83" "C\x83\x8B\x82\xF0\x8DX\x90V\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2"
    "\x82\xC5\x82\xB7\x82\xA9\x81H";  // ファイルを更新します。よろしいですか？
constexpr char kCaptionExecuteQuestion[] =
    "\x83" "A\x83" "b\x83v\x83" "f\x81\x5B\x83g\x8Am\x94" "F";  // アップデート確認
constexpr char kTextAbortQuestion[] =
    "\x83" "A\x83" "b\x83v\x83" "f\x81\x5B\x83g\x82\xF0\x92\x86\x8E\x7E\x82\xB5\x82\xC4\x82\xE6\x82\xEB\x82\xB5\x82"
    "\xA2\x82\xC5\x82\xB7\x82\xA9\x81H\n\x81i\x88\xEA\x95\x94\x82\xCC\x82\xDD\x83" "A\x83" "b\x83v\x83" "f\x81\x5B"
    "\x83g\x82\xB3\x82\xEA\x82\xBD\x8F\xF3\x91\xD4\x82\xBE\x82\xC6\x95s\x8B\xEF\x8D\x87\x82\xAA\x8Fo\x82\xE9\x89\xC2"
    "\x94\x5C\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81j";  // アップデートを中止してよろしいですか？\n（一部のみ…）
constexpr char kCaptionAbortQuestion[] =
    "\x83" "A\x83" "b\x83v\x83" "f\x81\x5B\x83g\x8F\x88\x97\x9D\x82\xCC\x92\x86\x8E\x7E";  // アップデート処理の中止
constexpr char kTitleFolderBrowser[] =
    "\x83" "C\x83\x93\x83X\x83g\x81\x5B\x83\x8B\x83t\x83H\x83\x8B\x83\x5F\x82\xCC\x91I\x91\xF0";  // インストールフォルダの選択

}  // namespace

// The ids tie the controls to the handlers. OnCommand acts on browse, execute and cancel, and
// ignores the OK button's id.
DialogTemplate UpdateDialogTemplate() {
  using K = DialogControlKind;
  DialogTemplate t;
  t.caption = kCaption;
  t.fontFace = kFontFace;
  t.fontPoints = 9;
  t.width = 222;
  t.height = 83;
  t.controls = {
      {kUpdateIdOk, K::kDefaultPushButton, "OK", 165, 7, 50, 14, false, false},
      {kUpdateIdCancel, K::kPushButton, kTextCancel, 165, 61, 50, 15, true, true},
      {kUpdateIdFolder, K::kEdit, "", 7, 29, 185, 12, true, true},
      {kUpdateIdBrowse, K::kPushButton, kTextBrowse, 194, 27, 21, 15, true, true},
      {kUpdateIdTitle, K::kStatic, kTextTitle, 7, 13, 193, 10, true, true},
      {kUpdateIdExecute, K::kPushButton, kTextExecute, 115, 61, 50, 15, true, true},
      {kUpdateIdProgress, K::kProgressBar, "", 7, 47, 208, 10, false, true},
  };
  return t;
}

int UpdateDialog::DoModal() {
  DialogProcedures procedures;
  procedures.init = [this](DialogHandle dialog) { OnInitDialog(dialog); };
  procedures.command = [this](DialogHandle, int id) { OnCommand(id); };
  const int result = DialogRunModal(UpdateDialogTemplate(), procedures);
  // Set however the dialog ended, so that late calls from the worker leave its controls alone.
  ended_ = true;
  return result;
}

void UpdateDialog::WorkerFinishWait() {
  // Nothing to wait for when no thread was started or its close has already arrived. Otherwise
  // joining at once could deadlock, with the worker waiting for the main thread to take its call.
  if (!worker_.thread.joinable() || workerClosed_) return;
  // The worker's last box and close come through the main loop; the close
  // ends it.
  waitingForWorker_ = true;
  // The flag is set before the loop starts, because DialogClose posts the quit that ends this loop
  // only when it sees the flag.
  WindowMessageLoopRun();
  waitingForWorker_ = false;
}

void UpdateDialog::OnInitDialog(DialogHandle dialog) {
  // Stored first, since the other methods reach the controls through it.
  dialog_ = dialog;
  DialogControlTextSet(dialog_, kUpdateIdFolder, InstallFolderResolve());
  DialogControlTextSet(dialog_, kUpdateIdTitle, std::string(kProductTitle) + kTitleSuffix);
}

void UpdateDialog::OnCommand(int id) {
  switch (id) {
    case kUpdateIdBrowse: OnBrowse(); break;
    case kUpdateIdExecute: OnExecute(); break;
    case kUpdateIdCancel: OnCancel(); break;
    default: break;
  }
}

void UpdateDialog::OnBrowse() {
  const std::string start = DialogControlTextGet(dialog_, kUpdateIdFolder);
  // Without a chosen folder the text stays as it was.
  if (std::optional<std::string> folder = DialogFolderBrowse(dialog_, kTitleFolderBrowser, start))
    DialogControlTextSet(dialog_, kUpdateIdFolder, FolderTextWithSeparator(*folder));
}

void UpdateDialog::OnExecute() {
  if (MessageBox(dialog_, kTextExecuteQuestion, kCaptionExecuteQuestion, MB_OKCANCEL) != IDOK) return;
  // Tested after the question, as the state may have changed while it was open.
  if (ended_ || worker_.running) return;
  for (int id : {kUpdateIdFolder, kUpdateIdBrowse, kUpdateIdExecute}) DialogControlEnable(dialog_, id, false);
  DialogControlShow(dialog_, kUpdateIdProgress, true);
  // Set before the start, so that the new thread finds it from its first call on.
  worker_.ui = this;
  if (!UpdateThreadStart(worker_)) {
    // No worker: the player may try again or leave.
    for (int id : {kUpdateIdFolder, kUpdateIdBrowse, kUpdateIdExecute}) DialogControlEnable(dialog_, id, true);
    DialogControlShow(dialog_, kUpdateIdProgress, false);
  }
}

// Serves both the cancel button and DialogClose. While the worker runs, this only asks and
// signals; the dialog is ended later, when the worker closes it.
void UpdateDialog::OnCancel() {
  if (ended_) return;
  if (worker_.running) {
    // An abort already agreed to is not asked about again.
    if (worker_.abortFlag) return;
    // The worker waits before its next line while the question is open.
    worker_.cancelEvent.Reset();
    const int answer = MessageBox(dialog_, kTextAbortQuestion, kCaptionAbortQuestion, MB_OKCANCEL);
    if (answer != IDOK) {
      worker_.cancelEvent.Set();
      return;
    }
    // Set before the event is released, so that the worker sees the abort as soon as it wakes.
    worker_.abortFlag = true;
    worker_.cancelEvent.Set();
    // The worker closes the dialog after its abort box.
    if (worker_.running) return;
  }
  // Reached when no worker is running, including one that finished while the question was open and
  // so left the closing to this call.
  End();
}

void UpdateDialog::End() {
  if (ended_) return;
  // Set before DialogEnd, so that a call arriving during the close returns early.
  ended_ = true;
  DialogEnd(dialog_, IDCANCEL);
}

// ended_ is tested inside the call, on the main thread, where it is also changed. The dialog
// therefore cannot end between the test and the read. Once it has ended the result is empty, and
// no separator is added to it.
std::string UpdateDialog::FolderTextGet() {
  std::string text;
  WindowMainThreadCall([&] {
    if (!ended_) text = DialogControlTextGet(dialog_, kUpdateIdFolder);
    return 0;
  });
  // Names are joined straight to the folder text.
  return FolderTextWithSeparator(text);
}

void UpdateDialog::ProgressRangeSet(int low, int high) {
  WindowMainThreadCall([&] {
    if (!ended_) DialogProgressRangeSet(dialog_, kUpdateIdProgress, low, high);
    return 0;
  });
}

void UpdateDialog::ProgressPositionSet(int position) {
  WindowMainThreadCall([&] {
    if (!ended_) DialogProgressPositionSet(dialog_, kUpdateIdProgress, position);
    return 0;
  });
}

int UpdateDialog::MessageBoxShow(bool ownedByDialog, const std::string& text, const std::string& caption,
                                 uint32_t flags) {
  return MessageBox(ownedByDialog ? dialog_ : 0, text, caption, flags);
}

// The close is recorded in both cases. If it arrives after the dialog ended but before
// WorkerFinishWait, OnCancel does nothing and the wait returns at once.
void UpdateDialog::DialogClose() {
  WindowMainThreadCall([this] {
    workerClosed_ = true;
    if (waitingForWorker_) {
      WindowQuitPost(0);
    } else {
      OnCancel();
    }
    return 0;
  });
}

int UpdateAppInitInstance() {
  UpdateThread worker;
  UpdateDialog dialog(worker);
  // The order matters: the wait keeps handling the worker's calls, and the join then ensures the
  // thread is gone before dialog and worker are destroyed.
  dialog.DoModal();
  dialog.WorkerFinishWait();
  UpdateThreadJoin(worker);
  return 0;
}
