// The sample game as the build packs it, played by the real Fernmoor binary,
// headless, in a copy of its folder, with scripted clicks and keys: each
// route to its end in both drawing modes, the question it asks, and a voiced
// page brought back by the history view while the question waits. The pictures the program leaves
// are checked against the game's own pictures where nothing else may stand,
// and for the characters, texts and particles that must be there; the sound
// it mixes into a WAV file for the looping music and for the voices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_decode.h"
#include "tests/support/game_folder.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

bool Decode(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ImageDecodeBuffer(image, bytes.data(), bytes.size());
}

uint32_t At(const Image& image, int32_t x, int32_t y) { return image.colourPixels()[image.WordIndex(x, y)] & 0xFFFFFF; }

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// The largest difference of a channel between two colours.
int Distance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
  return worst;
}

struct Rect {
  int32_t left, top, right, bottom;
};

// How many pixels of the rectangle are within tolerance of the colour.
int CountNear(const Image& shot, Rect r, uint32_t colour, int tolerance) {
  int count = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) count += Distance(At(shot, x, y), colour) <= tolerance;
  return count;
}

// Whether every channel of got lies between the picture's pixel under it and
// the particle's colours (low to high per channel), as a blend of the two does.
bool Blended(uint32_t got, uint32_t under, uint32_t low, uint32_t high, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int g = Channel(got, shift), u = Channel(under, shift);
    if (g < std::min(u, Channel(low, shift)) - tolerance || g > std::max(u, Channel(high, shift)) + tolerance)
      return false;
  }
  return true;
}

// The colours of a particle, lowest and highest per channel.
struct ParticleColours {
  uint32_t low, high;
};

// Over the rectangle the screen must be the background picture itself, but
// where a particle covers it: such a pixel must be a blend of the picture
// and the particle's colours. Most of the rectangle must be the picture.
void ExpectBackgroundOrParticles(const Image& shot, const Image& background, Rect r, int tolerance,
                                 std::optional<ParticleColours> particle) {
  int same = 0, strange = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t got = At(shot, x, y), want = At(background, x, y);
      if (Distance(got, want) <= tolerance) {
        ++same;
      } else if ((!particle || !Blended(got, want, particle->low, particle->high, tolerance + 1)) &&
                 ++strange <= 5) {
        ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " over " << want;
      }
    }
  EXPECT_EQ(strange, 0);
  EXPECT_GT(same, (r.right - r.left) * (r.bottom - r.top) * 8 / 10);
}

// The 44100 Hz stereo WAV file the program mixed, cut into windows of 50 ms:
// the music's level (the left channel minus the right, where the centred
// voices cancel) and the voices' level (the band of their second formant,
// 1.3 to 2.4 kHz, which the music does not reach; the window is shaped so
// that the music's lower notes do not leak into it).
struct SoundWindows {
  std::vector<double> music, voice;
};

SoundWindows SoundWindowsRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SoundWindows out;
  const size_t data = wav.find("data");
  if (data == std::string::npos || wav.substr(22, 2) != std::string("\x02\x00", 2)) return out;
  auto sample = [&](size_t at) {
    return static_cast<double>(static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8));
  };
  constexpr size_t kWindow = 2205;
  const size_t frames = (wav.size() - data - 8) / 4;
  std::vector<double> mid(kWindow);
  for (size_t start = 0; start + kWindow <= frames; start += kWindow) {
    double side = 0;
    for (size_t i = 0; i < kWindow; ++i) {
      const double left = sample(data + 8 + 4 * (start + i)), right = sample(data + 10 + 4 * (start + i));
      side += (left - right) * (left - right) / 4;
      mid[i] = (left + right) / 2 * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kWindow));  // Hann
    }
    double band = 0;
    for (double hz = 1300; hz <= 2400; hz += 20) {  // one Goertzel filter per 20 Hz bin of the window
      const double k = 2 * std::cos(2 * M_PI * hz / 44100);
      double s1 = 0, s2 = 0;
      for (double x : mid) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      band += s1 * s1 + s2 * s2 - k * s1 * s2;
    }
    out.music.push_back(std::sqrt(side / kWindow));
    out.voice.push_back(std::sqrt(2 * band) / kWindow);
  }
  return out;
}

constexpr uint32_t kFaceColour = 0xF6DEC8;     // the girl's face
constexpr uint32_t kHatColour = 0xC8AA5A;      // the ferryman's hat
constexpr uint32_t kTitleLineColour = 0xFFE8C0;
constexpr uint32_t kEndLineColour = 0xFFD080;
constexpr uint32_t kFlakeColour = 0xFAFAFF;
constexpr uint32_t kPetalLow = 0xFC9EC0, kPetalHigh = 0xFCC8DC;  // the petals' colours run from row 7 to row 0
constexpr uint32_t kAnswerColour = 0xA0A0B0;   // an answer not pointed at
constexpr uint32_t kHistoryVoicedColour = 0xA8D8FF;
constexpr uint32_t kHistoryUnvoicedColour = 0xC8C8A8;
constexpr uint32_t kVoiceIconColour = 0x96BEE6;
constexpr Rect kMessageWindow{24, 382, 616, 470};
constexpr Rect kTitleLine{20, 20, 620, 64};

class SampleGameRun : public testing::Test {
 protected:
  SampleGameRun() : dir_(false) {
    const std::filesystem::path demo = FERNMOOR_DEMO_DIR;
    for (const char* name : {"FM01.dat", "default.ini"})
      std::filesystem::copy_file(demo / name, std::filesystem::path(dir_.path()) / name);
    members_ = ProgramRun(dir_.path(), {QZPACK_BINARY, "extract", Path("FM01.dat"), Path("members")}, {}) == 0;
  }

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  // One of the game's pictures, as the archive holds it.
  const Image& Member(const std::string& name) {
    EXPECT_TRUE(Decode(Path("members/" + name), member_)) << name;
    return member_;
  }

  // Plays the game with the input script in the drawing mode, the boxes and
  // menus answered by the rules; true when it ended by itself (or by the
  // scripted close) with 0 and left its picture.
  bool Play(const std::string& input, uint32_t drawingMode = 0, const std::string& answers = "") {
    if (!members_) return false;
    if (drawingMode != 0) dir_.WriteFile("System.dat", SystemFileWithDrawingMode(drawingMode));
    dir_.WriteFile("input.txt", input);
    std::filesystem::remove(Path("record.txt"));
    dir_.WriteFile("answers.txt", answers + "\xe7\xa2\xba\xe8\xaa\x8d\t\tOK\n");  // 確認: the close is confirmed
    const std::map<std::string, std::string> env{{"FERNMOOR_UI_ANSWERS", Path("answers.txt")},
                                                 {"FERNMOOR_UI_RECORD", Path("record.txt")},
                                                 {"FERNMOOR_INPUT_SCRIPT", Path("input.txt")},
                                                 {"FERNMOOR_SCREENSHOT", Path("shot.bmp")},
                                                 {"FERNMOOR_AUDIO_WAV", Path("sound.wav")},
                                                 {"TMPDIR", dir_.path()}};
    if (ProgramRun(dir_.path(), {FERNMOOR_BINARY}, env, 120) != 0) return false;
    if (!Decode(Path("shot.bmp"), shot_) || shot_.width != 640 || shot_.height != 480) return false;
    return true;
  }

  // The boxes the program asked, one a line.
  std::string Record() const {
    std::ifstream in(Path("record.txt"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Clicks away from the answers every interval from..to ms, and a key with each.
  static std::string Clicks(int from, int to, int interval, const char* key = nullptr) {
    std::string lines;
    for (int t = from; t <= to; t += interval) {
      lines += std::to_string(t) + " click 320 240\n";
      if (key) lines += std::to_string(t) + " key press " + key + "\n";
    }
    return lines;
  }

  // The last picture of a route (the key that answered the question): the
  // chapter's last line in the message window under the title line, its
  // scene, its characters and its particles.
  void ExpectRouteEnd(const char* key, int tolerance) {
    EXPECT_GT(CountNear(shot_, kTitleLine, kTitleLineColour, tolerance), 150);
    EXPECT_GT(CountNear(shot_, kMessageWindow, kEndLineColour, tolerance), 150);
    if (std::string(key) == "1") {
      // The hill at night behind the girl, snow falling in front of it and
      // (smaller flakes) behind her; left of her nothing but the night and snow.
      ExpectBackgroundOrParticles(shot_, Member("night.png"), {0, 200, 200, 380}, tolerance,
                                  ParticleColours{kFlakeColour, kFlakeColour});
      EXPECT_GT(CountNear(shot_, {0, 0, 640, 380}, kFlakeColour, 3), 20);
      EXPECT_GT(CountNear(shot_, {290, 110, 350, 170}, kFaceColour, tolerance), 1500);
    } else {
      // The river at dawn after the wipe and the shake, the girl at the left,
      // the ferryman at the right, petals drifting between them.
      ExpectBackgroundOrParticles(shot_, Member("river.png"), {270, 150, 390, 370}, tolerance,
                                  ParticleColours{kPetalLow, kPetalHigh});
      EXPECT_GT(CountNear(shot_, {130, 110, 190, 170}, kFaceColour, tolerance), 1500);
      EXPECT_GT(CountNear(shot_, {420, 123, 580, 133}, kHatColour, tolerance), 1000);
      int petals = 0;
      for (int row = 0; row < 8; ++row)
        petals += CountNear(shot_, {0, 0, 640, 480}, 0xFC0000u | (200u - 6 * row) << 8 | (220u - 4 * row), 3);
      EXPECT_GT(petals, 10);
    }
  }

  // The sound of the run: the music from the title on, still there after its
  // 6.4 s loop came round (the run lasts at least minimumMs); no voice in the
  // first titleMs of the title, the pages' lines heard.
  void ExpectMusicAndVoices(size_t titleMs = 2000, size_t minimumMs = 10000) {
    const SoundWindows sound = SoundWindowsRead(Path("sound.wav"));
    ASSERT_GT(sound.music.size(), minimumMs / 50) << "at least " << minimumMs << " ms of sound";
    size_t onset = 0;
    while (onset < sound.music.size() && sound.music[onset] < 800) ++onset;
    EXPECT_LT(onset, 40u) << "the music starts with the title";
    int quiet = 0;
    for (size_t w = onset; w + 4 < sound.music.size(); ++w) quiet += sound.music[w] < 800;
    EXPECT_LT(quiet, 5) << "of " << sound.music.size() - onset << " windows of 50 ms";
    for (size_t w = 0; w < titleMs / 50; ++w) EXPECT_LT(sound.voice[w], 50) << "no voice on the title, at " << w * 50 << " ms";
    int voiced = 0;
    for (double level : sound.voice) voiced += level > 200;
    EXPECT_GE(voiced, 10) << "windows of 50 ms with a voice";
  }

  TempDir dir_;
  bool members_ = false;
  Image shot_, member_;
};

struct Route {
  const char* name;
  const char* key;  // the answer to the question
  uint32_t drawingMode;
};

class SampleGameRoute : public SampleGameRun, public testing::WithParamInterface<Route> {};

// Each route played to its end, to its last picture, with the music looping
// under it all and the voices of the pages.
TEST_P(SampleGameRoute, PlaysToItsEnd) {
  const Route& route = GetParam();
  ASSERT_TRUE(Play(Clicks(1000, 45000, 800, route.key), route.drawingMode));
  EXPECT_EQ(Record(), "") << "no box, the display device's included";
  ExpectRouteEnd(route.key, route.drawingMode == 0 ? 0 : 4);
  ExpectMusicAndVoices();
}

INSTANTIATE_TEST_SUITE_P(Routes, SampleGameRoute,
                         testing::Values(Route{"NorthHill", "1", 0}, Route{"SouthRiver", "2", 0},
                                         Route{"NorthHillDrawingModeOne", "1", 1},
                                         Route{"SouthRiverDrawingModeOne", "2", 1}),
                         [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// The title card waits for its click: the game's name large in the middle,
// the prompt under it, the picture itself everywhere else.
TEST_F(SampleGameRun, TheTitleWaitsForAClick) {
  ASSERT_TRUE(Play("1500 screenshot\n2000 close\n"));
  const Image& title = Member("title.png");
  for (const Rect r : {Rect{0, 0, 640, 230}, Rect{0, 310, 640, 415}, Rect{0, 455, 640, 480}})
    ExpectBackgroundOrParticles(shot_, title, r, 0, std::nullopt);
  EXPECT_GT(CountNear(shot_, {0, 236, 640, 300}, 0xFFF4D8, 0), 500);
  EXPECT_GT(CountNear(shot_, {0, 420, 640, 450}, 0xC8C0E0, 0), 150);
}

// Clicks away from the answers bring the question and leave it asked: the
// moor at dusk with the girl, the question and its two answers.
TEST_F(SampleGameRun, TheQuestionWaitsForItsAnswer) {
  ASSERT_TRUE(Play(Clicks(1000, 18000, 400) + "19000 screenshot\n19500 close\n"));
  ExpectBackgroundOrParticles(shot_, Member("moor.png"), {0, 200, 200, 380}, 0, std::nullopt);
  EXPECT_GT(CountNear(shot_, {290, 110, 350, 170}, kFaceColour, 0), 1500);
  EXPECT_GT(CountNear(shot_, {24, 407, 616, 435}, kAnswerColour, 0), 80);
  EXPECT_GT(CountNear(shot_, {24, 436, 616, 466}, kAnswerColour, 0), 80);
}

// While the question waits, a notch of the wheel away from the player opens
// the history on the page before it, the last the girl spoke: its text in
// the colour of voiced pages, with the voice icon, and neither the question
// nor its answers.
TEST_F(SampleGameRun, TheHistoryBringsBackTheLastVoicedPage) {
  ASSERT_TRUE(Play(Clicks(1000, 18000, 400) + "19000 wheel 320 240 120\n20000 screenshot\n20500 close\n"));
  EXPECT_GT(CountNear(shot_, kMessageWindow, kHistoryVoicedColour, 0), 150);
  EXPECT_EQ(CountNear(shot_, kMessageWindow, kHistoryUnvoicedColour, 0), 0);
  EXPECT_EQ(CountNear(shot_, kMessageWindow, 0xFFFFFF, 0), 0) << "the question is gone";
  EXPECT_EQ(CountNear(shot_, kMessageWindow, kAnswerColour, 0), 0) << "the answers are gone";
  EXPECT_GT(CountNear(shot_, {0, 382, 40, 420}, kVoiceIconColour, 0), 10);
}

// Saved from the menu in the middle, on the first page of the way north,
// and the game quit; the next start loads that slot from the menu on its
// title and plays on from the page to the route's end, its music again.
TEST_F(SampleGameRun, AMenuSaveInTheMiddleLoadsAtTheNextStartAndPlaysToTheEnd) {
  ASSERT_TRUE(Play(Clicks(1000, 18000, 400) + "19000 key press 1\n22000 click 20 20 right\n24000 close\n", 0,
                   "@menu\t#48001\n\t\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\tOK\n"))  // セーブ
      << Record();
  ASSERT_TRUE(std::filesystem::exists(Path("savedata.001"))) << Record();
  // No answer to the question this time: only the loaded game is past it.
  ASSERT_TRUE(Play("1500 click 20 20 right\n" + Clicks(3000, 38000, 800) + "40000 close\n", 0,
                   "@menu\t#49001\n\t\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\tOK\n"))  // ロード
      << Record();
  EXPECT_NE(Record().find("\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99"),
            std::string::npos)  // ロードします
      << Record();
  EXPECT_EQ(Record().find("\xE7\xB5\x82\xE4\xBA\x86"), std::string::npos) << "ended by itself, not closed";  // 終了
  ExpectRouteEnd("1", 0);
  // The load comes after a second and starts the music again; its loop
  // comes round before 8 s, and the route ends a little after 10 s.
  ExpectMusicAndVoices(1000, 9000);
}

}  // namespace
