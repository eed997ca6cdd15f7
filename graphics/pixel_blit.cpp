// Block transfers by source kind, with the shared clipping, and their
// weighted and darkening forms. Clipping works in 64-bit integers so that
// positions near the ends of the 32-bit range cannot overflow.
#include <algorithm>

#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"

namespace {

// kWeighted and kDarken exist for opaque, transparent and colour-key sources; additive and
// subtractive ones are drawn in kPlain only.
enum class BlitMode { kPlain, kWeighted, kDarken };

// Rows of width pixels from (left, top) of the source go to (dx, dy) of the
// destination.
struct BlitArea {
  int32_t dx, dy, left, top, width, height;
};

// Trims source and destination together so that each remaining pixel keeps its partner. On true,
// the area is non-empty and inside both images; on false, area is left unwritten.
bool ClipToImages(const Image& dst, const Image& src, int64_t dx, int64_t dy, int64_t left, int64_t top,
                  int64_t right, int64_t bottom, BlitArea& area) {
  // A negative destination start skips the same number of source columns: dx -3 with left 0
  // becomes dx 0, left 3.
  if (dx < 0) left -= dx, dx = 0;
  if (dy < 0) top -= dy, dy = 0;
  // A negative source start pushes the destination instead: left -4 with dx 10 becomes left 0, dx
  // 14. Coming after the destination step, this can only raise dx and dy, so both pairs end at 0
  // or more.
  if (left < 0) dx -= left, left = 0;
  if (top < 0) dy -= top, top = 0;
  right = std::min<int64_t>(right, src.width);
  bottom = std::min<int64_t>(bottom, src.height);
  // Uses the final dx and left, so it must follow the steps above. With width 640, dx 600, left 10
  // and right 100, the end 690 is too far and right becomes 50, leaving 40 columns. A dx past the
  // edge makes right less than left, which the next test rejects.
  if (dx + right - left > dst.width) right = dst.width - dx + left;
  if (dy + bottom - top > dst.height) bottom = dst.height - dy + top;
  // left > right draws nothing; so does left == right, an empty row.
  if (left >= right || top >= bottom) return false;
  // The narrowing loses nothing, as every value now lies between 0 and an image extent.
  area = {static_cast<int32_t>(dx),   static_cast<int32_t>(dy),           static_cast<int32_t>(left),
          static_cast<int32_t>(top), static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
  return true;
}

// Intersects the destination rectangle with the clip rectangle and moves the
// source rectangle with it; false when nothing is left.
bool ClipToRect(int64_t& dx, int64_t& dy, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom,
                const PixelRect& clip) {
  // The overlap is found in destination coordinates. With dx 10, left 0, right 50 and a clip from
  // 20 to 40, x0 is 20 and x1 is 40, so left becomes 10 and right 30.
  const int64_t x0 = std::max<int64_t>(dx, clip.left);
  const int64_t y0 = std::max<int64_t>(dy, clip.top);
  const int64_t x1 = std::min<int64_t>(dx + right - left, clip.right);
  const int64_t y1 = std::min<int64_t>(dy + bottom - top, clip.bottom);
  if (x0 >= x1 || y0 >= y1) return false;
  // left and top need the old dx and dy, and right and bottom need the new left and top, so dx and
  // dy are replaced last.
  left += x0 - dx;
  top += y0 - dy;
  right = left + (x1 - x0);
  bottom = top + (y1 - y0);
  dx = x0;
  dy = y0;
  return true;
}

// A positive size also guarantees that the first word, which Blit reads as the key colour, exists.
bool HasPlane(const Image& image) { return image.colourPixels() && image.width > 0 && image.height > 0; }

// Common path of all the blits: check the images, clip, then hand each row to a kernel. Every
// refusal comes before the first pixel is written.
bool Blit(BlitMode mode, Image& dst, int64_t dx, int64_t dy, const Image& src, int64_t left, int64_t top,
          int64_t right, int64_t bottom, int32_t t, const Image* weight) {
  if (&dst == &src || !HasPlane(dst) || !HasPlane(src)) return false;
  // Runs before the remaining checks, so it is also called for blits that end up drawing nothing.
  ImageChanged(dst);
  const int32_t kind = src.kind;
  switch (kind) {
    case kImageOpaque:
    case kImageColourKey:
      break;
    case kImageTransparent:
      // The masked kernels read the second plane at every pixel, so it must be present.
      if (!src.secondPixels()) return false;
      break;
    case kImageAdditive:
    case kImageSubtractive:
      // The kernel table has no weighted or darkening form for these two kinds.
      if (mode != BlitMode::kPlain || !src.secondPixels()) return false;
      break;
    default:
      return false;
  }
  // The weight image is read at the destination's own word index, which is right only when both
  // have the same size.
  if (mode == BlitMode::kWeighted &&
      (!weight || !weight->colourPixels() || weight->width != dst.width || weight->height != dst.height)) {
    return false;
  }
  BlitArea area;
  if (!ClipToImages(dst, src, dx, dy, left, top, right, bottom, area)) return false;

  const uint32_t level = static_cast<uint32_t>(std::clamp(t, 0, 255));
  // An opaque source has no transparency bytes, so the level alone makes its weight, as if m were
  // 0: level 0 gives 0, 128 gives 127 and 255 gives 254.
  const uint32_t uniformWeight = PixelChannelWeight(0, level);
  // The key is the first word in memory, the bottom-left pixel because rows are bottom-up,
  // whatever source rectangle is drawn. Only colour-key sources use it.
  const uint32_t key = src.colourPixels()[0] & kPixelColourMask;
  // Fetched once, so all rows of a blit use the same kernels even if the level is switched
  // meanwhile.
  const PixelRowKernels& k = PixelKernelsActive();
  const int32_t n = area.width;
  // Rows are stored bottom-up: the lowest row first walks the planes in
  // address order, which the processor's prefetch follows best.
  for (int32_t row = area.height - 1; row >= 0; --row) {
    const size_t dstIndex = dst.WordIndex(area.dx, area.dy + row);
    const size_t srcIndex = src.WordIndex(area.left, area.top + row);
    uint32_t* d = dst.colourPixels() + dstIndex;
    const uint32_t* s = src.colourPixels() + srcIndex;
    // Null only for kinds whose kernels take no m; the checks above guarantee the plane for the
    // others.
    const uint32_t* m = src.secondPixels() ? src.secondPixels() + srcIndex : nullptr;
    switch (mode) {
      case BlitMode::kPlain:
        switch (kind) {
          case kImageOpaque: k.blendUniform(d, s, n, uniformWeight); break;
          case kImageTransparent: k.blendMasked(d, s, m, n, level); break;
          // Colour-key, additive and subtractive kernels take no level, so t has no effect on
          // them.
          case kImageColourKey: k.keyCopy(d, s, n, key); break;
          case kImageAdditive: k.add(d, s, m, n); break;
          case kImageSubtractive: k.subtract(d, s, m, n); break;
        }
        break;
      case BlitMode::kWeighted: {
        const uint32_t* p = weight->colourPixels() + dstIndex;
        switch (kind) {
          case kImageOpaque: k.weightedUniform(d, s, p, n, uniformWeight); break;
          case kImageTransparent: k.weightedMasked(d, s, m, p, n, level); break;
          case kImageColourKey: k.weightedKey(d, s, p, n, key); break;
        }
        break;
      }
      case BlitMode::kDarken:
        switch (kind) {
          // The source pixels are not passed here; only the clipped area and the weight matter.
          // The colour-key form below does read them, but just to test for the key.
          case kImageOpaque: k.darkenUniform(d, n, uniformWeight); break;
          case kImageTransparent: k.darkenMasked(d, m, n, level); break;
          case kImageColourKey: k.darkenKey(d, s, n, key); break;
        }
        break;
    }
  }
  return true;
}

// Works on 64-bit copies because ClipToRect changes its arguments. Blit then clips to the images,
// so the clip rectangle may reach outside the destination.
bool BlitClipped(BlitMode mode, Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                 int32_t right, int32_t bottom, const PixelRect& clip, int32_t t, const Image* weight = nullptr) {
  int64_t x = dx, y = dy, l = left, tp = top, r = right, b = bottom;
  if (!ClipToRect(x, y, l, tp, r, b, clip)) return false;
  return Blit(mode, dst, x, y, src, l, tp, r, b, t, weight);
}

}  // namespace

bool ImageBlit(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top, int32_t right,
               int32_t bottom, int32_t t) {
  return Blit(BlitMode::kPlain, dst, dx, dy, src, left, top, right, bottom, t, nullptr);
}

bool ImageBlitSimple(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                     int32_t right, int32_t bottom) {
  // Level 0 makes the uniform weight 0, so opaque rows are copied whole.
  return ImageBlit(dst, dx, dy, src, left, top, right, bottom, 0);
}

bool ImageBlitClipped(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                      int32_t right, int32_t bottom, const PixelRect& clip, int32_t t) {
  return BlitClipped(BlitMode::kPlain, dst, dx, dy, src, left, top, right, bottom, clip, t);
}

bool ImageBlitWeighted(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t t, const Image& weight) {
  return Blit(BlitMode::kWeighted, dst, dx, dy, src, left, top, right, bottom, t, &weight);
}

bool ImageBlitWeightedClipped(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, const PixelRect& clip, int32_t t,
                              const Image& weight) {
  return BlitClipped(BlitMode::kWeighted, dst, dx, dy, src, left, top, right, bottom, clip, t, &weight);
}

bool ImageBlitDarken(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, int32_t t) {
  // No weight image is needed, since only kWeighted looks at it.
  return Blit(BlitMode::kDarken, dst, dx, dy, src, left, top, right, bottom, t, nullptr);
}

bool ImageBlitDarkenClipped(Image& dst, int32_t dx, int32_t dy, const Image& src, int32_t left, int32_t top,
                            int32_t right, int32_t bottom, const PixelRect& clip, int32_t t) {
  return BlitClipped(BlitMode::kDarken, dst, dx, dy, src, left, top, right, bottom, clip, t);
}
