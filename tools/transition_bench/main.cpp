// What one step of the heavier screen transitions (and of the rule-image
// transitions) costs the game thread, at
// 640x480 and 1920x1080: the real types run on the virtual clock (so only
// their own work is timed), with the scalar and the vector blends, beside a
// copy of the whole screen (what presenting a step copies). Runs are
// interleaved and the table shows the median of the repetitions.
//
//   transition_bench [--repetitions=N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphic_layer.h"
#include "graphics/pixel_kernels.h"
#include "graphics/rule_transition.h"
#include "graphics/screen_transition.h"
#include "graphics/window_layers.h"
#include "platform/system/clock.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"
#include "shell/engine_window_hooks.h"
#include "tools/bench_timing.h"

namespace {

// One table row. waitType and mode go into the application settings before the run, while ms and
// either type or rule are passed to the transition call. type is not used when rule is nonzero.
struct Case {
  const char* name;
  int32_t type, waitType, mode, ms;
  PixelSimdLevel level;
  int32_t rule = 0;  // 1 or 2: the rule-image transition of that type instead
};

// Rows of one effect that differ only in level share all other arguments, so their times can be
// compared directly. Rows that leave out the last value keep rule at 0 and run ScreenTransition.
const Case kCases[] = {
    {"cross-fade level, timed, scalar", 2, 2, 2, 256, PixelSimdLevel::kScalar},
    {"cross-fade level, timed, SSE2", 2, 2, 2, 256, PixelSimdLevel::kSse2},
    {"cross-fade level, timed, AVX2", 2, 2, 2, 256, PixelSimdLevel::kAvx2},
    {"soft wipe step, scalar", 15, 0, 2, 50, PixelSimdLevel::kScalar},
    {"soft wipe step, SSE2", 15, 0, 2, 50, PixelSimdLevel::kSse2},
    {"soft wipe step, AVX2", 15, 0, 2, 50, PixelSimdLevel::kAvx2},
    {"dither step", 1, 0, 2, 50, PixelSimdLevel::kSse2},
    {"quarter split step", 21, 0, 2, 100, PixelSimdLevel::kSse2},
    {"tile dissolve step (32 px)", 20, 0, 2, 10, PixelSimdLevel::kSse2},
    {"hard rule step, scalar", 0, 0, 2, 256, PixelSimdLevel::kScalar, 1},
    {"hard rule step, SSE2", 0, 0, 2, 256, PixelSimdLevel::kSse2, 1},
    {"soft rule step, scalar", 0, 0, 2, 256, PixelSimdLevel::kScalar, 2},
    {"soft rule step, SSE2", 0, 0, 2, 256, PixelSimdLevel::kSse2, 2},
};

// Run zeroes this, the presented hook set in main raises it, and Run turns the total into a step
// count.
std::atomic<int32_t> gPresents{0};

// The window and pictures for one screen size. They are allocated once and reused by each case,
// which keeps allocating them out of the timings.
struct Screen {
  EngineWindow window;
  GraphicLayer* layer = nullptr;
  Image rule;  // a diagonal ramp
  std::vector<uint32_t> old, copy;
  Screen(int32_t w, int32_t h) {
    window.clientWidth = w;
    window.clientHeight = h;
    ImageCreate(window.backBuffer, w, h, 32);
    ImageCreate(window.composition, w, h, 32);
    layer = GraphicLayerCreate(*window.layerList, 0);
    ImageCreate(layer->image, w, h, 32);
    layer->visible = 1;
    // The fixed seed gives the same pictures on each start. The shift leaves the top byte zero,
    // and the new picture is the 24-bit complement of the old one: 0x123456 faces 0xEDCBA9, so
    // every pixel changes.
    uint32_t noise = 5;
    old.resize(static_cast<size_t>(w) * h);
    copy.resize(old.size());
    for (size_t i = 0; i < old.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      old[i] = noise >> 8;
      layer->image.colourPixels()[i] = ~noise >> 8;
    }
    ImageCreate(rule, w, h, 32);
    // Dividing by w + h keeps the level below 255: at 640x480 the far corner gives 1118 * 255 /
    // 1120 = 254. The multiplication copies the level into the three low bytes, making a grey.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        rule.colourPixels()[rule.WordIndex(x, y)] = static_cast<uint32_t>((x + y) * 255 / (w + h)) * 0x010101u;
  }
  // ms per step of one run.
  double Run(const Case& c) {
    // Each run must start from the same old picture, whatever the previous one left in the back
    // buffer. This copy and the settings below come before the clock is read, so they are not
    // timed.
    std::memcpy(window.backBuffer.colourPixels(), old.data(), old.size() * 4);
    gAppSettings->TransitionWaitType = c.waitType;
    gAppSettings->gTransitionMode = c.mode;
    PixelSimdLevelSet(c.level);
    gPresents = 0;
    const auto start = std::chrono::steady_clock::now();
    if (c.rule) {
      ScreenUserTransition(window, c.rule, rule, c.ms, nullptr);
    } else {
      ScreenTransition(window, c.type, c.ms, nullptr);
    }
    const double ms = BenchMilliseconds(std::chrono::steady_clock::now() - start);
    // With 18 presents, 16 count as steps, so 3.2 ms becomes 0.2 ms per step. The lower bound of 1
    // avoids a zero or negative divisor when a run presents only once or twice.
    const int32_t steps = std::max(1, gPresents.load() - 2);  // less the window's and the final redraw
    return ms / steps;
  }
  double Copy() {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), window.backBuffer.colourPixels(), copy.size() * 4);
    return BenchMilliseconds(std::chrono::steady_clock::now() - start);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 5;
  // 14 is the length of the option's prefix. Text that is not a number reads as 0 and is raised to
  // 1, so each median has at least one sample.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--repetitions=", 14) == 0) repetitions = std::max(1, std::atoi(argv[i] + 14));
  // The settings must exist before Run writes through gAppSettings.
  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  LayerWindowGraphicsInstall();
  ClockUseVirtual(0);
  // Must be in place before the first Run, since without it each run would count as one step.
  gEngineWindowHooks.presented = [](EngineWindow&, const WindowRect*) { gPresents.fetch_add(1); };
  const int32_t sizes[2][2] = {{640, 480}, {1920, 1080}};
  const size_t caseCount = sizeof(kCases) / sizeof(kCases[0]);
  std::vector<std::vector<double>> results[2];
  std::vector<double> copies[2];
  for (int s = 0; s < 2; ++s) {
    Screen screen(sizes[s][0], sizes[s][1]);
    results[s].resize(caseCount);
    // Going through all cases in each repetition spreads a slow spell of the machine over the
    // table instead of charging it to one row.
    for (int r = 0; r < repetitions; ++r) {
      for (size_t c = 0; c < caseCount; ++c) results[s][c].push_back(screen.Run(kCases[c]));
      copies[s].push_back(screen.Copy());
    }
  }
  std::printf("%-34s %14s %14s\n", "ms per step (median)", "640x480", "1920x1080");
  for (size_t c = 0; c < caseCount; ++c)
    std::printf("%-34s %14.3f %14.3f\n", kCases[c].name, BenchMedian(results[0][c]), BenchMedian(results[1][c]));
  std::printf("%-34s %14.3f %14.3f\n", "copy of the whole screen (peer)", BenchMedian(copies[0]),
              BenchMedian(copies[1]));
  gEngineWindowHooks.presented = nullptr;
  LayerWindowGraphicsUninstall();
  AppSettingsDestroy();
  return 0;
}
