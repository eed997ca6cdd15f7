/*
 * Works out how a layer is placed, filtered and coloured on the display device, and copies the
 * screen into gCaptureImageSurface. There are two ways to capture: reading the back buffer that
 * was just drawn, or composing the scene again into a separate target. The second changes the
 * bound target, the camera and the pixel program, all shared with normal drawing, and therefore
 * saves them first and puts them back.
 */
#include "graphics/d3d_layer_draw.h"

#include <cmath>
#include <cstring>

#include "graphics/d3d_tiles.h"
#include "graphics/display_device.h"
#include "platform/gpu/gpu.h"

Matrix4 LayerWorldMatrix(const LayerTransform& t) {
  // Into the image's own pixels, transformed there, and back to the screen.
  Matrix4 world = MatrixTranslation(-t.x, -t.y, 0);
  // Scaling comes before rotation, so the rotation centre applies to the image as already scaled.
  // Each step moves its centre to the origin and back, which keeps that point fixed.
  if (t.scaleOn) {
    const float cx = static_cast<float>(t.scaleCentreX), cy = static_cast<float>(t.scaleCentreY);
    world = MatrixMultiply(world, MatrixTranslation(-cx, -cy, 0));
    world = MatrixMultiply(world, MatrixScaling(static_cast<float>(t.scaleX), static_cast<float>(t.scaleY), 1));
    world = MatrixMultiply(world, MatrixTranslation(cx, cy, 0));
  }
  if (t.angle != 0) {
    const float qx = static_cast<float>(t.rotationCentreX), qy = static_cast<float>(t.rotationCentreY);
    world = MatrixMultiply(world, MatrixTranslation(-qx, -qy, 0));
    // The factor is pi / 1000, so an angle of 500 gives about 1.5708, a quarter turn.
    world = MatrixMultiply(world, MatrixRotationZ(static_cast<float>(t.angle) * 0.0031415927f));
    world = MatrixMultiply(world, MatrixTranslation(qx, qy, 0));
  }
  return MatrixMultiply(world, MatrixTranslation(t.x, t.y, 0));
}

int32_t LayerTileFilter(bool scaleOn, double angle, int32_t scrollState) {
  // The fraction is cut off before the test, so 500.7 still counts as a quarter turn, and so does
  // -1000.
  const bool quarterTurns = static_cast<int64_t>(std::trunc(angle)) % 500 == 0;
  return !scaleOn && quarterTurns && scrollState == 0 ? kTileFilterPoint : kTileFilterLinear;
}

int32_t FilterLayerProgram(int32_t kind) {
  switch (kind) {
    case 10001:
      return kGpuProgramSepia;
    case 10002:
      return kGpuProgramGrey;
    case 10003:
      return kGpuProgramNegative;
    default:
      return kGpuProgramTexture;
  }
}

bool D3DCaptureScreen(float x, float y, float z, const std::function<void()>& compose) {
  if (!Direct3DActive()) return false;
  GpuContextScope scope;
  const int32_t width = gDisplayWidth, height = gDisplayHeight;
  Image& surface = gCaptureImageSurface;
  // The target and the surface are remade together, so that GpuTargetRead fills an image of
  // exactly the target's size.
  if (!surface.colourPixels() || surface.width != width || surface.height != height || !gCaptureRenderTarget) {
    GpuTargetRelease(gCaptureRenderTarget);
    gCaptureRenderTarget = GpuTargetCreate(width, height);
    ImageCreate(surface, width, height, 32);
  }
  const uint32_t previous = GpuTargetBound();
  const Matrix4 camera = gSceneViewProjection;
  const int32_t program = D3DPixelShaderGet();
  if (gCaptureRenderTarget && surface.colourPixels() && GpuTargetBind(gCaptureRenderTarget)) {
    if (D3DCaptureSceneBegin(x, y, z)) {
      // compose runs with the capture target bound and the capture camera set; what it draws lands
      // there and not on the screen.
      compose();
      if (GpuTargetRead(gCaptureRenderTarget, surface.colourPixels())) ImageChanged(surface);
    }
  }
  if (previous) GpuTargetBind(previous);
  gSceneViewProjection = camera;
  D3DPixelShaderSet(program);
  // True says that the device was active, not that the surface holds a new picture.
  return true;
}

bool D3DCaptureBackBuffer(float x, float y, float z) {
  if (!Direct3DActive()) return false;
  GpuContextScope scope;
  const int32_t width = gDisplayWidth, height = gDisplayHeight;
  const bool gameSize = gPresentParameters.windowed ||
                        (gPresentParameters.backBufferWidth == width && gPresentParameters.backBufferHeight == height);
  const Matrix4 camera = D3DCameraMatrix(width, height, x, y, z);
  // The matrices are compared byte by byte, so the shortcut needs exactly the camera that a new
  // composition would use.
  if (!gameSize || !gBackBufferTarget || GpuTargetBound() != gBackBufferTarget ||
      std::memcmp(camera.m, gSceneViewProjection.m, sizeof camera.m) != 0)
    return false;
  Image& surface = gCaptureImageSurface;
  if (!surface.colourPixels() || surface.width != width || surface.height != height) ImageCreate(surface, width, height, 32);
  if (!surface.colourPixels() || !GpuTargetRead(gBackBufferTarget, surface.colourPixels())) return false;
  ImageChanged(surface);
  return true;
}
