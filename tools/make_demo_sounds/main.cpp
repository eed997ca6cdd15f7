// Writes the sample game's sounds: a short MIDI music loop (played from the
// disk, so it goes beside the archives) and a voice line as a WAVE (packed
// into the archive).
//
//   make_demo_sounds MUSIC_FOLDER MEMBER_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool FileWrite(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string Le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// Two bars of a melody over held chords, 96 ticks a beat at 100 beats a minute.
std::string MusicBuild() {
  std::string track;
  auto event = [&](uint32_t delta, std::initializer_list<uint8_t> bytes) {
    uint8_t v[5];
    int n = 0;
    v[n++] = delta & 0x7F;
    while (delta >>= 7) v[n++] = static_cast<uint8_t>(0x80 | (delta & 0x7F));
    while (n) track += static_cast<char>(v[--n]);
    for (uint8_t b : bytes) track += static_cast<char>(b);
  };
  event(0, {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0});  // 600000 us a beat
  event(0, {0xC0, 0x0B});                          // vibraphone
  event(0, {0xC1, 0x30});                          // strings
  const uint8_t melody[] = {72, 76, 79, 76, 74, 77, 81, 77};
  const uint8_t chords[2][3] = {{60, 64, 67}, {62, 65, 69}};
  for (int bar = 0; bar < 2; ++bar) {
    for (uint8_t key : chords[bar]) event(0, {0x91, key, 60});
    for (int i = 0; i < 4; ++i) {
      const uint8_t key = melody[bar * 4 + i];
      event(0, {0x90, key, 96});
      event(96, {0x80, key, 0});
    }
    for (uint8_t key : chords[bar]) event(0, {0x81, key, 0});
  }
  event(0, {0xFF, 0x2F, 0x00});
  return std::string("MThd", 4) + Be32(6) + std::string("\x00\x00\x00\x01\x00\x60", 6) + "MTrk" +
         Be32(static_cast<uint32_t>(track.size())) + track;
}

// Under a second of a voiced vowel: a gliding pitch through two formants.
std::string VoiceBuild() {
  constexpr uint32_t kRate = 22050;
  constexpr uint32_t kSamples = kRate * 8 / 10;
  std::vector<int16_t> samples(kSamples);
  double phase = 0;
  for (uint32_t i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double pitch = 220.0 - 40.0 * t;
    phase += 2 * M_PI * pitch / kRate;
    double v = 0;
    for (int h = 1; h <= 12; ++h) {
      const double f = pitch * h;
      const double formant = std::exp(-std::pow((f - 700) / 250, 2)) + 0.6 * std::exp(-std::pow((f - 1200) / 300, 2));
      v += formant * std::sin(h * phase) / h;
    }
    const double envelope = std::min(1.0, t / 0.05) * std::min(1.0, (0.8 - t) / 0.1);
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(v * envelope, -1.0, 1.0) * 12000));
  }
  std::string data;
  for (int16_t s : samples) data += Le16(static_cast<uint16_t>(s));
  return std::string("RIFF") + Le32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + Le32(16) + Le16(1) +
         Le16(1) + Le32(kRate) + Le32(kRate * 2) + Le16(2) + Le16(16) + "data" +
         Le32(static_cast<uint32_t>(data.size())) + data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_demo_sounds MUSIC_FOLDER MEMBER_FOLDER\n");
    return 2;
  }
  const std::string music = std::string(argv[1]) + "/bgm.mid";
  const std::string voice = std::string(argv[2]) + "/voice.wav";
  if (!FileWrite(music, MusicBuild()) || !FileWrite(voice, VoiceBuild())) {
    std::fprintf(stderr, "make_demo_sounds: cannot write the sounds\n");
    return 1;
  }
  return 0;
}
