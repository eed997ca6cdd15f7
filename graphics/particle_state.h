// The particle effect (snow or falling blossoms): what the effect commands
// set and the frame thread's animation reads. Changed under gScreenLock;
// gParticleKind is also read without it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/window/messages.h"

constexpr int32_t kParticleLayerCount = 10;
constexpr int32_t kParticleNone = 0;
constexpr int32_t kParticleSnow = 1;
constexpr int32_t kParticleBlossoms = 2;

extern std::atomic<int32_t> gParticleKind;  // 0 none, 1 snow, 2 falling blossoms
extern int32_t gParticleInterval;           // ms between spawns
extern WindowRect gParticleArea;            // snow spawns across it; particles end below it
extern int32_t gParticleCountdown;          // ms until the next spawn
extern int32_t gParticleWind;               // blossom wind, -5..5
extern int32_t gParticleMoveEvery;          // frames skipped between two drift steps
// The particle layers, -1 = none; particles of the i-th layer look like
// sequence i of gParticleImage.
extern std::array<int32_t, kParticleLayerCount> gParticleLayers;
// Whether the layer number is one of gParticleLayers.
bool ParticleLayerIs(int32_t number);
