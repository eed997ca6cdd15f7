/*
 * Keeps sounds in a doubly linked list sorted by number and scales their volume through groups,
 * which are ranges of numbers that may overlap. The level a sound is heard at is its own volume
 * times that of the groups holding it, so a group change is heard once the volumes are applied
 * again. Fades are stored as a step per millisecond with a target: the setters write them and the
 * tick moves them, a step of 0 meaning none. One recursive lock guards the shared state, which
 * lets these functions call each other while holding it.
 */
#include "audio/sound_channel_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/sound_system.h"
#include "audio/sound_tick_thread.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// The single-precision 0.001 the group product is scaled by.
const double kGroupScale = static_cast<double>(0.001f);

bool GroupIndexValid(int32_t g) { return g >= 0 && g < kSoundGroupCount; }

// Both ends at 0 mark an unused group, so a group cannot consist of sound 0 alone; 0..5 is an
// ordinary range.
bool GroupDefined(const SoundChannelTable& t, int32_t g) { return t.groupLow[g] != 0 || t.groupHigh[g] != 0; }

bool GroupHolds(const SoundChannelTable& t, int32_t g, int32_t id) {
  return GroupDefined(t, g) && t.groupLow[g] <= id && id <= t.groupHigh[g];
}

// Toward zero, kept inside the 32-bit range.
int32_t Trunc(double v) {
  // NaN has no integer value and the clamp would not catch it. Other values lose their fraction:
  // 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(v), static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// A step that ends the fade at the next tick.
bool StepAtOnce(double step) { return !std::isfinite(step); }

// Ends a running group fade as the tick would.
void GroupFadeCancel(SoundChannelTable& t, int32_t g) {
  // A fade to mute goes back to its saved volume and leaves the silence to the mute flag: 800
  // fading to mute and cancelled at 300 becomes volume 800, muted. A plain fade jumps to its
  // target.
  t.groupVolume[g] = t.groupFadingToMute[g] ? t.groupSavedVolume[g] : t.groupFadeTarget[g];
  t.groupMute[g] = t.groupMuteAtFadeEnd[g];
  t.groupFadeStep[g] = 0;
  t.groupFadingToMute[g] = 0;
  t.groupFadeTarget[g] = 0;
  t.groupMuteAtFadeEnd[g] = 0;
}

// Just takes the sound off the list; stopping and deleting it stay with the caller.
void Unlink(SoundChannelTable& t, SoundObject* s) {
  (s->previous ? s->previous->next : t.head) = s->next;
  (s->next ? s->next->previous : t.tail) = s->previous;
  s->previous = s->next = nullptr;
}

bool VoicePlays(SoundChannelTable& t) {
  for (SoundObject* s = t.head; s; s = s->next) {
    // The playing flag records what was asked for, so GetStatus is consulted as well. Looped
    // sounds do not count as voices.
    if (!s->playing || s->loop || s->GetStatus() != kSoundPlayingOnce) continue;
    for (int32_t i = 0; i < t.historyGroupCount; ++i) {
      const int32_t g = t.historyGroups[i];
      if (GroupIndexValid(g) && GroupHolds(t, g, s->id)) return true;
    }
  }
  return false;
}

}  // namespace

SoundChannelTable::SoundChannelTable() { SoundChannelTableInit(*this); }

SoundChannelTable::~SoundChannelTable() { SoundChannelTableRelease(*this); }

void SoundChannelTableInit(SoundChannelTable& t) {
  Hold hold(gSoundLock);
  // A table in use must give up its sounds and its tick entry before the fields are overwritten;
  // at construction there is nothing to release yet.
  if (t.head || t.tickRegistered) SoundChannelTableRelease(t);
  t.head = t.tail = nullptr;
  t.groupLow.fill(0);
  t.groupHigh.fill(0);
  t.groupVolume.fill(kSoundVolumeFull);
  t.groupMute.fill(0);
  t.groupFlags.fill(0);
  t.groupFadeStep.fill(0);
  t.groupFadeTarget.fill(0);
  t.groupFadingToMute.fill(0);
  t.groupSavedVolume.fill(kSoundVolumeFull);
  t.groupMuteAtFadeEnd.fill(0);
  t.historyGroups.fill(0);
  t.historyGroupCount = 0;
  t.restrainTarget1 = t.restrainTarget2 = kSoundGroupNone;
  t.restrainVolume = kSoundVolumeFull;
  t.tickRegistered = false;
}

void SoundChannelTableRelease(SoundChannelTable& t) {
  Hold hold(gSoundLock);
  SoundChannelTableClear(t);
  SoundTickUnregister(&t);
  t.tickRegistered = false;
}

void SoundChannelTableClear(SoundChannelTable& t) {
  Hold hold(gSoundLock);
  SoundObject* s = t.head;
  // The list is emptied before the deletions, so code run by a destructor finds no half-deleted
  // chain in the table.
  t.head = t.tail = nullptr;
  while (s) {
    SoundObject* next = s->next;
    delete s;
    s = next;
  }
  SoundOneShotRingClear();
}

// With several sounds of one number, gives the one created first. The lock ends with the call, so
// a caller that goes on using the pointer has to hold gSoundLock around both.
SoundObject* SoundChannelTableFind(SoundChannelTable& t, int32_t id) {
  Hold hold(gSoundLock);
  for (SoundObject* s = t.head; s; s = s->next)
    if (s->id == id) return s;
  return nullptr;
}

bool SoundChannelTableDelete(SoundChannelTable& t, int32_t id) {
  Hold hold(gSoundLock);
  SoundObject* s = SoundChannelTableFind(t, id);
  if (!s) return true;
  Unlink(t, s);
  s->Stop();
  delete s;
  return true;
}

SoundObject* SoundChannelTableCreate(SoundChannelTable& t, int32_t id) {
  SoundChannelTableReap(t);
  Hold hold(gSoundLock);
  // The table joins the tick with its first sound rather than at Init, and stays in it until
  // released.
  if (!t.tickRegistered) {
    t.tickRegistered = true;
    SoundTickRegister(&t);
  }
  SoundObject* s = SoundObjectNew();
  s->id = id;
  s->table = &t;
  // Equal numbers are passed over, so a new sound goes behind those of its number: 5 into 3, 5, 9
  // lands just before the 9. If no number is greater, it becomes the tail.
  SoundObject* after = t.head;
  while (after && after->id <= id) after = after->next;
  if (after) {
    s->next = after;
    s->previous = after->previous;
    (after->previous ? after->previous->next : t.head) = s;
    after->previous = s;
  } else {
    s->previous = t.tail;
    (t.tail ? t.tail->next : t.head) = s;
    t.tail = s;
  }
  return s;
}

void SoundChannelTableReap(SoundChannelTable& t) {
  Hold hold(gSoundLock);
  for (SoundObject* s = t.head; s;) {
    SoundObject* next = s->next;
    // A step of 0 with the flag still set is how a finished fade is told: the tick zeroes the step
    // and leaves the flag.
    const bool marked = s->fadeStep == 0 && s->deleteAtFadeEnd;
    if (marked) s->deleteAtFadeEnd = false;
    const bool finished = s->deleteWhenFinished && s->GetStatus() == kSoundNotPlaying;
    if (finished) s->deleteWhenFinished = false;
    if (marked || finished) {
      // This very sound (numbers are unique in a table the commands keep).
      Unlink(t, s);
      s->Stop();
      delete s;
    }
    s = next;
  }
}

bool SoundChannelTableApplyVolumes(SoundChannelTable& t) {
  Hold hold(gSoundLock);
  for (SoundObject* s = t.head; s; s = s->next) {
    // SetVolume with the sound's own unchanged volume makes the backend work out the group scaling
    // again.
    if (s->playing)
      s->SetVolume(s->volume);
    else
      s->Stop();
  }
  return true;
}

void SoundChannelTableTick(SoundChannelTable& t, uint32_t elapsed) {
  Hold hold(gSoundLock);
  // Ducking comes before the group fades so that a fade started here already moves in this tick. A
  // target with a fade running is left alone until that ends. The fall takes 200 ms, the return to
  // 1000 takes 500.
  if (t.restrainVolume != kSoundVolumeFull) {
    const bool voice = VoicePlays(t);
    for (const int32_t target : {t.restrainTarget1, t.restrainTarget2}) {
      if (!GroupIndexValid(target) || t.groupFadeStep[target] != 0) continue;
      if (voice && t.groupVolume[target] != t.restrainVolume)
        SoundGroupVolumeSetToFade(t, target, t.restrainVolume, 200);
      else if (!voice && t.groupVolume[target] != kSoundVolumeFull)
        SoundGroupVolumeSetToFade(t, target, kSoundVolumeFull, 500);
    }
  }

  bool groupFaded = false;
  for (int32_t g = 0; g < kSoundGroupCount; ++g) {
    const double step = t.groupFadeStep[g];
    if (step == 0) continue;
    groupFaded = true;
    const int32_t volume = t.groupVolume[g], target = t.groupFadeTarget[g];
    // The test looks at the volume from before this tick's step, so the last step may pass the
    // target and the tick after it settles the exact value. From 1000 to 500 in 200 ms the step is
    // -2.5; ticks of 60 ms give 850, 700, 550, 400 and then 500.
    const bool going = !StepAtOnce(step) && ((step > 0 && volume < target) || (step <= 0 && volume > target));
    if (going) {
      t.groupVolume[g] = Trunc(step * elapsed + volume);
      continue;
    }
    // After a fade to mute the volume returns to its saved value: the mute flag now keeps the
    // group silent, and a later unmute needs that value.
    t.groupVolume[g] = t.groupFadingToMute[g] ? t.groupSavedVolume[g] : target;
    t.groupFadingToMute[g] = 0;
    t.groupFadeStep[g] = 0;
    if (t.groupMuteAtFadeEnd[g]) {
      t.groupMute[g] = 1;
      t.groupMuteAtFadeEnd[g] = 0;
    }
  }

  for (SoundObject* s = t.head; s; s = s->next) {
    const double step = s->fadeStep;
    if (step == 0) continue;
    const int32_t volume = s->volume, target = s->fadeTarget;
    const bool reached = StepAtOnce(step) || (step <= 0 && volume <= target) || (step > 0 && volume >= target);
    if (reached) {
      s->SetVolume(target);
      s->fadeStep = 0;
      s->volume = target;
      if (s->stopAtFadeEnd) {
        s->stopAtFadeEnd = false;
        s->Stop();
      }
      if (s->deleteAtFadeEnd) s->Stop();  // the reaper deletes it
    } else {
      // Unlike a group's, a sound's step is held at the target: at volume 20, target 0 and step
      // -2, a 16 ms tick gives max(-12, 0) = 0, and the next tick finds the fade finished.
      const int32_t next = Trunc(step * elapsed + volume);
      s->SetVolume(step > 0 ? std::min(next, target) : std::max(next, target));
    }
  }
  for (SoundObject* s = t.head; s; s = s->next) {
    if (!s->playOnceNextTick) continue;
    s->playOnceNextTick = false;
    s->PlayOnce();
  }

  // Sounds do not watch their groups, so the moved group volumes reach them through this one pass
  // at the end.
  if (groupFaded) SoundChannelTableApplyVolumes(t);
}

bool SoundGroupSet(SoundChannelTable& t, int32_t g, int32_t a, int32_t b) {
  if (!GroupIndexValid(g)) return false;
  Hold hold(gSoundLock);
  // The ends may come in either order; 0 and 0 make the group undefined again.
  t.groupLow[g] = std::min(a, b);
  t.groupHigh[g] = std::max(a, b);
  return true;
}

bool SoundGroupContains(const SoundChannelTable& t, int32_t id, int32_t g) {
  if (!GroupIndexValid(g)) return false;
  Hold hold(gSoundLock);
  return GroupHolds(t, g, id);
}

// Ranges may overlap, and one muted group is enough to silence the sound.
bool SoundGroupSilentCheck(const SoundChannelTable& t, int32_t id) {
  Hold hold(gSoundLock);
  for (int32_t g = 0; g < kSoundGroupCount; ++g)
    if (t.groupMute[g] && GroupHolds(t, g, id)) return true;
  return false;
}

bool SoundGroupAutoModeCheck(const SoundChannelTable& t, int32_t id) {
  Hold hold(gSoundLock);
  for (int32_t g = 0; g < kSoundGroupCount; ++g) {
    const uint32_t f = t.groupFlags[g];
    // Flag value 1 means both roles only on its own, not as a bit: 1 and 6 are voice and skip, 4
    // and 5 voice alone, 3 skip alone. SoundGroupSkipModeCheck reads the flags in the same way.
    if ((f == kSoundGroupFlagsBoth || (f & kSoundGroupFlagVoice)) && GroupHolds(t, g, id)) return true;
  }
  return false;
}

bool SoundGroupSkipModeCheck(const SoundChannelTable& t, int32_t id) {
  Hold hold(gSoundLock);
  for (int32_t g = 0; g < kSoundGroupCount; ++g) {
    const uint32_t f = t.groupFlags[g];
    if ((f == kSoundGroupFlagsBoth || (f & kSoundGroupFlagSkip)) && GroupHolds(t, g, id)) return true;
  }
  return false;
}

int32_t SoundGroupVolumeGet(SoundChannelTable& t, int32_t g) {
  if (!GroupIndexValid(g)) return kSoundVolumeFull;
  Hold hold(gSoundLock);
  return t.groupVolume[g];
}

uint8_t SoundGroupSilentGet(SoundChannelTable& t, int32_t g) {
  if (!GroupIndexValid(g)) return 0;
  Hold hold(gSoundLock);
  return t.groupMute[g];
}

uint32_t SoundGroupAutomodeSkipGet(SoundChannelTable& t, int32_t g) {
  if (!GroupIndexValid(g)) return 0;
  Hold hold(gSoundLock);
  return t.groupFlags[g];
}

uint32_t SoundGroupAutomodeSkipSet(SoundChannelTable& t, int32_t g, uint32_t flags) {
  if (!GroupIndexValid(g)) return 0;
  Hold hold(gSoundLock);
  t.groupFlags[g] = flags;
  return flags;
}

int32_t SoundGroupVolumeSet(SoundChannelTable& t, int32_t g, int32_t v) {
  if (!GroupIndexValid(g)) return kSoundVolumeFull;
  Hold hold(gSoundLock);
  // Without ending the fade, the next tick would go on from v towards the old target. Sounds keep
  // their present level until SetVolume is next called on them, as SoundChannelTableApplyVolumes
  // does.
  if (t.groupFadeStep[g] != 0) GroupFadeCancel(t, g);
  t.groupVolume[g] = v;
  return v;
}

int32_t SoundGroupVolumeSetToFade(SoundChannelTable& t, int32_t g, int32_t v, int32_t ms) {
  if (!GroupIndexValid(g)) return kSoundVolumeFull;
  Hold hold(gSoundLock);
  // A muted group has nothing to fade; v is kept for when it is unmuted.
  if (t.groupMute[g]) {
    t.groupVolume[g] = v;
    return v;
  }
  t.groupFadeTarget[g] = v;
  t.groupSavedVolume[g] = v;
  // Takes over from a fade to mute, which then no longer ends in mute.
  t.groupFadingToMute[g] = 0;
  t.groupMuteAtFadeEnd[g] = 0;
  // Starts from the present level: 1000 to 400 in 200 ms is a step of -3.
  t.groupFadeStep[g] = SoundFadeStep(static_cast<double>(v) - t.groupVolume[g], ms);
  return v;
}

uint8_t SoundGroupSilentSet(SoundChannelTable& t, int32_t g, uint8_t flag) {
  if (!GroupIndexValid(g)) return 0;
  Hold hold(gSoundLock);
  // Cancelling may itself set the mute flag, so the caller's flag is written after it.
  if (t.groupFadeStep[g] != 0) GroupFadeCancel(t, g);
  t.groupMute[g] = flag;
  return flag;
}

uint8_t SoundGroupSilentSetToFade(SoundChannelTable& t, int32_t g, uint8_t flag, int32_t ms) {
  if (!GroupIndexValid(g)) return 0;
  Hold hold(gSoundLock);
  const bool fading = t.groupFadeStep[g] != 0;
  if (flag == 1) {
    if (t.groupMute[g]) return t.groupMuteAtFadeEnd[g];
    // What a later unmute returns to: the target of a volume fade that this one cuts short,
    // otherwise the present volume. A group at 300 on its way to 900 saves 900.
    t.groupSavedVolume[g] = fading && !t.groupFadingToMute[g] ? t.groupFadeTarget[g] : t.groupVolume[g];
    t.groupFadingToMute[g] = 1;
    t.groupMuteAtFadeEnd[g] = 1;
    t.groupFadeTarget[g] = 0;
    t.groupFadeStep[g] = SoundFadeStep(-static_cast<double>(t.groupVolume[g]), ms);
    return t.groupMuteAtFadeEnd[g];
  }
  if (!t.groupMute[g] && !fading) return t.groupMuteAtFadeEnd[g];
  int32_t target;
  // Picks the volume to come back to: the saved one when a fade to mute is interrupted, the kept
  // one when the group is muted, else the running fade's own target.
  if (fading && t.groupFadingToMute[g])
    target = t.groupSavedVolume[g];
  else if (t.groupMute[g])
    target = t.groupVolume[g];
  else
    target = t.groupFadeTarget[g];
  t.groupSavedVolume[g] = t.groupVolume[g];
  t.groupFadingToMute[g] = 0;
  t.groupMuteAtFadeEnd[g] = 0;
  t.groupMute[g] = 0;
  // The return begins from silence whatever level was reached: to 800 in 400 ms is a step of 2.
  t.groupVolume[g] = 0;
  t.groupFadeTarget[g] = target;
  t.groupFadeStep[g] = SoundFadeStep(target, ms);
  return t.groupMuteAtFadeEnd[g];
}

bool SoundGroupRestrainTargetSet(SoundChannelTable& t, int32_t volume, int32_t target1, int32_t target2) {
  Hold hold(gSoundLock);
  t.restrainVolume = volume;
  // Targets are stored unchecked; the tick skips those that are no valid group, kSoundGroupNone
  // among them.
  t.restrainTarget1 = target1;
  t.restrainTarget2 = target2;
  return true;
}

bool HistorySoundGroupSet(SoundChannelTable& t, const int32_t* list, int32_t n) {
  Hold hold(gSoundLock);
  // A count of 0 or less empties the list, and entries past the 34th are ignored. The group
  // numbers themselves are tested when VoicePlays uses them.
  const int32_t count = std::clamp(n, 0, kSoundGroupCount);
  for (int32_t i = 0; i < count; ++i) t.historyGroups[i] = list[i];
  t.historyGroupCount = count;
  return true;
}

int32_t SoundGroupVolumeOf(const SoundChannelTable& t, int32_t id) {
  Hold hold(gSoundLock);
  // Starts from 1000 and truncates after each group: two groups at 500 give 500 and then 250. The
  // single-precision 0.001 lies a little above the true value, which keeps whole results from
  // falling to the number below.
  int32_t volume = kSoundVolumeFull;
  for (int32_t g = 0; g < kSoundGroupCount; ++g)
    if (GroupHolds(t, g, id))
      volume = Trunc(static_cast<double>(static_cast<int64_t>(t.groupVolume[g]) * volume) * kGroupScale);
  return volume;
}

int32_t SoundEffectiveVolume(const SoundObject& sound, int32_t v) {
  int32_t groups = kSoundVolumeFull;
  if (sound.table) {
    if (SoundGroupSilentCheck(*sound.table, sound.id)) return 0;
    groups = SoundGroupVolumeOf(*sound.table, sound.id);
  }
  // The 64-bit product cannot overflow; groups of 500 and an own volume of 800 give 400.
  return Trunc(static_cast<double>(static_cast<int64_t>(groups) * v) * 0.001);
}

double SoundFadeStep(double change, int32_t ms) {
  // Infinite whatever the sign of the change; the tick tests for this before it compares volumes.
  if (ms <= 0) return std::numeric_limits<double>::infinity();
  return change / ms;
}

// Replaces a fade already running. A step of 0 starts none, and with deleteAtEnd the reaper then
// takes the sound at its next run.
void SoundFadeStart(SoundObject& sound, int32_t target, double step, bool stopAtEnd, bool deleteAtEnd) {
  Hold hold(gSoundLock);
  sound.stopAtFadeEnd = stopAtEnd;
  sound.deleteAtFadeEnd = deleteAtEnd;
  sound.fadeTarget = target;
  sound.fadeStep = step;
}
