/*
 * Keeps the old picture above the live scene while a GPU transition runs, in a single layer that
 * the list only borrows. Open builds that layer without holding gScreenLock, then takes the lock
 * to copy the picture in, hook the layer to the list and let drawing resume. ProgressSet and
 * PositionSet change its fields between frames, and the draw function reads them when the scene is
 * composed. Close unhooks the layer before freeing it.
 */
#include "graphics/transition_mask_layer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "graphics/d3d_tiles.h"
#include "graphics/pixel_ops.h"
#include "graphics/transition_frame.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

std::atomic<void (*)(const GraphicLayer& mask)> gTransitionMaskObserver{nullptr};

namespace {

bool SizeIs(const Image& image, int32_t width, int32_t height) {
  return image.colourPixels() && image.width == width && image.height == height;
}

// The old frame as the player last saw it: the last presented frame, else
// the last capture, of the screen's size; a presented frame of another size
// (full screen at the desktop's size) is scaled to it. Under gScreenLock.
void OldFrameFill(Image& image) {
  const int32_t width = image.width, height = image.height;
  const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (SizeIs(gPresentedFrame, width, height)) {
    std::memcpy(image.colourPixels(), gPresentedFrame.colourPixels(), words * sizeof(uint32_t));
  } else if (SizeIs(gCaptureImageSurface, width, height)) {
    std::memcpy(image.colourPixels(), gCaptureImageSurface.colourPixels(), words * sizeof(uint32_t));
  } else if (gPresentedFrame.colourPixels()) {
    // Reached when neither source has the wanted size. With no presented frame at all, the image
    // keeps the contents it was created with.
    PlaneStretchBlit(image.colourPixels(), width, height, 0, 0, width, height, gPresentedFrame.colourPixels(),
                     gPresentedFrame.width, gPresentedFrame.height, 0, 0, gPresentedFrame.width,
                     gPresentedFrame.height);
  }
}

}  // namespace

// Zero-fills the values. The dimensions are stored only once the allocation has succeeded, so a
// failed call leaves them as they were.
bool TransitionMask::Make(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return false;
  try {
    values.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

TransitionMaskLayer::~TransitionMaskLayer() { Close(); }

bool TransitionMaskLayer::Open(const TransitionFrame& frame, const TransitionMask* mask, int32_t ruleMode) {
  // A layer left from an earlier Open goes first, so a failure below leaves this object closed.
  Close();
  const int32_t width = frame.screenWidth, height = frame.screenHeight;
  auto layer = std::unique_ptr<GraphicLayer>(new (std::nothrow) GraphicLayer);
  if (!layer || !ImageCreate(layer->image, width, height, 32)) return false;
  layer->number = kMaskLayerNumber;
  if (mask) {
    // at() has no bounds check, so a mask of another size is refused before the copy loop.
    if (mask->width != width || mask->height != height || !ImageMaskPlaneCreate(layer->image)) return false;
    // The texels' alpha is 255 minus the second plane's low byte.
    layer->image.kind = kImageTransparent;
    uint32_t* second = layer->image.secondPixels();
    for (int32_t y = 0; y < height; ++y) {
      uint32_t* row = second + layer->image.WordIndex(0, y);
      // Stored inverted because of the rule above: a mask value of 200 is written as 55 and is
      // drawn with alpha 255 - 55 = 200.
      for (int32_t x = 0; x < width; ++x) row[x] = 255u - mask->at(x, y);
    }
  }
  layer->image.ruleMode = ruleMode;
  layer->visible = 1;
  EngineWindow& window = *frame.window;
  // From here on nothing can fail. The lock covers reading the shared frame images as well as
  // hooking up the layer.
  std::lock_guard lock(gScreenLock);
  OldFrameFill(layer->image);
  ImageChanged(layer->image);
  list_ = frame.list;
  layer->list = list_;
  layer_ = std::move(layer);
  list_->maskLayer = layer_.get();
  // Cleared only after the layer is on the list and under the same lock, otherwise the new frame
  // could be drawn once without the old one over it.
  window.drawingStopped = 0;
  Changed();
  return true;
}

void TransitionMaskLayer::ProgressSet(double progress) {
  if (!layer_) return;
  std::lock_guard lock(gScreenLock);
  layer_->transmittance = progress;
  Changed();
}

void TransitionMaskLayer::PositionSet(double x, double y) {
  if (!layer_) return;
  std::lock_guard lock(gScreenLock);
  layer_->x = x;
  layer_->y = y;
  Changed();
}

void TransitionMaskLayer::Close() {
  if (!layer_) return;
  std::lock_guard lock(gScreenLock);
  // The list may point at another layer by now, and that pointer is left alone.
  if (list_ && list_->maskLayer == layer_.get()) list_->maskLayer = nullptr;
  layer_.reset();
  list_ = nullptr;
}

void TransitionMaskLayer::Changed() {
  if (auto observer = gTransitionMaskObserver.load()) observer(*layer_);
}

void TransitionMaskLayerDrawD3D(GraphicLayer& layer) {
  if (!layer.visible || !ImageTilesEnsure(layer.image)) return;
  // Nothing above the mask layer filters it.
  const int32_t program = D3DPixelShaderGet();
  D3DPixelShaderSet(kGpuProgramTexture);
  // ProgressSet stores its value unchecked, so the range is enforced here.
  const float transmittance = static_cast<float>(std::clamp(layer.transmittance, 0.0, 1000.0));
  ImageDrawTiles(layer.image, static_cast<float>(layer.x - layer.originX), static_cast<float>(layer.y - layer.originY),
                 transmittance, nullptr, kTileFilterPoint);
  // The previous program is put back so that later drawing is not affected by this layer.
  D3DPixelShaderSet(program);
}
