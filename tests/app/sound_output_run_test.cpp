// The real Fernmoor binary mixing a game's sounds into a WAV file: a WAVE
// and an Ogg Vorbis played by the script at known times reach the file at
// those times and at their levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio/ogg_encode.h"
#include "tests/audio/wave_build.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

std::string FileRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The left channel of a 44100 Hz 16-bit stereo WAV file written by the program.
std::vector<int16_t> LeftChannel(const std::string& wav) {
  std::vector<int16_t> left;
  const size_t data = wav.find("data");
  if (data == std::string::npos || data + 8 > wav.size()) return left;
  for (size_t at = data + 8; at + 4 <= wav.size(); at += 4)
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8));
  return left;
}

// RMS over 10 ms windows.
std::vector<double> Loudness(const std::vector<int16_t>& samples) {
  std::vector<double> rms;
  for (size_t at = 0; at + 441 <= samples.size(); at += 441) {
    double sum = 0;
    for (size_t i = at; i < at + 441; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    rms.push_back(std::sqrt(sum / 441));
  }
  return rms;
}

// The first window from from on whose loudness is above level, in ms.
int OnsetMs(const std::vector<double>& rms, size_t from, double level) {
  for (size_t i = from; i < rms.size(); ++i)
    if (rms[i] > level) return static_cast<int>(i * 10);
  return -1;
}

TEST(SoundOutputRun, WaveAndOggReachTheFileAtTheirTimesAndLevels) {
  TempDir dir(false);
  // 400 ms of a 440 Hz tone at half scale (RMS 11585) as a WAVE, then an Ogg
  // of a 660 Hz tone at a quarter scale (RMS 5793).
  std::string tone;
  for (int16_t s : SineTone(440, 22050, 1, 22050 * 4 / 10, 16384)) tone += Le16(static_cast<uint16_t>(s));
  dir.WriteFile("tone.wav", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", tone)));
  const std::vector<uint8_t> ogg = OggEncode(SineTone(660, 44100, 2, 44100 * 4 / 10, 8192), 2, 44100, 0.6f);
  dir.WriteFile("Voice.ogg", std::string(ogg.begin(), ogg.end()));
  dir.WriteFile("default.ini", "WindowSize=320,240\r\n");
  dir.WriteFile("start.qzs",
                "Wait(300)\r\nSoundPlay(1, \"tone.wav\")\r\nWait(700)\r\nSoundPlay(2, \"voice.OGG\")\r\n"
                "Wait(700)\r\nScriptExit(1)\r\n");
  // The game has loose files only: the box about the missing archives is ignored.
  dir.WriteFile("answers.txt", "File Access Error\t\tIgnore\n");
  const std::string wavPath = dir.path() + "/out.wav";
  ASSERT_EQ(ProgramRun(dir.path(), {FERNMOOR_BINARY},
                       {{"QT_QPA_PLATFORM", "offscreen"},
                        {"FERNMOOR_UI_ANSWERS", dir.path() + "/answers.txt"},
                        {"FERNMOOR_AUDIO_WAV", wavPath}},
                       30),
            0);
  const std::vector<double> rms = Loudness(LeftChannel(FileRead(wavPath)));
  ASSERT_GT(rms.size(), 150u);
  const int first = OnsetMs(rms, 0, 2000);
  ASSERT_GE(first, 0);
  // The WAVE for 400 ms at its level, silence, then the Ogg 700 ms after the WAVE.
  const size_t firstWindow = static_cast<size_t>(first / 10);
  EXPECT_NEAR(rms[firstWindow + 20], 11585, 600);
  size_t end = firstWindow;
  while (end < rms.size() && rms[end] > 2000) ++end;
  EXPECT_NEAR(static_cast<int>(end * 10) - first, 400, 50);
  EXPECT_LT(rms[firstWindow + 50], 100);
  const int second = OnsetMs(rms, firstWindow + 45, 2000);
  ASSERT_GE(second, 0);
  EXPECT_NEAR(second - first, 700, 50);
  EXPECT_NEAR(rms[static_cast<size_t>(second / 10) + 20], 5793, 600);
}

}  // namespace
