// The GPU renderer that stands in for the Direct3D device: an off-screen
// OpenGL context (EGL; surfaceless Mesa when there is no display, so it runs
// headless) drawing batched textured quads into render targets that are read
// back into 32-bit pictures.
//
// What the engine may rely on:
// - Every GL call runs on the thread that holds a GpuContextScope; scopes nest
//   on one thread and exclude each other across threads. Functions other than
//   GpuOpen, GpuClose and GpuTextureRelease do nothing (false, 0) outside one.
// - GpuTextureRelease may be called from any thread: without the context the
//   texture is queued and deleted when a thread next takes the context.
// - Pixels are 32-bit words 0xAARRGGBB (bytes blue, green, red, alpha).
//   Textures take top-down rows; targets are read back into bottom-up rows.
// - Positions go through a 4x4 matrix in the row-vector convention
//   (p' = p x M). Pixel centres lie at whole coordinates and the top of the
//   picture is target row 0, so a quad at (0, 0) covers row 0 and column 0
//   and point sampling maps pixel i to texel i.
// - Each quad samples only its own tile of 32 x 32 texels: coordinates are
//   clamped to that tile's texel centres, as if each tile were a texture of
//   its own with clamped addressing.
#pragma once

#include <cstddef>
#include <cstdint>

// The pixel programs: 0 draws the texture (colour = texel, alpha = texel
// alpha x vertex alpha); 1 to 5 are the grey, sepia and negative filters and
// the hard and soft rules.
enum GpuProgram : int32_t {
  kGpuProgramTexture = 0,
  kGpuProgramGrey = 1,
  kGpuProgramSepia = 2,
  kGpuProgramNegative = 3,
  kGpuProgramHardRule = 4,
  kGpuProgramSoftRule = 5,
};
constexpr int32_t kGpuProgramCount = 6;

enum GpuFilter : int32_t { kGpuFilterPoint = 0, kGpuFilterLinear = 1 };

constexpr int32_t kGpuTileSize = 32;

// One corner of a quad: position, diffuse colour (alpha in the top byte),
// texture coordinates within the tile (0..1) and the tile's top-left texel.
struct GpuVertex {
  float x = 0, y = 0, z = 0;
  uint32_t diffuse = 0;
  float u = 0, v = 0;
  float tileX = 0, tileY = 0;
};

// Opens the display and makes the context (OpenGL 3.3 core). False when
// there is none; then nothing else works.
bool GpuOpen();
// Deletes everything and closes the display. No scope may be held.
void GpuClose();
bool GpuIsOpen();
// A short description of the renderer ("llvmpipe ..."), empty when closed.
const char* GpuRendererName();

class GpuContextScope {
 public:
  GpuContextScope();
  ~GpuContextScope();
  GpuContextScope(const GpuContextScope&) = delete;
  GpuContextScope& operator=(const GpuContextScope&) = delete;
  // False when there is no context (closed).
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// Compiles the six programs; false (and none kept) when any fails.
bool GpuProgramsBuild();
void GpuProgramsRelease();
bool GpuProgramReady(int32_t program);
// Test seam: while set, GpuProgramsBuild fails as if the GL had no programs.
void GpuProgramsFailForce(bool fail);

// A texture of width x height texels, all 0. 0 when it cannot be made.
uint32_t GpuTextureCreate(int32_t width, int32_t height);
// Writes a rectangle of texels from top-down rows of width words.
bool GpuTextureUpload(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels);
// The whole texture into width x height words of top-down rows.
bool GpuTextureRead(uint32_t texture, int32_t width, int32_t height, uint32_t* pixels);
void GpuTextureRelease(uint32_t texture);
// Textures queued for deletion and not yet deleted (tests).
size_t GpuTextureReleasesPending();

// A render target of width x height (colour only). 0 when it cannot be made.
uint32_t GpuTargetCreate(int32_t width, int32_t height);
void GpuTargetRelease(uint32_t target);
// Draws go to this target from now on.
bool GpuTargetBind(uint32_t target);
uint32_t GpuTargetBound();
// The target's pixels into width x height words of bottom-up rows.
bool GpuTargetRead(uint32_t target, uint32_t* pixels);
// Fills the bound target with one colour.
bool GpuClear(uint32_t colour);

struct GpuDrawState {
  int32_t program = kGpuProgramTexture;
  GpuFilter filter = kGpuFilterPoint;
  uint32_t texture = 0;
  int32_t textureWidth = 0;   // texels
  int32_t textureHeight = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Source alpha over inverse source alpha; off replaces.
  bool blend = true;
};
// Draws count / 4 quads, each four vertices in strip order (top-left,
// top-right, bottom-left, bottom-right), in one draw into the bound target.
bool GpuDrawQuads(const GpuDrawState& state, const GpuVertex* vertices, size_t count);

// Waits for the vertical blank on presents: nothing off screen.
void GpuSwapIntervalSet(int32_t interval);
