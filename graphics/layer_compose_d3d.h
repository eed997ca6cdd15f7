// The display device's half of composing a layer list (flag 4 of
// GraphicLayerListCompose): every layer and sprite drawn through the tiles
// of its image onto the target bound for the scene (the back buffer, or the
// capture target), with its world transform and texture filtering, and the
// pixel program of the nearest visible filter layer at or after it in the
// list. Callers hold gScreenLock and draw inside a scene.
#pragma once

#include <cstdint>

#include "graphics/graphic_layer.h"

// Composes the layers numbered min..max in list order; true.
bool GraphicLayerListComposeD3D(GraphicLayerList& list, int32_t maxNumber, int32_t minNumber, uint32_t flags);
// One layer's main image; nothing without a device or when its tiles cannot
// be made ready.
void GraphicLayerDrawD3D(GraphicLayer& layer);
// One sprite of the layer: its source rectangle, moved and turned with the layer.
void SpriteDrawD3D(GraphicLayer& layer, Sprite& sprite);
// Composes the whole list once more into the capture target and reads it into
// gCaptureImageSurface (target is not drawn into); clears the list's capture
// request. Always true.
bool GraphicLayerListCaptureD3D(GraphicLayerList& list, Image& target);
// The same capture taken right after the list was composed into the device's
// back buffer for a frame: the frame itself is read where it shows the same
// picture, and composed once more otherwise.
bool GraphicLayerListCaptureFrameD3D(GraphicLayerList& list, Image& target);
