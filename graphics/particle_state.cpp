#include "graphics/particle_state.h"

std::atomic<int32_t> gParticleKind{kParticleNone};
int32_t gParticleInterval = 0;
WindowRect gParticleArea;
int32_t gParticleCountdown = 0;
int32_t gParticleWind = 0;
int32_t gParticleMoveEvery = 0;
std::array<int32_t, kParticleLayerCount> gParticleLayers = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
