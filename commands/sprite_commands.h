// The sprite commands: animated pictures placed inside a layer by a number of
// the script's choosing, each showing one frame sequence of another layer's
// picture (create, create hidden, show, hide, move, delete, the wait for a
// one-shot animation), and the font slot of a text layer.
#pragma once

// Registers the handlers of those commands.
void SpriteCommandsRegister();
