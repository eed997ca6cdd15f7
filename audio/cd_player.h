// The CD player: the requests of the scripts recorded as state (the track
// asked for, the play mode, the silent flag and the chosen drive). No CD
// audio plays on this system and the player has no thread; the state is
// read back by the commands, saved with the engine state and asked for again
// after a session pause or a load.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

struct CDPlayer {
  std::atomic<uint32_t> track{0};  // 0: none
  std::atomic<uint8_t> silent{0};
};

extern CDPlayer gCDPlayer;
extern std::atomic<uint32_t> gCDPlayMode;  // 1: looped
// The root of the drive chosen for CD audio (UTF-8); empty: the default.
extern std::string gCDDriveRoot;

// Nothing when track is the current one; else it becomes current with mode.
bool CDPlayerPlay(uint32_t track, uint32_t playMode);
bool CDPlayerStop();
// The form the commands use while waits are skipped.
bool CDPlayerStopReset();
uint32_t CDPlayModeGet();
void CDPlayModeSet(uint32_t mode);
// The time played in mode 1 or 2: always 0, as nothing plays.
uint32_t CDPlayTimeGet(uint32_t mode);
// Clearing the flag asks for a looped track again (it stays current);
// otherwise it clears the track.
void CDPlayerSilentSet(uint8_t flag);
// The first CD drive whose display name begins with text (CP932, compared
// over the length of text) becomes the drive; false and no change without one.
bool CDDriveFindByName(std::string_view text);
// CDNameSet: only the first call of a run looks for the drive.
void CDNameSet(std::string_view text);
// Back to the state at start (tests).
void CDPlayerReset();
// At exit: nothing plays, so nothing to stop.
void CDPlayerShutdown();
