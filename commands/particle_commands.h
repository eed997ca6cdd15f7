// The particle effect commands: falling snow over an area and falling
// cherry blossoms over the whole screen, each in up to ten layers of their
// own, started with a particle picture and a spawn interval and stopped
// again. The frame thread spawns and moves the particles.
#pragma once

// Registers the handlers of those commands.
void ParticleCommandsRegister();
