// Any bytes as a WAVE file; what parses is played through the mixer.
#include "audio/wave_format.h"
#include "platform/audio/audio_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WaveFormat format;
  std::vector<uint8_t> pcm;
  WaveParseMemory(data, size, format, pcm);
  if (pcm.empty() || pcm.size() > (1u << 20)) return 0;
  AudioMixer mixer;
  ManualSink sink(mixer);
  std::unique_ptr<PcmBuffer> buffer = mixer.BufferCreate(WaveFormatToPcm(format), static_cast<uint32_t>(pcm.size()));
  if (!buffer) return 0;
  buffer->Write(0, pcm.data(), static_cast<uint32_t>(pcm.size()));
  buffer->Play(format.channels & 1);
  sink.Render(2048);
  return 0;
}
