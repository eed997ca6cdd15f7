// File access of the player's stores ("System.dat", "Already.dat"): each open
// is held exclusively against the program's other openers, a failed open is
// tried again up to ten times 100 ms apart, and then the player is asked in a
// "File Access Error" box whether to go on trying.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int kStoreFileAttempts = 10;
constexpr uint32_t kStoreFileRetryMs = 100;
constexpr char kStoreFileErrorCaption[] = "File Access Error";

enum class StoreFilePrompt {
  AbortRetryIgnore,  // reading: Abort ends the process, Ignore gives up
  RetryCancel,       // writing: Cancel gives up
};

// Runs attempt until it succeeds: up to ten times with 100 ms after each
// failure, then the box (text from the CP932 name and the last error); Retry
// starts ten more attempts. With giveUpAtOnce the first failure ends it,
// without a box. False when the attempts were given up.
bool StoreFileAccess(std::string_view name, bool giveUpAtOnce, StoreFilePrompt prompt,
                     const std::function<bool()>& attempt);

// Reads the whole file at the UTF-8 path while holding it exclusively.
bool StoreFileReadWhole(const std::string& path, std::vector<uint8_t>& data);

// Replaces the file at the UTF-8 path with data so that it is never left torn,
// holding the old file exclusively meanwhile. On failure the old file is kept.
// With *unread set, the old file is first kept under the ".unread" name (and
// *unread cleared); when it cannot be kept, nothing is written.
bool StoreFileReplace(const std::string& path, std::span<const uint8_t> data, bool* unread = nullptr);

// A store that exists but could not be read is kept under this name beside
// the new one before it is replaced, so that a passing error does not cost
// the player the stored data.
constexpr char kStoreFileUnreadSuffix[] = ".unread";

// Renames the file at the UTF-8 path to path + ".unread" (one copy: an older
// one is replaced). True when it was kept or is no longer there.
bool StoreFileKeepUnread(const std::string& path);

// What Abort in the reading box does: ends the process at once with exit code
// 3. Tests install their own; when it returns, the read gives up as with Ignore.
using StoreFileAbortHook = void (*)();
StoreFileAbortHook StoreFileAbortHookSet(StoreFileAbortHook hook);
