/*
 * Renders small quads into off-screen targets on a real EGL display and compares the pixels read
 * back with values worked out on the CPU. The fixture opens the display once for the suite, and
 * each test takes the context through GpuContextScope before it builds programs, uploads texels,
 * binds a target and draws. Texels and results are words with alpha in the top byte, then red,
 * green and blue. The last tests cover work done without the context and a forced build failure.
 */
#include "platform/gpu/gpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

class GpuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(GpuOpen()) << "no EGL display"; }
  static void TearDownTestSuite() { GpuClose(); }
};

// Pixel coordinates (x right, y down) to a target of w x h, over a view of
// w + extra by h + extra units (the display's camera spans half a pixel more,
// which keeps texel lookups off the boundaries between texels).
void PixelMatrix(float* m, int32_t w, int32_t h, float extra = 0) {
  // Values 0 and 5 scale and values 12 and 13 shift into clip space, with y negated so that it
  // runs down. For w = 2 and no extra, x = 0 gives -1 and x = 2 gives 1; for h = 2, y = 0 gives 1,
  // the top edge.
  const float sw = w + extra, sh = h + extra;
  const float values[16] = {2.0f / sw, 0, 0, 0, 0, -2.0f / sh, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  std::copy(values, values + 16, m);
}

// Appends the corners as top left, top right, bottom left, bottom right. The draw call receives
// nothing but the vertices and their number, so each quad must add exactly four in this order.
// Here u and v run from 0 to 1 across one tile, and tileX and tileY give that tile's corner in
// texels.
void Quad(std::vector<GpuVertex>& out, float x, float y, float w, float h, uint32_t diffuse, float tileX = 0,
          float tileY = 0, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
  out.push_back({x, y, 0, diffuse, u0, v0, tileX, tileY});
  out.push_back({x + w, y, 0, diffuse, u1, v0, tileX, tileY});
  out.push_back({x, y + h, 0, diffuse, u0, v1, tileX, tileY});
  out.push_back({x + w, y + h, 0, diffuse, u1, v1, tileX, tileY});
}

int Channel(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); }

// Compares channel by channel, since a difference of one in a low channel could otherwise carry
// into the next and look large.
void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what) {
  for (int shift : {0, 8, 16, 24}) {
    EXPECT_LE(std::abs(Channel(got, shift) - Channel(want, shift)), tolerance)
        << what << ": got " << std::hex << got << " want " << want;
  }
}

TEST_F(GpuTest, ProgramsOnATwoByTwoTexture) {
  GpuContextScope scope;
  ASSERT_TRUE(scope.Held());
  ASSERT_TRUE(GpuProgramsBuild());
  // A 32 x 32 tile whose top-left 2 x 2 texels are the test texels.
  const uint32_t texels[4] = {0xFF204080, 0x80FFFFFF, 0x40102030, 0x00C08040};
  std::vector<uint32_t> tile(32 * 32, 0);
  // The tile is 32 texels wide, so index 32 is the start of its second row.
  tile[0] = texels[0], tile[1] = texels[1], tile[32] = texels[2], tile[33] = texels[3];
  const uint32_t texture = GpuTextureCreate(32, 32);
  ASSERT_NE(texture, 0u);
  ASSERT_TRUE(GpuTextureUpload(texture, 0, 0, 32, 32, tile.data()));
  const uint32_t target = GpuTargetCreate(2, 2);
  ASSERT_TRUE(GpuTargetBind(target));

  auto grey = [](uint32_t t) {
    const double g = 0.299 * Channel(t, 16) + 0.587 * Channel(t, 8) + 0.114 * Channel(t, 0);
    return g;
  };
  // Clamps before rounding, as a colour target does: results below 0 or above 255 must not wrap
  // into the neighbouring byte.
  auto word = [](double r, double g, double b, double a) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
  };
  const uint32_t vertexAlpha = 0x40;  // 64 / 255
  struct Case {
    int32_t program;
    uint32_t (*expect)(uint32_t texel, uint32_t vertexAlpha);
  };
  // The expect members are plain function pointers, which only lambdas without captures convert
  // to. Static copies can be named inside those lambdas without being captured.
  static decltype(word) sWord = word;
  static decltype(grey) sGrey = grey;
  const Case cases[] = {
      {kGpuProgramTexture,
       [](uint32_t t, uint32_t va) {
         return sWord(Channel(t, 16), Channel(t, 8), Channel(t, 0), Channel(t, 24) * va / 255.0);
       }},
      {kGpuProgramGrey, [](uint32_t t, uint32_t) { return sWord(sGrey(t), sGrey(t), sGrey(t), Channel(t, 24)); }},
      {kGpuProgramSepia,
       [](uint32_t t, uint32_t) {
         return sWord(sGrey(t) * 0.941, sGrey(t) * 0.784, sGrey(t) * 0.569, Channel(t, 24));
       }},
      {kGpuProgramNegative,
       [](uint32_t t, uint32_t) {
         return sWord(255 - Channel(t, 16), 255 - Channel(t, 8), 255 - Channel(t, 0), Channel(t, 24));
       }},
      {kGpuProgramHardRule,
       [](uint32_t t, uint32_t va) {
         // With vertex alpha 64, the texel alphas 255, 128, 64 and 0 give 0, 0, 255 and 255: a
         // texel turns opaque once the progress has reached its rule value.
         return sWord(Channel(t, 16), Channel(t, 8), Channel(t, 0), Channel(t, 24) > static_cast<int>(va) ? 0 : 255);
       }},
      {kGpuProgramSoftRule,
       [](uint32_t t, uint32_t va) {
         // The alpha is 128 minus the texel's alpha, then clamped: 255 and 128 give 0, 64 gives 64
         // and 0 gives 128. That makes a soft edge where the hard rule has a step.
         return sWord(Channel(t, 16), Channel(t, 8), Channel(t, 0), 2.0 * va - Channel(t, 24));
       }},
  };
  for (const Case& c : cases) {
    GpuDrawState state;
    state.program = c.program;
    state.texture = texture;
    state.textureWidth = state.textureHeight = 32;
    // Without blending the target receives the program's own output, alpha included, which is what
    // the expected words describe.
    state.blend = false;
    PixelMatrix(state.matrix, 2, 2);
    std::vector<GpuVertex> quad;
    // The range 2 / 32 covers two texels of the tile, so the 2 x 2 target shows one texel per
    // pixel.
    Quad(quad, 0, 0, 2, 2, vertexAlpha << 24 | 0xFFFFFF, 0, 0, 0, 0, 2.0f / 32, 2.0f / 32);
    // Clearing for each program keeps the previous program's pixels from passing as the result of
    // this one.
    ASSERT_TRUE(GpuClear(0xFF000000));
    ASSERT_TRUE(GpuDrawQuads(state, quad.data(), quad.size()));
    uint32_t out[4] = {};
    ASSERT_TRUE(GpuTargetRead(target, out));
    // Bottom-up rows: out[0..1] is the bottom row (texels 2 and 3).
    const uint32_t top[4] = {out[2], out[3], out[0], out[1]};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "program " << c.program << " texel " << i);
      ExpectNear(top[i], c.expect(texels[i], vertexAlpha), 1, "texel");
    }
  }

  // The hard rule's tie (rule byte equal to the progress byte) stays opaque.
  {
    std::vector<uint32_t> tie(32 * 32, 0x40FF0000);
    ASSERT_TRUE(GpuTextureUpload(texture, 0, 0, 32, 32, tie.data()));
    GpuDrawState state;
    state.program = kGpuProgramHardRule;
    state.texture = texture;
    state.textureWidth = state.textureHeight = 32;
    state.blend = false;
    PixelMatrix(state.matrix, 2, 2);
    std::vector<GpuVertex> quad;
    Quad(quad, 0, 0, 2, 2, 0x40FFFFFF);
    // The target is not cleared first and still holds the soft rule's alphas of 0, 0, 64 and 128,
    // so 0xFF in all four pixels must come from this draw.
    ASSERT_TRUE(GpuDrawQuads(state, quad.data(), quad.size()));
    uint32_t out[4] = {};
    ASSERT_TRUE(GpuTargetRead(target, out));
    for (uint32_t w : out) EXPECT_EQ(w >> 24, 0xFFu);
  }
  GpuTargetRelease(target);
  GpuTextureRelease(texture);
}

// Blending is source alpha over inverse source alpha, and each quad reads
// only its own tile: a quad of tile (32, 0) stretched with linear filtering
// never picks up the texels of tile (0, 0) beside it.
TEST_F(GpuTest, BlendingAndTileClamp) {
  GpuContextScope scope;
  ASSERT_TRUE(GpuProgramsBuild());
  std::vector<uint32_t> texels(64 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) texels[y * 64 + x] = x < 32 ? 0xFFFF0000 : 0x800000FF;
  const uint32_t texture = GpuTextureCreate(64, 32);
  ASSERT_TRUE(GpuTextureUpload(texture, 0, 0, 64, 32, texels.data()));
  const uint32_t target = GpuTargetCreate(64, 64);
  ASSERT_TRUE(GpuTargetBind(target));
  ASSERT_TRUE(GpuClear(0xFF00FF00));
  GpuDrawState state;
  state.texture = texture;
  state.textureWidth = 64;
  state.textureHeight = 32;
  // Stretching 32 texels over 64 pixels puts the first pixel's sample at 0.25 texels, left of the
  // first texel's centre at 0.5. Linear filtering would mix in the red neighbour there unless the
  // lookup is clamped to the tile.
  state.filter = kGpuFilterLinear;
  PixelMatrix(state.matrix, 64, 64);
  std::vector<GpuVertex> quad;
  Quad(quad, 0, 0, 64, 64, 0xFFFFFFFF, 32, 0);
  ASSERT_TRUE(GpuDrawQuads(state, quad.data(), quad.size()));
  std::vector<uint32_t> out(64 * 64);
  ASSERT_TRUE(GpuTargetRead(target, out.data()));
  // 0x80 blue over opaque green: blue 128, green 127 (±1), no red anywhere.
  for (uint32_t w : out) {
    ASSERT_EQ(Channel(w, 16), 0) << std::hex << w;
    ASSERT_NEAR(Channel(w, 0), 128, 1);
    ASSERT_NEAR(Channel(w, 8), 127, 1);
  }
  GpuTargetRelease(target);
  GpuTextureRelease(texture);
}

// Read-back rows are bottom-up; a quad at (0, 0) covers row 0 and column 0
// and point sampling maps pixel i to texel i.
TEST_F(GpuTest, PixelPerTexelAndReadBackOrder) {
  GpuContextScope scope;
  ASSERT_TRUE(GpuProgramsBuild());
  std::vector<uint32_t> texels(32 * 32);
  // Each texel carries its own index from 0 to 1023, so a shift by a single texel shows up. Full
  // alpha lets the values pass through blending unchanged.
  for (int i = 0; i < 32 * 32; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  const uint32_t texture = GpuTextureCreate(32, 32);
  ASSERT_TRUE(GpuTextureUpload(texture, 0, 0, 32, 32, texels.data()));
  const uint32_t target = GpuTargetCreate(32, 32);
  ASSERT_TRUE(GpuTargetBind(target));
  GpuDrawState state;
  state.texture = texture;
  state.textureWidth = state.textureHeight = 32;
  // With the extra half unit, the last pixel's centre falls at 31.5 * 32.5 / 32 = 31.99, still
  // inside the quad and in texel 31.
  PixelMatrix(state.matrix, 32, 32, 0.5f);
  std::vector<GpuVertex> quad;
  Quad(quad, 0, 0, 32, 32, 0xFFFFFFFF);
  ASSERT_TRUE(GpuClear(0xFF000000));
  ASSERT_TRUE(GpuDrawQuads(state, quad.data(), quad.size()));
  std::vector<uint32_t> out(32 * 32);
  ASSERT_TRUE(GpuTargetRead(target, out.data()));
  int mismatches = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) mismatches += out[(31 - y) * 32 + x] != texels[y * 32 + x];
  EXPECT_EQ(mismatches, 0);
  GpuTargetRelease(target);
  GpuTextureRelease(texture);
}

TEST_F(GpuTest, CallsOutsideTheContextDoNothingAndReleasesQueue) {
  uint32_t texture = 0;
  {
    GpuContextScope scope;
    texture = GpuTextureCreate(32, 32);
    ASSERT_NE(texture, 0u);
  }
  EXPECT_EQ(GpuTextureCreate(32, 32), 0u);  // no context held here
  // The other thread does not hold the context, so its release can only be queued. It is joined
  // first, so the count of 1 below is settled when read.
  std::thread other([&] { GpuTextureRelease(texture); });
  other.join();
  EXPECT_EQ(GpuTextureReleasesPending(), 1u);
  {
    GpuContextScope scope;  // taking the context deletes what was queued
    EXPECT_EQ(GpuTextureReleasesPending(), 0u);
  }
}

TEST_F(GpuTest, ForcedProgramFailureKeepsNone) {
  GpuContextScope scope;
  // The forced failure outlasts the call, so it is switched off again below; otherwise the next
  // build would fail too. Programs built by earlier tests must not stay ready after the failed
  // one.
  GpuProgramsFailForce(true);
  EXPECT_FALSE(GpuProgramsBuild());
  for (int32_t p = 0; p < kGpuProgramCount; ++p) EXPECT_FALSE(GpuProgramReady(p));
  GpuProgramsFailForce(false);
  EXPECT_TRUE(GpuProgramsBuild());
}

}  // namespace
