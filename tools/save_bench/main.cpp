// Saving and loading in the real Fernmoor binary: a game made of the sample's
// pictures, music and voices sets up the sample's scene at its question (the
// moor with its clouds, the girl, the message window, the music, pages of
// history with voices) and then times, on its own timers, saves to a slot
// with its thumbnail and loads of a slot (the screen shown at once after the
// load: transitions skipped). The times come back through the global flags
// of "System.dat". Next to them: the same save file written whole by the
// atomic file writer alone (temporary file, flush to the disk, rename).
// The table shows the medians of the repetitions.
//
//   save_bench [--repetitions=N]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/system/atomic_file.h"
#include "tools/bench_spawn.h"
#include "tools/bench_timing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSaveGroups = 21;   // samples of saves
constexpr int kSavesPerGroup = 5;  // saves timed together, for a finer figure than the timer's ms
constexpr int kLoads = 21;

std::string Script() {
  std::string s =
      "FlagReset()\r\n"
      "SoundGroupSet(0, 100, 199)\r\n"
      "SoundGroupAutomodeSkipSet(0, 6)\r\n"
      "HistorySoundGroupSet(0)\r\n"
      "SoundLoadStream(1, \"bgm.ogg\")\r\n"
      "SoundPlayLoop(1)\r\n"
      "GraphicLoad(0, \"moor.png\")\r\n"
      "GraphicLoad(5, \"cloud.qzg\", -640, 0)\r\n"
      "GraphicScrollLoop(5, 40, 0, -640, 0, 0, 0)\r\n"
      "GraphicLoad(8, \"heroine.qzg\", 220, 70)\r\n"
      "GraphicLoad(10, \"window.qzg\", 24, 382)\r\n"
      "GraphicLoadHide(30, \"voiceicon.qzg\")\r\n"
      "TextWindowSet(11, 20, 24, 620, 60)\r\n"
      "StrOutNWC(\"Fernmoor\")\r\n"
      "TextWindowSet(10)\r\n";
  for (int page = 1; page <= 3; ++page) {
    s += "SoundPlay(10" + std::to_string(page) + ", \"voice0" + std::to_string(page) + ".wav\")\r\n";
    s += "StrOutNW(\"A page of the story, line one of page " + std::to_string(page) + ".\")\r\nLF()\r\n";
    s += "StrOutNW(\"And its second line, with a few more words.\")\r\nPF(10)\r\n";
  }
  s += "StrOutNW(\"Which way?\")\r\nTransitionSkipSet(1)\r\nWait(500)\r\n";
  // Saves: groups of saves on timer 1, each group's ms in GlobalFlag[100 + group].
  s += "Flag[0] = 0\r\nSAVES\r\nTimerStart(1)\r\n";
  for (int i = 0; i < kSavesPerGroup; ++i) s += "SaveDataSave(1)\r\n";
  s += "GlobalFlag[100 + Flag[0]] = TimerGet(1)\r\nFlag[0] = Flag[0] + 1\r\n";
  s += "if(Flag[0] < " + std::to_string(kSaveGroups) + ") { ScriptJump(SAVES) }\r\n";
  // Loads of slot 2, each on the wall clock (timers come back with the slot),
  // in GlobalFlag[200 + n].
  s += "GlobalFlag[0] = 0\r\nSaveDataSave(2)\r\n"
       "Flag[9] = Second() * 1000 + Millisecond() - GlobalFlag[1]\r\n"
       "if(Flag[9] < 0) { Flag[9] = Flag[9] + 60000 }\r\n"
       "if(GlobalFlag[0] > 0) { GlobalFlag[200 + GlobalFlag[0]] = Flag[9] }\r\n"
       "GlobalFlag[0] = GlobalFlag[0] + 1\r\n";
  s += "if(GlobalFlag[0] < " + std::to_string(kLoads + 1) +
       ") { GlobalFlag[1] = Second() * 1000 + Millisecond()  SaveDataLoad(2) }\r\n";
  s += "ScriptExit(1)\r\n";
  return s;
}

// Runs the program to its end; its exit status, or -1.
int Run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
        const std::vector<std::string>& extra) {
  const pid_t pid = BenchSpawn(program, args, folder, extra);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24) : 0;
}

// "System.dat" of a first start but for the drawing mode.
std::vector<uint8_t> SystemFile(uint32_t mode) {
  std::vector<uint8_t> header(104, 0);
  auto put = [&header](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(16, 104);
  put(44, 30);
  put(48, 2);
  put(92, mode);
  return header;
}

struct Figures {
  std::vector<double> save, load, write;
  size_t saveBytes = 0;
};

// One run of the game in the drawing mode; false when it failed.
bool Measure(const fs::path& folder, uint32_t mode, Figures& figures) {
  for (const char* name : {"System.dat", "Already.dat", "savedata.001", "savedata.002"}) fs::remove(folder / name);
  std::ofstream(folder / "System.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(SystemFile(mode).data()), 104);
  if (Run(FERNMOOR_BINARY, {}, folder.string(),
          {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "EGL_PLATFORM=surfaceless",
           "TMPDIR=" + folder.string(), "FERNMOOR_UI_ANSWERS=" + (folder / "answers.txt").string()}) != 0)
    return false;
  const std::vector<uint8_t> system = FileBytes(folder / "System.dat");
  const uint32_t flags = U32(system, 24);
  if (system.size() < 104 || U32(system, 28) != 40000 || flags + 40000 > system.size()) return false;
  for (int g = 0; g < kSaveGroups; ++g) figures.save.push_back(U32(system, flags + 4 * (100 + g)) / double(kSavesPerGroup));
  for (int n = 1; n <= kLoads; ++n) figures.load.push_back(static_cast<int32_t>(U32(system, flags + 4 * (200 + n))));
  // The writer alone, with the bytes of the save just made.
  const std::vector<uint8_t> save = FileBytes(folder / "savedata.001");
  if (save.empty()) return false;
  figures.saveBytes = save.size();
  for (int i = 0; i < kSaveGroups; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!AtomicFileReplace((folder / "copy.001").string(), std::span<const uint8_t>(save))) return false;
    figures.write.push_back(BenchMilliseconds(std::chrono::steady_clock::now() - start));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repetitions=", 14) == 0) {
      repetitions = std::max(1, std::atoi(argv[i] + 14));
    } else {
      std::fprintf(stderr, "usage: save_bench [--repetitions=N]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/fernmoor-save-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path folder = pattern, members = folder / "members";
  fs::create_directory(members);
  for (const auto& entry : fs::directory_iterator(FERNMOOR_DEMO_MEMBERS))
    if (entry.path().extension() != ".qzs") fs::copy_file(entry, members / entry.path().filename());
  std::ofstream(members / "start.qzs", std::ios::binary) << Script();
  std::ofstream(folder / "default.ini", std::ios::binary) << "WindowSize=640,480\r\n";
  std::ofstream(folder / "answers.txt") << "File Access Error\t\tIgnore\n";
  int status = Run(QZPACK_BINARY, {"create", (folder / "FM01.dat").string(), members.string()}, folder.string(), {});
  Figures modes[2];
  for (int r = 0; r < repetitions && status == 0; ++r)
    for (uint32_t mode : {0u, 1u})
      if (!Measure(folder, mode, modes[mode])) status = 1;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (status != 0) {
    std::fprintf(stderr, "save_bench: the game did not run to its end\n");
    return 1;
  }
  const std::string heading = "save and load, " + std::to_string(repetitions) + " runs";
  std::printf("%-62s %10s %10s %10s\n", heading.c_str(), "median ms", "min ms", "max ms");
  auto row = [](const std::string& name, const std::vector<double>& v) {
    std::printf("%-62s %10.2f %10.2f %10.2f\n", name.c_str(), BenchMedian(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  };
  for (uint32_t mode : {0u, 1u}) {
    const std::string m = " (drawing mode " + std::to_string(mode) + ")";
    row("SaveDataSave, with its thumbnail" + m, modes[mode].save);
    row("SaveDataLoad" + m, modes[mode].load);
  }
  row("the same " + std::to_string(modes[0].saveBytes) + " bytes by the atomic file writer alone", modes[0].write);
  return 0;
}
