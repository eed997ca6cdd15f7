// The sound commands: loading and playing numbered sounds with the rules of
// silenced numbers, skipping and voice cuts, the voice names of the history,
// stops and fades, the queries and the wait for a sound's end, the silenced
// list, the sound groups, and the key-in voice stop setting.
#pragma once

// Registers the handlers of those commands.
void SoundCommandsRegister();
