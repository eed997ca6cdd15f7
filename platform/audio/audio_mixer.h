// Stands in for the system's sound device with its primary and secondary
// buffers: a mixer of PCM buffers, each with its own format (8- or 16-bit,
// mono or stereo, any rate from 100 to 200000 Hz), resampled to the output
// format (44100 Hz, 16-bit, stereo) and summed with clipping.
//
// What the engine may rely on:
// - A buffer is created zero-filled with its format and byte size, or not at
//   all (a format the mixer cannot play).
// - Write copies at any offset while the buffer plays, wrapping around its end.
// - Play plays from the current position; Play on a playing buffer goes on and
//   takes the new looping flag. Stop keeps the position, so a stopped buffer
//   played again goes on where it stopped. A buffer that is not looping and
//   reaches its end stops and goes back to position 0.
// - The play cursor is the byte the mixer reads next; the write cursor is a
//   short lead ahead of it while playing (what the mixer may take in before
//   the next write), and equal to it while stopped. Both are block-aligned
//   offsets below the buffer size.
// - Volume is an attenuation in hundredths of a decibel, -10000 (silence) to
//   0; pan is -10000 (left only) to 10000 (right only), attenuating the other
//   side. Values outside those ranges are refused and the old value is kept.
// - Every call is thread-safe. The mixer's lock is short and is the only lock
//   the mixing thread (a device callback) takes; sources added with SourceAdd
//   are called on that thread.
#pragma once

#include <cstdint>
#include <memory>

struct PcmFormat {
  uint16_t channels = 2;
  uint32_t samplesPerSecond = 44100;
  uint16_t bitsPerSample = 16;
  uint16_t blockAlign = 4;  // channels x bits / 8
};

struct PcmBufferStatus {
  bool playing = false;
  bool looping = false;
};

constexpr int32_t kVolumeSilent = -10000;
constexpr int32_t kVolumeFull = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

struct MixerCore;
struct MixerVoice;

class PcmBuffer {
 public:
  // Releasing a buffer stops it and takes it out of the mix.
  ~PcmBuffer();
  PcmBuffer(const PcmBuffer&) = delete;
  PcmBuffer& operator=(const PcmBuffer&) = delete;

  const PcmFormat& Format() const;
  uint32_t Size() const;

  // Copies bytes at offset, going on at 0 past the end; false when offset is
  // not inside the buffer or bytes exceeds its size.
  bool Write(uint32_t offset, const void* data, uint32_t bytes);
  bool Play(bool looping);
  bool Stop();
  // Moves the play position (rounded down to a whole block); false outside.
  bool PositionSet(uint32_t offset);
  void PositionsGet(uint32_t& play, uint32_t& write) const;
  PcmBufferStatus Status() const;
  bool VolumeSet(int32_t hundredthsDb);
  int32_t Volume() const;
  bool PanSet(int32_t pan);
  int32_t Pan() const;

 private:
  friend class AudioMixer;
  PcmBuffer(std::shared_ptr<MixerCore> core, std::shared_ptr<MixerVoice> voice);
  std::shared_ptr<MixerCore> core_;
  std::shared_ptr<MixerVoice> voice_;
};

// Another producer of sound mixed into the output (synthesiser, movie sound).
// Mix adds frames of 44100 Hz stereo, full scale 1.0, into out; it runs on
// the mixing thread and must not wait for long.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Mix(float* stereo, uint32_t frames) = 0;
};

class AudioMixer {
 public:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint32_t kChannels = 2;
  // Frames mixed in one step; the write cursor leads the play cursor by the
  // source frames of one step.
  static constexpr uint32_t kStepFrames = 1024;

  AudioMixer();
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Null for a format that cannot be played or a size outside 4 bytes to 256 MB.
  std::unique_ptr<PcmBuffer> BufferCreate(const PcmFormat& format, uint32_t bytes);
  static bool FormatPlayable(const PcmFormat& format);

  // The source stays registered until SourceRemove, which returns only when
  // the mixing thread no longer uses it.
  void SourceAdd(AudioSource* source);
  void SourceRemove(AudioSource* source);

  // Mixes frames of interleaved 16-bit stereo into out; called by the sinks.
  void Render(int16_t* out, uint32_t frames);

 private:
  std::shared_ptr<MixerCore> core_;
};

// Gain of an attenuation in hundredths of a decibel: 10^(v/2000), 0 at -10000.
float AttenuationGain(int32_t hundredthsDb);
