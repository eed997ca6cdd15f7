// The graphic layer commands: loading pictures into numbered layers (plain,
// additive and subtractive, shown or hidden), moving, showing, hiding and
// deleting layers, their transmittance, scale and rotation, immediate and
// timed, scrolls and the waits for scrolls and fades, copies between layer
// pictures, filter layers, swapping two layers, the composition cache, the
// text area of a layer, and the two bitmap fonts.
#pragma once

// Registers the handlers of those commands.
void GraphicLayerCommandsRegister();
