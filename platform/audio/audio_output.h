// The sound output: the mixer and the sink that takes its sound away. Sinks:
// - the sound device (the machine's default output, through SDL's audio
//   driver; SDL_AUDIODRIVER=dummy gives a device that plays nothing);
// - a WAV file (44100 Hz, 16-bit stereo) mixed at the pace of the program's
//   clock, written to a temporary file and put in place when the sink closes;
// - a manual sink: nothing runs by itself, the caller renders on demand
//   (tests; deterministic).
// AudioOutputOpenFromEnvironment picks the WAV file named by
// FERNMOOR_AUDIO_WAV, else the device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_mixer.h"

class AudioSink {
 public:
  virtual ~AudioSink() = default;
};

// Renders on demand, on the caller's thread.
class ManualSink : public AudioSink {
 public:
  explicit ManualSink(AudioMixer& mixer) : mixer_(mixer) {}
  // frames of interleaved 16-bit stereo.
  std::vector<int16_t> Render(uint32_t frames);

 private:
  AudioMixer& mixer_;
};

constexpr char kAudioWavVariable[] = "FERNMOOR_AUDIO_WAV";

// Sinks that run by themselves until destroyed; null with error set when
// they cannot be opened.
std::unique_ptr<AudioSink> AudioDeviceSinkOpen(AudioMixer& mixer, std::string* error);
std::unique_ptr<AudioSink> WavFileSinkOpen(AudioMixer& mixer, const std::string& path, std::string* error);

// Frames a WAV file sink has written so far (0 for other sinks).
uint64_t WavFileSinkFrames(const AudioSink& sink);

// The mixer and its sink; the sink stops before the mixer goes.
class AudioOutput {
 public:
  AudioMixer mixer;
  std::unique_ptr<AudioSink> sink;

  ~AudioOutput() { sink.reset(); }
  // The manual sink, or null when the output has another sink.
  ManualSink* Manual() { return dynamic_cast<ManualSink*>(sink.get()); }
};

std::unique_ptr<AudioOutput> AudioOutputOpenManual();
std::unique_ptr<AudioOutput> AudioOutputOpenFromEnvironment(std::string* error);
