// Writes the sample game's sounds into the folder of the archive's members:
// "bgm.ogg", a music loop of 6.4 seconds as Ogg Vorbis (played as a looping
// stream), and "voice01.wav" to "voice06.wav", short spoken-sounding lines of
// the travelling girl made of voiced syllables (played on a voice channel).
//
// The music stays below 1 kHz and is mixed wider in the left channel (the
// melody) and the right (the bass), so that the left-minus-right signal
// holds the music alone; the voices are mono, centred, with a second
// formant between 1.2 and 2.4 kHz.
//
//   make_demo_sounds MEMBER_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/audio/ogg_encode.h"

namespace {

bool FileWrite(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string Le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

int16_t Sample(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767)); }

double NoteHz(int midiKey) { return 440.0 * std::pow(2.0, (midiKey - 69) / 12.0); }

// Sixteen notes of 400 ms: a pentatonic melody in A minor over four bass
// notes of 1.6 s. The loop ends where it began, so it repeats without a seam.
std::vector<int16_t> MusicBuild(int rate) {
  constexpr int kNotes = 16;
  const int melody[kNotes] = {69, 72, 76, 74, 72, 69, 67, 69, 72, 74, 76, 79, 76, 74, 72, 71};
  const int bass[4] = {45, 41, 48, 43};  // A2, F2, C3, G2
  const int noteFrames = rate * 4 / 10;
  const int frames = noteFrames * kNotes;
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  double melodyPhase = 0, bassPhase = 0;
  for (int i = 0; i < frames; ++i) {
    const int note = i / noteFrames;
    const double t = static_cast<double>(i % noteFrames) / rate;  // time into the note
    const double tb = static_cast<double>(i % (noteFrames * 4)) / rate;
    melodyPhase += 2 * M_PI * NoteHz(melody[note]) / rate;
    bassPhase += 2 * M_PI * NoteHz(bass[note / 4]) / rate;
    // A soft attack and a decay to half, the end of each note smoothed into the next.
    const double attack = std::min(1.0, t / 0.02), fall = std::min(1.0, (0.4 - t) / 0.02);
    const double m = std::sin(melodyPhase) * attack * fall * (0.5 + 0.5 * std::exp(-t * 4));
    const double battack = std::min(1.0, tb / 0.05), bfall = std::min(1.0, (1.6 - tb) / 0.05);
    const double b = (std::sin(bassPhase) + 0.3 * std::sin(2 * bassPhase)) * battack * bfall;
    out[2 * static_cast<size_t>(i)] = Sample(0.30 * m + 0.08 * b);
    out[2 * static_cast<size_t>(i) + 1] = Sample(0.10 * m + 0.22 * b);
  }
  return out;
}

struct Vowel {
  double f1, f2;
};
// a, i, u, e, o.
constexpr Vowel kVowels[] = {{800, 1300}, {320, 2300}, {360, 1450}, {500, 1900}, {520, 1200}};

// A line of voiced syllables: each a short noise burst (the consonant) and
// a vowel through two formants, on a pitch that rises and falls.
std::string VoiceBuild(const std::vector<int>& syllables, double pitch, uint32_t seed) {
  constexpr uint32_t kRate = 22050;
  constexpr double kSyllable = 0.16;
  const double length = kSyllable * static_cast<double>(syllables.size()) + 0.08;
  const auto frames = static_cast<uint32_t>(length * kRate);
  std::string data;
  double phase = 0, noiseLow = 0;
  uint32_t random = seed;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const size_t index = std::min(static_cast<size_t>(t / kSyllable), syllables.size() - 1);
    const double into = t - static_cast<double>(index) * kSyllable;
    const Vowel& vowel = kVowels[syllables[index] % 5];
    const double f0 = pitch * (1.0 + 0.12 * std::sin(M_PI * t / length)) * (1.0 - 0.1 * t / length);
    phase += 2 * M_PI * f0 / kRate;
    double v = 0;
    for (int h = 1; f0 * h < 4000; ++h) {
      const double f = f0 * h;
      const double gain = std::exp(-std::pow((f - vowel.f1) / 160, 2)) + 0.8 * std::exp(-std::pow((f - vowel.f2) / 220, 2));
      v += gain * std::sin(h * phase) / std::sqrt(h);
    }
    const double voiced = std::clamp((into - 0.025) / 0.02, 0.0, 1.0) * std::clamp((kSyllable - into) / 0.02, 0.0, 1.0);
    random = random * 1664525u + 1013904223u;
    const double noise = static_cast<double>(random >> 8) / (1u << 24) * 2 - 1;
    noiseLow += (noise - noiseLow) * 0.5;
    const double burst = into < 0.03 ? (noise - noiseLow) * 0.25 * (1.0 - into / 0.03) : 0;
    const double envelope = std::min(1.0, t / 0.02) * std::clamp((length - t) / 0.05, 0.0, 1.0);
    data += Le16(static_cast<uint16_t>(Sample((0.22 * v * voiced + burst) * envelope)));
  }
  return std::string("RIFF") + Le32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + Le32(16) + Le16(1) +
         Le16(1) + Le32(kRate) + Le32(kRate * 2) + Le16(2) + Le16(16) + "data" +
         Le32(static_cast<uint32_t>(data.size())) + data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_sounds MEMBER_FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  constexpr int kMusicRate = 44100;
  const std::vector<uint8_t> music = OggEncode(MusicBuild(kMusicRate), 2, kMusicRate, 0.4f);
  bool written = !music.empty() && FileWrite(folder + "bgm.ogg", std::string(music.begin(), music.end()));
  // The girl's lines, syllable by syllable (vowels 0 to 4: a i u e o).
  const std::vector<std::vector<int>> lines = {
      {1, 4, 2},                    // いこう
      {0, 3, 0, 4, 1, 3, 1},        // かぜがつめたい
      {3, 1, 0, 2, 4, 0},           // でも、いこう
      {0, 4, 1, 0, 1, 2, 3, 0},     // あのおかのうえへ
      {0, 0, 3, 1, 2, 4, 3, 0},     // かわのおとがする
      {4, 1, 0, 1, 3, 2, 0, 1, 4},  // またきてくれたのね
  };
  for (size_t i = 0; i < lines.size() && written; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "voice%02zu.wav", i + 1);
    written = FileWrite(folder + name, VoiceBuild(lines[i], 230.0 + 12.0 * static_cast<double>(i % 3),
                                                  static_cast<uint32_t>(i + 1) * 2654435761u));
  }
  if (!written) {
    std::fprintf(stderr, "make_demo_sounds: cannot write the sounds\n");
    return 1;
  }
  return 0;
}
