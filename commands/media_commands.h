// The CD, MIDI and movie commands: CD requests kept as state, the wait for
// the CD's play time, MIDI music from a file, movies over the game window
// and the movie volume.
#pragma once

// Registers the handlers of those commands.
void MediaCommandsRegister();
