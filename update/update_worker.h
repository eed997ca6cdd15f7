// The update worker: reads "UpDate.lst", checks every source and (while the
// checks are on) every destination before anything changes, then applies the
// lines in order with a progress bar, a pause-and-ask abort and a retry box
// for every failing line.
//
// The worker talks to its dialog only through UpdateUi. Boxes it asks for are
// shown on the dialog's thread by the implementation; the worker blocks until
// they are answered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "update/archive_patch.h"

class UpdateUi {
 public:
  virtual ~UpdateUi() = default;
  // The install folder field's text (CP932).
  virtual std::string FolderTextGet() = 0;
  virtual void ProgressRangeSet(int low, int high) = 0;
  virtual void ProgressPositionSet(int position) = 0;
  // A message box (texts CP932, MB_* flags), owned by the dialog's window or
  // by no window; returns the ID* of the button chosen.
  virtual int MessageBoxShow(bool ownedByDialog, const std::string& text, const std::string& caption,
                             uint32_t flags) = 0;
  // Asks the dialog to close (after the worker's last box).
  virtual void DialogClose() = 0;
};

// A manual-reset event: Wait returns at once while it is set and blocks
// while it is reset. Starts set.
class UpdateGate {
 public:
  void Set();
  void Reset();
  void Wait();
  bool IsSet() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = true;
};

// The worker record shared by the worker and its dialog.
struct UpdateThread {
  UpdateUi* ui = nullptr;
  // Reset by the dialog while it asks whether to abort; the worker waits on
  // it before each line and before its last box.
  UpdateGate cancelEvent;
  // Read by the worker at the start of each line.
  std::atomic<bool> abortFlag{false};
  // True from the start until just before the worker's last box.
  std::atomic<bool> running{false};
  // 1 after the end box, 0 after an abort.
  std::atomic<int> exitCode{0};

  // Worker-only state.
  int updatedCount = 0;                   // files and members rewritten
  std::unique_ptr<PatchArchive> package;  // from the last P line
  std::thread thread;

  UpdateThread() = default;
  UpdateThread(const UpdateThread&) = delete;
  UpdateThread& operator=(const UpdateThread&) = delete;
  // Stops a worker that still runs (abort at its next line) and joins it.
  ~UpdateThread();
};

// Clears the abort flag, marks the worker running, sets the gate and starts
// UpdateThreadProc on its own thread. False when a worker still runs or the
// thread cannot be created.
bool UpdateThreadStart(UpdateThread& record);
// Waits for a started worker to end.
void UpdateThreadJoin(UpdateThread& record);

// The worker itself (runs on the calling thread); returns the exit code.
int UpdateThreadProc(UpdateThread& record);

// True when the CP932 name (wildcards allowed) matches an entry that is not a directory.
bool FileExistCheck(std::string_view path);
