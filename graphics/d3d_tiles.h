// An image on the display device: a grid of 32 x 32 tiles in row-major order
// from the top-left, NX = (w + 31) / 32 by NY = (h + 31) / 32, texels outside
// the image transparent black. The tiles of an image stand side by side in
// one texture and are drawn in one batch, each tile sampled as if it were a
// texture of its own with clamped addressing (so seams stay where they are).
//
// Texels by kind: 1 the pixel made opaque; 2 the colour with alpha 255 minus
// the blue byte of the transparency plane; 3 transparent where the colour
// (24 bits) is the key, the colour of the first stored word, else opaque;
// other kinds upload nothing and draw nothing.
//
// An image whose pixels changed since its tiles were filled (its change
// count moved) fills them again when next made ready.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/d3d_matrix.h"
#include "graphics/image.h"
#include "platform/gpu/gpu.h"

// A rectangle of image pixels, right and bottom excluded.
struct TileRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Texture filtering of a draw: 0 or 1 point (linear in full screen keeping
// the desktop's resolution), 2 linear, 3 anisotropic (drawn linear); other
// values keep the last one.
constexpr int32_t kTileFilterPoint = 1;
constexpr int32_t kTileFilterLinear = 2;

// Tile counts of an image.
int32_t TileColumns(const Image& image);
int32_t TileRows(const Image& image);

bool ImageTilesEnsure(Image& image);
bool ImageTilesUpload(Image& image);
// The tiles exist and hold the image's present pixels.
bool ImageTilesCurrent(const Image& image);
// After a write that touched only this rectangle of an image whose tiles were
// current before it: fills those texels again and makes the tiles current.
bool ImageTilesUploadRect(Image& image, const TileRect& rect);
// Fills the image's tiles from the captured frame (gCaptureImageSurface)
// over the image's width and height, texels opaque.
void ImageTilesFromCapture(Image& image);
// Replaces the alpha of the texels inside the image by the blue byte of a
// plane (bottom-up rows) of the image's own size; false for another size.
bool ImageTilesAlphaFromPixels(Image& image, const uint32_t* pixels, int32_t width, int32_t height);

// Vertex alpha of a transmittance 0..1000: trunc(255 - t x 0.255), white.
uint32_t TileDiffuse(float transmittance);
// Four vertices in strip order for a quad of the given place and size,
// texture coordinates 0..1 of one tile.
void QuadBuild(GpuVertex* vertices, float x, float y, float width, float height, uint32_t diffuse);

// The pixel program the composition chose for the draws that follow
// (kGpuProgramTexture for none, or a filter's); rule images use their own.
void D3DPixelShaderSet(int32_t program);
int32_t D3DPixelShaderGet();

// Draws every tile of the image at (x, y) through the world transform (or
// none) and the scene's camera, in one batch.
bool ImageDrawTiles(Image& image, float x, float y, float transmittance, const Matrix4* world, int32_t filter);
// Draws the part of the image inside clip, the clip's top-left landing at (x, y).
bool ImageDrawTilesPart(Image& image, float x, float y, const TileRect& clip, float transmittance,
                        const Matrix4* world, int32_t filter);
