// One animation step of a layer list: layer scrolls, transmittance, scale
// and rotation motions, the spawning and drift of snow and blossom
// particles, and the frame time of the sprites. Called under gScreenLock.
#pragma once

#include <cstdint>

#include "graphics/graphic_layer.h"

// Most particles spawned in one frame, however long it was.
constexpr int32_t kParticleSpawnsPerFrameMax = 1000;

// True when something moved or a sprite changed its frame.
bool GraphicLayerListAnimate(GraphicLayerList& list, uint32_t elapsedMs);
