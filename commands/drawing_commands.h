// The drawing commands: holding back and releasing drawing, the screen
// transitions and the rule-image transitions that show what the layers
// became meanwhile, and the screen shakes.
#pragma once

// Registers the handlers of those commands.
void DrawingCommandsRegister();
