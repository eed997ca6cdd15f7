// Display state that the pixel operations read. The display device owns it:
// it sets gDirect3DActive while its GPU device exists (the processor filters
// then do nothing, the GPU shaders doing that work).
#pragma once

#include <atomic>

extern std::atomic<bool> gDirect3DActive;
