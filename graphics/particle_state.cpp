/*
 * Keeps the particle effect's settings, initially off with no layers, and searches the layer slots
 * by number.
 */
#include "graphics/particle_state.h"

#include <algorithm>

std::atomic<int32_t> gParticleKind{kParticleNone};
int32_t gParticleInterval = 0;
WindowRect gParticleArea;
int32_t gParticleCountdown = 0;
int32_t gParticleWind = 0;
int32_t gParticleMoveEvery = 0;
std::array<int32_t, kParticleLayerCount> gParticleLayers = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// -1 matches while a slot is unused.
bool ParticleLayerIs(int32_t number) {
  return std::find(gParticleLayers.begin(), gParticleLayers.end(), number) != gParticleLayers.end();
}
