/*
 * Keeps a GPU texture in step with an image's pixels and draws the image from it as a grid of
 * quads. All tiles of an image share one texture, padded to whole tiles; a tile's own texture
 * field only says whether there is content to draw. Change counters decide when the texels are
 * built again. Drawing does not create or refresh tiles, so ImageTilesEnsure has to come first.
 * The pixel program and the last filter are shared by all images.
 */
#include "graphics/d3d_tiles.h"

#include <algorithm>

#include "graphics/display_device.h"

namespace {

int32_t gPixelShader = kGpuProgramTexture;
GpuFilter gLastFilter = kGpuFilterPoint;

int32_t TextureWidth(const Image& image) { return TileColumns(image) * kGpuTileSize; }
int32_t TextureHeight(const Image& image) { return TileRows(image) * kGpuTileSize; }

// A grid made for another image size fails this test, as does an image with no area.
bool TileCountRight(const Image& image) {
  const size_t count = static_cast<size_t>(TileColumns(image)) * static_cast<size_t>(TileRows(image));
  return count >= 1 && image.tiles.size() == count;
}

void TilesMake(Image& image) {
  TileArrayRelease(image);
  const int32_t columns = TileColumns(image), rows = TileRows(image);
  image.tiles.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (size_t i = 0; i < image.tiles.size(); ++i) {
    // Tiles run row by row: with 4 columns, index 5 is column 1 of row 1. The offsets are in
    // pixels of the image.
    image.tiles[i].x = static_cast<int32_t>(i % columns) * kGpuTileSize;
    image.tiles[i].y = static_cast<int32_t>(i / columns) * kGpuTileSize;
  }
  image.tileTexture = GpuTextureCreate(TextureWidth(image), TextureHeight(image));
}

bool KindUploads(int32_t kind) {
  return kind == kImageOpaque || kind == kImageTransparent || kind == kImageColourKey;
}

// Texels of image row y (from the top), columns x0 to x1 - 1, by the kind.
void TexelRow(const Image& image, int32_t y, int32_t x0, int32_t x1, uint32_t* out) {
  const uint32_t* colour = image.colourPixels();
  const uint32_t* row = colour + image.WordIndex(0, y);
  const uint32_t* mask = image.secondPixels();
  switch (image.kind) {
    case kImageOpaque:
      for (int32_t x = x0; x < x1; ++x) *out++ = row[x] | 0xFF000000u;
      break;
    case kImageTransparent:
      if (mask) {
        const uint32_t* m = mask + image.WordIndex(0, y);
        // The low byte of the mask counts against opacity: 0 gives alpha 255, 64 gives 191 and 255
        // gives 0.
        for (int32_t x = x0; x < x1; ++x) *out++ = (row[x] & 0x00FFFFFFu) | (255u - (m[x] & 0xFFu)) << 24;
      } else {
        for (int32_t x = x0; x < x1; ++x) *out++ = row[x] | 0xFF000000u;
      }
      break;
    default: {  // colour key, compared on the colour's 24 bits
      // The key is the first word in the pixel store. Matching texels become 0, fully transparent,
      // and the rest fully opaque.
      const uint32_t key = colour[0] & 0x00FFFFFFu;
      for (int32_t x = x0; x < x1; ++x) *out++ = (row[x] & 0x00FFFFFFu) == key ? 0u : (row[x] | 0xFF000000u);
      break;
    }
  }
}

// The texels of the whole padded texture, top-down; false for kinds that
// upload nothing.
bool TexelsBuild(const Image& image, std::vector<uint32_t>& texels) {
  if (!image.colourPixels() || !KindUploads(image.kind)) return false;
  const int32_t stride = TextureWidth(image);
  // The zero fill makes the padding right of and below the image transparent.
  texels.assign(static_cast<size_t>(stride) * static_cast<size_t>(TextureHeight(image)), 0);
  for (int32_t y = 0; y < image.height; ++y)
    TexelRow(image, y, 0, image.width, texels.data() + static_cast<size_t>(y) * stride);
  return true;
}

// A tile whose texture is 0 is skipped when drawing, so clearing the field hides the image without
// destroying the texture.
void TilesContentSet(Image& image, bool content) {
  for (Tile& tile : image.tiles) tile.texture = content ? image.tileTexture : 0;
}

// Any value outside 0 to 3 keeps the filter of the draw before, whichever image that was.
GpuFilter FilterFor(int32_t filter) {
  switch (filter) {
    case 0:
    case 1:
      // A picture scaled to the desktop is filtered even when drawn pixel for pixel.
      gLastFilter = gFullScreenUseDesktopSize && !gPresentParameters.windowed ? kGpuFilterLinear : kGpuFilterPoint;
      break;
    case 2:
    case 3:
      gLastFilter = kGpuFilterLinear;
      break;
    default:
      break;
  }
  return gLastFilter;
}

// Kept between draws so its memory is reused; each draw has to clear it first.
thread_local std::vector<GpuVertex> tVertices;

bool Draw(Image& image, const std::vector<GpuVertex>& vertices, uint32_t diffuse, const Matrix4* world,
          int32_t filter) {
  // Having nothing to draw counts as success; false is left for a failed GpuDrawQuads.
  if (vertices.empty() || !image.tileTexture) return true;
  GpuDrawState state;
  // An image with a rule mode uses its rule program, whatever program is set for the layers.
  state.program = image.ruleMode == 1   ? kGpuProgramHardRule
                  : image.ruleMode == 2 ? kGpuProgramSoftRule
                                        : gPixelShader;
  state.filter = FilterFor(filter);
  state.texture = image.tileTexture;
  state.textureWidth = TextureWidth(image);
  state.textureHeight = TextureHeight(image);
  // Opaque texels at full opacity blend to the source itself: no blending
  // gives the same pixels without reading the target, unless the texture's
  // padding beyond the image (transparent texels) is drawn too.
  const bool unpadded = image.width % kGpuTileSize == 0 && image.height % kGpuTileSize == 0;
  // Blending stays on as soon as one condition fails: a 64 by 33 image has padding, and a diffuse
  // alpha of 254 needs the target's pixels.
  state.blend = !(unpadded && image.kind == kImageOpaque && diffuse >> 24 == 0xFF &&
                  state.program <= kGpuProgramNegative);
  // The world transform is on the left, so it acts before the camera. With no world matrix the
  // vertices are taken as scene positions.
  const Matrix4 matrix = world ? MatrixMultiply(*world, gSceneViewProjection) : gSceneViewProjection;
  std::copy(matrix.m, matrix.m + 16, state.matrix);
  GpuContextScope scope;
  return GpuDrawQuads(state, vertices.data(), vertices.size());
}

void TileQuadAppend(std::vector<GpuVertex>& out, const Tile& tile, float x, float y, uint32_t diffuse) {
  GpuVertex quad[4];
  QuadBuild(quad, x + static_cast<float>(tile.x), y + static_cast<float>(tile.y), kGpuTileSize, kGpuTileSize,
            diffuse);
  // QuadBuild leaves the tile offset at 0, so all four corners get it here; with u and v it
  // locates the tile in the shared texture.
  for (GpuVertex& v : quad) {
    v.tileX = static_cast<float>(tile.x);
    v.tileY = static_cast<float>(tile.y);
    out.push_back(v);
  }
}

// The clip is in image pixels and its top left corner, not the image's, lands at (x, y). With
// 32-pixel tiles, a tile at x 32 and a clip from 40 to 100 give a part from 40 to 64: it is drawn
// 24 wide at x + 0, with u from 8 / 32 = 0.25 to 1.
void TileQuadPartAppend(std::vector<GpuVertex>& out, const Tile& tile, float x, float y, const TileRect& clip,
                        uint32_t diffuse) {
  const int32_t left = std::max(tile.x, clip.left), top = std::max(tile.y, clip.top);
  const int32_t right = std::min(tile.x + kGpuTileSize, clip.right);
  const int32_t bottom = std::min(tile.y + kGpuTileSize, clip.bottom);
  if (left >= right || top >= bottom) return;
  GpuVertex quad[4];
  QuadBuild(quad, x + static_cast<float>(left - clip.left), y + static_cast<float>(top - clip.top),
            static_cast<float>(right - left), static_cast<float>(bottom - top), diffuse);
  const float u0 = static_cast<float>(left - tile.x) / kGpuTileSize, v0 = static_cast<float>(top - tile.y) / kGpuTileSize;
  const float u1 = static_cast<float>(right - tile.x) / kGpuTileSize;
  const float v1 = static_cast<float>(bottom - tile.y) / kGpuTileSize;
  // The corner order has to match QuadBuild: top left, top right, bottom left, bottom right.
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    quad[i].u = us[i];
    quad[i].v = vs[i];
    quad[i].tileX = static_cast<float>(tile.x);
    quad[i].tileY = static_cast<float>(tile.y);
    out.push_back(quad[i]);
  }
}

}  // namespace

// Rounds up to whole tiles: a width of 100 gives 131 / 32 = 4 columns, and 96 gives 3.
int32_t TileColumns(const Image& image) { return image.width > 0 ? (image.width + 31) / 32 : 0; }
int32_t TileRows(const Image& image) { return image.height > 0 ? (image.height + 31) / 32 : 0; }

bool ImageTilesEnsure(Image& image) {
  if (!image.tiles.empty() && TileCountRight(image)) {
    // An existing grid is kept and its texels are built again only when the image's change count
    // has moved since the last upload.
    if (image.changeCount.load(std::memory_order_relaxed) != image.tileChangeCount) ImageTilesUpload(image);
    return true;
  }
  if (TileColumns(image) == 0 || TileRows(image) == 0) return false;
  GpuContextScope scope;
  TilesMake(image);
  ImageTilesUpload(image);
  return !image.tiles.empty();
}

bool ImageTilesCurrent(const Image& image) {
  return TileCountRight(image) && image.changeCount.load(std::memory_order_relaxed) == image.tileChangeCount;
}

// Uploads just the part of the rectangle that lies inside the image. False means that the texture
// cannot be updated this way or that the upload failed.
bool ImageTilesUploadRect(Image& image, const TileRect& rect) {
  if (!TileCountRight(image) || !image.tileTexture || !image.colourPixels() || !KindUploads(image.kind)) return false;
  const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, image.width);
  const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, image.height);
  // This marks the whole image as current, so the rectangle must cover everything changed since
  // the last upload. It happens even when the clipped rectangle is empty.
  image.tileChangeCount = image.changeCount.load(std::memory_order_relaxed);
  if (left >= right || top >= bottom) return true;
  const int32_t width = right - left;
  thread_local std::vector<uint32_t> texels;
  texels.resize(static_cast<size_t>(width) * static_cast<size_t>(bottom - top));
  for (int32_t y = top; y < bottom; ++y)
    TexelRow(image, y, left, right, texels.data() + static_cast<size_t>(y - top) * width);
  GpuContextScope scope;
  return GpuTextureUpload(image.tileTexture, left, top, width, bottom - top, texels.data());
}

bool ImageTilesUpload(Image& image) {
  if (!TileCountRight(image)) return true;
  // The count is taken before the pixels are read, so a change made during the upload leaves the
  // counts different and causes another upload later.
  image.tileChangeCount = image.changeCount.load(std::memory_order_relaxed);
  thread_local std::vector<uint32_t> texels;
  GpuContextScope scope;
  // If a step fails, or the kind uploads nothing, content is false and the tiles are not drawn.
  const bool content = image.tileTexture && TexelsBuild(image, texels) &&
                       GpuTextureUpload(image.tileTexture, 0, 0, TextureWidth(image), TextureHeight(image),
                                        texels.data());
  TilesContentSet(image, content);
  return true;
}

void ImageTilesFromCapture(Image& image) {
  if (!Direct3DActive()) return;
  GpuContextScope scope;
  if (!TileCountRight(image)) TilesMake(image);
  const Image& surface = gCaptureImageSurface;
  if (!image.tileTexture || !surface.colourPixels()) return;
  const int32_t stride = TextureWidth(image);
  std::vector<uint32_t> texels(static_cast<size_t>(stride) * static_cast<size_t>(TextureHeight(image)), 0);
  // Only the area common to both pictures is copied; the rest of the texture stays transparent.
  const int32_t width = std::min(image.width, surface.width), height = std::min(image.height, surface.height);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = surface.colourPixels() + surface.WordIndex(0, y);
    uint32_t* out = texels.data() + static_cast<size_t>(y) * stride;
    // Alpha is forced to 255, so the captured frame is opaque whatever the surface holds in its
    // top byte.
    for (int32_t x = 0; x < width; ++x) out[x] = row[x] | 0xFF000000u;
  }
  const bool content = GpuTextureUpload(image.tileTexture, 0, 0, stride, TextureHeight(image), texels.data());
  TilesContentSet(image, content);
  // The texels are the frame's now, not the image's own pixels.
  image.tileChangeCount = image.changeCount.load(std::memory_order_relaxed);
}

// Replaces only the alpha of the texture, reading it back so that the colours now in it survive.
// False means that the pixels are null or of another size; with no texture, or one that cannot be
// read, it returns true and changes nothing.
bool ImageTilesAlphaFromPixels(Image& image, const uint32_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width != image.width || height != image.height) return false;
  if (!TileCountRight(image) || !image.tileTexture) return true;
  GpuContextScope scope;
  const int32_t stride = TextureWidth(image), rows = TextureHeight(image);
  std::vector<uint32_t> texels(static_cast<size_t>(stride) * static_cast<size_t>(rows));
  if (!GpuTextureRead(image.tileTexture, stride, rows, texels.data())) return true;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + image.WordIndex(0, y);
    uint32_t* out = texels.data() + static_cast<size_t>(y) * stride;
    // The low byte becomes the alpha as it is, not inverted as for the mask in TexelRow: 255 is
    // opaque here.
    for (int32_t x = 0; x < width; ++x) out[x] = (out[x] & 0x00FFFFFFu) | (row[x] & 0xFFu) << 24;
  }
  GpuTextureUpload(image.tileTexture, 0, 0, stride, rows, texels.data());
  return true;
}

uint32_t TileDiffuse(float transmittance) {
  // Written so that a NaN fails the comparison and counts as 0, fully opaque. For the rest, 0
  // gives alpha 255, 500 gives 127 (127.5 cut off) and 1000 or more gives 0.
  const float t = transmittance > 0.0f ? std::min(transmittance, 1000.0f) : 0.0f;
  const int32_t alpha = static_cast<int32_t>(255.0f - t * 0.255f);
  return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0x00FFFFFFu;
}

void QuadBuild(GpuVertex* vertices, float x, float y, float width, float height, uint32_t diffuse) {
  vertices[0] = {x, y, 0, diffuse, 0, 0, 0, 0};
  vertices[1] = {x + width, y, 0, diffuse, 1, 0, 0, 0};
  vertices[2] = {x, y + height, 0, diffuse, 0, 1, 0, 0};
  vertices[3] = {x + width, y + height, 0, diffuse, 1, 1, 0, 0};
}

void D3DPixelShaderSet(int32_t program) {
  // A program outside the layer range falls back to plain texturing, so the rule programs cannot
  // be set here; they come from the image's ruleMode.
  gPixelShader = program >= kGpuProgramTexture && program <= kGpuProgramNegative ? program : kGpuProgramTexture;
}

int32_t D3DPixelShaderGet() { return gPixelShader; }

bool ImageDrawTiles(Image& image, float x, float y, float transmittance, const Matrix4* world, int32_t filter) {
  if (image.tiles.empty()) return true;
  const uint32_t diffuse = TileDiffuse(transmittance);
  tVertices.clear();
  for (const Tile& tile : image.tiles)
    if (tile.texture) TileQuadAppend(tVertices, tile, x, y, diffuse);
  return Draw(image, tVertices, diffuse, world, filter);
}

bool ImageDrawTilesPart(Image& image, float x, float y, const TileRect& clip, float transmittance,
                        const Matrix4* world, int32_t filter) {
  if (image.tiles.empty()) return true;
  const uint32_t diffuse = TileDiffuse(transmittance);
  tVertices.clear();
  // Tiles wholly outside the clip add no vertices, so a clip that misses the image draws nothing
  // and still succeeds.
  for (const Tile& tile : image.tiles)
    if (tile.texture) TileQuadPartAppend(tVertices, tile, x, y, clip, diffuse);
  return Draw(image, tVertices, diffuse, world, filter);
}
