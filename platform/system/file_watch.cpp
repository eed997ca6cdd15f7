/*
 * Reports changes in one folder by waiting with poll on two descriptors: an inotify queue that
 * Open creates and Close drops, and an eventfd that lasts as long as the object. Wake writes to
 * the eventfd from another thread, and Wait turns whichever descriptor is ready into a result.
 */
#include "platform/system/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

DirectoryWatch::DirectoryWatch() { wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

DirectoryWatch::~DirectoryWatch() {
  Close();
  if (wake_ >= 0) close(wake_);
}

bool DirectoryWatch::Open(const std::string& folderUtf8) {
  Close();
  notify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (notify_ < 0) return false;
  // IN_ONLYDIR makes the watch fail on a path that is not a folder.
  const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  watch_ = inotify_add_watch(notify_, folderUtf8.c_str(), mask);
  if (watch_ < 0) {
    Close();
    return false;
  }
  return true;
}

void DirectoryWatch::Close() {
  if (notify_ >= 0) close(notify_);
  notify_ = -1;
  watch_ = -1;
}

void DirectoryWatch::Wake() {
  if (wake_ < 0) return;
  const uint64_t one = 1;
  // The write can be refused when the counter is full, but then a wake is already pending.
  [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
}

DirectoryWatchResult DirectoryWatch::Wait(int32_t timeoutMs) {
  pollfd fds[2] = {};
  nfds_t count = 0;
  if (wake_ >= 0) fds[count++] = {wake_, POLLIN, 0};
  if (notify_ >= 0) fds[count++] = {notify_, POLLIN, 0};
  if (count == 0) return DirectoryWatchResult::kError;
  int ready;
  do {
    // After an interrupting signal the full timeout starts again.
    ready = poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return DirectoryWatchResult::kError;
  if (ready == 0) return DirectoryWatchResult::kTimeout;
  // The wake signal goes first, and unread folder events stay queued for the next Wait. Reading
  // sets the counter to 0, so several Wake calls give one kWoken.
  if (wake_ >= 0 && (fds[0].revents & POLLIN)) {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t got = read(wake_, &value, sizeof value);
    return DirectoryWatchResult::kWoken;
  }
  // Drain every event that has come: one report for all of them.
  alignas(inotify_event) char buffer[4096];
  bool gone = false;
  for (;;) {
    // The descriptor does not block, so an empty queue ends the loop with -1.
    const ssize_t got = read(notify_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) gone = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (gone) Close();  // the folder went away; the caller opens it again
  return DirectoryWatchResult::kChanged;
}
