/*
 * Mixes any number of PCM buffers, each with its own rate, width, volume and pan, into 16-bit
 * stereo. BufferCreate registers a voice in the shared core, and the PcmBuffer handed out changes
 * that voice under the core's lock. Render works in short steps: it adds up the playing voices as
 * floats, lets the added sources mix on top, then clamps and rounds. Buffers share ownership of
 * the core, so they stay usable after the mixer is gone.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;
// Turns the low 32 bits of a position into a fraction of a frame.
constexpr float kFraction = 1.0f / 4294967296.0f;
constexpr uint32_t kMaxBytes = 0x0FFFFFFF;

}  // namespace

// One buffer's data and playing state; every field is guarded by the core's lock.
struct MixerVoice {
  PcmFormat format;
  std::vector<uint8_t> data;
  // Whole frames only: 10 bytes at 4 bytes per frame make 2 frames, and the last 2 bytes are never
  // played.
  uint32_t frames = 0;
  uint64_t position = 0;  // frames, 32.32 fixed point
  // A source at half the output rate advances by kOne / 2 per output frame.
  uint64_t step = kOne;   // source frames per output frame, 32.32
  bool playing = false;
  bool looping = false;
  int32_t volume = kVolumeFull;
  int32_t pan = 0;
  float gainLeft = 0;  // per unit of the stored sample, towards full scale 1.0
  float gainRight = 0;

  // Must run after every change of format, volume or pan, since mixing reads only the two gains.
  // Pan lowers the opposite side and never raises one: a pan of 600 leaves the right side as it is
  // and multiplies the left by about 0.5.
  void GainsUpdate() {
    const float unit = format.bitsPerSample == 8 ? 1.0f / 128.0f : 1.0f / 32768.0f;
    const float gain = AttenuationGain(volume) * unit;
    gainLeft = gain * (pan > 0 ? AttenuationGain(-pan) : 1.0f);
    gainRight = gain * (pan < 0 ? AttenuationGain(pan) : 1.0f);
  }
};

struct MixerCore {
  std::mutex lock;
  std::vector<std::shared_ptr<MixerVoice>> voices;
  std::mutex sourcesLock;
  // Not owned: a source has to be removed before it is destroyed.
  std::vector<AudioSource*> sources;
};

float AttenuationGain(int32_t hundredthsDb) {
  if (hundredthsDb <= kVolumeSilent) return 0.0f;
  if (hundredthsDb >= 0) return 1.0f;
  // Hundredths of a decibel divided by 100, then by 20 for amplitude: -600 gives 10 to the power
  // -0.3, about 0.5.
  return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

namespace {

template <int Bits>
inline float Sample(const uint8_t* data, uint32_t index) {
  if constexpr (Bits == 8) {
    // 8-bit samples are unsigned with silence at 128.
    return static_cast<float>(static_cast<int>(data[index]) - 128);
  } else {
    // Put together from bytes, low byte first, so the data needs no alignment.
    const uint8_t* p = data + 2 * static_cast<size_t>(index);
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
  }
}

// Mixes count output frames from voice frames that all have a next frame
// inside the data (no wrap and no end inside the run).
template <int Bits, int Channels>
void MixRun(const MixerVoice& v, uint64_t& position, float* out, uint32_t count) {
  const uint8_t* data = v.data.data();
  const float gl = v.gainLeft, gr = v.gainRight;
  const uint64_t step = v.step;
  if (step == kOne && (position & (kOne - 1)) == 0) {
    // Same rate as the output: no interpolation.
    uint32_t frame = static_cast<uint32_t>(position >> 32);
    for (uint32_t i = 0; i < count; ++i, ++frame) {
      if constexpr (Channels == 1) {
        const float s = Sample<Bits>(data, frame);
        out[2 * i] += s * gl;
        out[2 * i + 1] += s * gr;
      } else {
        out[2 * i] += Sample<Bits>(data, 2 * frame) * gl;
        out[2 * i + 1] += Sample<Bits>(data, 2 * frame + 1) * gr;
      }
    }
    position += static_cast<uint64_t>(count) << 32;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t frame = static_cast<uint32_t>(position >> 32);
    // A position of 2.5 lies halfway between frames 2 and 3, so samples 100 and 200 give 150.
    const float t = static_cast<float>(static_cast<uint32_t>(position)) * kFraction;
    if constexpr (Channels == 1) {
      const float a = Sample<Bits>(data, frame), b = Sample<Bits>(data, frame + 1);
      const float s = a + (b - a) * t;
      out[2 * i] += s * gl;
      out[2 * i + 1] += s * gr;
    } else {
      const float al = Sample<Bits>(data, 2 * frame), bl = Sample<Bits>(data, 2 * frame + 2);
      const float ar = Sample<Bits>(data, 2 * frame + 1), br = Sample<Bits>(data, 2 * frame + 3);
      out[2 * i] += (al + (bl - al) * t) * gl;
      out[2 * i + 1] += (ar + (br - ar) * t) * gr;
    }
    position += step;
  }
}

// One output frame from the last frame of the data, whose next frame is the
// first one (looping) or itself; then the wrap or the end.
template <int Bits, int Channels>
void MixEdgeFrame(MixerVoice& v, float* out) {
  const uint8_t* data = v.data.data();
  const uint32_t frame = static_cast<uint32_t>(v.position >> 32);
  // Blending the last frame into the first keeps a loop free of a jump at the seam; a sound played
  // once holds its last sample instead.
  const uint32_t next = frame + 1 < v.frames ? frame + 1 : (v.looping ? 0 : frame);
  const float t = static_cast<float>(static_cast<uint32_t>(v.position)) * kFraction;
  for (int c = 0; c < 2; ++c) {
    const int channel = Channels == 1 ? 0 : c;
    const float a = Sample<Bits>(data, Channels * frame + channel);
    const float b = Sample<Bits>(data, Channels * next + channel);
    out[c] += (a + (b - a) * t) * (c == 0 ? v.gainLeft : v.gainRight);
  }
  v.position += v.step;
}

// Alternates between long runs and single edge frames until the output is full or the sound ends.
// Needs at least one frame of data and a step above zero; otherwise frames - 1 would wrap around
// and the division would fail.
template <int Bits, int Channels>
void MixVoice(MixerVoice& v, float* out, uint32_t frames) {
  const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
  const uint64_t lastStart = static_cast<uint64_t>(v.frames - 1) << 32;
  uint32_t done = 0;
  while (done < frames) {
    if (v.position < lastStart) {
      // Rounded up to count the output frames that start before the last source frame. With 4
      // source frames, position 0 and a step of 2.0, that is 2 runs, at 0 and 2.
      const uint64_t runs = (lastStart - v.position + v.step - 1) / v.step;
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(runs, frames - done));
      MixRun<Bits, Channels>(v, v.position, out + 2 * done, count);
      done += count;
    } else {
      MixEdgeFrame<Bits, Channels>(v, out + 2 * done);
      ++done;
    }
    // Tested after both branches, because a large step can jump over the last frame without an
    // edge frame. In the example above the position is then 4.0, exactly the end.
    if (v.position >= end) {
      if (!v.looping) {
        v.playing = false;
        // Rewound so that the next Play starts from the beginning. The rest of the output keeps
        // what other voices have mixed into it.
        v.position = 0;
        return;
      }
      // A remainder, not one subtraction, because a step can be longer than the whole buffer: with
      // 1 frame, position 2.5 becomes 0.5.
      v.position %= end;
    }
  }
}

// The format is chosen once per voice and step, which keeps the tests out of the sample loops.
void MixAny(MixerVoice& v, float* out, uint32_t frames) {
  const bool mono = v.format.channels == 1;
  if (v.format.bitsPerSample == 8) {
    mono ? MixVoice<8, 1>(v, out, frames) : MixVoice<8, 2>(v, out, frames);
  } else {
    mono ? MixVoice<16, 1>(v, out, frames) : MixVoice<16, 2>(v, out, frames);
  }
}

}  // namespace

PcmBuffer::PcmBuffer(std::shared_ptr<MixerCore> core, std::shared_ptr<MixerVoice> voice)
    : core_(std::move(core)), voice_(std::move(voice)) {}

PcmBuffer::~PcmBuffer() {
  // Waits for a mixing step in progress. The lock is released at the end of this body, before
  // core_ gives up its reference.
  std::lock_guard<std::mutex> hold(core_->lock);
  auto& voices = core_->voices;
  voices.erase(std::remove(voices.begin(), voices.end(), voice_), voices.end());
}

const PcmFormat& PcmBuffer::Format() const { return voice_->format; }

// Needs no lock: neither the format nor the size of the data changes after BufferCreate.
uint32_t PcmBuffer::Size() const { return static_cast<uint32_t>(voice_->data.size()); }

// Treats the buffer as a ring: 30 bytes at offset 90 of a 100-byte buffer put 10 at the end and 20
// at the start. An offset at or past the end, or more bytes than the buffer holds, is refused with
// nothing written.
bool PcmBuffer::Write(uint32_t offset, const void* data, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(core_->lock);
  std::vector<uint8_t>& target = voice_->data;
  if (offset >= target.size() || bytes > target.size()) return false;
  const auto* from = static_cast<const uint8_t*>(data);
  const uint32_t first = std::min<uint32_t>(bytes, static_cast<uint32_t>(target.size()) - offset);
  if (first) std::memcpy(target.data() + offset, from, first);
  if (bytes > first) std::memcpy(target.data(), from + first, bytes - first);
  return true;
}

// Leaves the position alone, so it resumes where Stop left off. On a playing buffer it only
// changes the looping.
bool PcmBuffer::Play(bool looping) {
  std::lock_guard<std::mutex> hold(core_->lock);
  voice_->playing = true;
  voice_->looping = looping;
  return true;
}

bool PcmBuffer::Stop() {
  std::lock_guard<std::mutex> hold(core_->lock);
  voice_->playing = false;
  return true;
}

bool PcmBuffer::PositionSet(uint32_t offset) {
  std::lock_guard<std::mutex> hold(core_->lock);
  // Rounded down to a whole frame: offset 10 with 4-byte frames is frame 2.
  const uint32_t frame = offset / voice_->format.blockAlign;
  if (frame >= voice_->frames) return false;
  voice_->position = static_cast<uint64_t>(frame) << 32;
  return true;
}

void PcmBuffer::PositionsGet(uint32_t& play, uint32_t& write) const {
  std::lock_guard<std::mutex> hold(core_->lock);
  const MixerVoice& v = *voice_;
  const uint32_t frame = static_cast<uint32_t>(v.position >> 32);
  uint32_t lead = 0;
  if (v.playing) {
    // The source frames that one mixing step consumes, rounded up. Data from play up to write may
    // be read by the next step, so new data belongs from write onwards. When stopped, the two
    // positions are equal.
    const uint64_t frames = (static_cast<uint64_t>(AudioMixer::kStepFrames) * v.step + kOne - 1) >> 32;
    lead = static_cast<uint32_t>(frames % v.frames);
  }
  play = frame * v.format.blockAlign;
  write = static_cast<uint32_t>((frame + static_cast<uint64_t>(lead)) % v.frames) * v.format.blockAlign;
}

PcmBufferStatus PcmBuffer::Status() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  // Looping is reported only while the buffer plays, even though the flag outlives a stop.
  return {voice_->playing, voice_->playing && voice_->looping};
}

bool PcmBuffer::VolumeSet(int32_t hundredthsDb) {
  // A value out of range is refused, not clamped, and the old volume stays.
  if (hundredthsDb < kVolumeSilent || hundredthsDb > kVolumeFull) return false;
  std::lock_guard<std::mutex> hold(core_->lock);
  voice_->volume = hundredthsDb;
  voice_->GainsUpdate();
  return true;
}

int32_t PcmBuffer::Volume() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  return voice_->volume;
}

bool PcmBuffer::PanSet(int32_t pan) {
  if (pan < kPanLeft || pan > kPanRight) return false;
  std::lock_guard<std::mutex> hold(core_->lock);
  voice_->pan = pan;
  voice_->GainsUpdate();
  return true;
}

int32_t PcmBuffer::Pan() const {
  std::lock_guard<std::mutex> hold(core_->lock);
  return voice_->pan;
}

AudioMixer::AudioMixer() : core_(std::make_shared<MixerCore>()) {}

AudioMixer::~AudioMixer() = default;

bool AudioMixer::FormatPlayable(const PcmFormat& f) {
  // MixAny treats whatever is not mono as stereo and whatever is not 8-bit as 16-bit, so other
  // formats must stop here. The frame size has to agree too: 16-bit stereo needs 2 x 16 / 8 = 4.
  return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.samplesPerSecond >= 100 && f.samplesPerSecond <= 200000 &&
         f.blockAlign == f.channels * f.bitsPerSample / 8;
}

std::unique_ptr<PcmBuffer> AudioMixer::BufferCreate(const PcmFormat& format, uint32_t bytes) {
  // The largest playable frame is 4 bytes, so this minimum guarantees at least one whole frame, as
  // MixVoice requires.
  if (!FormatPlayable(format) || bytes < 4 || bytes > kMaxBytes) return nullptr;
  auto voice = std::make_shared<MixerVoice>();
  voice->format = format;
  try {
    // Filled with silence, which is the middle value for unsigned 8-bit samples.
    voice->data.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  voice->frames = bytes / format.blockAlign;
  // A source at exactly kRate gets kOne, which selects the path without interpolation.
  voice->step = (static_cast<uint64_t>(format.samplesPerSecond) << 32) / kRate;
  voice->GainsUpdate();
  {
    std::lock_guard<std::mutex> hold(core_->lock);
    core_->voices.push_back(voice);
  }
  return std::unique_ptr<PcmBuffer>(new PcmBuffer(core_, std::move(voice)));
}

// A source added twice is mixed twice, while SourceRemove takes out both entries.
void AudioMixer::SourceAdd(AudioSource* source) {
  std::lock_guard<std::mutex> hold(core_->sourcesLock);
  core_->sources.push_back(source);
}

void AudioMixer::SourceRemove(AudioSource* source) {
  // Render holds this lock while it calls Mix, so once this returns the source is no longer in
  // use. For the same reason a source must not add or remove sources from within its Mix.
  std::lock_guard<std::mutex> hold(core_->sourcesLock);
  auto& sources = core_->sources;
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

void AudioMixer::Render(int16_t* out, uint32_t frames) {
  float mix[2 * kStepFrames];
  while (frames > 0) {
    // Changes to a buffer take effect between these steps, never within one.
    const uint32_t count = std::min(frames, kStepFrames);
    std::fill_n(mix, 2 * count, 0.0f);
    {
      std::lock_guard<std::mutex> hold(core_->lock);
      for (const std::shared_ptr<MixerVoice>& voice : core_->voices)
        if (voice->playing) MixAny(*voice, mix, count);
    }
    {
      // Taken only after the voices' lock is released, so a source may use PcmBuffer methods while
      // it mixes.
      std::lock_guard<std::mutex> hold(core_->sourcesLock);
      for (AudioSource* source : core_->sources) source->Mix(mix, count);
    }
    for (uint32_t i = 0; i < 2 * count; ++i) {
      // Loud sums are cut off at the limits instead of wrapping to the opposite sign; a full-scale
      // 1.0 becomes 32767.
      const float s = std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f);
      out[i] = static_cast<int16_t>(std::lrint(s));
    }
    out += 2 * count;
    frames -= count;
  }
}
