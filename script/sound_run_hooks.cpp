/*
 * Fades or deletes the engine's sounds by walking the linked list of its channel table, with the
 * recursive sound lock held throughout.
 */
#include "script/sound_run_hooks.h"

#include <algorithm>
#include <climits>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "script/script_engine.h"

void SoundsFadeOutAndDelete(ScriptEngine& engine, uint32_t ms) {
  std::lock_guard<std::recursive_mutex> hold(gSoundLock);
  // The duration is signed, so larger values are held at INT32_MAX instead of turning negative.
  const int32_t duration = static_cast<int32_t>(std::min<uint32_t>(ms, INT32_MAX));
  for (SoundObject* s = engine.soundChannels.head; s; s = s->next)
    SoundFadeStart(*s, 0, SoundFadeStep(-static_cast<double>(s->volume), duration), s->stopAtFadeEnd, true);
}

void SoundsDeleteAll(ScriptEngine& engine) {
  std::lock_guard<std::recursive_mutex> hold(gSoundLock);
  SoundChannelTable& table = engine.soundChannels;
  while (table.head) SoundChannelTableDelete(table, table.head->id);
}
