// Start-up of the real Fernmoor binary: the time from starting the program
// in a fresh copy of the sample game's folder to the first picture it
// presents in the game window and to the first that shows the game's own
// picture, the title (both told by FERNMOOR_PRESENTED_MARK), next to
// starting a program that does nothing (/bin/true) and waiting for its end.
// Runs are interleaved and the table shows the median of the repetitions.
//
//   startup_bench [--repetitions=N] [--game=FOLDER] [--binary=FERNMOOR]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/bench_spawn.h"
#include "tools/bench_timing.h"

namespace {

namespace fs = std::filesystem;

struct Frames {
  double first = -1, drawn = -1;  // ms; negative when there was none within 30 s
};

// From the start of Fernmoor in a fresh copy of the game to its first
// presented picture and to its first picture of more than one colour.
Frames FirstFramesMs(const std::string& binary, const fs::path& game) {
  Frames frames;
  char pattern[] = "/tmp/fernmoor-startup-XXXXXX";
  if (!mkdtemp(pattern)) return frames;
  const fs::path folder = pattern;
  for (const auto& entry : fs::directory_iterator(game)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "System.dat" && name != "Already.dat") fs::copy_file(entry, folder / name);
  }
  std::ofstream(folder / "answers.txt") << "File Access Error\t\tIgnore\n";
  const fs::path mark = folder / "presented";
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = BenchSpawn(binary, {}, folder.string(),
                          {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "EGL_PLATFORM=surfaceless",
                           "TMPDIR=" + folder.string(), "FERNMOOR_PRESENTED_MARK=" + mark.string(),
                           "FERNMOOR_UI_ANSWERS=" + (folder / "answers.txt").string()});
  auto since = [&](long long ns) {
    return BenchMilliseconds(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)) - started);
  };
  if (pid > 0) {
    for (int i = 0; i < 30000 * 5; ++i) {
      std::ifstream in(mark);
      long long first = 0, drawn = 0;
      if (in >> first >> drawn) {
        frames = {since(first), since(drawn)};
        break;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return frames;
}

double TrueMs() {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = BenchSpawn("/bin/true", {}, "/", {});
  if (pid <= 0) return -1;
  waitpid(pid, nullptr, 0);
  return BenchMilliseconds(std::chrono::steady_clock::now() - started);
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 15;
  std::string game = FERNMOOR_DEMO_DIR, binary = FERNMOOR_BINARY;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repetitions=", 14) == 0) {
      repetitions = std::max(1, std::atoi(argv[i] + 14));
    } else if (std::strncmp(argv[i], "--game=", 7) == 0) {
      game = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--binary=", 9) == 0) {
      binary = argv[i] + 9;
    } else {
      std::fprintf(stderr, "usage: startup_bench [--repetitions=N] [--game=FOLDER] [--binary=FERNMOOR]\n");
      return 2;
    }
  }
  std::vector<double> first, drawn, none;
  for (int r = 0; r < repetitions; ++r) {
    const Frames frames = FirstFramesMs(binary, game);
    if (frames.first < 0) {
      std::fprintf(stderr, "startup_bench: %s showed no picture in %s\n", binary.c_str(), game.c_str());
      return 1;
    }
    first.push_back(frames.first);
    drawn.push_back(frames.drawn);
    none.push_back(TrueMs());
  }
  const std::string heading = "start-up, " + std::to_string(repetitions) + " runs each";
  std::printf("%-52s %10s %10s %10s\n", heading.c_str(), "median ms", "min ms", "max ms");
  auto row = [](const char* name, const std::vector<double>& v) {
    std::printf("%-52s %10.1f %10.1f %10.1f\n", name, BenchMedian(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  };
  row("Fernmoor, sample game, to the first presented frame", first);
  row("Fernmoor, sample game, to the title on the screen", drawn);
  row("/bin/true, started and ended", none);
  return 0;
}
