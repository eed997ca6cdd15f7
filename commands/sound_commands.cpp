/*
 * Carries out the sound commands of the script language. SoundCommandsRegister ties the command
 * names to handlers, which read their arguments, find or replace a numbered sound in the engine's
 * channel table, and then play, stop, fade or query it. Playing by name goes through one shared
 * body that also cuts earlier voices and collects voice names for the text history. Sound object
 * fields touched directly here are guarded by gSoundLock, while waiting fades and sleeps run
 * without it. Silenced numbers live in the application settings, not in the table, so they outlast
 * the sound objects.
 */
#include "commands/sound_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "audio/sound_channel_table.h"
#include "audio/sound_object.h"
#include "audio/sound_system.h"
#include "commands/command_requests.h"
#include "commands/command_values.h"
#include "platform/system/clock.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// SoundPlayWaitCommand looks for a reason to stop waiting once per slice, so a request or key
// press can go unnoticed for about 100 ms.
constexpr uint32_t kPlayWaitSliceMs = 100;
constexpr int32_t kDefaultFadeMs = 1000;
constexpr int32_t kReplaceFadeMs = 100;

// The group commands answer with this untyped value when the argument count does not fit; it is an
// object, unlike the nullptr returned by commands that have no result.
std::unique_ptr<ScriptValue> NoType() { return std::make_unique<ScriptValue>(); }

int32_t VolumeClamp(int32_t v) { return std::clamp(v, 0, kSoundVolumeFull); }

SoundChannelTable& Table(ScriptEngine& engine) { return engine.soundChannels; }

// Null when no sound has that number. The lock covers the lookup only, so callers take it again
// before they read or write the object's fields.
SoundObject* Find(ScriptEngine& engine, int32_t id) {
  Hold hold(gSoundLock);
  return SoundChannelTableFind(Table(engine), id);
}

// Entries given free by SoundSilentSetCommand hold -1, so they match no number from 0 up.
bool Silenced(int32_t id) {
  const std::vector<int32_t>& list = gAppSettings->gSilencedSoundIds;
  return std::find(list.begin(), list.end(), id) != list.end();
}

// A number that is named but not played now: silenced, or in a skip group
// while the frame lets waits be skipped and skipping is on.
bool NotToBePlayed(ScriptEngine& engine, int32_t id) {
  // Silencing is tested first because it holds regardless of groups, frames and skip modes.
  if (Silenced(id)) return true;
  bool skipGroup;
  {
    Hold hold(gSoundLock);
    skipGroup = SoundGroupSkipModeCheck(Table(engine), id);
  }
  // Skipping can suppress a sound only when its group takes part and the current frame permits
  // skipping; without a frame the sound plays.
  if (!skipGroup || engine.topFrame == nullptr || engine.topFrame->skipKind == 0) return false;
  const AppSettings& s = *gAppSettings;
  const bool ctrl = ScriptInputCtrlHeld();
  // The modes are tried from widest to narrowest: full skip suppresses everything that got this
  // far, already-read skip only instructions read before, and Ctrl works in either remaining case.
  // With already-read skip on, an unread instruction and Ctrl up, the result is false and the
  // sound plays.
  if (s.gSkipMode) return true;
  if (s.gAlreadySkipMode) return engine.instructionAlreadyRead != 0 || ctrl;
  return ctrl;
}

// A new sound of that number in place of the old one.
SoundObject* Replace(ScriptEngine& engine, int32_t id) {
  // Deleting and creating under one hold keeps other holders of the lock from finding the number
  // empty in between. A pointer to the old sound must not be used after this call.
  Hold hold(gSoundLock);
  SoundChannelTableDelete(Table(engine), id);
  return SoundChannelTableCreate(Table(engine), id);
}

// Every other playing voice that does not loop fades out over 100 ms.
void VoicesCut(ScriptEngine& engine, int32_t id) {
  Hold hold(gSoundLock);
  SoundChannelTable& table = Table(engine);
  for (SoundObject* s = table.head; s != nullptr; s = s->next) {
    // Membership of an auto-mode group is what counts as a voice, the same test SoundPlayBody
    // applies to the new sound.
    if (s->id == id || !s->playing || s->loop || !SoundGroupAutoModeCheck(table, s->id)) continue;
    // The step is a hundredth of the voice's own volume, so loud and quiet voices reach silence
    // together: at volume 80 it is -0.8, and 100 steps end at 0. The last two arguments ask for a
    // stop at the end and no deletion.
    SoundFadeStart(*s, 0, -s->volume * 0.01, true, false);
  }
}

// Adds the name to the current voice names if the sound belongs to one of the engine's history
// groups. Sounds started inside a sub-menu frame are left out.
void VoiceNameAdd(ScriptEngine& engine, int32_t id, const std::string& name) {
  if (engine.topFrame != nullptr && engine.topFrame->subMenuFrame != 0) return;
  // The cap keeps the index inside the array even if the stored count is too large. sizeof equals
  // the number of entries only while an entry is one byte wide.
  const uint32_t count = std::min<uint32_t>(engine.historySoundGroupCount, sizeof engine.historySoundGroups);
  for (uint32_t i = 0; i < count; ++i) {
    bool contains;
    {
      Hold hold(gSoundLock);
      contains = SoundGroupContains(Table(engine), id, engine.historySoundGroups[i]);
    }
    if (!contains) continue;
    // Names are joined by tabs with none at the front: "a" followed by "b" gives "a\tb". The
    // return below stops at the first matching group, so a sound in two history groups is still
    // added once.
    if (engine.currentVoiceNames.empty()) {
      engine.currentVoiceNames = name;
    } else {
      engine.currentVoiceNames += '\t';
      engine.currentVoiceNames += name;
    }
    return;
  }
}

// Shared by SoundPlay and SoundPlayOneOnly. With a number alone it restarts the sound already
// there; with a name it builds a new one. The object is returned even when it was not started, so
// that the caller can still mark it; null means no arguments or no such sound.
SoundObject* SoundPlayBody(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  const int32_t id = args.Int(0);
  if (args.Count() == 1) {
    SoundObject* s = Find(engine, id);
    if (s && !NotToBePlayed(engine, id)) s->Play(false);
    return s;
  }
  const std::string name = args.Text(1);
  bool voice;
  {
    Hold hold(gSoundLock);
    voice = SoundGroupAutoModeCheck(Table(engine), id);
  }
  // voiceCut is a one-time request used up by the next voice. If an effect outside the auto-mode
  // groups plays first, the value stays 1 and the following voice does the cutting.
  if (voice && engine.voiceCut == 1) {
    VoicesCut(engine, id);
    engine.voiceCut = 0;
  }
  // The old sound has to fade out before Replace removes it from the table. This makes the command
  // block for the length of the fade, but only if the old sound is playing.
  if (SoundObject* old = Find(engine, id)) {
    bool playing;
    {
      Hold hold(gSoundLock);
      playing = old->playing;
    }
    // Waits for the fade, without the sound lock.
    if (playing) old->StopToFade(kReplaceFadeMs);
  }
  SoundObject* s = Replace(engine, id);
  // A suppressed sound still replaces the old one and keeps its name, but nothing is loaded or
  // started.
  if (NotToBePlayed(engine, id)) {
    s->SetName(name);
  } else {
    s->Load(name);
    s->Play(false);
  }
  // Done for suppressed sounds too, so a voice that was skipped or silenced still gets its name
  // into the history.
  VoiceNameAdd(engine, id, name);
  return s;
}

// Prepares a sound without starting it; a later SoundPlay or SoundPlayLoop with the number alone
// starts it. The previous sound of that number is replaced without the fade that SoundPlayBody
// gives it.
std::unique_ptr<ScriptValue> SoundLoadCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  Replace(engine, args.Int(0))->Load(args.Text(1));
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundLoadStreamCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  const std::string name = args.Text(1);
  SoundObject* s = Replace(engine, args.Int(0));
  // If the stream cannot be opened, the same object loads the sound by the ordinary route, so the
  // script need not know which way was taken.
  if (!s->OpenStream(name, args.Count() >= 3 ? args.Int(2) : 0)) s->Load(name);
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundDeleteCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  Hold hold(gSoundLock);
  SoundChannelTableDelete(Table(engine), args.Int(0));
  return nullptr;
}

// ms of 0 stops at once; otherwise a fade to silence that stops or deletes.
void FadeOutStart(ScriptEngine& engine, const ScriptArguments& args, bool deleteAtEnd) {
  // Returns as soon as the fade is set up, unlike SoundStopCommand, which waits for its fade. An
  // unknown number is ignored.
  if (args.Count() < 1) return;
  SoundObject* s = Find(engine, args.Int(0));
  if (!s) return;
  const int32_t ms = args.Count() >= 2 ? args.Int(1) : kDefaultFadeMs;
  if (ms == 0) {
    s->Stop();
    return;
  }
  Hold hold(gSoundLock);
  // The step is worked out from the current volume under the same hold that starts the fade, so
  // the volume cannot change in between. From volume 80 over 1000 ms, SoundFadeStep receives -80
  // and 1000. Exactly one of the two end flags is true.
  SoundFadeStart(*s, 0, SoundFadeStep(-static_cast<double>(s->volume), ms), !deleteAtEnd, deleteAtEnd);
}

std::unique_ptr<ScriptValue> SoundDeleteToFadeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  FadeOutStart(engine, args, true);
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundStopToFadeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  FadeOutStart(engine, args, false);
  return nullptr;
}

// With a number alone, loops the sound already loaded; with a name, replaces it first.
std::unique_ptr<ScriptValue> SoundPlayLoopCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  const int32_t id = args.Int(0);
  SoundObject* s;
  if (args.Count() == 1) {
    s = Find(engine, id);
    if (!s) return nullptr;
  } else {
    s = Replace(engine, id);
    s->Load(args.Text(1));
  }
  // Only the silenced list is consulted, not the skip modes, so a loop begins even while the
  // script is being skipped. A silenced sound is still loaded.
  if (!Silenced(id)) s->Play(true);
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundPlayCommand(ScriptEngine& engine, const ScriptArguments& args) {
  SoundPlayBody(engine, args);
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundPlayOneOnlyCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // The flag is set after the start and also on a sound that was named but not played. With a
  // number alone it marks the existing sound.
  if (SoundObject* s = SoundPlayBody(engine, args)) {
    Hold hold(gSoundLock);
    s->deleteWhenFinished = true;
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundStopCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  SoundObject* s = Find(engine, args.Int(0));
  if (!s) return nullptr;
  // While waits are being skipped the fade is dropped, because StopToFade would hold the script up
  // for its whole length.
  if (ScriptWaitSkipped(engine)) {
    s->Stop();
  } else if (args.Count() == 1) {
    s->StopToFade(kDefaultFadeMs);
  } else if (const int32_t ms = args.Int(1); ms != 0) {
    // Any duration except 0 fades and waits; 0 stops at once.
    s->StopToFade(ms);
  } else {
    s->Stop();
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundLoopSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  Hold hold(gSoundLock);
  // Changes the flag of the existing sound without restarting it; an unknown number does nothing.
  if (SoundObject* s = SoundChannelTableFind(Table(engine), args.Int(0))) s->loop = args.Int(1) != 0;
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundLoopGetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  Hold hold(gSoundLock);
  // No argument and an unknown number both answer 0, the same as a sound that does not loop.
  SoundObject* s = args.Count() >= 1 ? SoundChannelTableFind(Table(engine), args.Int(0)) : nullptr;
  return CommandInteger(s && s->loop ? 1 : 0);
}

std::unique_ptr<ScriptValue> SoundVolumeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  SoundObject* s = Find(engine, args.Int(0));
  if (!s) return nullptr;
  int32_t volume;
  // A given volume is clamped to the valid range; with the number alone the current volume is read
  // under the lock and set again.
  if (args.Count() >= 2) {
    volume = VolumeClamp(args.Int(1));
  } else {
    Hold hold(gSoundLock);
    volume = s->volume;
  }
  s->SetVolume(volume);
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundVolumeToFadeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  SoundObject* s = Find(engine, args.Int(0));
  if (!s) return nullptr;
  const int32_t target = VolumeClamp(args.Int(1));
  const int32_t ms = args.Count() >= 3 ? args.Int(2) : kDefaultFadeMs;
  {
    Hold hold(gSoundLock);
    // The signed difference gives the direction: from 80 to 30 it is -50, from 30 to 80 it is 50.
    // Both end flags are false, so the sound plays on at the target volume.
    SoundFadeStart(*s, target, SoundFadeStep(static_cast<double>(target) - s->volume, ms), false, false);
  }
  ClockSleep(0);
  return nullptr;
}

// Fades out all playing sounds, loops included, and returns without waiting. The step is a 500th
// of each sound's volume, a fifth of the one in VoicesCut, so the fade takes five times as long.
// The objects stay in the table.
std::unique_ptr<ScriptValue> SoundStopALLCommand(ScriptEngine& engine, const ScriptArguments&) {
  Hold hold(gSoundLock);
  for (SoundObject* s = Table(engine).head; s != nullptr; s = s->next)
    if (s->playing) SoundFadeStart(*s, 0, -s->volume * 0.002, true, false);
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundPlayWaitCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  SoundObject* s = Find(engine, args.Int(0));
  if (!s) return nullptr;
  {
    Hold hold(gSoundLock);
    // A looping sound never finishes by itself, so waiting for it would hold the script until
    // something else broke the wait.
    if (s->loop) return nullptr;
  }
  // The lock is not held while sleeping. Leaving early ends only the wait: the sound itself is not
  // stopped here. A status other than playing once, such as stopped, ends the loop as well.
  while (s->GetStatus() == kSoundPlayingOnce) {
    if (CommandRequestSet() || ScriptWaitSkipped(engine) || ScriptInputCtrlHeld()) break;
    gSoundWaitSleep(kPlayWaitSliceMs);
  }
  return nullptr;
}

// A missing sound gives the same answer as one that is not playing.
std::unique_ptr<ScriptValue> SoundPlayCheckCommand(ScriptEngine& engine, const ScriptArguments& args) {
  SoundObject* s = args.Count() >= 1 ? Find(engine, args.Int(0)) : nullptr;
  return CommandInteger(s ? s->GetStatus() : kSoundNotPlaying);
}

// Affects later starts only; a sound already playing goes on. Freed places are overwritten rather
// than erased: from {3, 5}, releasing 3 gives {-1, 5}, and silencing 7 then gives {7, 5}.
std::unique_ptr<ScriptValue> SoundSilentSetCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  const int32_t id = args.Int(0);
  std::vector<int32_t>& list = gAppSettings->gSilencedSoundIds;
  if (args.Int(1) == 0) {
    const auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) *it = -1;
    return nullptr;
  }
  // Keeps each number in the list once, which is why releasing it above needs to clear only the
  // first match.
  if (std::find(list.begin(), list.end(), id) != list.end()) return nullptr;
  const auto free = std::find_if(list.begin(), list.end(), [](int32_t entry) { return entry < 0; });
  if (free != list.end()) {
    *free = id;
  } else {
    list.push_back(id);
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> SoundSilentGetCommand(ScriptEngine&, const ScriptArguments& args) {
  return CommandInteger(args.Count() >= 1 && Silenced(args.Int(0)) ? 1 : 0);
}

std::unique_ptr<ScriptValue> SoundGroupSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 3) return nullptr;
  SoundGroupSet(Table(engine), args.Int(0), args.Int(1), args.Int(2));
  return nullptr;
}

// One argument reads the group volume, two set it, and other counts give an untyped value. After
// setting, the volumes are applied again so that sounds already in the table follow the new group
// value.
std::unique_ptr<ScriptValue> SoundGroupVolumeSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  SoundChannelTable& table = Table(engine);
  if (args.Count() == 1) return CommandInteger(SoundGroupVolumeGet(table, args.Int(0)));
  if (args.Count() != 2) return NoType();
  const int32_t result = SoundGroupVolumeSet(table, args.Int(0), VolumeClamp(args.Int(1)));
  SoundChannelTableApplyVolumes(table);
  return CommandInteger(result);
}

// Unlike the immediate form, this makes no call to apply the volumes and hands the duration to the
// fade instead. One argument only reads.
std::unique_ptr<ScriptValue> SoundGroupVolumeSetToFadeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  SoundChannelTable& table = Table(engine);
  if (args.Count() == 1) return CommandInteger(SoundGroupVolumeGet(table, args.Int(0)));
  if (args.Count() < 2) return NoType();
  const int32_t ms = args.Count() >= 3 ? args.Int(2) : kDefaultFadeMs;
  return CommandInteger(SoundGroupVolumeSetToFade(table, args.Int(0), VolumeClamp(args.Int(1)), ms));
}

std::unique_ptr<ScriptValue> SoundGroupVolumeGetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 1) return NoType();
  return CommandInteger(SoundGroupVolumeGet(Table(engine), args.Int(0)));
}

std::unique_ptr<ScriptValue> SoundGroupSilentSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  SoundChannelTable& table = Table(engine);
  if (args.Count() < 1) return NoType();
  const int32_t g = args.Int(0);
  if (args.Count() >= 2) {
    // Only exactly 1 silences the group; other values, 2 for instance, lift the silence. The
    // answer is read back after the change.
    SoundGroupSilentSet(table, g, args.Int(1) == 1 ? 1 : 0);
    SoundChannelTableApplyVolumes(table);
  }
  return CommandInteger(SoundGroupSilentGet(table, g) ? 1 : 0);
}

std::unique_ptr<ScriptValue> SoundGroupSilentSetToFadeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  SoundChannelTable& table = Table(engine);
  if (args.Count() < 1) return NoType();
  const int32_t g = args.Int(0);
  if (args.Count() == 1) return CommandInteger(SoundGroupSilentGet(table, g) ? 1 : 0);
  const int32_t ms = args.Count() >= 3 ? args.Int(2) : kDefaultFadeMs;
  // The same rule for the second argument as in the immediate form, with the change spread over
  // the given time, 1000 ms by default.
  return CommandInteger(SoundGroupSilentSetToFade(table, g, args.Int(1) == 1 ? 1 : 0, ms));
}

std::unique_ptr<ScriptValue> SoundGroupSilentGetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return NoType();
  return CommandInteger(SoundGroupSilentGet(Table(engine), args.Int(0)) ? 1 : 0);
}

std::unique_ptr<ScriptValue> SoundGroupAutomodeSkipSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  SoundChannelTable& table = Table(engine);
  if (args.Count() < 1) return NoType();
  if (args.Count() == 1) return CommandInteger(static_cast<int32_t>(SoundGroupAutomodeSkipGet(table, args.Int(0))));
  // The flags pass through as raw bits; the casts only change between the script's signed integers
  // and the table's unsigned word.
  const uint32_t flags = SoundGroupAutomodeSkipSet(table, args.Int(0), static_cast<uint32_t>(args.Int(1)));
  SoundChannelTableApplyVolumes(table);
  return CommandInteger(static_cast<int32_t>(flags));
}

std::unique_ptr<ScriptValue> SoundGroupAutomodeSkipGetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return NoType();
  return CommandInteger(static_cast<int32_t>(SoundGroupAutomodeSkipGet(Table(engine), args.Int(0))));
}

std::unique_ptr<ScriptValue> SoundGroupRestrainTargetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 2 && args.Count() != 3) return nullptr;
  // Without a third argument kSoundGroupNone is passed in its place. Other argument counts are
  // ignored.
  SoundGroupRestrainTargetSet(Table(engine), args.Int(0), args.Int(1),
                              args.Count() == 3 ? args.Int(2) : kSoundGroupNone);
  return nullptr;
}

// The setting is on (1) when a skipped wait stops voices; the stored byte
// holds the opposite.
std::unique_ptr<ScriptValue> DefaultKeyinSoundStopSetCommand(ScriptEngine&, const ScriptArguments& args) {
  // Argument 5 stores 0 and answers 1; argument 0 stores 1 and answers 0. Without an argument the
  // setting is only reported.
  if (args.Count() >= 1) gAppSettings->gVoicesKeptOnKey = args.Int(0) != 0 ? 0 : 1;
  return CommandInteger(gAppSettings->gVoicesKeptOnKey == 0 ? 1 : 0);
}

std::unique_ptr<ScriptValue> DefaultKeyinSoundStopGetCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(gAppSettings->gVoicesKeptOnKey == 0 ? 1 : 0);
}

}  // namespace

// Must run before a script uses these commands. The handlers are private to this unit, so a new
// one can be reached only once its name is added here.
void SoundCommandsRegister() {
  ScriptCommandHandlerSet("SoundLoad", SoundLoadCommand);
  ScriptCommandHandlerSet("SoundLoadStream", SoundLoadStreamCommand);
  ScriptCommandHandlerSet("SoundDelete", SoundDeleteCommand);
  ScriptCommandHandlerSet("SoundDeleteToFade", SoundDeleteToFadeCommand);
  ScriptCommandHandlerSet("SoundPlayLoop", SoundPlayLoopCommand);
  ScriptCommandHandlerSet("SoundPlay", SoundPlayCommand);
  ScriptCommandHandlerSet("SoundPlayOneOnly", SoundPlayOneOnlyCommand);
  ScriptCommandHandlerSet("SoundStop", SoundStopCommand);
  ScriptCommandHandlerSet("SoundStopToFade", SoundStopToFadeCommand);
  ScriptCommandHandlerSet("SoundLoopSet", SoundLoopSetCommand);
  ScriptCommandHandlerSet("SoundLoopGet", SoundLoopGetCommand);
  ScriptCommandHandlerSet("SoundVolume", SoundVolumeCommand);
  ScriptCommandHandlerSet("SoundVolumeToFade", SoundVolumeToFadeCommand);
  ScriptCommandHandlerSet("SoundStopALL", SoundStopALLCommand);
  ScriptCommandHandlerSet("SoundPlayWait", SoundPlayWaitCommand);
  ScriptCommandHandlerSet("SoundPlayCheck", SoundPlayCheckCommand);
  ScriptCommandHandlerSet("SoundSilentSet", SoundSilentSetCommand);
  ScriptCommandHandlerSet("SoundSilentGet", SoundSilentGetCommand);
  ScriptCommandHandlerSet("SoundGroupSet", SoundGroupSetCommand);
  ScriptCommandHandlerSet("SoundGroupVolumeSet", SoundGroupVolumeSetCommand);
  ScriptCommandHandlerSet("SoundGroupVolumeSetToFade", SoundGroupVolumeSetToFadeCommand);
  ScriptCommandHandlerSet("SoundGroupVolumeGet", SoundGroupVolumeGetCommand);
  ScriptCommandHandlerSet("SoundGroupSilentSet", SoundGroupSilentSetCommand);
  ScriptCommandHandlerSet("SoundGroupSilentSetToFade", SoundGroupSilentSetToFadeCommand);
  ScriptCommandHandlerSet("SoundGroupSilentGet", SoundGroupSilentGetCommand);
  ScriptCommandHandlerSet("SoundGroupAutomodeSkipSet", SoundGroupAutomodeSkipSetCommand);
  ScriptCommandHandlerSet("SoundGroupAutomodeSkipGet", SoundGroupAutomodeSkipGetCommand);
  ScriptCommandHandlerSet("SoundGroupRestrainTarget", SoundGroupRestrainTargetCommand);
  ScriptCommandHandlerSet("DefaultKeyinSoundStopSet", DefaultKeyinSoundStopSetCommand);
  ScriptCommandHandlerSet("DefaultKeyinSoundStopGet", DefaultKeyinSoundStopGetCommand);
}
