/*
 * Keeps the CD requests as state with no playback behind them. Play and stop only change the
 * current track, and the mode changes with a new track or through its own setter. The drive search
 * stores the root of the first match and otherwise leaves the old one.
 */
#include "audio/cd_player.h"

#include "platform/system/drives.h"

CDPlayer gCDPlayer;
std::atomic<uint32_t> gCDPlayMode{0};
std::string gCDDriveRoot;

namespace {
// The play-time bases of modes 1 and 2; nothing plays, so they stay 0.
constexpr uint32_t kPlayTimeBase[2] = {0, 0};
std::atomic<bool> gCDNameSetDone{false};
}  // namespace

bool CDPlayerPlay(uint32_t track, uint32_t playMode) {
  // Asking for the current track again also leaves gCDPlayMode as it was.
  if (gCDPlayer.track.load() == track) return true;
  gCDPlayer.track = track;
  gCDPlayMode = playMode;
  return true;
}

bool CDPlayerStop() {
  gCDPlayer.track = 0;
  return true;
}

bool CDPlayerStopReset() {
  gCDPlayer.track = 0;
  return true;
}

uint32_t CDPlayModeGet() { return gCDPlayMode.load(); }
void CDPlayModeSet(uint32_t mode) { gCDPlayMode = mode; }

uint32_t CDPlayTimeGet(uint32_t mode) {
  // The time since the mode's base, had anything started playing; the bases
  // stay 0, so this is 0.
  if (mode != 1 && mode != 2) return 0;
  return kPlayTimeBase[mode - 1];
}

void CDPlayerSilentSet(uint8_t flag) {
  gCDPlayer.silent = flag;
  if (flag != 0) return;
  const uint32_t track = gCDPlayer.track.load();
  if (track >= 1 && gCDPlayMode.load() == 1) {
    // Cleared first because CDPlayerPlay returns early for the current track: track 5 in mode 1
    // ends as 5 again.
    gCDPlayer.track = 0;
    CDPlayerPlay(track, gCDPlayMode.load());
  } else {
    gCDPlayer.track = 0;
  }
}

bool CDDriveFindByName(std::string_view text) {
  for (const Drive& drive : DriveListGet()) {
    if (drive.kind != DriveKind::CdRom) continue;
    if (drive.displayName.compare(0, text.size(), text) != 0) continue;
    gCDDriveRoot = drive.root;
    return true;
  }
  return false;
}

void CDNameSet(std::string_view text) {
  // The flag is set before the search, so a first search that finds nothing is not repeated.
  if (gCDNameSetDone.exchange(true)) return;
  CDDriveFindByName(text);
}

void CDPlayerReset() {
  gCDPlayer.track = 0;
  gCDPlayer.silent = 0;
  gCDPlayMode = 0;
  gCDDriveRoot.clear();
  gCDNameSetDone = false;
}

void CDPlayerShutdown() {}
