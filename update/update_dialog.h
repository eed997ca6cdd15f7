// The update program's one dialog: it proposes the install folder, lets the
// player browse for another, asks before it starts the update worker with a
// progress bar, and asks whether to abort when cancelled or closed while the
// worker runs.
//
// The dialog lives on the main thread. As the worker's UpdateUi it takes
// every call of the worker to the main thread and waits for it there; boxes
// go through MessageBox, whose responder shows them on the main thread.
#pragma once

#include <atomic>
#include <string>

#include "platform/window/dialog.h"
#include "update/update_worker.h"

// Control ids.
constexpr int kUpdateIdOk = 1;
constexpr int kUpdateIdCancel = 2;
constexpr int kUpdateIdFolder = 1000;
constexpr int kUpdateIdBrowse = 1001;
constexpr int kUpdateIdExecute = 1002;
constexpr int kUpdateIdProgress = 1003;
constexpr int kUpdateIdTitle = -1;

// The dialog's template: caption, font, size and controls.
DialogTemplate UpdateDialogTemplate();

class UpdateDialog : public UpdateUi {
 public:
  explicit UpdateDialog(UpdateThread& worker) : worker_(worker) {}

  // Runs the dialog modally until it ends (main thread).
  int DoModal();
  // After DoModal: serves the worker's last box and close when the dialog
  // ended before them, so that the worker has finished when this returns.
  void WorkerFinishWait();

  // Handlers (main thread).
  void OnInitDialog(DialogHandle dialog);
  void OnCommand(int id);
  void OnBrowse();
  void OnExecute();
  void OnCancel();

  // UpdateUi, called by the worker.
  std::string FolderTextGet() override;
  void ProgressRangeSet(int low, int high) override;
  void ProgressPositionSet(int position) override;
  int MessageBoxShow(bool ownedByDialog, const std::string& text, const std::string& caption,
                     uint32_t flags) override;
  void DialogClose() override;

 private:
  void End();

  UpdateThread& worker_;
  DialogHandle dialog_ = 0;
  // Main thread only.
  bool ended_ = false;
  bool workerClosed_ = false;
  bool waitingForWorker_ = false;
};

// The program: runs the dialog and returns the exit code once it and any
// worker it started have ended.
int UpdateAppInitInstance();
