// What a return to the title does to the engine's sounds: every sound fades
// out and is marked for deletion, and after the wait every sound is deleted.
#pragma once

#include <cstdint>

struct ScriptEngine;

// Under the sound lock: every sound fades to 0 over ms (a step of minus its
// volume / ms) and is deleted when its fade ends.
void SoundsFadeOutAndDelete(ScriptEngine& engine, uint32_t ms);
// Under the sound lock: every sound is deleted.
void SoundsDeleteAll(ScriptEngine& engine);
