/*
 * Paints a layer list into an image in ascending order of layer number, or passes the work to the
 * display device. Each visible layer either recolours what is already in the target, if it is a
 * filter, or draws its picture, and its sprites follow on top. Scaled and rotated pictures are
 * cached in the layer beside the values they were built from. A snapshot can replace all layers up
 * to a given number. Drawing is not read-only: it refreshes the caches, recolours the shared glyph
 * image and stores the transparency level that sprites and the animation step read afterwards.
 */
#include "graphics/layer_compose.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "graphics/display_state.h"
#include "graphics/layer_compose_d3d.h"
#include "graphics/particle_state.h"
#include "graphics/transition_mask_layer.h"
#include "shell/screen_lock.h"

namespace {

// In a mask plane 0 is opaque and full channels are transparent, the same direction as the blit
// levels, where 255 is invisible.
constexpr uint32_t kMaskTransparent = 0x00FFFFFFu;

// Maps 0..1000 to 0..255, so 500 gives 127. Since 999 still gives 254, a level of 255 means the
// layer is wholly transparent and can be skipped.
int32_t LevelOf(double transmittance) {
  if (transmittance <= 0.0) return 0;
  if (transmittance >= 1000.0) return 255;
  return static_cast<int32_t>(transmittance * 0.255);
}

// Saturates instead of overflowing, which lets BuildScaled turn down enormous scale factors by a
// plain size check.
int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

bool ClipEmpty(const PixelRect& clip) { return clip.left >= clip.right || clip.top >= clip.bottom; }

// Draws a whole image (or a part) with the mode the flags ask for.
void DrawImage(Image& target, int32_t x, int32_t y, const Image& image, int32_t left, int32_t top, int32_t right,
               int32_t bottom, const PixelRect& clip, int32_t level, uint32_t flags) {
  if (flags & kComposeDarken)
    ImageBlitDarkenClipped(target, x, y, image, left, top, right, bottom, clip, level);
  else
    ImageBlitClipped(target, x, y, image, left, top, right, bottom, clip, level);
}

// Works on the pixels already in the target, so a filter affects what lies below it and nothing
// drawn later. Other kinds change nothing.
void ApplyFilter(int32_t kind, Image& target, const PixelRect& clip) {
  switch (kind) {
    case kFilterSepia: ImageFilterSepia(target, clip); break;
    case kFilterGrey: ImageFilterGrey(target, clip); break;
    case kFilterNegative: ImageFilterNegative(target, clip); break;
    default: break;
  }
}

// Comparing doubles exactly is right here: the keys are plain copies of these fields, so any
// difference means that a value was set anew.
bool ScaleKeysMatch(const GraphicLayer& layer) {
  return layer.scaledKeyScaleOn == layer.scaleOn && layer.scaledKeyScaleX == layer.scaleX &&
         layer.scaledKeyScaleY == layer.scaleY && layer.scaledKeyCentreX == layer.scaleCentreX &&
         layer.scaledKeyCentreY == layer.scaleCentreY;
}

bool RotationKeysMatch(const GraphicLayer& layer) {
  return layer.rotatedKeyAngle == layer.rotationAngle && layer.rotatedKeyCentreX == layer.rotationCentreX &&
         layer.rotatedKeyCentreY == layer.rotationCentreY;
}

bool HasMaskPlane(int32_t kind) {
  return kind == kImageTransparent || kind == kImageAdditive || kind == kImageSubtractive;
}

// The main image stretched by the scale factors, with its mask plane.
void BuildScaled(GraphicLayer& layer) {
  const Image& src = layer.image;
  Image& scaled = layer.scaledImage;
  // Cleared before the checks, so that every early return leaves no colour plane.
  // GraphicLayerTransformed takes that as nothing to draw.
  ImageClear(scaled);
  const int32_t w = Trunc(src.width * layer.scaleX);
  const int32_t h = Trunc(src.height * layer.scaleY);
  // A small picture can shrink to nothing: 3 pixels at a factor of 0.3 truncate to 0. Negative
  // factors end here as well.
  if (w <= 0 || h <= 0 || w > kStretchMaxExtent || h > kStretchMaxExtent) return;
  if (!ImageCreate(scaled, w, h, 32)) return;
  PlaneStretchBlit(scaled.colourPixels(), w, h, 0, 0, w, h, src.colourPixels(), src.width, src.height, 0, 0,
                   src.width, src.height);
  // The mask is stretched with the same rectangles as the colours, so that the two planes stay
  // aligned pixel for pixel.
  if (HasMaskPlane(src.kind) && src.secondPixels() && ImageMaskPlaneCreate(scaled)) {
    PlaneStretchBlit(scaled.secondPixels(), w, h, 0, 0, w, h, src.secondPixels(), src.width, src.height, 0, 0,
                     src.width, src.height);
  }
  scaled.kind = src.kind;
}

// The source turned by the layer's angle by nearest neighbour into a square
// image with a mask plane; the placement offset grows so that the rotation
// centre keeps its place.
void BuildRotated(GraphicLayer& layer, const Image& src, bool scaled) {
  Image& rotated = layer.rotatedImage;
  ImageClear(rotated);
  const int32_t w = src.width, h = src.height;
  if (w <= 0 || h <= 0 || !src.colourPixels()) return;
  // An angle of 1000 is half a turn, so 500 is 90 degrees.
  const double theta = layer.rotationAngle * M_PI / 1000.0;
  const double c = std::cos(theta), s = std::sin(theta);
  // The side of the square is the diagonal plus 1, enough for any angle. A 30 x 40 source has a
  // diagonal of 50, giving a side of 51 and a middle k of 25.5.
  const double dd = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h) + 1.0;
  const double k = dd / 2.0;
  const int32_t d = static_cast<int32_t>(dd);
  if (!ImageCreate(rotated, d, d, 32) || !ImageMaskPlaneCreate(rotated)) {
    ImageClear(rotated);
    return;
  }
  const uint32_t* sc = src.colourPixels();
  const uint32_t* sm = HasMaskPlane(src.kind) ? src.secondPixels() : nullptr;
  const bool keyed = src.kind == kImageColourKey;
  // The first pixel of the plane supplies the key colour of a colour-key image.
  const uint32_t key = sc[0] & kPixelColourMask;
  uint32_t* dc = rotated.colourPixels();
  uint32_t* dm = rotated.secondPixels();
  // Pixels of the square that no source pixel reaches are skipped in the loop below and keep this
  // value, so the corners stay invisible.
  std::fill(dm, dm + static_cast<size_t>(d) * d, kMaskTransparent);
  // Both reduce to half the source's size, 15 and 20 for a 30 x 40 picture: the middle of the
  // square maps to the middle of the source.
  const double ox = k - (dd - w) / 2.0, oy = k - (dd - h) / 2.0;
  // The products of each column and row, so that each pixel costs two adds.
  std::vector<double> ci(static_cast<size_t>(d)), si(static_cast<size_t>(d));
  for (int32_t i = 0; i < d; ++i) {
    ci[static_cast<size_t>(i)] = c * (i - k);
    si[static_cast<size_t>(i)] = s * (i - k);
  }
  for (int32_t j = 0; j < d; ++j) {
    const double sj = s * (j - k), cj = c * (j - k);
    uint32_t* drow = dc + static_cast<size_t>(j) * d;
    uint32_t* mrow = dm + static_cast<size_t>(j) * d;
    for (int32_t i = 0; i < d; ++i) {
      // Goes from each target pixel back to its source pixel, so the turned picture has no holes.
      const double fx = ci[static_cast<size_t>(i)] - sj + ox;
      const double fy = si[static_cast<size_t>(i)] + cj + oy;
      // The casts below cut towards zero, so values between -1 and 0 land on column or row 0 and
      // the index stays inside the source. The negated test also rejects a NaN.
      if (!(fx > -1.0 && fx < w && fy > -1.0 && fy < h)) continue;
      const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
      const size_t at = static_cast<size_t>(y) * w + x;
      drow[i] = sc[at];
      // A source without a mask plane gets one made here: key-coloured pixels become transparent,
      // all others opaque.
      if (sm)
        mrow[i] = sm[at];
      else
        mrow[i] = keyed && ((sc[at] & kPixelColourMask) == key) ? kMaskTransparent : 0;
    }
  }
  // Additive and subtractive images keep their blend.
  rotated.kind = (src.kind == kImageAdditive || src.kind == kImageSubtractive) ? src.kind : kImageTransparent;

  // The rotation centre is given in unscaled picture coordinates, so it has to follow the scale
  // when the source is the scaled image.
  double qx = layer.rotationCentreX, qy = layer.rotationCentreY;
  if (scaled) {
    qx *= layer.scaleX;
    qy *= layer.scaleY;
  }
  // Moves the centre into the square, where the source sits in the middle: a 30 x 40 picture in a
  // side of 51 is shifted by 10 and 5. It is then turned about k to find where it ends up.
  const double px = qx + (d - w) / 2, py = qy + (d - h) / 2;
  const double dx = px - k, dy = py - k;
  const double X = Trunc(c * dx - s * dy + k), Y = Trunc(s * dx + c * dy + k);
  // Added, not assigned, because the offset of the scaling may already be in these fields.
  layer.rotatedOffsetX += X - qx;
  layer.rotatedOffsetY += Y - qy;
}

void DrawLayerSoftware(GraphicLayer& layer, Image& target, const PixelRect& clip, uint32_t flags) {
  // Stored even when the layer itself is skipped on the next line, since SpriteDraw and the fade
  // check of the animation step read it.
  layer.transparencyLevel = LevelOf(layer.transmittance);
  if (layer.transparencyLevel == 255) return;
  if (!GraphicLayerIsTransformed(layer)) {
    DrawImage(target, Trunc(layer.x), Trunc(layer.y), layer.image, 0, 0, layer.image.width, layer.image.height,
              clip, layer.transparencyLevel, flags);
    return;
  }
  // Null when the scaled or rotated picture could not be built, for instance when it shrank to
  // nothing. The layer's sprites are still drawn by the caller.
  const Image* image = GraphicLayerTransformed(layer);
  if (image == nullptr) return;
  DrawImage(target, Trunc(layer.x - layer.rotatedOffsetX), Trunc(layer.y - layer.rotatedOffsetY), *image, 0, 0,
            image->width, image->height, clip, layer.transparencyLevel, flags);
}

}  // namespace

bool GraphicLayerIsTransformed(const GraphicLayer& layer) {
  // A scale of exactly 1 by 1 counts as no transformation even while scaleOn is set, so the
  // picture is drawn directly without a cached copy.
  return layer.rotationAngle != 0.0 || (layer.scaleOn == 1 && (layer.scaleX != 1.0 || layer.scaleY != 1.0));
}

// The keys cover factors, angle and centres but not the picture itself, so code that changes
// layer.image has to clear the cached images too. The returned pointer refers into the layer and
// lasts only until the caches are rebuilt.
const Image* GraphicLayerTransformed(GraphicLayer& layer) {
  const bool scaling = layer.scaleOn == 1;
  const bool rotating = layer.rotationAngle != 0.0;
  // Matching keys are not enough: the image to be drawn must exist as well. A build that failed is
  // therefore tried again at the next call.
  const bool reuse = ScaleKeysMatch(layer) && RotationKeysMatch(layer) &&
                     (rotating ? layer.rotatedImage.colourPixels() != nullptr
                               : !scaling || layer.scaledImage.colourPixels() != nullptr);
  if (!reuse) {
    // Reset first, as the scaling and the rotation each add their share.
    layer.rotatedOffsetX = 0.0;
    layer.rotatedOffsetY = 0.0;
    if (scaling) {
      BuildScaled(layer);
      // Keeps the scale centre in place: with a centre of 100 and a factor of 2 the centre moves
      // to 200, so the picture is drawn 100 pixels further left.
      layer.rotatedOffsetX += layer.scaleCentreX * layer.scaleX - layer.scaleCentreX;
      layer.rotatedOffsetY += layer.scaleCentreY * layer.scaleY - layer.scaleCentreY;
    } else {
      ImageClear(layer.scaledImage);
    }
    if (rotating)
      BuildRotated(layer, scaling ? layer.scaledImage : layer.image, scaling);
    else
      ImageClear(layer.rotatedImage);
    layer.scaledKeyScaleOn = layer.scaleOn;
    layer.scaledKeyScaleX = layer.scaleX;
    layer.scaledKeyScaleY = layer.scaleY;
    layer.scaledKeyCentreX = layer.scaleCentreX;
    layer.scaledKeyCentreY = layer.scaleCentreY;
    layer.rotatedKeyAngle = layer.rotationAngle;
    layer.rotatedKeyCentreX = layer.rotationCentreX;
    layer.rotatedKeyCentreY = layer.rotationCentreY;
  }
  const Image& image = rotating ? layer.rotatedImage : scaling ? layer.scaledImage : layer.image;
  return image.colourPixels() ? &image : nullptr;
}

// All original-font sprites share one image, so the tint has to come directly before the drawing
// of each glyph; another sprite may have recoloured the same rectangle since.
bool OriginalGlyphTint(const Sprite& sprite) {
  Image& image = gOriginalFontImage;
  const WindowRect& r = sprite.sourceRect;
  const uint32_t word = sprite.textColour & kPixelColourMask;
  const uint32_t* plane = image.colourPixels();
  if (plane && image.colourBitmap) {
    const int32_t left = std::max(r.left, 0), right = std::min(r.right, image.width);
    const int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, image.height);
    // A rectangle with no pixels inside the image never counts as already tinted.
    bool same = left < right && top < bottom;
    for (int32_t y = top; same && y < bottom; ++y) {
      const uint32_t* row = plane + image.WordIndex(0, y);
      same = std::all_of(row + left, row + right, [word](uint32_t p) { return p == word; });
    }
    if (same) return false;
  }
  // The fill takes a colour reference (blue in the high byte).
  const uint32_t c = sprite.textColour;
  // Swaps red and blue: 0xFF8000 becomes 0x0080FF.
  const uint32_t reference = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  ImageFillRect(image, r.left, r.top, r.right - r.left, r.bottom - r.top, reference);
  return true;
}

// Needs the layer to have been drawn first in the same pass, because partial transparency comes
// from the stored level. Sprites follow the layer's position here, but not its scale or rotation.
void SpriteDraw(GraphicLayer& layer, Sprite& sprite, Image& target, const PixelRect& clip, uint32_t flags) {
  int32_t level = 0;
  if (!layer.spritesIgnoreTransmittance) {
    if (layer.transmittance <= 0.0)
      level = 0;
    else if (layer.transmittance >= 1000.0)
      level = 255;
    else
      level = layer.transparencyLevel;
  }
  const int32_t x = Trunc(layer.x - layer.originX + sprite.x);
  const int32_t y = Trunc(layer.y - layer.originY + sprite.y);
  const WindowRect& r = sprite.sourceRect;
  const Image* source = sprite.sourceImage;
  if (sprite.kind == kSpriteOriginalGlyph) {
    OriginalGlyphTint(sprite);
    source = &gOriginalFontImage;
  }
  // The weighted blit is used only while GraphicLayerListComposeParticles has the flag set and a
  // work image exists.
  if (layer.useWorkImage && layer.workImage.colourPixels())
    ImageBlitWeightedClipped(target, x, y, *source, r.left, r.top, r.right, r.bottom, clip, level, layer.workImage);
  else
    DrawImage(target, x, y, *source, r.left, r.top, r.right, r.bottom, clip, level, flags);
}

bool GraphicLayerListCompose(GraphicLayerList& list, Image& target, const PixelRect& clip, int32_t maxNumber,
                             int32_t minNumber, uint32_t flags) {
  if (flags & kComposeDirect3D) {
    if (!GraphicLayerListComposeD3D(list, maxNumber, minNumber, flags)) return false;
    // A running transition's mask layer stands above every layer.
    if (list.maskLayer != nullptr && maxNumber == kLayerNumberHighest) TransitionMaskLayerDrawD3D(*list.maskLayer);
    return true;
  }
  if (gDirect3DActive.load() || ClipEmpty(clip)) return false;

  GraphicLayer* layer = list.first;
  while (layer != nullptr && layer->number < minNumber) layer = layer->next;
  bool snapshotDrawn = false;
  // The snapshot takes part only if the requested range reaches down to the layers it replaces.
  // With a snapshot number of 10, layers up to 10 are then skipped and drawing goes on from 11.
  if (list.snapshot && list.snapshot->colourPixels() && minNumber <= list.snapshotNumber) {
    const Image& snapshot = *list.snapshot;
    DrawImage(target, 0, 0, snapshot, 0, 0, snapshot.width, snapshot.height, clip, 0, flags);
    snapshotDrawn = true;
  }
  for (; layer != nullptr && layer->number <= maxNumber; layer = layer->next) {
    if (snapshotDrawn && layer->number <= list.snapshotNumber) continue;
    if ((flags & kComposeSkipParticles) && ParticleLayerIs(layer->number)) continue;
    if (!layer->visible) continue;
    if (ImageKindIsFilter(layer->image.kind)) {
      // The darkening pass leaves filters out, though the sprites of a filter layer are still
      // drawn.
      if (!(flags & kComposeDarken)) ApplyFilter(layer->image.kind, target, clip);
    } else {
      DrawLayerSoftware(*layer, target, clip, flags);
    }
    for (int32_t i = 0; i < layer->slotCount; ++i) {
      Sprite* sprite = layer->slots[static_cast<size_t>(i)].get();
      if (sprite == nullptr || !sprite->visible || sprite->sourceImage == nullptr) continue;
      SpriteDraw(*layer, *sprite, target, clip, flags);
    }
  }
  return true;
}

bool GraphicLayerListDrawToUnlocked(GraphicLayerList& list, Image& target, const PixelRect& clip) {
  if (gDirect3DActive.load()) return false;
  return GraphicLayerListCompose(list, target, clip, kLayerNumberHighest, kLayerNumberLowest, 0);
}

bool GraphicLayerListDrawTo(GraphicLayerList& list, Image& target, const PixelRect& clip) {
  std::lock_guard lock(gScreenLock);
  return GraphicLayerListDrawToUnlocked(list, target, clip);
}

void GraphicLayerListComposeParticles(GraphicLayerList& list, Image& target, const PixelRect& clip) {
  for (GraphicLayer* layer = list.last; layer != nullptr; layer = layer->previous) {
    if (!layer->visible || !ParticleLayerIs(layer->number)) continue;
    // Set for this one call only, so that ordinary composition keeps to the normal blits. Equal
    // limits restrict the call to this layer's number.
    layer->useWorkImage = 1;
    GraphicLayerListCompose(list, target, clip, layer->number, layer->number, 0);
    layer->useWorkImage = 0;
  }
}

bool GraphicLayerListSnapshot(GraphicLayerList& list, int32_t number, int32_t width, int32_t height) {
  if (gDirect3DActive.load()) return true;
  std::lock_guard lock(gScreenLock);
  // The old snapshot has to go before composing, or it would be drawn into the new one in place of
  // its layers. If the new image cannot be created, the list has no snapshot and the layers draw
  // themselves again.
  list.snapshot.reset();
  auto image = std::make_unique<Image>();
  if (!ImageCreate(*image, width, height, 32)) return true;
  image->kind = kImageOpaque;
  GraphicLayerListCompose(list, *image, kClipUnbounded, number, kLayerNumberLowest, 0);
  list.snapshot = std::move(image);
  list.snapshotNumber = number;
  return true;
}

void GraphicLayerListWorkImagesClear(GraphicLayerList& list) {
  std::lock_guard lock(gScreenLock);
  for (GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next) {
    layer->useWorkImage = 0;
    ImageClear(layer->workImage);
  }
}
