/*
 * Draws a layer list through the display device, with the same order and skipping of layers as the
 * software path. The device does not recolour finished pixels for a filter; instead each layer is
 * drawn with the shader program of the next visible filter above it. Pictures go out as texture
 * tiles that are brought up to date just before use, and a layer's scale and rotation travel as a
 * world matrix that its sprites share. Two capture functions at the end serve screen capture
 * requests.
 */
#include "graphics/layer_compose_d3d.h"

#include <algorithm>
#include <cmath>

#include "graphics/d3d_layer_draw.h"
#include "graphics/d3d_tiles.h"
#include "graphics/display_device.h"
#include "graphics/layer_compose.h"
#include "graphics/particle_state.h"

namespace {

// The first visible filter layer from this one to the end of the list.
const GraphicLayer* FilterLayerFrom(const GraphicLayer* layer) {
  for (; layer != nullptr; layer = layer->next)
    if (layer->visible && ImageKindIsFilter(layer->image.kind)) return layer;
  return nullptr;
}

// Clamped to 0..1000; a value that is no number counts as 0.
float Transmittance(double t) { return t > 0.0 ? static_cast<float>(std::min(t, 1000.0)) : 0.0f; }

// The layer's place on the screen and its world transform about it.
LayerTransform TransformOf(const GraphicLayer& layer) {
  // Position is taken less the layer's origin. SpriteDrawD3D uses the same transform, so sprites
  // turn and grow together with their layer.
  LayerTransform t;
  t.x = static_cast<float>(layer.x - layer.originX);
  t.y = static_cast<float>(layer.y - layer.originY);
  t.scaleOn = layer.scaleOn == 1;
  t.scaleX = layer.scaleX;
  t.scaleY = layer.scaleY;
  t.scaleCentreX = layer.scaleCentreX;
  t.scaleCentreY = layer.scaleCentreY;
  t.angle = layer.rotationAngle;
  t.rotationCentreX = layer.rotationCentreX;
  t.rotationCentreY = layer.rotationCentreY;
  return t;
}

int32_t FilterOf(const GraphicLayer& layer) {
  return LayerTileFilter(layer.scaleOn != 0, layer.rotationAngle, layer.scrollState);
}

// Cuts to whole pixels as the software path does, but stays in floating point and so needs no
// range check.
float Truncated(double v) { return static_cast<float>(std::trunc(v)); }

}  // namespace

bool GraphicLayerListComposeD3D(GraphicLayerList& list, int32_t maxNumber, int32_t minNumber, uint32_t flags) {
  GraphicLayer* layer = list.first;
  while (layer != nullptr && layer->number < minNumber) layer = layer->next;
  bool snapshotDrawn = false;
  if (list.snapshot && list.snapshot->colourPixels() && minNumber <= list.snapshotNumber) {
    // The plain program, because filters among the replaced layers were already applied when the
    // snapshot was composed.
    D3DPixelShaderSet(kGpuProgramTexture);
    if (Direct3DActive() && ImageTilesEnsure(*list.snapshot))
      ImageDrawTiles(*list.snapshot, 0, 0, 0, nullptr, kTileFilterPoint);
    snapshotDrawn = true;
  }
  // The filter layer that colours the current one, found again once passed.
  const GraphicLayer* filter = nullptr;
  bool filterFound = false, filterPassed = false;
  for (; layer != nullptr && layer->number <= maxNumber; layer = layer->next) {
    // With layers 1 and 2, a filter at 5 and a layer 8, the first two are drawn with the filter's
    // program; at 8 the search starts again, finds none and the plain program is used. A search
    // that found nothing is not repeated.
    if (!filterFound || filterPassed) {
      filter = FilterLayerFrom(layer);
      filterFound = true;
    }
    // Noted before the skips below, so that a filter layer which is itself left out still counts
    // as passed.
    filterPassed = layer == filter;
    if (snapshotDrawn && layer->number <= list.snapshotNumber) continue;
    if ((flags & kComposeSkipParticles) && ParticleLayerIs(layer->number)) continue;
    if (!layer->visible) continue;
    // Rule images choose their own programs when drawn.
    D3DPixelShaderSet(filter != nullptr ? FilterLayerProgram(filter->image.kind) : kGpuProgramTexture);
    if (!ImageKindIsFilter(layer->image.kind)) GraphicLayerDrawD3D(*layer);
    for (int32_t i = 0; i < layer->slotCount; ++i) {
      Sprite* sprite = layer->slots[static_cast<size_t>(i)].get();
      if (sprite == nullptr || !sprite->visible || sprite->sourceImage == nullptr) continue;
      SpriteDrawD3D(*layer, *sprite);
    }
  }
  // Whatever is drawn next, such as a transition's mask layer, must not inherit the last filter's
  // program.
  D3DPixelShaderSet(kGpuProgramTexture);
  return true;
}

void GraphicLayerDrawD3D(GraphicLayer& layer) {
  // Without an active device or usable tiles the layer is silently left out.
  if (!Direct3DActive() || !ImageTilesEnsure(layer.image)) return;
  const LayerTransform transform = TransformOf(layer);
  const Matrix4 world = LayerWorldMatrix(transform);
  ImageDrawTiles(layer.image, transform.x, transform.y, Transmittance(layer.transmittance),
                 GraphicLayerIsTransformed(layer) ? &world : nullptr, FilterOf(layer));
}

void SpriteDrawD3D(GraphicLayer& layer, Sprite& sprite) {
  if (!Direct3DActive()) return;
  Image* source = sprite.sourceImage;
  if (sprite.kind == kSpriteOriginalGlyph) {
    // Replaced here as in SpriteDraw, since the tint works on the shared font image.
    source = &gOriginalFontImage;
    // The tint touches the glyph's rectangle only: its texels alone go up again.
    const bool current = ImageTilesCurrent(*source);
    const WindowRect& r = sprite.sourceRect;
    if (OriginalGlyphTint(sprite) && current) ImageTilesUploadRect(*source, TileRect{r.left, r.top, r.right, r.bottom});
  }
  if (source == nullptr || !ImageTilesEnsure(*source)) return;
  // Taken straight from the layer in 0..1000, so unlike the software path it does not depend on
  // the layer having been drawn first.
  const float transmittance = layer.spritesIgnoreTransmittance ? 0.0f : Transmittance(layer.transmittance);
  const float x = Truncated(layer.x - layer.originX + sprite.x);
  const float y = Truncated(layer.y - layer.originY + sprite.y);
  const WindowRect& r = sprite.sourceRect;
  const Matrix4 world = LayerWorldMatrix(TransformOf(layer));
  ImageDrawTilesPart(*source, x, y, TileRect{r.left, r.top, r.right, r.bottom}, transmittance,
                     GraphicLayerIsTransformed(layer) ? &world : nullptr, FilterOf(layer));
}

bool GraphicLayerListCaptureD3D(GraphicLayerList& list, Image& target) {
  // The callback draws the whole list with flag 4, which takes the device path before the clip or
  // the target is looked at.
  D3DCaptureScreen(list.viewOffsetX, list.viewOffsetY, list.viewOffsetZ, [&] {
    GraphicLayerListCompose(list, target, kClipUnbounded, kLayerNumberHighest, kLayerNumberLowest, kComposeDirect3D);
  });
  list.captureRequest = 0;
  return true;
}

bool GraphicLayerListCaptureFrameD3D(GraphicLayerList& list, Image& target) {
  // The back buffer is tried first; only if that fails is the whole list drawn again. Either way
  // the pending request is cleared.
  if (!D3DCaptureBackBuffer(list.viewOffsetX, list.viewOffsetY, list.viewOffsetZ))
    return GraphicLayerListCaptureD3D(list, target);
  list.captureRequest = 0;
  return true;
}
