// Common ground of the parser fuzz targets: a private working folder for the
// targets that read named files, and boxes answered without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Moves into a new folder of its own below $TMPDIR (else /tmp), once, and
// answers every box by giving up (Cancel, Ignore or No where the box has one).
void FuzzSetUp();

// Writes the bytes to the named file of the working folder.
void FuzzFileWrite(const std::string& name, const uint8_t* data, size_t size);
