// The script engine's register of sounds: a list of sound objects sorted by
// number and 34 sound groups (a range of numbers with a volume, a mute flag,
// skip and voice flags and a fade of their own). The fade tick runs the
// group and sound fades and ducks chosen groups while a voice plays.
// Everything here is guarded by gSoundLock; the functions take it themselves.
#pragma once

#include <array>
#include <cstdint>

#include "audio/sound_object.h"

constexpr int32_t kSoundGroupCount = 34;
constexpr int32_t kSoundGroupNone = 34;  // a restrain target that ducks nothing

// Group flags: 1 both roles; bit value 2 not played while skipping; bit value
// 4 voices.
constexpr uint32_t kSoundGroupFlagsBoth = 1;
constexpr uint32_t kSoundGroupFlagSkip = 2;
constexpr uint32_t kSoundGroupFlagVoice = 4;

struct SoundChannelTable {
  SoundChannelTable();   // SoundChannelTableInit
  ~SoundChannelTable();  // SoundChannelTableRelease
  SoundChannelTable(const SoundChannelTable&) = delete;
  SoundChannelTable& operator=(const SoundChannelTable&) = delete;

  SoundObject* head = nullptr;
  SoundObject* tail = nullptr;
  // The groups, as parallel arrays; low = high = 0 is an undefined group.
  std::array<int32_t, kSoundGroupCount> groupLow{};
  std::array<int32_t, kSoundGroupCount> groupHigh{};
  std::array<int32_t, kSoundGroupCount> groupVolume{};
  std::array<uint8_t, kSoundGroupCount> groupMute{};
  std::array<uint32_t, kSoundGroupCount> groupFlags{};
  std::array<double, kSoundGroupCount> groupFadeStep{};  // volume per ms; 0 = none
  std::array<int32_t, kSoundGroupCount> groupFadeTarget{};
  std::array<uint8_t, kSoundGroupCount> groupFadingToMute{};
  std::array<int32_t, kSoundGroupCount> groupSavedVolume{};
  std::array<uint8_t, kSoundGroupCount> groupMuteAtFadeEnd{};
  // The groups whose sounds are voices.
  std::array<int32_t, kSoundGroupCount> historyGroups{};
  int32_t historyGroupCount = 0;
  // Ducking: while a voice plays, the targets fade to the restrain volume.
  int32_t restrainTarget1 = kSoundGroupNone;
  int32_t restrainTarget2 = kSoundGroupNone;
  int32_t restrainVolume = kSoundVolumeFull;  // 1000 = ducking off
  bool tickRegistered = false;
};

// Every field to its start value (a table that had sounds is released first).
void SoundChannelTableInit(SoundChannelTable& table);
// Deletes every sound and takes the table out of the fade tick.
void SoundChannelTableRelease(SoundChannelTable& table);
// Deletes every sound of the list, then the one-shot ring's objects.
void SoundChannelTableClear(SoundChannelTable& table);
SoundObject* SoundChannelTableFind(SoundChannelTable& table, int32_t id);
// Unlinks, stops and deletes the first sound of that number; true.
bool SoundChannelTableDelete(SoundChannelTable& table, int32_t id);
// Reaps, registers the table with the fade tick, and links a new object of
// the backend in force in number order.
SoundObject* SoundChannelTableCreate(SoundChannelTable& table, int32_t id);
// Deletes the sounds whose delete-at-fade-end fade is over and the
// delete-when-finished sounds that have finished.
void SoundChannelTableReap(SoundChannelTable& table);
// Playing sounds take their volume again (through the groups); the others stop.
bool SoundChannelTableApplyVolumes(SoundChannelTable& table);
// One fade tick of elapsed ms: ducking, group fades, sound fades, play-once.
void SoundChannelTableTick(SoundChannelTable& table, uint32_t elapsed);

// Groups; an index outside 0..33 changes nothing and gives the stated default.
bool SoundGroupSet(SoundChannelTable& table, int32_t g, int32_t a, int32_t b);
bool SoundGroupContains(const SoundChannelTable& table, int32_t id, int32_t g);
bool SoundGroupSilentCheck(const SoundChannelTable& table, int32_t id);
bool SoundGroupAutoModeCheck(const SoundChannelTable& table, int32_t id);
bool SoundGroupSkipModeCheck(const SoundChannelTable& table, int32_t id);
int32_t SoundGroupVolumeGet(SoundChannelTable& table, int32_t g);         // 1000
uint8_t SoundGroupSilentGet(SoundChannelTable& table, int32_t g);         // 0
uint32_t SoundGroupAutomodeSkipGet(SoundChannelTable& table, int32_t g);  // 0
uint32_t SoundGroupAutomodeSkipSet(SoundChannelTable& table, int32_t g, uint32_t flags);
int32_t SoundGroupVolumeSet(SoundChannelTable& table, int32_t g, int32_t v);
int32_t SoundGroupVolumeSetToFade(SoundChannelTable& table, int32_t g, int32_t v, int32_t ms);
uint8_t SoundGroupSilentSet(SoundChannelTable& table, int32_t g, uint8_t flag);
uint8_t SoundGroupSilentSetToFade(SoundChannelTable& table, int32_t g, uint8_t flag, int32_t ms);
bool SoundGroupRestrainTargetSet(SoundChannelTable& table, int32_t volume, int32_t target1, int32_t target2);
bool HistorySoundGroupSet(SoundChannelTable& table, const int32_t* list, int32_t n);

// The product of the volumes of every group holding id (1000 = none).
int32_t SoundGroupVolumeOf(const SoundChannelTable& table, int32_t id);
// The volume a sound of own volume v sounds at: scaled by its groups, 0 when
// one of them is muted.
int32_t SoundEffectiveVolume(const SoundObject& sound, int32_t v);

// The fade step from a volume change over ms; for ms of 0 or less a step
// that ends the fade at the next tick with its target.
double SoundFadeStep(double change, int32_t ms);
// Starts a fade of the sound towards target with the step, its end flags set
// before the step so that the tick never sees half a fade.
void SoundFadeStart(SoundObject& sound, int32_t target, double step, bool stopAtEnd, bool deleteAtEnd);
