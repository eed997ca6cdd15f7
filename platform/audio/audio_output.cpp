/*
 * Builds an output in two steps, the mixer first and then a sink that keeps a reference to that
 * same mixer, so a sink must not outlive its AudioOutput.
 */
#include "platform/audio/audio_output.h"

#include <cstdlib>

std::vector<int16_t> ManualSink::Render(uint32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * AudioMixer::kChannels);
  mixer_.Render(out.data(), frames);
  return out;
}

std::unique_ptr<AudioOutput> AudioOutputOpenManual() {
  auto output = std::make_unique<AudioOutput>();
  output->sink = std::make_unique<ManualSink>(output->mixer);
  return output;
}

std::unique_ptr<AudioOutput> AudioOutputOpenFromEnvironment(std::string* error) {
  auto output = std::make_unique<AudioOutput>();
  const char* wav = std::getenv(kAudioWavVariable);
  // An empty variable counts as unset and leads to the device.
  if (wav && *wav)
    output->sink = WavFileSinkOpen(output->mixer, wav, error);
  else
    output->sink = AudioDeviceSinkOpen(output->mixer, error);
  if (!output->sink) return nullptr;
  return output;
}
