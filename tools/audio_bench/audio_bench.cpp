// The mixer mixing 34 voices into one second of output (its time is the
// share of one core that the mixing takes), and Ogg Vorbis decoding through
// the engine's memory decoder beside the decoder library called directly.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

#include "audio/ogg_memory.h"
#include "platform/audio/audio_output.h"
#include "tests/audio/ogg_encode.h"

namespace {

// The names of the two mixing benchmarks repeat this number, so change them together.
constexpr int kVoices = 34;

// Copies the samples in the machine's own byte order, two bytes each, as the 16-bit buffers take
// them.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// 34 looping voices of two seconds each, all audible, mixed for one second.
void MixVoices(benchmark::State& state, uint32_t rate, uint16_t channels) {
  // Declared before the sink and the voices, so it is destroyed after both.
  AudioMixer mixer;
  ManualSink sink(mixer);
  std::vector<std::unique_ptr<PcmBuffer>> voices;
  for (int v = 0; v < kVoices; ++v) {
    // Each voice has its own pitch, from 200 Hz up to 200 + 37 * 33 = 1421 Hz.
    const std::vector<uint8_t> pcm = Bytes(SineTone(200 + 37 * v, static_cast<int>(rate), channels, 2 * rate, 800));
    auto buffer = mixer.BufferCreate({channels, rate, 16, static_cast<uint16_t>(2 * channels)},
                                     static_cast<uint32_t>(pcm.size()));
    buffer->Write(0, pcm.data(), static_cast<uint32_t>(pcm.size()));
    buffer->VolumeSet(-300);
    // v % 5 - 2 runs from -2 to 2, so the voices spread over five pan positions from -1000 to
    // 1000.
    buffer->PanSet((v % 5 - 2) * 500);
    // Looping keeps all voices sounding however many seconds the benchmark renders.
    buffer->Play(true);
    voices.push_back(std::move(buffer));
  }
  std::vector<int16_t> out(2 * AudioMixer::kRate);
  for (auto _ : state) {
    mixer.Render(out.data(), AudioMixer::kRate);
    benchmark::DoNotOptimize(out.data());
  }
  // The inverted rate is time / (iterations / 100), the percentage of one second spent per
  // rendered second. With 5 ms per iteration, 200 iterations take 1 s, and 1 / (200 / 100) gives
  // 0.5.
  state.counters["core_share_%"] =
      benchmark::Counter(state.iterations() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Mix34Voices44kStereo(benchmark::State& state) { MixVoices(state, 44100, 2); }
void BM_Mix34Voices22kMono(benchmark::State& state) { MixVoices(state, 22050, 1); }

// Ten seconds of 44.1 kHz stereo music-like sound.
const std::vector<uint8_t>& OggFile() {
  // Encoded once, on first use, and shared by both decoding benchmarks, which fetch it before
  // their timed loops.
  static const std::vector<uint8_t> file = [] {
    std::vector<int16_t> samples = SineTone(440, 44100, 2, 441000, 6000);
    // A fixed seed gives the same noise, and so the same input, in every run.
    uint32_t seed = 7;
    for (size_t i = 0; i < samples.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      // Adds noise from -1500 to 1499 and a square wave with a period of 300 frames, 147 Hz; i / 2
      // is the frame, as the samples are stereo.
      samples[i] = static_cast<int16_t>(samples[i] + static_cast<int>(seed >> 16) % 3000 - 1500 +
                                        (i / 2 % 300 < 150 ? 2000 : -2000));
    }
    return OggEncode(samples, 2, 44100, 0.5f);
  }();
  return file;
}

void BM_OggDecodeAllEngine(benchmark::State& state) {
  const std::vector<uint8_t>& file = OggFile();
  for (auto _ : state) {
    // Format and output are new in each pass, so growing the output vector is part of the measured
    // time.
    WaveFormat format;
    std::vector<uint8_t> pcm;
    OggMemoryDecodeAll(file.data(), static_cast<uint32_t>(file.size()), format, pcm);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// Read position for the callbacks below. Both reading and seeking keep at within size, so size -
// at can't wrap.
struct Memory {
  const uint8_t* data;
  size_t size, at;
};

void BM_OggDecodeAllLibrary(benchmark::State& state) {
  const std::vector<uint8_t>& file = OggFile();
  const ov_callbacks callbacks = {
      [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto* m = static_cast<Memory*>(source);
        const size_t n = std::min(size * count, m->size - m->at);
        std::memcpy(out, m->data + m->at, n);
        m->at += n;
        return n / size;
      },
      [](void* source, ogg_int64_t offset, int whence) -> int {
        auto* m = static_cast<Memory*>(source);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->at) : static_cast<int64_t>(m->size);
        // A target outside the data is moved to the nearest end.
        m->at = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(m->size)));
        return 0;
      },
      [](void*) -> int { return 0; },
      [](void* source) -> long { return static_cast<long>(static_cast<Memory*>(source)->at); }};
  // Ten seconds of 16-bit stereo take 441000 * 4 bytes; the spare 4096 leave room for the last
  // call, which finds the end. Allocated once, outside the timed loop.
  std::vector<char> pcm(441000 * 4 + 4096);
  for (auto _ : state) {
    Memory memory{file.data(), file.size(), 0};
    OggVorbis_File vf;
    ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
    size_t at = 0;
    int section = 0;
    // Asks for little-endian, 16-bit, signed samples. Zero marks the end and a negative value an
    // error; both stop the loop.
    for (long got; (got = ov_read(&vf, pcm.data() + at, static_cast<int>(pcm.size() - at), 0, 2, 1, &section)) > 0;)
      at += static_cast<size_t>(got);
    ov_clear(&vf);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Mix34Voices44kStereo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix34Voices22kMono)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OggDecodeAllEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggDecodeAllLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
