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
bool StoreFileReplace(const std::string& path, std::span<const uint8_t> data);

// What Abort in the reading box does: ends the process at once with exit code
// 3. Tests install their own; when it returns, the read gives up as with Ignore.
using StoreFileAbortHook = void (*)();
StoreFileAbortHook StoreFileAbortHookSet(StoreFileAbortHook hook);
