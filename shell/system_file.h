// "System.dat": what belongs to the player rather than to one save (the global
// flags and strings of the scripts, the protagonist name, the ten font slots,
// the options changed in the game and the play time). It lies in the save
// directory, or in the working directory without one.
//
// Layout (little-endian, offsets absolute): a header of 26 u32 words (104
// bytes), then the flag block (10000 i32), the global strings (each with two
// NULs), the string index (10000 rows {offset, length}), the font block and the
// protagonist name with its NUL.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "shell/app_settings.h"

constexpr char kSystemFileName[] = "System.dat";
constexpr uint32_t kSystemHeaderSize = 104;
constexpr uint32_t kSystemFlagBlockSize = kGlobalFlagCount * 4;
constexpr uint32_t kSystemStringIndexSize = kGlobalStringCount * 8;
constexpr uint32_t kSystemFontEntrySize = 76;
constexpr uint32_t kSystemFontBlockSize = 4 + 10 * kSystemFontEntrySize;
// The older font block: ten bare 60-byte descriptions.
constexpr uint32_t kSystemFontBlockOldSize = 600;
constexpr uint32_t kFontLogicalSize = 60;

// Byte offsets of the header fields.
enum SystemHeaderField : uint32_t {
  kSysHeaderSize = 16,
  kSysFlagOffset = 24,
  kSysFlagSize = 28,
  kSysFontOffset = 32,
  kSysFontSize = 36,
  kSysFullScreen = 40,
  kSysTextSpeed = 44,
  kSysTransitionMode = 48,
  kSysCarriedWord1 = 52,
  kSysCarriedWord2 = 56,
  kSysChoiceSelect = 60,
  kSysChoiceMouseSelect = 64,
  kSysNameOffset = 68,
  kSysNameLength = 72,
  kSysVoicesKept = 76,
  kSysStringIndexOffset = 80,
  kSysStringIndexSize = 84,
  kSysPlayTime = 88,
  kSysDrawingMode = 92,
  kSysKeepResolution = 96,
  kSysVerticalSync = 100,
};

// Held for the whole of each read and write. Recursive, since a box shown
// during a write lets the main thread serve another write request.
extern std::recursive_mutex gSystemFileLock;

// Set by every run of SystemFileRead; until then writes do nothing.
extern std::atomic<uint8_t> gSystemFileReadFlag;

// The CP932 name of the file: the save directory followed by "System.dat".
std::string SystemFilePath(const AppSettings& settings);

// Reads the file into the settings and the font slots. False when there was
// no file or it could not be opened (the global flags are then cleared); a
// file that is there but could not be read is kept as "System.dat.unread" by
// the next write.
bool SystemFileRead(AppSettings& settings);

// Writes the file (the previous one is kept whole when it fails). True when it
// was written, and also when nothing was done because it has not been read yet.
bool SystemFileWrite(AppSettings& settings);
