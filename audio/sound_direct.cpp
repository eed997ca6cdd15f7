/*
 * Plays sounds through the mixer in one of two ways. A plain sound is decoded whole and written
 * once into a buffer of its own size; a stream keeps one Ogg segment in memory and refills a ring
 * buffer half by half, moving along the segments of a tab-separated name. Loading can be put off:
 * a name is enough, and playing fetches the data when there is no buffer yet. For sound number 0,
 * playing touches no buffer and stopping goes to PlaySoundPurge. Volumes pass through the channel
 * table's group scaling before they reach the mixer.
 */
#include "audio/sound_direct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "audio/sound_channel_table.h"
#include "audio/sound_output.h"
#include "audio/sound_play_sound.h"
#include "audio/sound_stream_thread.h"
#include "audio/sound_system.h"
#include "shell/app_settings.h"
#include "shell/dbcs_string.h"
#include "shell/file_load.h"

// Null means no device. The mixer belongs to gSoundOutput, so this is cleared before the output
// closes.
std::atomic<AudioMixer*> gDirectSound{nullptr};

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

constexpr char kTab = '\t';

bool Device() { return gDirectSound.load() != nullptr; }

bool StartsWith(const std::vector<uint8_t>& bytes, const char* magic) {
  const size_t n = std::strlen(magic);
  return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

// A file of the game, from the archives or else the disk; empty when unread.
std::vector<uint8_t> GameFileRead(std::string_view name) {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  if (!ArchiveOrFileLoad(name, buffer, size)) return {};
  return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

// The decoded PCM of a WAVE or Ogg file; false for anything else.
bool FileDecode(const std::vector<uint8_t>& file, WaveFormat& format, std::vector<uint8_t>& pcm) {
  if (StartsWith(file, "RIFF")) {
    // The parser's own result is not consulted; empty PCM is what counts as failure.
    WaveParseMemory(file.data(), file.size(), format, pcm);
    return !pcm.empty();
  }
  if (StartsWith(file, "Ogg")) return OggMemoryDecodeAll(file.data(), static_cast<uint32_t>(file.size()), format, pcm);
  return false;
}

std::vector<std::string> Fields(std::string_view name) {
  std::vector<std::string> fields;
  std::string field;
  for (int n = 0; StringFieldGet(name, &field, kTab, n) > 0; ++n) fields.push_back(field);
  return fields;
}

bool FieldGet(std::string_view name, int32_t n, std::string& field) {
  return n >= 0 && StringFieldGet(name, &field, kTab, n) > 0;
}

// Strictly inside the half that starts at x, around the ring.
bool InsideHalf(uint32_t position, uint32_t x) {
  // Distance ahead of x round the ring; adding the ring's size first keeps the unsigned difference
  // from wrapping. With x 100 bytes before the end and position 50 it is 150. The start itself,
  // distance 0, does not count.
  const uint32_t d = (position + kStreamBufferBytes - x % kStreamBufferBytes) % kStreamBufferBytes;
  return d > 0 && d < kStreamHalfBytes;
}

}  // namespace

bool DirectSoundInit() {
  if (!gSoundOutput && !SoundOutputOpen()) return false;
  // The mixer is published before the stream thread starts, and DirectSoundShutdown undoes the
  // steps in reverse order.
  gDirectSound = &gSoundOutput->mixer;
  SoundStreamThreadStart();
  return true;
}

bool DirectSoundShutdown() {
  SoundStreamThreadStop();
  gDirectSound = nullptr;
  SoundOutputClose();
  return false;
}

// Maps a volume of 1..1000 to an attenuation that reaches 0 at 1000. For 500 the linear form gives
// -5000 and the logarithmic one -1003. Zero and below are silence and must not reach the
// logarithm.
int32_t SoundVolumeAttenuation(int32_t e) {
  if (e <= 0) return kVolumeSilent;
  double value = gSoundVolumeLog ? std::log10(static_cast<double>(e)) * 3333.333333333333 - 10000
                                 : static_cast<double>(e) * 10 - 10000;
  value = std::min(std::trunc(value), static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(value);
}

SoundObjectDirectSound::~SoundObjectDirectSound() { Close(); }

void SoundObjectDirectSound::Close() {
  Hold hold(gSoundLock);
  Stop();
  // Stop leaves early when there is no device and unregisters only with a buffer, so a
  // registration may still stand here.
  if (registered) {
    SoundStreamUnregister(this);
    registered = false;
  }
  // The decoder reads from fileImage, so it goes first.
  OggMemoryClose(ogg);
  buffer.reset();
  previousBuffer.reset();
  CloseBase();
  fileImage.clear();
  fileImage.shrink_to_fit();
  fadeTarget = 0;
  fadeStep = 0;
  stopAtFadeEnd = deleteAtFadeEnd = deleteWhenFinished = false;
  loop = stream = isOgg = false;
  loopSegment = currentSegment = silentHalves = 0;
}

bool SoundObjectDirectSound::Load(std::string_view newName) {
  Hold hold(gSoundLock);
  Close();
  name.assign(newName);
  // Number 0 keeps just the name. For the others the result is true even if nothing could be read;
  // Play tries again when there is no buffer.
  if (id == 0) return true;
  if (Device()) LoadData();
  return true;
}

void SoundObjectDirectSound::LoadData() {
  Hold hold(gSoundLock);
  AudioMixer* device = gDirectSound.load();
  if (!device || buffer) return;
  const std::vector<std::string> fields = Fields(name);
  std::vector<uint8_t> pcm;
  WaveFormat decoded;
  if (fields.size() == 1) {
    FileDecode(GameFileRead(fields[0]), decoded, pcm);
  } else {
    for (const std::string& field : fields) {
      std::vector<uint8_t> part;
      WaveFormat partFormat;
      if (!FileDecode(GameFileRead(field), partFormat, part)) continue;
      // The last part that decodes gives the format of the whole; samples are joined as they are,
      // without conversion.
      decoded = partFormat;
      if (part.empty()) continue;
      pcm.insert(pcm.end(), part.begin(), part.end());
      // Keeps the next part on a 16-bit boundary: 101 bytes are cut to 100.
      pcm.resize(pcm.size() & ~size_t{1});
    }
  }
  if (pcm.empty() || pcm.size() > std::numeric_limits<uint32_t>::max()) return;
  format = decoded;
  data = std::move(pcm);
  buffer = device->BufferCreate(WaveFormatToPcm(format), static_cast<uint32_t>(data.size()));
  if (buffer) BufferWrite(0, data.data(), static_cast<uint32_t>(data.size()));
}

bool SoundObjectDirectSound::SetName(std::string_view newName) {
  Hold hold(gSoundLock);
  Close();
  name.assign(newName);
  return false;
}

// Replaces the decoder and the image it reads from; fileImage must not change again while ogg is
// open. A failure leaves no decoder, which StreamRefill treats as a segment without data.
bool SoundObjectDirectSound::SegmentOpen(int32_t index) {
  OggMemoryClose(ogg);
  fileImage.clear();
  std::string field;
  if (!FieldGet(name, index, field)) return false;
  fileImage = GameFileRead(field);
  if (!StartsWith(fileImage, "Ogg")) return false;
  return OggMemoryOpen(ogg, fileImage.data(), static_cast<uint32_t>(fileImage.size()));
}

bool SoundObjectDirectSound::OpenStream(std::string_view newName, int32_t segment) {
  Hold hold(gSoundLock);
  Close();
  name.assign(newName);
  stream = true;
  AudioMixer* device = gDirectSound.load();
  if (id == 0 || !device) return false;
  // A negative segment keeps the 0 that Close set.
  if (segment >= 0) loopSegment = segment;
  currentSegment = 0;
  if (SegmentOpen(0) && OggMemoryFormatGet(ogg, format, nullptr)) {
    isOgg = true;
    data.assign(kStreamHalfBytes, 0);
    buffer = device->BufferCreate(WaveFormatToPcm(format), kStreamBufferBytes);
    writePosition = lastWrittenStart = 0;
    if (buffer) return true;
  }
  // The name stays, so a file that is not Ogg can still be played: Play finds no buffer and has
  // LoadData decode it whole.
  OggMemoryClose(ogg);
  fileImage.clear();
  data.clear();
  isOgg = false;
  return false;
}

bool SoundObjectDirectSound::Play(bool looping) {
  Hold hold(gSoundLock);
  loop = looping;
  // Set before the device and buffer checks, so it stays true even if nothing can sound.
  playing = true;
  if (id == 0) return true;
  AudioMixer* device = gDirectSound.load();
  if (!device) return false;
  if (!buffer) LoadData();
  if (!buffer) return true;
  bool played;
  if (!isOgg) {
    // Starts silent; the SetVolume at the end brings in the group-scaled level.
    buffer->VolumeSet(kVolumeSilent);
    played = buffer->Play(loop);
  } else {
    // Stop clears playing, so both flags are carried across it.
    const bool wasPlaying = playing, wasLooping = loop;
    Stop();
    loop = wasLooping;
    playing = wasPlaying;
    previousBuffer.reset();
    const PcmFormat bufferFormat = buffer->Format();
    previousBuffer = std::move(buffer);
    buffer = device->BufferCreate(bufferFormat, kStreamBufferBytes);
    if (!buffer) return false;
    buffer->VolumeSet(kVolumeSilent);
    writePosition = lastWrittenStart = 0;
    buffer->PositionSet(0);
    OggMemoryRewind(ogg);
    // A stream played again is heard whole, whatever its last play left.
    silentHalves = 0;
    StreamRefill();
    StreamRefill();
    registered = true;
    SoundStreamRegister(this);
    // The ring itself always loops; whether the sound repeats is decided by loop in StreamRefill.
    played = buffer->Play(true);
  }
  SetVolume(volume);
  return played;
}

// Writes no more than one half per call. The refillBusy flag has to be cleared on each way out.
bool SoundObjectDirectSound::StreamRefill() {
  Hold hold(gSoundLock);
  refillBusy = true;
  if (!buffer) {
    refillBusy = false;
    return false;
  }
  uint32_t play = 0, write = 0;
  buffer->PositionsGet(play, write);
  const uint32_t last = lastWrittenStart, start = writePosition;
  // The half at start is due when play has entered the half written last and the write cursor is
  // outside the one to be filled. All zeros is the first fill: it writes the half at 0, and the
  // other falls due once play has moved off 0.
  const bool due = (InsideHalf(play, last) && !InsideHalf(write, start)) ||
                   (play == 0 && write == 0 && start == 0 && last == 0);
  if (!due) {
    refillBusy = false;
    return true;
  }
  lastWrittenStart = start;
  uint32_t count = 0;
  if (isOgg) {
    data.resize(kStreamHalfBytes);
    const int32_t fieldCount = static_cast<int32_t>(Fields(name).size());
    // Segment ends met in a row without a byte between them; a whole round
    // of those means no segment gives data.
    int32_t emptyEnds = 0;
    while (count < kStreamHalfBytes) {
      // An error counts as the end of the segment, just like 0.
      const int32_t got = ogg.decoder ? OggMemoryRead(ogg, data.data() + count, kStreamHalfBytes - count) : 0;
      if (got > 0) {
        count += static_cast<uint32_t>(got);
        emptyEnds = 0;
        continue;
      }
      // With 3 fields, four empty ends in a row are passed over and the fifth gives up.
      if (loop && ++emptyEnds <= fieldCount + 1) {
        int32_t next = currentSegment + 1;
        std::string field;
        // Past the last field, play returns to loopSegment; when that is the current one, -1 leads
        // to the rewind below. Three fields with loopSegment 1 play as 0, 1, 2, 1, 2.
        if (!FieldGet(name, next, field)) next = loopSegment != currentSegment ? loopSegment : -1;
        if (next >= 0 && FieldGet(name, next, field)) {
          currentSegment = next;
          SegmentOpen(next);
        } else {
          OggMemoryRewind(ogg);
        }
        continue;
      }
      // The first half without data is still written as silence, so the sound before it can
      // finish; the second one stops the stream.
      if (count == 0) {
        if (silentHalves > 0) Stop();
        ++silentHalves;
      }
      std::fill(data.begin() + count, data.end(), 0);
      count = kStreamHalfBytes;
    }
  }
  BufferWrite(start, data.data(), count);
  writePosition = (start + count) % kStreamBufferBytes;
  refillBusy = false;
  return true;
}

bool SoundObjectDirectSound::BufferWrite(uint32_t offset, const uint8_t* bytes, uint32_t count) {
  return buffer && count > 0 && buffer->Write(offset, bytes, count);
}

bool SoundObjectDirectSound::Stop() {
  Hold hold(gSoundLock);
  // deleteAtFadeEnd is left as it is: with the step now 0, the reaper takes a sound that has it
  // set at its next run.
  fadeStep = 0;
  stopAtFadeEnd = false;
  deleteWhenFinished = false;
  if (id == 0) {
    PlaySoundPurge();
    playing = false;
    return true;
  }
  // Without a device, playing keeps its value, which is why StopToFadeFinish clears it itself.
  if (!Device()) return false;
  if (buffer) {
    buffer->VolumeSet(kVolumeSilent);
    buffer->Stop();
    if (stream && registered) {
      SoundStreamUnregister(this);
      registered = false;
    }
  }
  playing = false;
  return true;
}

bool SoundObjectDirectSound::StopToFadeStart(int32_t ms) {
  Hold hold(gSoundLock);
  if (ms == 0) {
    Stop();
    return false;
  }
  if (id == 0) {
    PlaySoundPurge();
    playing = false;
    return false;
  }
  if (!Device() || !buffer) {
    playing = false;
    return false;
  }
  // The new step is added to that of a running fade: 1000 down in 500 ms is -2, and with -1
  // already running -3.
  SoundFadeStart(*this, 0, fadeStep + SoundFadeStep(-static_cast<double>(volume), ms), true, deleteAtFadeEnd);
  return true;
}

void SoundObjectDirectSound::StopToFadeFinish() {
  Hold hold(gSoundLock);
  Stop();
  playing = false;
}

// Waits for the fade to end, so it must not be called with gSoundLock held: the tick needs that
// lock to move the fade.
bool SoundObjectDirectSound::StopToFade(int32_t ms) {
  if (ms == 0) return Stop();
  if (StopToFadeStart(ms)) {
    // Without the sound lock: the fade tick ends the fade.
    SoundFadeWait(
        [this] {
          Hold hold(gSoundLock);
          return fadeStep == 0;
        },
        static_cast<uint32_t>(ms) + kSoundFadeWaitMarginMs);
    StopToFadeFinish();
  }
  return id == 0 || Device();
}

bool SoundObjectDirectSound::FadeOutHold() {
  bool wasPlaying;
  {
    Hold hold(gSoundLock);
    // The fade leaves volume at 0 and playing false, so both are noted first; savedVolume keeps
    // the one, and playing is put back afterwards.
    savedVolume = volume;
    wasPlaying = playing;
  }
  StopToFade(1000);
  Hold hold(gSoundLock);
  playing = wasPlaying;
  return true;
}

bool SoundObjectDirectSound::Pause() {
  Hold hold(gSoundLock);
  if (id == 0) {
    PlaySoundPurge();
    playing = false;
    return true;
  }
  if (!Device()) return false;
  // Unlike Stop, leaves the fade, the end flags and the stream's registration alone.
  if (buffer && playing) buffer->Stop();
  playing = false;
  return true;
}

int32_t SoundObjectDirectSound::GetStatus() {
  Hold hold(gSoundLock);
  if (!Device() || !buffer) return kSoundNotPlaying;
  const PcmBufferStatus status = buffer->Status();
  if (!status.looping) return status.playing ? kSoundPlayingOnce : kSoundNotPlaying;
  // A stream's ring loops in the mixer even when the sound plays once, so the loop flag tells the
  // two apart.
  return stream && !loop ? kSoundPlayingOnce : kSoundPlayingLooped;
}

bool SoundObjectDirectSound::SetVolume(int32_t v) {
  Hold hold(gSoundLock);
  // Kept unscaled, so applying the groups again does not compound: 800 in a group at 500 sounds at
  // 400 and volume stays 800.
  volume = v;
  if (id == 0) return true;
  if (!Device() || !buffer) return false;
  buffer->VolumeSet(SoundVolumeAttenuation(SoundEffectiveVolume(*this, v)));
  return true;
}
