// Writes small valid WAVE and Ogg Vorbis files as the fuzzers' starting
// inputs: audio_fuzz_seeds <folder> makes <folder>/wave and <folder>/ogg.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/audio/ogg_encode.h"
#include "tests/audio/wave_build.h"

namespace {

// The folder may exist already, and a file of the same name is replaced, so the program can be run
// again over its own output.
void Write(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path root = argv[1];
  std::string pcm;
  // A fixed pattern that wraps at 256 (the eighth byte is 259 - 256 = 3), so each run writes the
  // same WAVE seeds.
  for (int i = 0; i < 64; ++i) pcm += static_cast<char>(i * 37);
  Write(root / "wave", "seed0.wav", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", pcm)));
  // Odd lengths on purpose: a 5-byte chunk ahead of the format and 33 bytes of sound.
  Write(root / "wave", "seed1.wav", Riff(Chunk("LIST", "INFOx") + Fmt(1, 1, 11025, 8) + Chunk("data", pcm.substr(0, 33))));
  // An unknown chunk between the format and the data, which a reader has to step over.
  Write(root / "wave", "seed2.wav", Riff(Fmt(1, 1, 22050, 16) + Chunk("junk", "ab") + Chunk("data", pcm)));
  for (int channels = 1; channels <= 2; ++channels) {
    // 2205 frames at 22050 Hz are 100 ms, in mono and then in stereo.
    const std::vector<uint8_t> ogg = OggEncode(SineTone(700, 22050, channels, 2205, 9000), channels, 22050);
    Write(root / "ogg", "seed" + std::to_string(channels) + ".ogg", std::string(ogg.begin(), ogg.end()));
  }
  return 0;
}
