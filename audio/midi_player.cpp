/*
 * Plays one MIDI file at a time and loops it through window messages. PlayLocked replaces the
 * current sequencer with one under a new device number. When the piece ends, its callback posts
 * that number to the window, and MidiReplayNotified plays the remembered file again if the number
 * still matches. gMidiLock guards the state throughout.
 */
#include "audio/midi_player.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/sound_output.h"
#include "platform/midi/midi_sequencer.h"
#include "platform/system/path.h"
#include "platform/window/window.h"

namespace {

constexpr WPARAM kNotifySuccessful = 1;

// Not recursive: the functions ending in Locked expect it held and must not call the public ones,
// which take it.
std::mutex gMidiLock;
std::unique_ptr<MidiSequencer> gSequencer;
int32_t gMidiDevice = -1;
int32_t gNextDevice = 1;
std::optional<std::string> gMidiName;
std::optional<std::string> gSoundFont;

void StopLocked() {
  if (gSequencer) gSequencer->Stop();
  gSequencer.reset();
  gMidiDevice = -1;
  gMidiName.reset();
}

std::string SoundFontLocked() {
  if (gSoundFont) return *gSoundFont;
  const char* setting = std::getenv("FERNMOOR_SOUNDFONT");
  return setting && *setting ? setting : kMidiDefaultSoundFont;
}

bool PlayLocked(WindowHandle window, const std::string& file) {
  StopLocked();
  if (!gSoundOutput) return false;
  const std::optional<std::string> path = PathResolve(file);
  if (!path) return false;
  std::unique_ptr<MidiSequencer> sequencer =
      MidiSequencerOpen(gSoundOutput->mixer, *path, SoundFontLocked(), nullptr);
  if (!sequencer) return false;
  const int32_t device = gNextDevice++;
  if (gNextDevice <= 0) gNextDevice = 1;
  // The callback only posts, so the replay, which destroys this sequencer, does not run inside it.
  const bool played = sequencer->Play([window, device] {
    WindowPost(window, MM_MCINOTIFY, kNotifySuccessful, static_cast<LPARAM>(device));
  });
  if (!played) return false;
  // Stored only after Play succeeded; after a failure there is no device and no remembered name,
  // as StopLocked left it.
  gSequencer = std::move(sequencer);
  gMidiDevice = device;
  gMidiName = file;
  return true;
}

}  // namespace

int32_t MidiDeviceGet() {
  std::lock_guard lock(gMidiLock);
  return gMidiDevice;
}

std::string MidiSoundFontGet() {
  std::lock_guard lock(gMidiLock);
  return SoundFontLocked();
}

void MidiSoundFontSet(std::string path) {
  std::lock_guard lock(gMidiLock);
  gSoundFont = std::move(path);
}

bool MidiPlay(WindowHandle window, std::string_view file) {
  std::lock_guard lock(gMidiLock);
  return PlayLocked(window, std::string(file));
}

bool MidiStop() {
  std::lock_guard lock(gMidiLock);
  StopLocked();
  return true;
}

void MidiShutdown() { MidiStop(); }

bool MidiReplay(WindowHandle window) {
  std::lock_guard lock(gMidiLock);
  if (!gMidiName) return true;
  // Copied because PlayLocked takes a reference, and StopLocked resets gMidiName before the name
  // is used.
  const std::string name = *gMidiName;
  PlayLocked(window, name);
  return true;
}

void MidiReplayNotified(WindowHandle window, LPARAM device) {
  std::lock_guard lock(gMidiLock);
  if (gMidiDevice < 0 || static_cast<LPARAM>(gMidiDevice) != device || !gMidiName) return;
  const std::string name = *gMidiName;
  PlayLocked(window, name);
}
