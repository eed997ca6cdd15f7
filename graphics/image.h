// The picture record every drawing works on: a plane of 32-bit pixels
// (blue, green, red, fourth byte; rows bottom-up), an optional second plane of
// the same layout holding transparency (0 opaque, 255 fully transparent), a
// kind saying how the planes are drawn, the names of the files it came from,
// a table of animation frames grouped in sequences, and its GPU tiles.
// Every live image stands in gImageList.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum ImageKind : int32_t {
  kImageEmpty = 0,
  kImageOpaque = 1,
  kImageTransparent = 2,  // with transparency plane
  kImageColourKey = 3,    // colour of the bottom-left pixel is transparent
  kImageAdditive = 4,
  kImageSubtractive = 5,
};

// One 32-byte entry of a frame table; the layout is a file format.
struct FrameItem {
  int32_t x = 0;           // kind 0: left; kind 1: item to go on with; kind 2: sequence to switch to
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t duration = 0;    // ms
  int32_t motionMode = 0;  // 0 keeps the current one
  int32_t reserved = 0;
  int32_t itemKind = 0;    // 0 frame, 1 jump to item x, 2 switch to sequence x
  bool IsSeparator() const {
    return x == 0 && y == 0 && w == 0 && h == 0 && duration == 0 && motionMode == 0 && reserved == 0 &&
           itemKind == 0;
  }
};
constexpr size_t kFrameItemSize = 32;

struct FrameTable {
  std::vector<FrameItem> items;         // as read, separators included
  int32_t itemCount = 0;
  int32_t sequenceCount = 0;
  std::vector<int32_t> sequenceStarts;  // present exactly when sequenceCount > 0
  std::vector<int32_t> sequenceLengths;
};

// 32 x 32 texels of the image on the GPU. The tiles of one image stand side
// by side in one texture (the image's tileTexture, padded to whole tiles);
// texture is that texture once the tile has content, else 0.
struct Tile {
  uint32_t texture = 0;
  int32_t x = 0;  // top-left texel in the image
  int32_t y = 0;
};

// A plane's words go back to the image module's store of recently freed
// planes (see image.cpp) when the plane is released.
struct PlaneRelease {
  size_t words = 0;
  void operator()(uint32_t* plane) const;
};
using PlanePointer = std::unique_ptr<uint32_t[], PlaneRelease>;

struct Image {
  Image();   // ImageInit
  ~Image();  // ImageDestroy
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int32_t kind = kImageEmpty;
  // A plane made as a bitmap (ImageCreate) or as plain memory with 7 words of
  // slack per row (ImageCreatePlain); the row stride is width words either way.
  bool colourBitmap = false;
  PlanePointer colourPlane;
  bool secondBitmap = false;
  PlanePointer secondPlane;
  int32_t ruleMode = 0;  // 0 none, 1 hard-threshold rule, 2 soft rule
  int32_t bitCount = 0;
  int32_t height = 0;
  int32_t width = 0;
  std::optional<std::string> fileName;      // CP932
  std::optional<std::string> maskFileName;  // CP932
  FrameTable frameTable;
  std::vector<Tile> tiles;
  uint32_t tileTexture = 0;
  // Bumped by every writer of the planes; tiles uploaded at another count
  // are stale and upload again.
  std::atomic<uint32_t> changeCount{0};
  uint32_t tileChangeCount = 0;

  uint32_t* colourPixels() const { return colourPlane.get(); }
  uint32_t* secondPixels() const { return secondPlane.get(); }
  // Word of pixel (x, y), y counted from the top.
  size_t WordIndex(int32_t x, int32_t y) const {
    return static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  }
};

// Every constructed image, in order of construction.
struct ImageList {
  std::mutex lock;
  std::vector<Image*> images;
};
extern ImageList gImageList;

// The process's own pictures: the glyphs of the graphic font and of the
// original font, the snow and blossom particle, and the system picture.
extern Image gGraphicFontImage;
extern Image gOriginalFontImage;
extern Image gParticleImage;
extern Image gSystemImage;
// The display device's frames: the captured frame (the game's size) for its
// readers, and the last frame presented.
extern Image gCaptureImageSurface;
extern Image gPresentedFrame;

// Every writer of an image's pixels calls this.
inline void ImageChanged(Image& image) { image.changeCount.fetch_add(1, std::memory_order_relaxed); }
// Releases the image's GPU texture (from any thread) and empties its tiles.
void TileArrayRelease(Image& image);

void ImageInit(Image& image);
void ImageDestroy(Image& image);
bool ImageClear(Image& image);
bool ImageCreate(Image& image, int32_t width, int32_t height, int32_t bitCount);
bool ImageCreatePlain(Image& image, int32_t width, int32_t height, int32_t bitCount);
bool ImageMaskPlaneCreate(Image& image);
// ImageCreate (32 bits) and ImageMaskPlaneCreate for a decoder that writes
// every pixel itself: the new plane is not cleared.
bool ImageCreateUncleared(Image& image, int32_t width, int32_t height);
bool ImageMaskPlaneCreateUncleared(Image& image);
bool ImagePlanesSwap(Image& image);
// Exchanges everything two images hold (planes, kind, names, frame table,
// tiles) and marks both changed: a picture loaded aside moves in at once.
void ImageContentSwap(Image& a, Image& b);
bool ImageMaskClear(Image& image);
bool ImageFill(Image& image, uint32_t word);
// colour is a colour reference 0x00BBGGRR; the rectangle is counted from the top.
bool ImageFillRect(Image& image, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t colour);
bool ImageFrameTableParse(FrameTable& table, const uint8_t* data, int64_t size);
void FrameTableRelease(FrameTable& table);
