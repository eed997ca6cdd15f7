/*
 * Owns the pixel memory of images: it allocates, recycles, clears, fills and swaps their planes,
 * parses their frame tables and keeps the list of live images. A creating function goes through
 * CreatePlane to PlaneAllocate, which first asks a store of freed planes; PlaneRelease, the
 * deleter of each plane pointer, puts planes back there. The store and the image list each have
 * their own lock, but the fields of an image have none, so callers must keep two threads off the
 * same image. Functions that write pixels call ImageChanged, which makes uploaded tiles stale.
 */
#include "graphics/image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/gpu/gpu.h"

ImageList gImageList;
// Defined after the list they enter, and so destroyed before it.
Image gGraphicFontImage;
Image gOriginalFontImage;
Image gParticleImage;
Image gSystemImage;
Image gCaptureImageSurface;
Image gPresentedFrame;

namespace {

// Pictures of one size come and go all the time (backgrounds, standing
// pictures, captures, transition frames), and a freed block of a few
// megabytes goes back to the system, so that the next picture pays a page
// fault for every 4 KB it writes. The planes freed last are kept here and
// given to the next plane of the same size instead.
constexpr size_t kPlaneStoreMinWords = size_t{64} * 1024;       // smaller blocks the allocator keeps well
// Counted in words, 8,388,608 of them: four planes of 1920 x 1080 (8,294,400 words) fit and a
// fifth pushes out the oldest.
constexpr size_t kPlaneStoreMaxWords = size_t{8} * 1024 * 1024;  // 32 MB in all
constexpr int kPlaneStoreBlocks = 8;

// The first count entries of blocks are in use and words is their sum. The lock guards all three,
// and each stored plane belongs to the store alone.
struct PlaneStore {
  std::mutex lock;
  struct Block {
    uint32_t* plane;
    size_t words;
  };
  Block blocks[kPlaneStoreBlocks] = {};  // oldest first
  int count = 0;
  size_t words = 0;
};

// Never destroyed: images in any file may free their planes at exit.
PlaneStore& ThePlaneStore() {
  static PlaneStore* store = new PlaneStore;
  return *store;
}

// Under the address sanitizer every plane is freed at once, so that a use
// after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlaneStoreOn = false;
#elif defined(__has_feature)
constexpr bool kPlaneStoreOn = !__has_feature(address_sanitizer);
#else
constexpr bool kPlaneStoreOn = true;
#endif

// Gives a stored plane of exactly this many words, the newest first, or null. The plane still
// holds the pixels of its last owner, so the caller must clear or overwrite it.
uint32_t* PlaneStoreTake(size_t words) {
  if (!kPlaneStoreOn || words < kPlaneStoreMinWords) return nullptr;
  PlaneStore& store = ThePlaneStore();
  std::lock_guard hold(store.lock);
  for (int i = store.count - 1; i >= 0; --i) {
    if (store.blocks[i].words != words) continue;
    uint32_t* plane = store.blocks[i].plane;
    // Closes the gap without changing the order, which eviction relies on to find the oldest block
    // first.
    std::copy(store.blocks + i + 1, store.blocks + store.count, store.blocks + i);
    --store.count;
    store.words -= words;
    return plane;
  }
  return nullptr;
}

// Words of a plane: width x height for a bitmap, (width + 7) x height for plain memory.
PlanePointer PlaneAllocate(int32_t width, int32_t height, bool plain) {
  if (width <= 0 || height <= 0) return nullptr;
  // Computed in 64 bits, since the product of two 32-bit sides can exceed 32 bits; two positive
  // int32_t sides cannot overflow here.
  const uint64_t columns = static_cast<uint64_t>(width) + (plain ? 7 : 0);
  const uint64_t words = columns * static_cast<uint64_t>(height);
  if (words > (uint64_t{1} << 32)) return nullptr;  // 16 GiB: no real picture is this large
  uint32_t* plane = PlaneStoreTake(words);
  if (!plane) plane = new (std::nothrow) uint32_t[words];
  // The deleter carries the size because the pointer alone does not tell it, and PlaneRelease
  // needs it to file the block. When memory runs out the pointer is null and nothing is thrown.
  return PlanePointer(plane, PlaneRelease{plane ? words : 0});
}

// Must give the same count as PlaneAllocate, where the flag has the opposite sense. Rows are width
// words apart in both forms, so the 7 extra words per row all lie behind the last row.
size_t PlaneWords(const Image& image, bool bitmap) {
  const size_t columns = static_cast<size_t>(image.width) + (bitmap ? 0 : 7);
  return columns * static_cast<size_t>(image.height);
}

}  // namespace

void PlaneRelease::operator()(uint32_t* plane) const {
  if (!kPlaneStoreOn || words < kPlaneStoreMinWords || words > kPlaneStoreMaxWords) {
    delete[] plane;
    return;
  }
  uint32_t* evicted[kPlaneStoreBlocks];
  int evictedCount = 0;
  {
    PlaneStore& store = ThePlaneStore();
    std::lock_guard hold(store.lock);
    int drop = 0;
    // Drops the oldest blocks until a slot is free and the new plane fits. It ends at the latest
    // with an empty store, because a plane above the limit was already deleted.
    while (drop < store.count &&
           (store.count - drop == kPlaneStoreBlocks || store.words + words > kPlaneStoreMaxWords)) {
      evicted[evictedCount++] = store.blocks[drop].plane;
      store.words -= store.blocks[drop].words;
      ++drop;
    }
    std::copy(store.blocks + drop, store.blocks + store.count, store.blocks);
    store.count -= drop;
    store.blocks[store.count++] = {plane, words};
    store.words += words;
  }
  // Freed after the lock is let go, so other threads do not wait for the allocator.
  for (int i = 0; i < evictedCount; ++i) delete[] evicted[i];
}

void TileArrayRelease(Image& image) {
  GpuTextureRelease(image.tileTexture);
  image.tileTexture = 0;
  image.tiles.clear();
}

Image::Image() { ImageInit(*this); }

Image::~Image() { ImageDestroy(*this); }

void ImageInit(Image& image) {
  image.kind = kImageEmpty;
  image.colourBitmap = image.secondBitmap = false;
  image.colourPlane.reset();
  image.secondPlane.reset();
  image.ruleMode = image.bitCount = image.height = image.width = 0;
  image.fileName.reset();
  image.maskFileName.reset();
  FrameTableRelease(image.frameTable);
  TileArrayRelease(image);
  ImageChanged(image);
  std::lock_guard lock(gImageList.lock);
  auto& list = gImageList.images;
  // The search lets ImageInit be called again on a live image without entering it twice.
  if (std::find(list.begin(), list.end(), &image) == list.end()) list.push_back(&image);
}

void ImageDestroy(Image& image) {
  {
    // The image leaves the list before its planes go, so a thread walking the list under this lock
    // does not meet a half-destroyed image. A missing entry is accepted, which allows a second
    // call.
    std::lock_guard lock(gImageList.lock);
    auto& list = gImageList.images;
    auto it = std::find(list.begin(), list.end(), &image);
    if (it != list.end()) list.erase(it);
  }
  ImageClear(image);
  TileArrayRelease(image);
  FrameTableRelease(image.frameTable);
}

// Drops planes, names and tiles but keeps width, height, bitCount, ruleMode and the frame table.
// Test the plane, not the size, to learn whether there are pixels. It does not call ImageChanged;
// that is left to the caller.
bool ImageClear(Image& image) {
  image.kind = kImageEmpty;
  image.colourPlane.reset();
  image.secondPlane.reset();
  image.colourBitmap = image.secondBitmap = false;
  image.fileName.reset();
  image.maskFileName.reset();
  TileArrayRelease(image);
  return true;
}

static bool CreatePlane(Image& image, int32_t width, int32_t height, int32_t bitCount, bool plain) {
  // Freeing the old planes first lets a new picture of the same size take one straight back from
  // the store.
  ImageClear(image);
  ImageChanged(image);
  image.width = width;
  image.height = height;
  image.bitCount = bitCount;
  // On failure the image keeps the new size and depth but has no plane and stays kImageEmpty.
  if (bitCount != 32) return false;
  image.colourPlane = PlaneAllocate(width, height, plain);
  if (!image.colourPlane) return false;
  image.colourBitmap = !plain;
  image.kind = kImageOpaque;
  return true;
}

bool ImageCreate(Image& image, int32_t width, int32_t height, int32_t bitCount) {
  if (!CreatePlane(image, width, height, bitCount, false)) return false;
  // A new bitmap starts cleared.
  std::memset(image.colourPlane.get(), 0, PlaneWords(image, true) * 4);
  return true;
}

bool ImageCreateUncleared(Image& image, int32_t width, int32_t height) {
  return CreatePlane(image, width, height, 32, false);
}

bool ImageCreatePlain(Image& image, int32_t width, int32_t height, int32_t bitCount) {
  return CreatePlane(image, width, height, bitCount, true);
}

bool ImageMaskPlaneCreate(Image& image) {
  if (!ImageMaskPlaneCreateUncleared(image)) return false;
  // Zero is opaque. A plane that goes with plain memory is not cleared, so its maker must write
  // every pixel.
  if (image.secondBitmap) std::memset(image.secondPlane.get(), 0, PlaneWords(image, true) * 4);
  return true;
}

bool ImageMaskPlaneCreateUncleared(Image& image) {
  ImageChanged(image);
  const bool bitmap = image.colourBitmap;
  // Released before the allocation, so the same block can be reused and two masks are not held at
  // once. The new plane takes the form of the colour plane; kind is left for the caller to set.
  image.secondPlane.reset();
  image.secondPlane = PlaneAllocate(image.width, image.height, !bitmap);
  image.secondBitmap = bitmap && image.secondPlane;
  return image.secondPlane != nullptr;
}

bool ImagePlanesSwap(Image& image) {
  ImageChanged(image);
  std::swap(image.colourPlane, image.secondPlane);
  // The flags must travel with their planes, since PlaneWords takes the length from them.
  std::swap(image.colourBitmap, image.secondBitmap);
  return true;
}

bool ImageMaskClear(Image& image) {
  if (image.kind != kImageTransparent && image.kind != kImageAdditive && image.kind != kImageSubtractive) return true;
  if (!image.secondPlane) return true;
  ImageChanged(image);
  if (image.secondBitmap) {
    // Makes every pixel fully transparent, 255 in the three colour bytes; in a bitmap the fourth
    // byte stays 0.
    std::fill_n(image.secondPlane.get(), PlaneWords(image, true), 0x00FFFFFFu);
  } else {
    std::memset(image.secondPlane.get(), 0xFF, PlaneWords(image, false) * 4);
  }
  return true;
}

// The word is stored as it is, in plane order, unlike the colour reference ImageFillRect takes.
bool ImageFill(Image& image, uint32_t word) {
  ImageChanged(image);
  if (image.colourPlane && image.width > 0 && image.height > 0) {
    std::fill_n(image.colourPlane.get(), static_cast<size_t>(image.width) * image.height, word);
  }
  return true;
}

bool ImageFillRect(Image& image, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t colour) {
  switch (image.kind) {
    case kImageOpaque:
    case kImageTransparent:
    case kImageAdditive:
    case kImageSubtractive:
      break;
    default:
      return true;
  }
  if (!image.colourPlane || !image.colourBitmap) return true;
  // A negative extent spans the other way from the given corner.
  int64_t x0 = left, x1 = static_cast<int64_t>(left) + width;
  // In 64 bits a corner plus an extent cannot overflow. Left 10 with width -4 gives 10 and 6,
  // swapped to cover columns 6 to 9.
  int64_t y0 = top, y1 = static_cast<int64_t>(top) + height;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, image.width);
  y1 = std::min<int64_t>(y1, image.height);
  if (x0 >= x1 || y0 >= y1) return true;
  // Called only once something will be drawn, so a rectangle wholly outside does not make the
  // tiles upload again.
  ImageChanged(image);
  // Swaps red and blue for the plane's byte order: 0x00112233 becomes 0x00332211.
  const uint32_t word = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int64_t y = y0; y < y1; ++y) {
    uint32_t* row = image.colourPlane.get() + image.WordIndex(0, static_cast<int32_t>(y));
    std::fill(row + x0, row + x1, word);
  }
  return true;
}

bool ImageFrameTableParse(FrameTable& table, const uint8_t* data, int64_t size) {
  FrameTableRelease(table);
  if (!data || size < 0) size = 0;
  // Trailing bytes short of a whole item are ignored: 70 bytes give 2 items. Null data gives an
  // empty table and still true.
  const size_t count = static_cast<size_t>(size) / kFrameItemSize;
  table.items.resize(count);
  for (size_t i = 0; i < count; ++i) {
    int32_t fields[8];
    for (int f = 0; f < 8; ++f) {
      // Put together byte by byte, so the data needs no alignment and the host's byte order does
      // not matter.
      const uint8_t* p = data + i * kFrameItemSize + f * 4;
      fields[f] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    table.items[i] = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
  }
  table.itemCount = static_cast<int32_t>(count);

  // Each separator ends a sequence, and items after the last one form another. Frame, separator,
  // separator, frame counts 3, of which the loop below fills two and leaves the third with length
  // 0.
  int32_t sequences = 0;
  for (const FrameItem& item : table.items) sequences += item.IsSeparator();
  if (count > 0 && !table.items.back().IsSeparator()) ++sequences;
  table.sequenceCount = sequences;
  if (sequences == 0) return true;

  // Sequences that runs of separators leave unfilled stay empty.
  table.sequenceStarts.assign(sequences, 0);
  table.sequenceLengths.assign(sequences, 0);
  // For frame, frame, separator, frame the starts become 0 and 3 and the lengths 2 and 1.
  size_t i = 0;
  for (int32_t s = 0; s < sequences && i < count; ++s) {
    table.sequenceStarts[s] = static_cast<int32_t>(i);
    while (i < count && table.items[i].IsSeparator()) ++i;
    int32_t length = 0;
    while (i < count && !table.items[i].IsSeparator()) ++i, ++length;
    table.sequenceLengths[s] = length;
    if (i < count) ++i;  // the separator that ends the sequence
  }
  return true;
}

void FrameTableRelease(FrameTable& table) {
  table.sequenceStarts.clear();
  table.sequenceLengths.clear();
  table.sequenceCount = 0;
  table.items.clear();
  table.itemCount = 0;
}

// Only pointers and fields change hands and no pixel is copied, so it is quick enough to do under
// a lock, which the caller must take. Both objects keep their addresses and their entries in
// gImageList, and each keeps its own changeCount.
void ImageContentSwap(Image& a, Image& b) {
  std::swap(a.kind, b.kind);
  std::swap(a.colourBitmap, b.colourBitmap);
  std::swap(a.colourPlane, b.colourPlane);
  std::swap(a.secondBitmap, b.secondBitmap);
  std::swap(a.secondPlane, b.secondPlane);
  std::swap(a.ruleMode, b.ruleMode);
  std::swap(a.bitCount, b.bitCount);
  std::swap(a.height, b.height);
  std::swap(a.width, b.width);
  std::swap(a.fileName, b.fileName);
  std::swap(a.maskFileName, b.maskFileName);
  std::swap(a.frameTable, b.frameTable);
  std::swap(a.tiles, b.tiles);
  std::swap(a.tileTexture, b.tileTexture);
  std::swap(a.tileChangeCount, b.tileChangeCount);
  ImageChanged(a);
  ImageChanged(b);
}
