// Glyphs per second of the text rasteriser at 24 pixels, per effect, and
// one page of 150 characters with the smooth effect. The peer draws the
// same characters straight with FreeType's own smoothing at 24 pixels,
// without the 4x supersampling.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "graphics/font_record.h"
#include "platform/fonts/font_faces.h"
#include "platform/fonts/font_text_decode.h"
#include "shell/app_settings.h"

namespace {

// The array includes the terminating zero, which Setup copies along with the name.
constexpr char kMsGothic[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";

// Hiragana and the first kanji: 600 distinct double-byte characters.
const std::vector<std::string>& Characters() {
  static const std::vector<std::string> characters = [] {
    std::vector<std::string> out;
    for (uint32_t code = 0x829F; out.size() < 600 && code < 0x9FFC; ++code) {
      const uint32_t trail = code & 0xFF;
      // Skips values that cannot be a trail byte. After 0x82FC the next code to pass this test is
      // 0x8340.
      if (trail < 0x40 || trail == 0x7F || trail > 0xFC) continue;
      // A code that decodes to 0 has no character and is left out.
      if (!Cp932CharDecode(code)) continue;
      out.push_back({static_cast<char>(code >> 8), static_cast<char>(trail)});
    }
    return out;
  }();
  return characters;
}

struct Setup {
  // Declared before the record that is initialised with it, so it is built first and destroyed
  // last.
  FontSlot slot;
  FontRecord record;
  Setup() {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    FontRecordInit(record, slot);
    // Done after FontRecordInit, so this name is the one left standing in the slot.
    std::copy(kMsGothic, kMsGothic + sizeof kMsGothic, slot.font.faceName.begin());
  }
};

Setup& Shared() {
  // Built on the first call and shared by the benchmarks, so the settings are created once and
  // outside the timed loops.
  static Setup setup;
  return setup;
}

void GlyphPerEffect(benchmark::State& state) {
  FontRecord& record = Shared().record;
  const std::vector<std::string>& characters = Characters();
  const int32_t effect = static_cast<int32_t>(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    std::unique_ptr<Image> glyph =
        FontRecordRasterizeGlyph(record, characters[i++ % characters.size()], effect, 0x00FFFFFF, 0, 0);
    benchmark::DoNotOptimize(glyph.get());
  }
  // One glyph per iteration, so the reported items per second are glyphs per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GlyphPerEffect)->ArgName("effect")->DenseRange(1, 4);

void PageOf150Smooth(benchmark::State& state) {
  FontRecord& record = Shared().record;
  const std::vector<std::string>& characters = Characters();
  size_t start = 0;
  for (auto _ : state) {
    for (int k = 0; k < 150; ++k) {
      // 7 and 600 share no factor, so the 150 characters of a page are all different; k = 86 gives
      // 602 and wraps to index 2.
      std::unique_ptr<Image> glyph = FontRecordRasterizeGlyph(
          record, characters[(start + k * 7) % characters.size()], kTextEffectSmooth, 0x00FFFFFF, 0, 0);
      benchmark::DoNotOptimize(glyph.get());
    }
    start += 150;
  }
  state.SetItemsProcessed(state.iterations() * 150);
}
BENCHMARK(PageOf150Smooth)->Unit(benchmark::kMillisecond);

// Peer: FreeType's own anti-aliased rendering at 24 pixels, glyph by glyph.
void PeerFreeTypeSmooth24(benchmark::State& state) {
  const std::optional<FontFaceFile> file = FontFaceResolve(kMsGothic, 400);
  FT_Library library;
  FT_Face face;
  // The order matters: each test runs only if those before it succeeded, so the file is not read
  // when empty and no face is opened without a library.
  if (!file || FT_Init_FreeType(&library) || FT_New_Face(library, file->path.c_str(), file->index, &face)) {
    state.SkipWithError("no face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 24);
  std::vector<uint32_t> codes;
  // Decoding happens before timing. The casts to uint8_t keep a byte such as 0x82 from turning
  // negative where char is signed.
  for (const std::string& c : Characters())
    codes.push_back(Cp932CharDecode(static_cast<uint8_t>(c[0]) << 8 | static_cast<uint8_t>(c[1])));
  size_t i = 0;
  for (auto _ : state) {
    // The bitmap lives in the face's single glyph slot and is overwritten by the next call.
    FT_Load_Char(face, codes[i++ % codes.size()], FT_LOAD_RENDER);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
  state.SetItemsProcessed(state.iterations());
  // The face goes first, because closing the library also destroys the faces still open in it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(PeerFreeTypeSmooth24);

}  // namespace

int main(int argc, char** argv) {
  // Shuffled repetitions and their medians unless the command line chooses.
  std::vector<char*> args(argv, argv + argc);
  // Compares only the flag's prefix, so any value after it counts as given. It reads argc and argv
  // by reference and must be called before they are replaced below.
  const auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
  };
  char repetitions[] = "--benchmark_repetitions=7";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
  if (!given("--benchmark_report_aggregates_only")) args.push_back(aggregatesOnly);
  argc = static_cast<int>(args.size());
  // Added after argc is taken, so the closing null is not counted. data() is fetched last because
  // growth can move the array.
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
