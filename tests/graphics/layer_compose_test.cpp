// Software composition of small scenes: levels, filters, the snapshot, the
// scale and rotation caches, sprites and clipping.
#include "graphics/layer_compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "graphics/display_state.h"
#include "graphics/pixel_ops.h"

namespace {

constexpr uint32_t kBack = 0x00102030u;

// Pixel (x, y) counted from the top.
uint32_t& At(Image& image, int32_t x, int32_t y) { return image.colourPixels()[image.WordIndex(x, y)]; }
// Indexed like the colour plane. A mask word of 0 shows the pixel and 0x00FFFFFF hides it.
uint32_t& MaskAt(Image& image, int32_t x, int32_t y) { return image.secondPixels()[image.WordIndex(x, y)]; }

// Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves only this
// helper, and the calling test goes on. The mask plane of a transparent image is not filled here.
void MakeImage(Image& image, int32_t width, int32_t height, uint32_t fill, int32_t kind = kImageOpaque) {
  ASSERT_TRUE(ImageCreate(image, width, height, 32));
  ImageFill(image, fill);
  if (kind == kImageTransparent) {
    ASSERT_TRUE(ImageMaskPlaneCreate(image));
  }
  image.kind = kind;
}

// Distinct colour per source pixel.
uint32_t Colour(int32_t x, int32_t y) { return 0x00010000u * static_cast<uint32_t>(x + 1) + 0x100u * (y + 1) + 7; }

GraphicLayer* AddLayer(GraphicLayerList& list, int32_t number, int32_t width, int32_t height, uint32_t fill,
                       double x = 0, double y = 0) {
  GraphicLayer* layer = GraphicLayerCreate(list, number);
  MakeImage(layer->image, width, height, fill);
  layer->visible = 1;
  layer->x = x;
  layer->y = y;
  return layer;
}

// The sprite keeps a pointer to the source, not a copy, so the source image must live until the
// last composition that draws the sprite.
Sprite* AddSprite(GraphicLayer& layer, Image& source, int32_t x, int32_t y) {
  auto sprite = std::make_unique<Sprite>();
  sprite->visible = 1;
  sprite->x = x;
  sprite->y = y;
  sprite->width = source.width;
  sprite->height = source.height;
  sprite->sourceRect = {0, 0, source.width, source.height};
  sprite->sourceImage = &source;
  return GraphicLayerSpriteAdd(layer, std::move(sprite));
}

struct Target {
  Image image;
  explicit Target(int32_t width = 8, int32_t height = 6) { MakeImage(image, width, height, kBack); }
};

// Covers the whole range of layer numbers; flags 0 selects the software path, which writes into
// the given image.
bool ComposeAll(GraphicLayerList& list, Image& target, const PixelRect& clip = kClipUnbounded) {
  return GraphicLayerListCompose(list, target, clip, kLayerNumberHighest, kLayerNumberLowest, 0);
}

// Transmittance 1000 gives level 1000 x 0.255 = 255, where the layer's own image leaves no trace.
// The 2 x 2 sprite at (3, 2) still covers columns 3 to 4 and rows 2 to 3, so (5, 3) shows the
// background.
TEST(LayerComposeTest, FullTransmittanceHidesTheImageButNotItsSprites) {
  GraphicLayerList list;
  GraphicLayer* layer = AddLayer(list, 1, 8, 6, 0x00AA0000u);
  Image glyph;
  MakeImage(glyph, 2, 2, 0x0000BB00u);
  AddSprite(*layer, glyph, 3, 2);
  layer->transmittance = 1000;
  layer->spritesIgnoreTransmittance = 1;
  Target target;
  ASSERT_TRUE(ComposeAll(list, target.image));
  EXPECT_EQ(layer->transparencyLevel, 255);
  EXPECT_EQ(At(target.image, 0, 0), kBack);
  EXPECT_EQ(At(target.image, 3, 2), 0x0000BB00u);
  EXPECT_EQ(At(target.image, 4, 3), 0x0000BB00u);
  EXPECT_EQ(At(target.image, 5, 3), kBack);

  // The level is trunc(t x 0.255); an invisible layer draws nothing at all.
  layer->transmittance = 500;
  ComposeAll(list, target.image);
  EXPECT_EQ(layer->transparencyLevel, 127);
  Target hidden;
  layer->visible = 0;
  ComposeAll(list, hidden.image);
  EXPECT_EQ(At(hidden.image, 3, 2), kBack);
  // Left and right are both 2, so the clip holds no pixel and the composition reports false.
  EXPECT_FALSE(GraphicLayerListCompose(list, hidden.image, PixelRect{2, 2, 2, 5}, 10, 0, 0));
}

// The filter is created last but numbered 50, so its effect depends on the number and not on the
// order of creation: layer 10 turns grey and layer 60 keeps its colour.
TEST(LayerComposeTest, GreyFilterGreysOnlyTheLayersBelowIt) {
  GraphicLayerList list;
  AddLayer(list, 10, 4, 6, 0x00C04020u);
  AddLayer(list, 60, 4, 6, 0x002050E0u, 4, 0);
  GraphicLayer* filter = GraphicLayerCreate(list, 50);
  filter->image.kind = kFilterGrey;
  filter->visible = 1;
  Target target;
  ComposeAll(list, target.image);
  EXPECT_EQ(At(target.image, 1, 1), PixelGrey(0x00C04020u));
  // Guards the check above, which would prove nothing if the colour were its own grey.
  EXPECT_NE(PixelGrey(0x00C04020u), 0x00C04020u);
  EXPECT_EQ(At(target.image, 5, 1), 0x002050E0u);

  // Only within the clip; and the darkening composition leaves filters out.
  Target clipped;
  GraphicLayerListCompose(list, clipped.image, PixelRect{0, 0, 2, 6}, kLayerNumberHighest, kLayerNumberLowest, 0);
  EXPECT_EQ(At(clipped.image, 1, 1), PixelGrey(0x00C04020u));
  EXPECT_EQ(At(clipped.image, 2, 1), kBack);
  filter->visible = 0;
  Target colour;
  ComposeAll(list, colour.image);
  EXPECT_EQ(At(colour.image, 1, 1), 0x00C04020u);
}

// The snapshot is taken up to number 20, so it holds layer 15 but not layer 30. Refilling both
// images afterwards tells the two apart: layer 15 still shows its old colour 0x11, layer 30 its
// new colour 0x44.
TEST(LayerComposeTest, SnapshotFreezesTheLayersItCovers) {
  GraphicLayerList list;
  GraphicLayer* low = AddLayer(list, 15, 4, 6, 0x00000011u);
  GraphicLayer* high = AddLayer(list, 30, 4, 6, 0x00000022u, 4, 0);
  ASSERT_TRUE(GraphicLayerListSnapshot(list, 20, 8, 6));
  ASSERT_NE(list.snapshot, nullptr);
  EXPECT_EQ(At(*list.snapshot, 1, 1), 0x00000011u);
  EXPECT_EQ(At(*list.snapshot, 5, 1), 0u);  // layer 30 is not in it

  ImageFill(low->image, 0x00000033u);
  ImageFill(high->image, 0x00000044u);
  Target target;
  ComposeAll(list, target.image);
  EXPECT_EQ(At(target.image, 1, 1), 0x00000011u);
  EXPECT_EQ(At(target.image, 5, 1), 0x00000044u);

  // A composition of layers above the snapshot does not paint it.
  Target above;
  GraphicLayerListCompose(list, above.image, kClipUnbounded, 30, 30, 0);
  EXPECT_EQ(At(above.image, 1, 1), kBack);

  // Once the snapshot is freed, layer 15 is drawn from its own image again and the colour 0x33
  // appears.
  GraphicLayerListSnapshotFree(list);
  ComposeAll(list, target.image);
  EXPECT_EQ(At(target.image, 1, 1), 0x00000033u);
}

// A 3 x 2 image turned a quarter: side trunc(sqrt(13) + 1) = 4, k = Dd / 2.
// The truncation maps the source row -0.30 to row 0, so row 0 appears twice.
TEST(LayerComposeTest, QuarterTurnOfThreeByTwo) {
  GraphicLayerList list;
  GraphicLayer* layer = AddLayer(list, 1, 3, 2, 0, 5, 1);
  // Rows counted from the bottom, as stored.
  auto stored = [](Image& image, int32_t x, int32_t row) -> uint32_t& {
    return image.colourPixels()[static_cast<size_t>(row) * image.width + x];
  };
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t x = 0; x < 3; ++x) stored(layer->image, x, row) = Colour(x, row);
  layer->rotationAngle = 500;

  Target target(10, 8);
  ComposeAll(list, target.image);
  const Image& rotated = layer->rotatedImage;
  ASSERT_EQ(rotated.width, 4);
  ASSERT_EQ(rotated.height, 4);
  EXPECT_EQ(rotated.kind, kImageTransparent);
  // The formula, written out: destination (i, j) from the bottom takes
  // source (trunc(c(i-k) - s(j-k) + k - (Dd-w)/2), trunc(s(i-k) + c(j-k) + k - (Dd-h)/2)).
  const double dd = std::sqrt(13.0) + 1, k = dd / 2, c = std::cos(M_PI / 2), s = std::sin(M_PI / 2);
  // With Dd = 4.61 and k = 2.30 the formula shrinks to fx = 3.80 - j and fy = i - 1.30. Rows j =
  // 1, 2, 3 take source x 2, 1, 0, and j = 0 falls outside. Columns i = 1, 2, 3 give fy -0.30,
  // 0.70 and 1.70, hence source rows 0, 0, 1, and i = 0 falls outside.
  int32_t taken = 0, rowZeroTwice = 0;
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i = 0; i < 4; ++i) {
      const double fx = c * (i - k) - s * (j - k) + k - (dd - 3) / 2;
      const double fy = s * (i - k) + c * (j - k) + k - (dd - 2) / 2;
      const size_t at = static_cast<size_t>(j) * 4 + i;
      // The lower limits are -1 and not 0 because the conversion to int truncates towards zero:
      // anything between -1 and 0 still lands on index 0. A limit of 0 would lose the three pixels
      // of column i = 1.
      if (fx > -1 && fx < 3 && fy > -1 && fy < 2) {
        const int32_t sx = static_cast<int32_t>(fx), sy = static_cast<int32_t>(fy);
        EXPECT_EQ(rotated.colourPixels()[at], Colour(sx, sy)) << i << "," << j;
        EXPECT_EQ(rotated.secondPixels()[at], 0u);
        ++taken;
        if (sy == 0 && fy < 0) ++rowZeroTwice;
      } else {
        EXPECT_EQ(rotated.secondPixels()[at], 0x00FFFFFFu) << i << "," << j;
      }
    }
  }
  EXPECT_EQ(taken, 9);  // 3 columns x (rows 0, 0, 1)
  EXPECT_EQ(rowZeroTwice, 3);
  // Hand values: stored column i = 1 and 2 both take source row 0; j = 1 takes source x 2.
  EXPECT_EQ(rotated.colourPixels()[1 * 4 + 1], Colour(2, 0));
  EXPECT_EQ(rotated.colourPixels()[1 * 4 + 2], Colour(2, 0));
  EXPECT_EQ(rotated.colourPixels()[3 * 4 + 3], Colour(0, 1));
  // Centre (0, 0): offset (3, 0), so the square stands at (2, 1).
  EXPECT_EQ(layer->rotatedOffsetX, 3.0);
  EXPECT_EQ(layer->rotatedOffsetY, 0.0);
  // The target is read from the top but the rotated planes are stored from the bottom, hence row 3
  // - y. Masked pixels of the square must leave the background showing.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const size_t at = static_cast<size_t>(3 - y) * 4 + x;
      const uint32_t expected = rotated.secondPixels()[at] == 0 ? rotated.colourPixels()[at] : kBack;
      EXPECT_EQ(At(target.image, 2 + x, 1 + y), expected) << x << "," << y;
    }
  EXPECT_EQ(At(target.image, 1, 1), kBack);
}

// Both centres give a 4 x 4 picture in which each source pixel fills a 2 x 2 block. With centre 0
// it starts at the layer's place (2, 1); with centre 1 the offset is 1 x 2 - 1 = 1, so it starts
// at (1, 0).
TEST(LayerComposeTest, ScaleTwoAboutTheOriginAndTheCentre) {
  for (int32_t centre : {0, 1}) {
    GraphicLayerList list;
    GraphicLayer* layer = AddLayer(list, 1, 2, 2, 0, 2, 1);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) At(layer->image, x, y) = Colour(x, y);
    layer->scaleOn = 1;
    layer->scaleX = layer->scaleY = 2.0;
    layer->scaleCentreX = layer->scaleCentreY = centre;
    Target target;
    ComposeAll(list, target.image);
    // The scaled picture has its own cache image, but its offset is kept in the same fields as
    // that of a rotated one.
    ASSERT_EQ(layer->scaledImage.width, 4);
    // The centre keeps its place: offset c x 2 - c.
    EXPECT_EQ(layer->rotatedOffsetX, centre);
    const int32_t left = 2 - centre, top = 1 - centre;
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const bool inside = x >= left && x < left + 4 && y >= top && y < top + 4;
        const uint32_t expected = inside ? Colour((x - left) / 2, (y - top) / 2) : kBack;
        EXPECT_EQ(At(target.image, x, y), expected) << centre << ": " << x << "," << y;
      }
    // The cache is kept while its keys hold and rebuilt when one changes.
    const uint32_t* cache = layer->scaledImage.colourPixels();
    // Nothing has changed since the last composition, so the same pixel buffer must still be in
    // use.
    ComposeAll(list, target.image);
    EXPECT_EQ(layer->scaledImage.colourPixels(), cache);
    // The new factor makes the cached picture stale; the rebuilt one is 2 x 1.5 = 3 wide.
    layer->scaleX = 1.5;
    ComposeAll(list, target.image);
    EXPECT_EQ(layer->scaledImage.width, 3);
  }
}

// Turning a colour-key image gives a picture with a mask plane, so key pixels must be masked there
// as well as the corners outside the source. If one were left at mask 0, the key colour would show
// in the target.
TEST(LayerComposeTest, RotatedColourKeyLayerKeepsItsTransparency) {
  GraphicLayerList list;
  GraphicLayer* layer = AddLayer(list, 1, 3, 2, 0x00445566u, 5, 1);
  const uint32_t key = 0x00FF00FFu;
  layer->image.colourPixels()[0] = key;  // bottom-left: the key colour
  layer->image.colourPixels()[2] = key;
  layer->image.kind = kImageColourKey;
  layer->rotationAngle = 500;
  Target target(10, 8);
  ComposeAll(list, target.image);
  const Image& rotated = layer->rotatedImage;
  int32_t keyed = 0, opaque = 0;
  for (int32_t at = 0; at < 16; ++at) {
    // Three outcomes are possible: a visible pixel, a masked key pixel, and a masked corner that
    // no source pixel reaches. The colour of the corners is left unchecked.
    const uint32_t colour = rotated.colourPixels()[at], mask = rotated.secondPixels()[at];
    if (mask == 0) {
      EXPECT_EQ(colour, 0x00445566u);
      ++opaque;
    } else if (colour == key) {
      EXPECT_EQ(mask, 0x00FFFFFFu);
      ++keyed;
    }
  }
  // Both counts must be above zero, or the loop could pass without having met one of the two
  // kinds.
  EXPECT_GT(keyed, 0);
  EXPECT_GT(opaque, 0);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 10; ++x) EXPECT_NE(At(target.image, x, y), key);
  }
}

// The unclipped scene serves as the reference for the clipped one. The layer starts at (1, 1) and
// the sprite at (1 + 2, 1 + 1) = (3, 2), so of the sprite only its top-left pixel falls inside the
// clip. That pixel is the one given the half mask, so blending, clipping and the grey filter meet
// in it.
TEST(LayerComposeTest, ClipLeavesEverythingOutsideAsItWas) {
  GraphicLayerList list;
  GraphicLayer* layer = AddLayer(list, 1, 6, 4, 0x00203040u, 1, 1);
  Image glyph;
  MakeImage(glyph, 4, 3, 0x00900000u, kImageTransparent);
  MaskAt(glyph, 0, 0) = 0x00808080u;
  AddSprite(*layer, glyph, 2, 1);  // reaches past the clip
  GraphicLayer* grey = GraphicLayerCreate(list, 5);
  grey->image.kind = kFilterGrey;
  grey->visible = 1;
  Target full, part;
  ComposeAll(list, full.image);
  const PixelRect clip{2, 1, 4, 3};
  ASSERT_TRUE(ComposeAll(list, part.image, clip));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(At(part.image, x, y), inside ? At(full.image, x, y) : kBack) << x << "," << y;
    }
}

// While the flag is set, both entry points must report false and leave the target alone. The flag
// is global, so it is reset before anything else is checked; the expectations before that do not
// end the test, so the reset is reached even if they fail.
TEST(LayerComposeTest, GpuModeDrawsNothingInSoftware) {
  GraphicLayerList list;
  AddLayer(list, 1, 8, 6, 0x00AA0000u);
  Target target;
  gDirect3DActive = true;
  EXPECT_FALSE(GraphicLayerListDrawTo(list, target.image, kClipUnbounded));
  EXPECT_FALSE(ComposeAll(list, target.image));
  gDirect3DActive = false;
  EXPECT_EQ(At(target.image, 0, 0), kBack);
  EXPECT_TRUE(GraphicLayerListDrawTo(list, target.image, kClipUnbounded));
  EXPECT_EQ(At(target.image, 0, 0), 0x00AA0000u);
}

}  // namespace
