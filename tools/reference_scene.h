// The reference scene of a story page that the composition benchmarks draw:
// an opaque background, three standing pictures of 400 x 480 with soft edges,
// a message window of 592 x 96 at transmittance 300 holding 150 glyph sprites
// of 24 x 24, and a grey filter over all.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "graphics/graphic_layer.h"

inline uint32_t ReferenceNoise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// Noise colours; kind 2 pictures are opaque inside an ellipse, transparent
// outside, soft over 12 pixels.
inline void ReferencePicture(Image& image, int32_t w, int32_t h, int32_t kind, uint32_t seed) {
  ImageCreate(image, w, h, 32);
  uint32_t state = seed;
  for (int32_t i = 0; i < w * h; ++i) image.colourPixels()[i] = ReferenceNoise(state) & 0x00FFFFFFu;
  image.kind = kind;
  if (kind == kImageTransparent) {
    ImageMaskPlaneCreate(image);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
        const double edge = (std::sqrt(dx * dx + dy * dy) - 0.85) * w / 2.0;
        const uint32_t level = edge < -6 ? 0 : edge > 6 ? 255 : static_cast<uint32_t>((edge + 6) * 255 / 12);
        image.secondPixels()[static_cast<size_t>(y) * w + x] = level * 0x010101u;
      }
  }
  ImageChanged(image);
}

// Builds the scene for a w x h screen into an empty list; glyph is the
// sprites' picture and must outlive the list's sprites.
inline void ReferenceSceneBuild(GraphicLayerList& list, Image& glyph, int32_t w, int32_t h) {
  GraphicLayer* back = GraphicLayerCreate(list, 0);
  ReferencePicture(back->image, w, h, kImageOpaque, 1);
  back->visible = 1;
  for (int i = 0; i < 3; ++i) {
    GraphicLayer* stand = GraphicLayerCreate(list, 10 + i);
    ReferencePicture(stand->image, 400, 480, kImageTransparent, 10 + i);
    stand->x = (w - 400) * i / 2;
    stand->y = h - 480;
    stand->visible = 1;
  }
  GraphicLayer* window = GraphicLayerCreate(list, 20);
  ReferencePicture(window->image, 592, 96, kImageTransparent, 20);
  window->x = (w - 592) / 2;
  window->y = h - 96 - 8;
  window->transmittance = 300;
  window->visible = 1;
  ReferencePicture(glyph, 24, 24, kImageTransparent, 30);
  for (int i = 0; i < 150; ++i) {
    auto sprite = std::make_unique<Sprite>();
    sprite->visible = 1;
    sprite->x = 8 + (i % 24) * 24;
    sprite->y = (i / 24) * 14;
    sprite->width = sprite->height = 24;
    sprite->sourceRect = {0, 0, 24, 24};
    sprite->sourceImage = &glyph;
    GraphicLayerSpriteAdd(*window, std::move(sprite));
  }
  GraphicLayer* grey = GraphicLayerCreate(list, 30);
  grey->image.kind = kFilterGrey;
  grey->visible = 1;
}
