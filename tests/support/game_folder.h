// Files that whole-program tests put into a game folder beside the game's own.
#pragma once

#include <cstdint>
#include <string>

// "System.dat" of a first start but for the drawing mode, as the SYSTEM
// CONFIG dialog leaves the mode for the next start: the header alone, with
// the first start's text speed and transition mode.
std::string SystemFileWithDrawingMode(uint32_t mode);
