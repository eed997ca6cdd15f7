// Frames of the display device on the GL renderer (llvmpipe without a GPU):
// the reference scene of a story page as a layer list composed through the
// device, beside the same list composed in software; a game scene drawn with
// one batch per image, beside the same scene drawn with one draw per tile;
// the first upload of a 640x480 picture beside the bare texture upload; and
// the capture read-back beside a copy of the frame.
// Each frame includes the read-back of the back buffer. Runs are
// interleaved and the table shows the median of the repetitions.
//
//   gpu_bench [--repetitions=N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/d3d_tiles.h"
#include "graphics/display_device.h"
#include "graphics/display_state.h"
#include "graphics/graphic_layer.h"
#include "graphics/layer_compose.h"
#include "tools/bench_timing.h"
#include "tools/reference_scene.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

void Picture(Image& image, int32_t w, int32_t h, int32_t kind, uint32_t seed) {
  ImageCreate(image, w, h, 32);
  uint32_t noise = seed;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    noise = noise * 1664525u + 1013904223u;
    image.colourPixels()[i] = noise >> 8;
  }
  image.kind = kind;
  if (kind == kImageTransparent) {
    ImageMaskPlaneCreate(image);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int edge = std::abs(x - w / 2) - w / 3;
        image.secondPixels()[image.WordIndex(x, y)] = edge < 0 ? 0u : edge > 32 ? 0xFFu : edge * 8u;
      }
  }
  ImageChanged(image);
}

struct Scene {
  Image background, standing[3], window, glyphs;
};

// The scene of a story page: background, three standing pictures, the
// message window at transmittance 300 and 150 glyphs of 24 x 24, with a grey
// filter over the pictures below the window.
void SceneDraw(Scene& s) {
  D3DSceneBegin(0, 0, 0);
  D3DPixelShaderSet(kGpuProgramGrey);
  for (Image* image : {&s.background, &s.standing[0], &s.standing[1], &s.standing[2]}) ImageTilesEnsure(*image);
  ImageDrawTiles(s.background, 0, 0, 0, nullptr, kTileFilterPoint);
  for (int i = 0; i < 3; ++i) ImageDrawTiles(s.standing[i], -80.0f + 200 * i, 0, 0, nullptr, kTileFilterPoint);
  D3DPixelShaderSet(kGpuProgramTexture);
  ImageTilesEnsure(s.window);
  ImageDrawTiles(s.window, 24, 370, 300, nullptr, kTileFilterPoint);
  ImageTilesEnsure(s.glyphs);
  for (int g = 0; g < 150; ++g) {
    const int32_t gx = (g % 40) * 24, gy = (g / 40) * 24;
    const TileRect clip{gx % 960, gy, gx % 960 + 24, gy + 24};
    ImageDrawTilesPart(s.glyphs, 40.0f + (g % 25) * 22, 380.0f + (g / 25) * 14, clip, 0, nullptr, kTileFilterPoint);
  }
  D3DPresent();
}

// The same scene with one draw call for each tile.
void PerTileDraw(Image& image, float x, float y, float transmittance) {
  GpuDrawState state;
  state.program = D3DPixelShaderGet();
  state.texture = image.tileTexture;
  state.textureWidth = TileColumns(image) * 32;
  state.textureHeight = TileRows(image) * 32;
  std::memcpy(state.matrix, gSceneViewProjection.m, sizeof state.matrix);
  for (const Tile& tile : image.tiles) {
    GpuVertex quad[4];
    QuadBuild(quad, x + tile.x, y + tile.y, 32, 32, TileDiffuse(transmittance));
    for (GpuVertex& v : quad) v.tileX = static_cast<float>(tile.x), v.tileY = static_cast<float>(tile.y);
    GpuDrawQuads(state, quad, 4);
    GpuTargetBind(gBackBufferTarget);  // sends the draw out on its own
  }
}

void ScenePerTile(Scene& s) {
  D3DSceneBegin(0, 0, 0);
  D3DPixelShaderSet(kGpuProgramGrey);
  for (Image* image : {&s.background, &s.standing[0], &s.standing[1], &s.standing[2]}) ImageTilesEnsure(*image);
  PerTileDraw(s.background, 0, 0, 0);
  for (int i = 0; i < 3; ++i) PerTileDraw(s.standing[i], -80.0f + 200 * i, 0, 0);
  D3DPixelShaderSet(kGpuProgramTexture);
  ImageTilesEnsure(s.window);
  PerTileDraw(s.window, 24, 370, 300);
  ImageTilesEnsure(s.glyphs);
  for (int g = 0; g < 150; ++g) {
    const int32_t gx = (g % 40) * 24, gy = (g / 40) * 24;
    const TileRect clip{gx % 960, gy, gx % 960 + 24, gy + 24};
    ImageDrawTilesPart(s.glyphs, 40.0f + (g % 25) * 22, 380.0f + (g / 25) * 14, clip, 0, nullptr, kTileFilterPoint);
  }
  D3DPresent();
}

// The reference scene as a layer list.
struct LayerScene {
  GraphicLayerList list;
  Image glyph;
  Image target;
  LayerScene() {
    ImageCreate(target, kWidth, kHeight, 32);
    ReferenceSceneBuild(list, glyph, kWidth, kHeight);
  }
  void DeviceFrame() {
    D3DSceneBegin(0, 0, 0);
    GraphicLayerListCompose(list, target, kClipUnbounded, kLayerNumberHighest, kLayerNumberLowest, kComposeDirect3D);
    D3DPresent();
  }
  void SoftwareFrame() {
    // The processor's filters stand aside while the device is active.
    gDirect3DActive = false;
    GraphicLayerListCompose(list, target, PixelRect{0, 0, kWidth, kHeight}, kLayerNumberHighest, kLayerNumberLowest,
                            0);
    gDirect3DActive = true;
  }
};

template <typename F>
double Time(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return BenchMilliseconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 31;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--repetitions=")) {
      repetitions = std::max(1, std::atoi(arg.c_str() + 14));
    } else {
      std::fprintf(stderr, "usage: gpu_bench [--repetitions=N]\n");
      return 2;
    }
  }
  if (!DisplayInit(0, 1) || !gDirect3D) {
    std::fprintf(stderr, "gpu_bench: no GL context\n");
    return 1;
  }
  if (!D3DDeviceCreate(0x7777, kWidth, kHeight, false, false, false) || !Direct3DActive()) {
    std::fprintf(stderr, "gpu_bench: no device\n");
    return 1;
  }
  std::printf("renderer: %s\n", GpuRendererName());
  Scene scene;
  Picture(scene.background, kWidth, kHeight, kImageOpaque, 1);
  for (int i = 0; i < 3; ++i) Picture(scene.standing[i], 400, 480, kImageTransparent, 2 + i);
  Picture(scene.window, 592, 96, kImageTransparent, 5);
  Picture(scene.glyphs, 960, 96, kImageTransparent, 6);
  SceneDraw(scene);  // first uploads
  LayerScene layers;
  layers.DeviceFrame();
  Image upload;
  Picture(upload, kWidth, kHeight, kImageOpaque, 7);
  std::vector<uint32_t> raw(static_cast<size_t>(kWidth) * kHeight, 0xFF808080u);
  std::vector<uint32_t> frameCopy(raw.size());
  uint32_t bareTexture = 0;
  {
    GpuContextScope scope;
    bareTexture = GpuTextureCreate(kWidth, kHeight);
  }
  std::vector<double> listDevice, listSoftware, batched, perTile, uploads, bareUploads, captures, copies;
  for (int r = 0; r < repetitions; ++r) {
    listDevice.push_back(Time([&] { layers.DeviceFrame(); }));
    listSoftware.push_back(Time([&] { layers.SoftwareFrame(); }));
    batched.push_back(Time([&] { SceneDraw(scene); }));
    perTile.push_back(Time([&] { ScenePerTile(scene); }));
    uploads.push_back(Time([&] {
      GpuContextScope scope;
      ImageChanged(upload);
      ImageTilesEnsure(upload);
    }));
    bareUploads.push_back(Time([&] {
      GpuContextScope scope;
      GpuTextureUpload(bareTexture, 0, 0, kWidth, kHeight, raw.data());
    }));
    captures.push_back(Time([&] {
      GpuContextScope scope;
      GpuTargetRead(gBackBufferTarget, gPresentedFrame.colourPixels());
    }));
    copies.push_back(Time([&] { std::memcpy(frameCopy.data(), raw.data(), raw.size() * 4); }));
  }
  {
    GpuContextScope scope;
    GpuTextureRelease(bareTexture);
  }
  std::printf("%-40s %12s %12s %8s\n", "case", "ours (ms)", "peer (ms)", "ratio");
  auto row = [](const char* name, const std::vector<double>& a, const std::vector<double>& b) {
    const double x = BenchMedian(a), y = BenchMedian(b);
    std::printf("%-40s %12.3f %12.3f %7.3fx\n", name, x, y, x / y);
  };
  row("layer list frame: device / software", listDevice, listSoftware);
  row("scene frame: batched / per tile", batched, perTile);
  row("640x480 upload: tiles / bare texture", uploads, bareUploads);
  row("capture read-back / frame memcpy", captures, copies);
  std::printf("(medians of %d interleaved repetitions)\n", repetitions);
  layers.list.snapshot.reset();
  GraphicLayerListClear(layers.list);
  DisplayShutdown();
  return 0;
}
