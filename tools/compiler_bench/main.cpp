// Time to compile generated scripts of several sizes, next to reading the
// same file from the disk. Runs are interleaved (read, compile, read, ...)
// and the table shows the median of the repetitions.
//
//   compiler_bench [--repetitions=N] [--sizes=MB,MB,...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/window/ui_responder.h"
#include "script/compiler.h"
#include "tools/bench_timing.h"

namespace {

// Answers every box with its default button and counts them: a generated
// script that raises a box is a fault of the generator.
class CountingResponder : public UiResponder {
 public:
  int AnswerMessageBox(const MessageBoxRequest&) override {
    ++boxes;
    return IDOK;
  }
  int boxes = 0;
};

// A script of about `bytes` bytes in the shape of a story: labels, text
// output in CP932, assignments with calls, blocks with else, jumps to the
// labels and calls of other scripts.
std::string ScriptOfSize(size_t bytes) {
  std::string text;
  text.reserve(bytes + 256);
  int label = 0;
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 8) {
      case 0:
        text += "SCENE_" + std::to_string(label++) + "\r\n";
        break;
      case 1:
        text += "StrOut(\"\x83t\x83\x47\x83\x8B\x83\x93\x83\x80\x81[\x83\x41\x82\xCC\x96\xEC\x8C\xB4 " + n + "\")\r\n";
        break;
      case 2:
        text += "Flag[" + std::to_string(i % 97) + "] = Flag[" + std::to_string((i + 1) % 97) + "] + Random(6) * 2\r\n";
        break;
      case 3:
        text += "if(Flag[3] > " + std::to_string(i % 5) + ") { Flag[4] = 1 } else { Flag[5] = Flag[5] - 1 }\r\n";
        break;
      case 4:
        text += "String[1] = \"\x96\xBC\x91O\" + NumberToString(Flag[2])\r\n";
        break;
      case 5:
        text += "Wait(" + std::to_string(100 + i % 50) + ")\r\n";
        break;
      case 6:
        text += "if(Flag[9] = " + n + ") { ScriptJump(SCENE_" + std::to_string(label / 2) + ") }\r\n";
        break;
      case 7:
        text += "ScriptCall(\"scene" + std::to_string(i % 13) + ".qzs\", NIGHT)\r\n";
        break;
    }
  }
  return text;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 7;
  std::vector<double> sizes = {0.25, 1, 4};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--repetitions=")) {
      repetitions = std::max(1, std::atoi(arg.c_str() + 14));
    } else if (arg.starts_with("--sizes=")) {
      sizes.clear();
      for (size_t at = 8; at < arg.size();) {
        const size_t comma = std::min(arg.find(',', at), arg.size());
        sizes.push_back(std::atof(arg.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else {
      std::fprintf(stderr, "usage: compiler_bench [--repetitions=N] [--sizes=MB,MB,...]\n");
      return 2;
    }
  }

  CountingResponder responder;
  ScopedUiResponder scope(&responder);
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  std::printf("%-10s %14s %14s %12s %10s %10s\n", "size (MB)", "compile (ms)", "read (ms)", "compile/read",
              "ms per MB", "tokens");
  for (double megabytes : sizes) {
    const std::string script = ScriptOfSize(static_cast<size_t>(megabytes * 1024 * 1024));
    const std::filesystem::path path = folder / ("compiler_bench_" + std::to_string(getpid()) + ".qzs");
    std::ofstream(path, std::ios::binary).write(script.data(), static_cast<std::streamsize>(script.size()));

    std::vector<double> compileTimes, readTimes;
    size_t tokens = 0;
    for (int r = 0; r < repetitions; ++r) {
      auto start = std::chrono::steady_clock::now();
      std::string text = ReadWhole(path);
      readTimes.push_back(BenchMilliseconds(std::chrono::steady_clock::now() - start));

      ScriptProgram program;
      start = std::chrono::steady_clock::now();
      if (!ScriptCompile(text.data(), text.size(), program)) {
        std::fprintf(stderr, "compiler_bench: the generated script did not compile\n");
        return 1;
      }
      compileTimes.push_back(BenchMilliseconds(std::chrono::steady_clock::now() - start));
      tokens = program.tokens.size();
    }
    std::filesystem::remove(path);
    if (responder.boxes) {
      std::fprintf(stderr, "compiler_bench: the generated script raised %d boxes\n", responder.boxes);
      return 1;
    }
    const double mb = static_cast<double>(script.size()) / (1024 * 1024);
    const double compile = BenchMedian(compileTimes), read = BenchMedian(readTimes);
    std::printf("%-10.2f %14.2f %14.3f %11.0fx %10.1f %10zu\n", mb, compile, read, compile / read, compile / mb,
                tokens);
  }
  std::printf("(medians of %d interleaved repetitions)\n", repetitions);
  return 0;
}
