// Throughput of the software pixel operations over whole game screens, at
// each kernel level, next to memcpy of the same bytes and to pixman doing
// the nearest equivalent work. Ends with a table in megapixels per second:
// the median of the repetitions, which run shuffled among each other (5 of
// them unless --benchmark_repetitions says otherwise).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"

namespace {

// Name() gives the last part of a benchmark's name, for example "640x480". The reporter looks its
// columns up by exactly that text, so the format and the column strings must change together.
struct ScreenSize {
  int32_t width, height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
// The widths must differ, because SceneFor finds its pictures by width alone.
constexpr ScreenSize kSizes[] = {{640, 480}, {800, 600}};

// Advances the caller's state and returns it. The unsigned arithmetic wraps at 32 bits, so the
// same seed gives the same pictures in every run.
uint32_t Noise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// Pictures of one screen size: colour planes with varied content and a
// transparency plane like a standing picture's: opaque inside, transparent
// outside, soft at the edges.
struct Scene {
  Image src, dst, weight;
  std::vector<uint32_t> bytes;  // memcpy target
  explicit Scene(ScreenSize size) {
    const int32_t w = size.width, h = size.height;
    ImageCreate(src, w, h, 32);
    ImageCreate(dst, w, h, 32);
    ImageCreate(weight, w, h, 32);
    ImageMaskPlaneCreate(src);
    uint32_t state = 7;
    for (int32_t i = 0; i < w * h; ++i) {
      src.colourPixels()[i] = Noise(state);
      dst.colourPixels()[i] = Noise(state);
      const int32_t x = i % w;
      const int32_t edge = std::abs(x - w / 2) - w / 4;  // distance outside the figure
      // Counts transparency, so 0 is opaque. On a 640 wide screen x = 320 gives edge -160 and
      // level 0, x = 160 gives edge 0 and 16 * 255 / 32 = 127, and x = 0 gives edge 160 and level
      // 255.
      const uint32_t level = edge < -16 ? 0 : edge > 16 ? 255 : static_cast<uint32_t>((edge + 16) * 255 / 32);
      src.secondPixels()[i] = level * 0x010101u;
      weight.colourPixels()[i] = (i / w) % 3 == 0 ? 0x00FFFFFF : 0x00A0A0A0;
    }
    bytes.resize(static_cast<size_t>(w) * h);
  }
  int64_t Pixels() const { return int64_t{src.width} * src.height; }
};

// Builds the pictures on first use and keeps them until the program ends. The benchmark bodies
// hold references to a scene, so it must not be dropped or replaced. Benchmarks of one size share
// it, including what an earlier one left in the destination.
Scene& SceneFor(ScreenSize size) {
  static std::map<int32_t, std::unique_ptr<Scene>> scenes;
  auto& scene = scenes[size.width];
  if (!scene) scene = std::make_unique<Scene>(size);
  return *scene;
}

// The level the processor's best kernels have; the benchmarks of one level
// choose theirs inside their body, the others run at this one.
const PixelSimdLevel kBestLevel = PixelSimdLevelActive();

// The name is operation/level/size. The reporter cuts it at the last slash, so the size must stay
// last and hold no slash. The body runs long after this call returns, so it must not refer to
// locals of the registering function.
void Register(const std::string& op, const std::string& level, ScreenSize size, int64_t pixels,
              std::function<void()> body) {
  benchmark::RegisterBenchmark((op + "/" + level + "/" + size.Name()).c_str(),
                               [body, pixels](benchmark::State& state) {
                                 // An earlier benchmark may have left a lower level set, and the
                                 // runs come in shuffled order, so each starts from the best one.
                                 // Bodies that measure a certain level override it inside the
                                 // loop.
                                 PixelSimdLevelSet(kBestLevel);
                                 for (auto _ : state) {
                                   body();
                                   benchmark::ClobberMemory();
                                 }
                                 // The library divides this total by the measured time to give
                                 // items_per_second, which the reporter reads. 1000 iterations
                                 // over 640x480 count 307,200,000 pixels.
                                 state.SetItemsProcessed(state.iterations() * pixels);
                               })
      ->Unit(benchmark::kMicrosecond);
}

const char* LevelName(PixelSimdLevel level) { return PixelKernelsFor(level)->name; }

void RegisterOwn(ScreenSize size) {
  Scene& s = SceneFor(size);
  const int32_t w = size.width, h = size.height;
  Register("memcpy", "-", size, s.Pixels(),
           [&s] { std::memcpy(s.bytes.data(), s.src.colourPixels(), s.bytes.size() * 4); });
  Register("blit kind 1 t=0 (copy)", "-", size, s.Pixels(), [&s, w, h] {
    // Each blit body sets the kind itself, since the source is shared and the benchmark run just
    // before may have left another one.
    s.src.kind = kImageOpaque;
    ImageBlit(s.dst, 0, 0, s.src, 0, 0, w, h, 0);
  });
  struct LevelOp {
    const char* name;
    std::function<void()> body;
  };
  const LevelOp ops[] = {
      {"blit kind 1 t=128", [&s, w, h] { s.src.kind = kImageOpaque; ImageBlit(s.dst, 0, 0, s.src, 0, 0, w, h, 128); }},
      {"blit kind 2 t=0", [&s, w, h] { s.src.kind = kImageTransparent; ImageBlit(s.dst, 0, 0, s.src, 0, 0, w, h, 0); }},
      {"blit kind 2 t=100",
       [&s, w, h] { s.src.kind = kImageTransparent; ImageBlit(s.dst, 0, 0, s.src, 0, 0, w, h, 100); }},
      {"blit kind 3 (key)", [&s, w, h] { s.src.kind = kImageColourKey; ImageBlit(s.dst, 0, 0, s.src, 0, 0, w, h, 0); }},
      {"blit kind 4 (add)", [&s, w, h] { s.src.kind = kImageAdditive; ImageBlit(s.dst, 0, 0, s.src, 0, 0, w, h, 0); }},
      {"blit kind 5 (subtract)",
       [&s, w, h] { s.src.kind = kImageSubtractive; ImageBlit(s.dst, 0, 0, s.src, 0, 0, w, h, 0); }},
      {"darken kind 2 t=100",
       [&s, w, h] { s.src.kind = kImageTransparent; ImageBlitDarken(s.dst, 0, 0, s.src, 0, 0, w, h, 100); }},
      {"weighted kind 2 t=100",
       [&s, w, h] {
         s.src.kind = kImageTransparent;
         ImageBlitWeighted(s.dst, 0, 0, s.src, 0, 0, w, h, 100, s.weight);
       }},
  };
  for (const LevelOp& op : ops) {
    for (PixelSimdLevel level : {PixelSimdLevel::kScalar, PixelSimdLevel::kSse2, PixelSimdLevel::kAvx2}) {
      // Without kernels for this level it is skipped here, before LevelName reads the name through
      // the same pointer.
      if (!PixelKernelsFor(level)) continue;
      // op refers to an element of a local array, so the lambda needs its own copy of the function
      // to outlive this call.
      auto body = op.body;
      Register(op.name, LevelName(level), size, s.Pixels(), [level, body] {
        PixelSimdLevelSet(level);
        body();
      });
    }
  }
  for (PixelSimdLevel level : {PixelSimdLevel::kScalar, PixelSimdLevel::kSse2, PixelSimdLevel::kAvx2,
                               PixelSimdLevel::kAvx512}) {
    if (!PixelKernelsFor(level)) continue;
    Register("filter sepia", LevelName(level), size, s.Pixels(), [&s, w, h, level] {
      PixelSimdLevelSet(level);
      ImageFilterSepia(s.dst, {0, 0, w, h});
    });
  }
  Register("filter grey", "-", size, s.Pixels(), [&s, w, h] { ImageFilterGrey(s.dst, {0, 0, w, h}); });
  Register("filter negative", "-", size, s.Pixels(), [&s, w, h] { ImageFilterNegative(s.dst, {0, 0, w, h}); });
  // Stretches count destination pixels.
  Register("stretch to half", "-", size, s.Pixels() / 4, [&s, w, h] {
    s.src.kind = kImageOpaque;
    ImageStretchBlit(s.dst, 0, 0, w / 2, h / 2, s.src, 0, 0, w, h);
  });
  Register("stretch to double (visible quarter)", "-", size, s.Pixels(), [&s, w, h] {
    s.src.kind = kImageOpaque;
    // The target of 1280x960 is four times the area of a 640x480 destination, so only the w * h
    // pixels that fit are counted.
    ImageStretchBlit(s.dst, 0, 0, w * 2, h * 2, s.src, 0, 0, w, h);
  });
}

// pixman works on its own image handles over the same pixels.
struct PixmanScene {
  // src, dst and mask point at the scene's pixels, which pixman neither copies nor frees, so the
  // scene must outlive them. half lies over halfPixels, which must not be resized afterwards.
  pixman_image_t *src, *dst, *mask, *half;
  std::vector<uint32_t> halfPixels;
  explicit PixmanScene(Scene& s) {
    const int32_t w = s.src.width, h = s.src.height;
    // The stride is in bytes, four for each pixel. With a8r8g8b8 the noise in the top byte acts as
    // alpha, whereas x8r8g8b8 ignores that byte in the destination.
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, s.src.colourPixels(), w * 4);
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, s.dst.colourPixels(), w * 4);
    mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, s.src.secondPixels(), w * 4);
    halfPixels.resize(static_cast<size_t>(w / 2) * (h / 2));
    half = pixman_image_create_bits(PIXMAN_x8r8g8b8, w / 2, h / 2, halfPixels.data(), (w / 2) * 4);
  }
};

void RegisterPixman(ScreenSize size) {
  Scene& s = SceneFor(size);
  auto* p = new PixmanScene(s);  // lives for the whole run
  const int32_t w = size.width, h = size.height;
  Register("blit kind 1 t=0 (copy)", "pixman SRC", size, s.Pixels(),
           [p, w, h] { pixman_image_composite32(PIXMAN_OP_SRC, p->src, nullptr, p->dst, 0, 0, 0, 0, 0, 0, w, h); });
  pixman_color_t grey = {0x8000, 0x8000, 0x8000, 0x8000};
  pixman_image_t* solid = pixman_image_create_solid_fill(&grey);
  Register("blit kind 1 t=128", "pixman OVER solid mask", size, s.Pixels(), [p, solid, w, h] {
    pixman_image_composite32(PIXMAN_OP_OVER, p->src, solid, p->dst, 0, 0, 0, 0, 0, 0, w, h);
  });
  Register("blit kind 2 t=0", "pixman OVER component alpha", size, s.Pixels(), [p, w, h] {
    // Makes pixman use the mask's colour bytes as separate weights for the three channels. Without
    // it only the alpha byte would count, and that is zero in this plane.
    pixman_image_set_component_alpha(p->mask, 1);
    pixman_image_composite32(PIXMAN_OP_OVER, p->src, p->mask, p->dst, 0, 0, 0, 0, 0, 0, w, h);
  });
  Register("blit kind 4 (add)", "pixman ADD", size, s.Pixels(),
           [p, w, h] { pixman_image_composite32(PIXMAN_OP_ADD, p->src, nullptr, p->dst, 0, 0, 0, 0, 0, 0, w, h); });
  // Scaled copies: the source shown at the scale given, over the destination.
  const auto scaled = [p](pixman_image_t* out, pixman_fixed_t inverse, int32_t width, int32_t height) {
    pixman_transform_t scale;
    // pixman maps destination coordinates back to the source, so the factor is the inverse of the
    // visible scale: 2 for halving, where destination column 10 reads near source column 20, and
    // 0.5 for doubling.
    pixman_transform_init_scale(&scale, inverse, inverse);
    pixman_image_set_transform(p->src, &scale);
    pixman_image_set_filter(p->src, PIXMAN_FILTER_GOOD, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, p->src, nullptr, out, 0, 0, 0, 0, 0, 0, width, height);
    // The unscaled benchmarks use the same source handle and may run next, so the transform and
    // filter are put back each time.
    pixman_image_set_transform(p->src, nullptr);
    pixman_image_set_filter(p->src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  };
  Register("stretch to half", "pixman SRC scaled, GOOD filter", size, s.Pixels() / 4,
           [p, w, h, scaled] { scaled(p->half, pixman_int_to_fixed(2), w / 2, h / 2); });
  Register("stretch to double (visible quarter)", "pixman SRC scaled, GOOD filter", size, s.Pixels(),
           [p, w, h, scaled] { scaled(p->dst, pixman_double_to_fixed(0.5), w, h); });
}

// The usual console output, then one table: operation and level down,
// screen sizes across, megapixels per second in the cells.
class MegapixelReporter : public benchmark::ConsoleReporter {
 public:
  // Passes the runs on to the console output first, then stores the rate of a plain single run or
  // a median. Other aggregates, such as the mean, are passed over.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // One repetition: its own run; several: their median.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      const auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      std::string name = run.run_name.str();
      // "filter grey/-/640x480" splits into the row "filter grey/-" and the column "640x480".
      const size_t sizeAt = name.rfind('/');
      const std::string row = name.substr(0, sizeAt), size = name.substr(sizeAt + 1);
      // Rows in the order of registration, whatever order the runs came in.
      const auto known = rank_.find(row);
      // A row has one family for each screen size. The smallest index wins, so the row stands
      // where its first size was registered.
      rank_[row] = known == rank_.end() ? run.family_index : std::min(known->second, run.family_index);
      rates_[row][size] = rate->second.value / 1e6;
      repetitions_ = std::max<int64_t>(repetitions_, run.repetitions);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The map hands out its rows by name, so they are sorted again by rank. The names come from
    // rank_ itself, so the lookups in the comparison add no entries.
    std::vector<std::string> order;
    for (const auto& [row, rank] : rank_) order.push_back(row);
    std::sort(order.begin(), order.end(), [this](const std::string& a, const std::string& b) { return rank_[a] < rank_[b]; });
    std::printf("\n%-66s %12s %12s\n", "operation / level (Mpix/s)", "640x480", "800x600");
    std::printf("(median of %lld repetitions)\n", static_cast<long long>(repetitions_));
    for (const std::string& row : order) {
      std::printf("%-66s", row.c_str());
      // These strings, like the heading, must match ScreenSize::Name(). A size added to kSizes
      // gets no column until it is listed here too.
      for (const char* size : {"640x480", "800x600"}) {
        const auto it = rates_[row].find(size);
        // A size with no stored rate, for instance one left out by --benchmark_filter, shows a
        // dash.
        if (it == rates_[row].end()) {
          std::printf(" %12s", "-");
        } else {
          std::printf(" %12.0f", it->second);
        }
      }
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, int64_t> rank_;
  std::map<std::string, std::map<std::string, double>> rates_;
  int64_t repetitions_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  // Shuffled repetitions and their aggregates unless the command line chooses.
  std::vector<char*> args(argv, argv + argc);
  // Compares only the start of an argument, so "--benchmark_repetitions" also finds
  // "--benchmark_repetitions=9".
  const auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i) {
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    }
    return false;
  };
  // Arrays instead of string literals, because args holds pointers to writable characters. They
  // live until main returns.
  char repetitions[] = "--benchmark_repetitions=5";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  char minTime[] = "--benchmark_min_time=0.1";
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
  if (!given("--benchmark_report_aggregates_only")) args.push_back(aggregatesOnly);
  if (!given("--benchmark_min_time")) args.push_back(minTime);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  // Initialize takes out the flags it knows and lowers argc, so whatever remains after the
  // program's name is unknown and ends the run.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (ScreenSize size : kSizes) {
    RegisterOwn(size);
    RegisterPixman(size);
  }
  MegapixelReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
