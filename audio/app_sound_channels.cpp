/*
 * Handles sounds for a session pause and resume on one channel table. Fades run in two halves
 * joined by fading_: FadeStart begins one and records what was playing, and FadesWait waits for a
 * group of them, finishes each and takes its entry out. The CD and movie calls pass straight on to
 * their players.
 */
#include "audio/app_sound_channels.h"

#include <algorithm>
#include <climits>

#include "audio/cd_player.h"
#include "audio/movie_player.h"
#include "audio/sound_direct.h"
#include "audio/sound_system.h"

namespace {
using Hold = std::lock_guard<std::recursive_mutex>;
}  // namespace

std::vector<int32_t> AppSoundChannels::SoundNumbers() {
  Hold hold(gSoundLock);
  std::vector<int32_t> numbers;
  for (SoundObject* s = table_.head; s; s = s->next) numbers.push_back(s->id);
  return numbers;
}

bool AppSoundChannels::SoundStateGet(int32_t number, AppSoundState& state) {
  Hold hold(gSoundLock);
  SoundObject* s = SoundChannelTableFind(table_, number);
  if (!s) return false;
  state.playing = s->playing;
  state.looping = s->loop;
  return true;
}

void AppSoundChannels::FadeStart(int32_t number, uint32_t ms, bool hold) {
  Hold lock(gSoundLock);
  SoundObject* s = SoundChannelTableFind(table_, number);
  if (!s) return;
  auto* direct = dynamic_cast<SoundObjectDirectSound*>(s);
  if (!direct) {
    // The PlaySound backend has no fades: a hold does nothing, a stop stops.
    if (hold)
      s->FadeOutHold();
    else
      s->StopToFade(static_cast<int32_t>(std::min<uint32_t>(ms, INT32_MAX)));
    return;
  }
  // Filled before StopToFadeStart, so that a held sound's playing flag can be given back whatever
  // the fade does to it.
  Fading fading;
  fading.hold = hold;
  fading.wasPlaying = direct->playing;
  fading.ms = ms;
  // HeldVolumeRestore later puts this volume back.
  if (hold) direct->savedVolume = direct->volume;
  // Times above INT32_MAX are cut to it. Only a fade that started is recorded; otherwise a held
  // sound gets its flag back here, because FadesWait will not see it.
  if (direct->StopToFadeStart(static_cast<int32_t>(std::min<uint32_t>(ms, INT32_MAX))))
    fading_[number] = fading;
  else if (hold)
    direct->playing = fading.wasPlaying;
}

void AppSoundChannels::FadeOutHoldStart(int32_t number, uint32_t ms) { FadeStart(number, ms, true); }

void AppSoundChannels::StopToFadeStart(int32_t number, uint32_t ms) { FadeStart(number, ms, false); }

void AppSoundChannels::FadesWait(const std::vector<int32_t>& numbers) {
  uint32_t longest = 0;
  {
    Hold hold(gSoundLock);
    for (int32_t number : numbers)
      if (auto it = fading_.find(number); it != fading_.end()) longest = std::max(longest, it->second.ms);
  }
  // The fades run side by side, so the longest sets the limit: 500 ms and 1200 ms give 1200 ms
  // plus the margin. The test takes the lock anew each time and counts a deleted sound as done.
  SoundFadeWait(
      [&] {
        Hold hold(gSoundLock);
        for (int32_t number : numbers) {
          if (!fading_.count(number)) continue;
          SoundObject* s = SoundChannelTableFind(table_, number);
          if (s && s->fadeStep != 0) return false;
        }
        return true;
      },
      longest + kSoundFadeWaitMarginMs);
  Hold hold(gSoundLock);
  for (int32_t number : numbers) {
    auto it = fading_.find(number);
    if (it == fading_.end()) continue;
    const Fading fading = it->second;
    // Erased before the sound is looked at, so a sound deleted meanwhile leaves no entry behind.
    fading_.erase(it);
    auto* direct = dynamic_cast<SoundObjectDirectSound*>(SoundChannelTableFind(table_, number));
    if (!direct) continue;
    direct->StopToFadeFinish();
    if (fading.hold) direct->playing = fading.wasPlaying;
  }
}

void AppSoundChannels::HeldVolumeRestore(int32_t number) {
  Hold hold(gSoundLock);
  if (SoundObject* s = SoundChannelTableFind(table_, number)) s->volume = s->savedVolume;
}

void AppSoundChannels::PlayLooped(int32_t number) {
  Hold hold(gSoundLock);
  if (SoundObject* s = SoundChannelTableFind(table_, number)) s->Play(true);
}

void AppSoundChannels::PlayingClear(int32_t number) {
  Hold hold(gSoundLock);
  if (SoundObject* s = SoundChannelTableFind(table_, number)) s->playing = false;
}

uint32_t AppSoundChannels::CdCurrentTrack() { return gCDPlayer.track.load(); }
void AppSoundChannels::CdStop() { CDPlayerStop(); }
void AppSoundChannels::CdPlay(uint32_t track) { CDPlayerPlay(track, CDPlayModeGet()); }

// The leading :: reaches the free functions; without it the names would mean these methods
// themselves.
void AppSoundChannels::MovieInit(WindowHandle) { ::MovieInit(); }
void AppSoundChannels::MovieRelease() { ::MovieRelease(); }
