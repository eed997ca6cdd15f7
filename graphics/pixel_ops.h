// Software pixel operations on the planes of Image records: block transfers
// by image kind with clipping, weighted and darkened blits, the colour filters
// and stretching. Coordinates count y from the top; rectangles are left, top,
// right, bottom with right and bottom exclusive.
//
// The level t of the blits runs from 0 (opaque) to 255 (invisible); levels
// outside that range are taken as the nearest end. Source and destination are
// distinct images: a blit of an image onto itself draws nothing.
#pragma once

#include <cstdint>

#include "graphics/image.h"
#include "graphics/pixel_rules.h"

struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The general blit; what it draws depends on the source's kind. The result
// tells whether anything was drawn (no caller needs it).
bool ImageBlit(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top, int32_t right,
               int32_t bottom, int32_t t);
// ImageBlit at level 0.
bool ImageBlitSimple(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                     int32_t right, int32_t bottom);
// ImageBlit restricted to the clip rectangle of the destination.
bool ImageBlitClipped(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                      int32_t right, int32_t bottom, const PixelRect& clip, int32_t t);
// As ImageBlit for kinds 1 to 3, with every written word blended in through
// the weight image (PixelWeightBlend), which has the destination's size.
bool ImageBlitWeighted(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t t, const Image& weight);
bool ImageBlitWeightedClipped(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, const PixelRect& clip, int32_t t,
                              const Image& weight);
// Darkens the destination under a source of kind 1 to 3 (silhouettes); the
// source's colour is never read.
bool ImageBlitDarken(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, int32_t t);
bool ImageBlitDarkenClipped(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                            int32_t right, int32_t bottom, const PixelRect& clip, int32_t t);

// Stretches the rectangle (sx, sy, sw x sh) of a kind-1 source onto the
// rectangle (dx, dy, dw x dh) of the destination, each destination pixel the
// area-weighted average of the source pixels it covers. False, drawing
// nothing, for another kind or when sx > sw or sy > sh.
bool ImageStretchBlit(Image& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image& src, int32_t sx,
                      int32_t sy, int32_t sw, int32_t sh);
// The same stretch on bare planes of any kind (colour or transparency),
// given with their widths and heights; rows bottom-up. The parts of either
// rectangle outside its plane are left out. Every written word has fourth
// byte 0. False when nothing is drawn.
bool PlaneStretchBlit(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy, int32_t dw,
                      int32_t dh, const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh);
// Largest width or height a stretch accepts, on either side.
constexpr int32_t kStretchMaxExtent = 1 << 16;

// Colour filters of the colour plane inside the rectangle, clipped to the
// image; the fourth byte is kept. They do nothing while the GPU draws
// (gDirect3DActive).
bool ImageFilterSepia(Image& image, const PixelRect& rect);
bool ImageFilterGrey(Image& image, const PixelRect& rect);
bool ImageFilterNegative(Image& image, const PixelRect& rect);

// The filters' per-pixel results.
uint32_t PixelSepia(uint32_t word);
uint32_t PixelGrey(uint32_t word);
constexpr uint32_t PixelNegative(uint32_t word) { return word ^ kPixelColourMask; }
