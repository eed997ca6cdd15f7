// Layer lists composed through the display device: the filter program of the
// nearest visible filter layer, hidden layers and transmittance, sprites
// with their layer's place and transform, tinted original-font glyphs, the
// number range, the particle flag and the capture.
#include "graphics/layer_compose_d3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/d3d_tiles.h"
#include "graphics/layer_compose.h"
#include "graphics/particle_state.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

constexpr int32_t kWidth = 64, kHeight = 48;

class LayerComposeD3DTest : public GpuDisplayTest {
 protected:
  void SetUp() override {
    GpuDisplayTest::SetUp();
    DeviceMake(kWidth, kHeight);
  }
  void TearDown() override {
    ImageClear(gOriginalFontImage);
    gParticleLayers.fill(-1);
    GpuDisplayTest::TearDown();
  }
  static void Solid(Image& image, int32_t w, int32_t h, uint32_t colour, int32_t kind = kImageOpaque) {
    ASSERT_TRUE(ImageCreate(image, w, h, 32));
    ImageFill(image, colour);
    image.kind = kind;
    if (kind == kImageTransparent) {
      ASSERT_TRUE(ImageMaskPlaneCreate(image));
    }
  }
  static GraphicLayer* Layer(GraphicLayerList& list, int32_t number, int32_t w, int32_t h, uint32_t colour,
                             double x = 0, double y = 0) {
    GraphicLayer* layer = GraphicLayerCreate(list, number);
    Solid(layer->image, w, h, colour);
    layer->x = x;
    layer->y = y;
    layer->visible = 1;
    return layer;
  }
  static GraphicLayer* Filter(GraphicLayerList& list, int32_t number, int32_t kind) {
    GraphicLayer* layer = GraphicLayerCreate(list, number);
    layer->image.kind = kind;
    layer->visible = 1;
    return layer;
  }
  static Sprite* AddSprite(GraphicLayer& layer, Image& source, int32_t x, int32_t y, WindowRect rect) {
    auto sprite = std::make_unique<Sprite>();
    sprite->visible = 1;
    sprite->x = x;
    sprite->y = y;
    sprite->width = rect.right - rect.left;
    sprite->height = rect.bottom - rect.top;
    sprite->sourceRect = rect;
    sprite->sourceImage = &source;
    return GraphicLayerSpriteAdd(layer, std::move(sprite));
  }
  static void Frame(GraphicLayerList& list, int32_t maxNumber = kLayerNumberHighest,
                    int32_t minNumber = kLayerNumberLowest, uint32_t flags = kComposeDirect3D) {
    Image unused;
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    EXPECT_TRUE(GraphicLayerListCompose(list, unused, kClipUnbounded, maxNumber, minNumber, flags));
    ASSERT_TRUE(D3DPresent());
  }
  static uint32_t At(int32_t x, int32_t y) { return GpuDisplayTest::Frame(x, y) & 0xFFFFFFu; }
};

// A grey filter numbered 50 greys the layers below it and its own sprites;
// the layer above keeps its colours; only the nearest filter counts, and an
// invisible one none.
TEST_F(LayerComposeD3DTest, NearestVisibleFilterColoursTheLayersBelowIt) {
  GraphicLayerList list;
  Layer(list, 10, 16, 16, 0x00FF0000);
  Layer(list, 60, 16, 16, 0x00FF0000, 32, 0);
  GraphicLayer* grey = Filter(list, 50, kFilterGrey);
  Filter(list, 70, kFilterNegative);  // further up: not the nearest
  Filter(list, 40, kFilterSepia)->visible = 0;
  Image green;
  Solid(green, 8, 8, 0x0000FF00);
  AddSprite(*grey, green, 0, 24, {0, 0, 8, 8});
  Frame(list);
  const uint32_t redGrey = 76;  // 255 x 0.299
  EXPECT_NEAR(static_cast<int>(At(4, 4) & 0xFF), static_cast<int>(redGrey), 1);
  EXPECT_EQ(At(4, 4) >> 16, At(4, 4) & 0xFF);
  const uint32_t greenGrey = 150;  // 255 x 0.587
  EXPECT_NEAR(static_cast<int>(At(4, 28) & 0xFF), static_cast<int>(greenGrey), 1);
  // Layer 60 lies under the negative filter at 70.
  EXPECT_EQ(At(36, 4), 0x0000FFFFu);
}

// A layer at transmittance 1000 shows nothing of its image; its sprites show
// only when they ignore the transmittance. Invisible layers draw nothing at all.
TEST_F(LayerComposeD3DTest, TransmittanceAndVisibility) {
  GraphicLayerList list;
  GraphicLayer* faded = Layer(list, 10, 16, 16, 0x00FF0000);
  faded->transmittance = 1000;
  Image blue;
  Solid(blue, 8, 8, 0x000000FF);
  AddSprite(*faded, blue, 20, 0, {0, 0, 8, 8});
  GraphicLayer* hidden = Layer(list, 20, 16, 16, 0x0000FF00, 0, 24);
  AddSprite(*hidden, blue, 20, 0, {0, 0, 8, 8});
  hidden->visible = 0;
  Frame(list);
  EXPECT_EQ(At(4, 4), 0u);
  EXPECT_EQ(At(22, 2), 0u);
  EXPECT_EQ(At(4, 28), 0u);
  EXPECT_EQ(At(22, 26), 0u);
  faded->spritesIgnoreTransmittance = 1;
  Frame(list);
  EXPECT_EQ(At(4, 4), 0u);
  EXPECT_EQ(At(22, 2), 0x0000FFu);
  EXPECT_EQ(At(4, 28), 0u);
}

// A sprite stands at layer position - origin + its own place, shows its
// source rectangle, and turns with its layer on the device.
TEST_F(LayerComposeD3DTest, SpritesFollowTheirLayer) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 10);
  ASSERT_TRUE(ImageCreate(layer->image, 1, 1, 32));
  layer->image.kind = kImageTransparent;
  ASSERT_TRUE(ImageMaskPlaneCreate(layer->image));
  layer->image.secondPixels()[0] = 0x00FFFFFF;  // an invisible main image
  layer->visible = 1;
  layer->x = 12.7;
  layer->y = 6;
  layer->originX = 2;
  Image source;
  Solid(source, 8, 4, 0x00FF0000);
  for (int32_t y = 0; y < 4; ++y) source.colourPixels()[source.WordIndex(4, y)] = 0x0000FF00;
  AddSprite(*layer, source, 3, 4, {4, 0, 8, 4});
  Frame(list);
  // At trunc(12.7 - 2 + 3) = 13, 10: column 4 of the source (green), then red.
  EXPECT_EQ(At(12, 10), 0u);
  EXPECT_EQ(At(13, 10), 0x00FF00u);
  EXPECT_EQ(At(14, 13), 0xFF0000u);
  EXPECT_EQ(At(16, 13), 0xFF0000u);
  EXPECT_EQ(At(17, 13), 0u);
  EXPECT_EQ(At(14, 14), 0u);

  // A quarter turn about the layer's place (8, 6): the sprite's pixel (i, j)
  // at (3 + i, 4 + j) from there lands at (8 + 3 - j, 6 + 3 + i), so the green
  // column becomes row 9. (Column 0 lies on the turned quad's edge, which
  // runs through pixel centres: left out.)
  layer->x = 10;
  layer->rotationAngle = 500;
  Frame(list);
  for (int32_t x = 1; x < 4; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(At(x, 9), 0x00FF00u);
    EXPECT_EQ(At(x, 12), 0xFF0000u);
  }
  EXPECT_EQ(At(4, 9), 0u);
  EXPECT_EQ(At(0, 13), 0u);
}

// Original-font glyphs are tinted in the shared font picture before each is
// drawn: two sprites of one glyph in two colours show both, frame after frame.
TEST_F(LayerComposeD3DTest, OriginalGlyphsShowTheirOwnColours) {
  Image& font = gOriginalFontImage;
  Solid(font, 64, 32, 0x00FFFFFF, kImageTransparent);
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 10);
  layer->visible = 1;
  const uint32_t colours[] = {0x00FF0000, 0x000000FF};
  for (int i = 0; i < 2; ++i) {
    Sprite* glyph = AddSprite(*layer, font, 10 * i, 0, {32, 0, 40, 8});
    glyph->kind = kSpriteOriginalGlyph;
    glyph->textColour = colours[i];
  }
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Frame(list);
    EXPECT_EQ(At(3, 3), 0xFF0000u);
    EXPECT_EQ(At(13, 3), 0x0000FFu);
  }
  // The rest of the font picture was never touched.
  EXPECT_EQ(font.colourPixels()[font.WordIndex(0, 0)], 0x00FFFFFFu);
}

// The number range, the particle layers left out with flag 2, and the
// capture of the whole list into the captured frame.
TEST_F(LayerComposeD3DTest, RangeParticlesAndCapture) {
  GraphicLayerList list;
  Layer(list, 5, 8, 8, 0x00FF0000, 0, 0);
  Layer(list, 10, 8, 8, 0x0000FF00, 10, 0);
  Layer(list, 15, 8, 8, 0x000000FF, 20, 0);
  Frame(list, 10, 6);
  EXPECT_EQ(At(2, 2), 0u);
  EXPECT_EQ(At(12, 2), 0x00FF00u);
  EXPECT_EQ(At(22, 2), 0u);
  gParticleLayers[3] = 10;
  Frame(list, kLayerNumberHighest, kLayerNumberLowest, kComposeDirect3D | kComposeSkipParticles);
  EXPECT_EQ(At(2, 2), 0xFF0000u);
  EXPECT_EQ(At(12, 2), 0u);

  list.captureRequest = 1;
  Image unused;
  ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
  ASSERT_TRUE(GraphicLayerListCaptureD3D(list, unused));
  ASSERT_TRUE(D3DPresent());
  EXPECT_EQ(list.captureRequest, 0);
  const Image& surface = gCaptureImageSurface;
  ASSERT_EQ(surface.width, kWidth);
  ASSERT_EQ(surface.height, kHeight);
  for (int32_t x : {2, 12, 22, 40}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(surface.colourPixels()[surface.WordIndex(x, 2)] & 0xFFFFFF,
              x == 2 ? 0xFF0000u : x == 12 ? 0x00FF00u : x == 22 ? 0x0000FFu : 0u);
  }
}

// The capture taken from a frame just drawn is the picture the capture
// composed once more gives, pixel for pixel; where the frame was drawn with
// another camera (here a view offset the frame did not use) it composes.
TEST_F(LayerComposeD3DTest, CaptureOfADrawnFrameIsTheComposedCapture) {
  GraphicLayerList list;
  Layer(list, 5, kWidth, kHeight, 0x00204060);
  GraphicLayer* turned = Layer(list, 10, 16, 12, 0x00FF8000, 20, 10);
  turned->rotationAngle = 300;
  turned->transmittance = 400;
  Image blue;
  Solid(blue, 8, 8, 0x000000FF);
  AddSprite(*turned, blue, 3, 2, {0, 0, 8, 8});
  const auto capture = [&](bool fromFrame, float frameX) {
    Image unused;
    list.captureRequest = 1;
    EXPECT_TRUE(D3DSceneBegin(frameX, 0, 0));
    if (fromFrame) {
      EXPECT_TRUE(GraphicLayerListCompose(list, unused, kClipUnbounded, kLayerNumberHighest, kLayerNumberLowest,
                                          kComposeDirect3D));
      EXPECT_TRUE(GraphicLayerListCaptureFrameD3D(list, unused));
    } else {
      EXPECT_TRUE(GraphicLayerListCaptureD3D(list, unused));
    }
    EXPECT_TRUE(D3DPresent());
    EXPECT_EQ(list.captureRequest, 0);
    const Image& surface = gCaptureImageSurface;
    EXPECT_EQ(surface.width, kWidth);
    return std::vector<uint32_t>(surface.colourPixels(), surface.colourPixels() + surface.width * surface.height);
  };
  for (float offset : {0.0f, 7.0f}) {
    SCOPED_TRACE(offset);
    list.viewOffsetX = offset;
    const std::vector<uint32_t> composed = capture(false, 0);
    EXPECT_EQ(capture(true, offset), composed);
    EXPECT_EQ(capture(true, offset + 3), composed);
  }
  // The two offsets give different pictures: the comparison above can tell them apart.
  list.viewOffsetX = 0;
  const std::vector<uint32_t> still = capture(false, 0);
  list.viewOffsetX = 7;
  EXPECT_NE(capture(false, 0), still);
}

}  // namespace
