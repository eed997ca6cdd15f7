// A reference scene composed whole: an opaque background, three standing
// pictures with soft edges, a message window at transmittance 300 with 150
// glyphs, a grey filter over all. Beside it pixman composing the same stack
// (the grey filter has no pixman equivalent and is left out there) and
// memcpy of one frame; then the rotation and scale caches beside pixman with
// a transform. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/graphic_layer.h"
#include "graphics/layer_compose.h"
#include "tools/reference_scene.h"

namespace {

// One stack of layers in two forms: the layer list with its target for our own compositor, and
// parallel vectors of ready pixman images for the peer. The constructor prepares both, so the
// timed loops only compose.
struct Scene {
  GraphicLayerList list;
  Image target;
  Image glyph;
  std::vector<uint32_t> copy;
  // pixman: premultiplied sources with component-alpha masks (opacity = 255 - transparency).
  std::vector<std::vector<uint32_t>> pixBits;
  // Entry i of the sources, the masks and pixAt belongs to one draw. A null mask marks a picture
  // to be copied, not blended.
  std::vector<pixman_image_t*> pixSources, pixMasks;
  std::vector<std::pair<int32_t, int32_t>> pixAt;
  pixman_image_t* pixTarget = nullptr;
  // The pixels behind pixTarget, which keeps a bare pointer to them, so this must not be resized
  // once the image exists.
  std::vector<uint32_t> pixTargetBits;

  Scene(int32_t w, int32_t h) {
    ImageCreate(target, w, h, 32);
    copy.resize(static_cast<size_t>(w) * h);
    ReferenceSceneBuild(list, glyph, w, h);

    pixTargetBits.resize(static_cast<size_t>(w) * h);
    pixTarget = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, pixTargetBits.data(), w * 4);
    // ComposePixman draws in the order of the calls made here, so this walk decides what covers
    // what. A layer's sprites follow its own picture and therefore lie on top of it.
    for (GraphicLayer* layer = list.first; layer; layer = layer->next) {
      if (layer->image.kind == kFilterGrey) continue;
      AddPixman(layer->image, static_cast<int32_t>(layer->x), static_cast<int32_t>(layer->y),
                layer->transmittance, 1);
      for (int32_t i = 0; i < layer->slotCount; ++i) {
        const Sprite& s = *layer->slots[static_cast<size_t>(i)];
        // Sprite positions are relative to their layer. The glyphs are added at transmittance 0,
        // so they stay at full strength over the half-clear window.
        AddPixman(glyph, static_cast<int32_t>(layer->x) + s.x, static_cast<int32_t>(layer->y) + s.y, 0, 0);
      }
    }
  }
  // A source (made once per picture) and where it goes.
  void AddPixman(const Image& image, int32_t x, int32_t y, double transmittance, int shareKey) {
    (void)shareKey;
    const int32_t w = image.width, h = image.height;
    const double opacity = 1.0 - transmittance / 1000.0;
    std::vector<uint32_t> colour(static_cast<size_t>(w) * h), mask(static_cast<size_t>(w) * h);
    for (int32_t i = 0; i < w * h; ++i) {
      // With alpha forced to 255 a colour equals its premultiplied form, so no multiplication is
      // needed.
      colour[static_cast<size_t>(i)] = image.colourPixels()[i] | 0xFF000000u;
      const uint32_t t = image.secondPixels() ? image.secondPixels()[i] : 0;
      uint32_t m = 0;
      // Each channel keeps its own opacity. At transmittance 300 the factor is 0.7, so a
      // transparency byte of 0 gives 178 and one of 128 gives 127 * 0.7, cut to 88.
      for (int c = 0; c < 3; ++c) m |= static_cast<uint32_t>((255 - ((t >> (8 * c)) & 0xFF)) * opacity) << (8 * c);
      mask[static_cast<size_t>(i)] = m | (static_cast<uint32_t>((255 - (t & 0xFF)) * opacity) << 24);
    }
    // Growing pixBits moves the inner vectors but not their heap buffers, so the pointers already
    // handed to pixman stay valid.
    pixBits.push_back(std::move(colour));
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixBits.back().data(), w * 4);
    pixman_image_t* msk = nullptr;
    if (image.kind == kImageTransparent) {
      pixBits.push_back(std::move(mask));
      msk = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixBits.back().data(), w * 4);
      // Without this pixman would use only the mask's alpha for all channels and lose the separate
      // red, green and blue values.
      pixman_image_set_component_alpha(msk, 1);
    }
    pixSources.push_back(src);
    pixMasks.push_back(msk);
    pixAt.push_back({x, y});
  }
  void ComposePixman() {
    for (size_t i = 0; i < pixSources.size(); ++i) {
      pixman_image_t* src = pixSources[i];
      const int32_t w = pixman_image_get_width(src), h = pixman_image_get_height(src);
      // OVER with a component mask blends each channel as source * m + target * (1 - m). SRC
      // overwrites the target and ignores what lay there.
      pixman_image_composite32(pixMasks[i] ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, src, pixMasks[i], pixTarget, 0, 0, 0, 0,
                               pixAt[i].first, pixAt[i].second, w, h);
    }
  }
};

Scene& SceneFor(int32_t w, int32_t h) {
  // Scenes are kept between calls because the library may run a benchmark function several times.
  // There are two slots, one for width 800 and one for any other width, so a third size needs a
  // slot of its own.
  static std::unique_ptr<Scene> scenes[2];
  auto& scene = scenes[w == 800 ? 1 : 0];
  if (!scene) scene = std::make_unique<Scene>(w, h);
  return *scene;
}

void ComposeOurs(benchmark::State& state) {
  Scene& scene = SceneFor(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const PixelRect all{0, 0, scene.target.width, scene.target.height};
  for (auto _ : state) {
    GraphicLayerListCompose(scene.list, scene.target, all, kLayerNumberHighest, kLayerNumberLowest, 0);
    // Makes the compiler treat the written pixels as read, so the work cannot be dropped.
    benchmark::ClobberMemory();
  }
}

void ComposePixman(benchmark::State& state) {
  Scene& scene = SceneFor(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    scene.ComposePixman();
    benchmark::ClobberMemory();
  }
}

void FrameMemcpy(benchmark::State& state) {
  Scene& scene = SceneFor(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    std::memcpy(scene.copy.data(), scene.target.colourPixels(), scene.copy.size() * 4);
    benchmark::ClobberMemory();
  }
}

struct Transformed {
  GraphicLayer layer;
  std::vector<uint32_t> srcBits, dstBits;
  pixman_image_t* src = nullptr;
  pixman_image_t* dst = nullptr;
  int32_t dw = 0, dh = 0;
  // The flag chooses only the size of the destination; the 640 x 480 source is the same either
  // way.
  Transformed(bool rotate) {
    ReferencePicture(layer.image, 640, 480, kImageOpaque, 5);
    srcBits.assign(layer.image.colourPixels(), layer.image.colourPixels() + 640 * 480);
    src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 640, 480, srcBits.data(), 640 * 4);
    if (rotate) {
      // The diagonal is 800, so the square is 801 on a side and holds the picture at any angle.
      dw = dh = static_cast<int32_t>(std::sqrt(640.0 * 640 + 480 * 480) + 1);
    } else {
      dw = 960;
      dh = 720;
    }
    dstBits.resize(static_cast<size_t>(dw) * dh);
    // The destination has alpha because pixels that map outside the source come out transparent,
    // as in the corners of a rotation.
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, dw, dh, dstBits.data(), dw * 4);
  }
};

void RotationCache(benchmark::State& state) {
  static Transformed t(true);
  double angle = 250;
  for (auto _ : state) {
    t.layer.rotationAngle = (angle += 1e-3);  // a new key each time: rebuilt
    benchmark::DoNotOptimize(GraphicLayerTransformed(t.layer));
  }
}

void RotationPixman(benchmark::State& state) {
  static Transformed t(true);
  pixman_transform_t m;
  pixman_transform_init_identity(&m);
  // The angle counts thousandths of a half turn, so 250 is 45 degrees.
  const double theta = 250 * M_PI / 1000;
  // A pixman transform leads from destination to source, and each call adds a step after the
  // earlier ones: centre to origin, turn, then origin to the source's centre. The destination
  // point (400.5, 400.5) becomes (0, 0) and ends at (320, 240).
  pixman_transform_translate(&m, nullptr, pixman_double_to_fixed(-t.dw / 2.0), pixman_double_to_fixed(-t.dh / 2.0));
  pixman_transform_rotate(&m, nullptr, pixman_double_to_fixed(std::cos(theta)), pixman_double_to_fixed(std::sin(theta)));
  pixman_transform_translate(&m, nullptr, pixman_double_to_fixed(320), pixman_double_to_fixed(240));
  pixman_image_set_transform(t.src, &m);
  pixman_image_set_filter(t.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, t.src, nullptr, t.dst, 0, 0, 0, 0, 0, 0, t.dw, t.dh);
    benchmark::ClobberMemory();
  }
}

void ScaleCache(benchmark::State& state) {
  static Transformed t(false);
  t.layer.scaleOn = 1;
  double scale = 1.5;
  for (auto _ : state) {
    // The tiny step gives a new value each time yet leaves the workload almost constant: 1000
    // iterations add only 1e-6 to the scale.
    t.layer.scaleX = t.layer.scaleY = (scale += 1e-9);
    benchmark::DoNotOptimize(GraphicLayerTransformed(t.layer));
  }
}

void ScalePixman(benchmark::State& state) {
  static Transformed t(false);
  pixman_transform_t m;
  // The inverse of the enlargement, since the mapping runs from destination to source: column 960
  // lands on 640.
  pixman_transform_init_scale(&m, pixman_double_to_fixed(1 / 1.5), pixman_double_to_fixed(1 / 1.5));
  pixman_image_set_transform(t.src, &m);
  pixman_image_set_filter(t.src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, t.src, nullptr, t.dst, 0, 0, 0, 0, 0, 0, t.dw, t.dh);
    benchmark::ClobberMemory();
  }
}

}  // namespace

// The pairs arrive as state.range(0) and state.range(1), and their two widths match the two slots
// of SceneFor.
BENCHMARK(ComposeOurs)->Args({640, 480})->Args({800, 600})->Unit(benchmark::kMillisecond);
BENCHMARK(ComposePixman)->Args({640, 480})->Args({800, 600})->Unit(benchmark::kMillisecond);
BENCHMARK(FrameMemcpy)->Args({640, 480})->Args({800, 600})->Unit(benchmark::kMillisecond);
BENCHMARK(RotationCache)->Unit(benchmark::kMillisecond);
BENCHMARK(RotationPixman)->Unit(benchmark::kMillisecond);
BENCHMARK(ScaleCache)->Unit(benchmark::kMillisecond);
BENCHMARK(ScalePixman)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
