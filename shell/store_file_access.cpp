/*
 * Retries a file operation until it succeeds or the player gives up, and supplies the whole-file
 * read and replace that run as such operations. An attempt reports failure by returning false and
 * leaving the cause in the last system error, from which the box text is made. The abort hook is
 * the one piece of state kept between calls.
 */
#include "shell/store_file_access.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/file_handle.h"
#include "platform/system/file_system.h"
#include "platform/system/system_error.h"
#include "platform/window/message_box.h"
#include "shell/file_utils.h"

namespace {

void AbortProcess() { std::_Exit(3); }

std::atomic<StoreFileAbortHook> gAbortHook{AbortProcess};

}  // namespace

StoreFileAbortHook StoreFileAbortHookSet(StoreFileAbortHook hook) {
  // Null puts the default back, so the pointer StoreFileAccess calls is never null.
  return gAbortHook.exchange(hook ? hook : AbortProcess);
}

bool StoreFileAccess(std::string_view name, bool giveUpAtOnce, StoreFilePrompt prompt,
                     const std::function<bool()>& attempt) {
  for (;;) {
    for (int i = 0; i < kStoreFileAttempts; ++i) {
      if (attempt()) return true;
      if (giveUpAtOnce) return false;
      // The tenth failure is followed by a wait too, so the box comes after at least 10 x 100 =
      // 1000 ms.
      ClockSleep(kStoreFileRetryMs);
    }
    std::string text = FileAccessErrorText(name, SystemLastErrorGet()) + "\n";
    uint32_t buttons = prompt == StoreFilePrompt::AbortRetryIgnore ? MB_ABORTRETRYIGNORE : MB_RETRYCANCEL;
    int answer = MessageBox(0, text, kStoreFileErrorCaption, buttons | MB_ICONEXCLAMATION);
    if (answer == IDRETRY) continue;
    if (answer == IDABORT && prompt == StoreFilePrompt::AbortRetryIgnore) gAbortHook.load()();
    return false;
  }
}

bool StoreFileReadWhole(const std::string& path, std::vector<uint8_t>& data) {
  FileHandle file;
  if (!file.Open(path, FileOpenMode::Read) || !file.LockExclusive()) return false;
  uint64_t size = 0;
  if (!file.Size(size)) return false;
  // Every offset in these files is 32 bits wide.
  if (size > UINT32_MAX) {
    SystemLastErrorSet(EFBIG);
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file.ReadAt(0, bytes)) return false;
  // The caller's buffer changes only after a complete read; a failed attempt leaves it as it was.
  data = std::move(bytes);
  return true;
}

bool StoreFileKeepUnread(const std::string& path) {
  if (FileSystemKind(path) == FileKind::None) return true;
  return FileSystemRename(path, path + kStoreFileUnreadSuffix);
}

bool StoreFileReplace(const std::string& path, std::span<const uint8_t> data, bool* unread) {
  // A file that another opener holds is as good as locked for writing too.
  FileHandle old;
  // A failed open passes, since there may be no old file yet; only a refused lock stops the write.
  // The handle stays open until the return, which keeps the lock during the replacement.
  if (old.Open(path, FileOpenMode::Read) && !old.LockExclusive()) return false;
  // The flag is cleared once the rename has succeeded, so a retry after a failed replacement does
  // not rename again.
  if (unread && *unread) {
    if (!StoreFileKeepUnread(path)) return false;
    *unread = false;
  }
  return AtomicFileReplace(path, data);
}
