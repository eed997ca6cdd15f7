// Composition of a layer list into pixels. The ordinary (software) path draws
// every layer and its sprites into a 32-bit target image within a clip
// rectangle; with flag 4 every layer and sprite is drawn through the display
// device instead (graphics/layer_compose_d3d.h).
//
// Callers of GraphicLayerListCompose hold gScreenLock; DrawTo, Snapshot and
// WorkImagesClear take it themselves.
#pragma once

#include <cstdint>

#include "graphics/graphic_layer.h"
#include "graphics/pixel_ops.h"

constexpr uint32_t kComposeDarken = 1;         // darkening blit instead of the masked blit
constexpr uint32_t kComposeSkipParticles = 2;  // leave out the layers of gParticleLayers
constexpr uint32_t kComposeDirect3D = 4;       // draw through the GPU device

constexpr int32_t kLayerNumberLowest = INT32_MIN;
constexpr int32_t kLayerNumberHighest = INT32_MAX;
constexpr PixelRect kClipUnbounded{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Composes the layers numbered min..max in list order. False at once while
// the GPU draws and flag 4 is not given, and for an empty clip rectangle
// outside GPU mode.
bool GraphicLayerListCompose(GraphicLayerList& list, Image& target, const PixelRect& clip, int32_t maxNumber,
                             int32_t minNumber, uint32_t flags);
// Every layer, flags 0; false (nothing drawn) while the GPU draws.
bool GraphicLayerListDrawTo(GraphicLayerList& list, Image& target, const PixelRect& clip);
bool GraphicLayerListDrawToUnlocked(GraphicLayerList& list, Image& target, const PixelRect& clip);
// The particle layers alone, last to first, each with its work image.
void GraphicLayerListComposeParticles(GraphicLayerList& list, Image& target, const PixelRect& clip);
// Composes the layers numbered up to `number` into a new width x height
// image that then stands in for them. Always true.
bool GraphicLayerListSnapshot(GraphicLayerList& list, int32_t number, int32_t width, int32_t height);
void GraphicLayerListWorkImagesClear(GraphicLayerList& list);

// One layer's image from its scale and rotation caches (rebuilt when their
// keys changed); the image to draw and its offset from the layer position.
const Image* GraphicLayerTransformed(GraphicLayer& layer);
bool GraphicLayerIsTransformed(const GraphicLayer& layer);
// Tints the glyph of an original-font sprite in gOriginalFontImage with the
// sprite's text colour; false when its rectangle had that colour already.
bool OriginalGlyphTint(const Sprite& sprite);
// The software drawing of one sprite of the layer.
void SpriteDraw(GraphicLayer& layer, Sprite& sprite, Image& target, const PixelRect& clip, uint32_t flags);
