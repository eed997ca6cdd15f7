/*
 * Defines the device flag, false until D3DDeviceCreate has completed a device.
 */
#include "graphics/display_state.h"

std::atomic<bool> gDirect3DActive{false};
