// The display device's part of composing layers: a layer's world transform
// (scale about its centre, then rotation about its centre), its texture
// filtering, the pixel program of a filter layer, and the capture of the
// whole screen into gCaptureImageSurface.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/d3d_matrix.h"

// A layer's transform on the screen: the image stands at (x, y); the scale
// centre and the rotation centre are in the image's own pixels; angles are
// in units of pi / 1000.
struct LayerTransform {
  float x = 0, y = 0;
  bool scaleOn = false;
  double scaleX = 1, scaleY = 1;
  double scaleCentreX = 0, scaleCentreY = 0;
  double angle = 0;
  double rotationCentreX = 0, rotationCentreY = 0;
};

// The world matrix of the layer's quads (built at screen positions).
Matrix4 LayerWorldMatrix(const LayerTransform& transform);
// Point (kTileFilterPoint) when unscaled, the angle a whole multiple of 500
// and not scrolling; else linear.
int32_t LayerTileFilter(bool scaleOn, double angle, int32_t scrollState);
// The program a visible filter layer of this kind gives the layers below it:
// 10001 sepia, 10002 grey, 10003 negative, anything else none.
int32_t FilterLayerProgram(int32_t kind);
// Composes the screen once more into the capture target of the game size
// (made again when the size changed) with the view offset, and reads it into
// gCaptureImageSurface; the target and camera in use before come back.
bool D3DCaptureScreen(float x, float y, float z, const std::function<void()>& compose);
// Reads the frame just composed into the device's back buffer as the capture
// where composing once more would draw the same picture (a back buffer of the
// game size bound, the camera the capture would use); false, and nothing
// read, otherwise.
bool D3DCaptureBackBuffer(float x, float y, float z);
