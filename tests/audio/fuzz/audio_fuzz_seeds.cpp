// Writes small valid WAVE and Ogg Vorbis files as the fuzzers' starting
// inputs: audio_fuzz_seeds <folder> makes <folder>/wave and <folder>/ogg.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/audio/ogg_encode.h"

namespace {

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string Le16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

std::string Wave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& before, const std::string& pcm) {
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  const std::string fmt = "fmt " + Le32(16) + Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * block) +
                          Le16(block) + Le16(bits);
  std::string data = "data" + Le32(static_cast<uint32_t>(pcm.size())) + pcm;
  if (pcm.size() % 2) data += '\0';
  const std::string body = "WAVE" + before + fmt + data;
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

void Write(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path root = argv[1];
  std::string pcm;
  for (int i = 0; i < 64; ++i) pcm += static_cast<char>(i * 37);
  Write(root / "wave", "seed0.wav", Wave(2, 44100, 16, "", pcm));
  Write(root / "wave", "seed1.wav", Wave(1, 11025, 8, "LIST" + Le32(5) + "INFOx" + '\0', pcm.substr(0, 33)));
  Write(root / "wave", "seed2.wav", Wave(1, 22050, 16, "junk" + Le32(2) + "ab", pcm));
  for (int channels = 1; channels <= 2; ++channels) {
    const std::vector<uint8_t> ogg = OggEncode(SineTone(700, 22050, channels, 2205, 9000), channels, 22050);
    Write(root / "ogg", "seed" + std::to_string(channels) + ".ogg", std::string(ogg.begin(), ogg.end()));
  }
  return 0;
}
