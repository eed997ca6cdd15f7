// Loading named graphic files into images: the file is read whole from the
// data archives, else from the disk, and decoded by its first bytes. A file
// that cannot be opened brings the "File Access Error" box (Abort, Retry,
// Ignore); one that cannot be decoded is read and decoded once more without
// a word, then brings the same box with the code 1001 (colour) or 1002
// (transparency). Abort ends the process with exit code 3.
//
// These functions take no lock and may show boxes: callers that change what
// is on screen load into an image of their own first and move the result in
// under the screen lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/image.h"

constexpr uint32_t kImageDecodeErrorColour = 1001;
constexpr uint32_t kImageDecodeErrorMask = 1002;

// The named file whole (size bytes and a NUL after them). False when the
// player chose Ignore in the box of a file that cannot be opened.
bool GraphicFileRead(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);

// Empties the image, then loads the file into its colour plane (a QZG file
// also into its transparency plane and frame table). The name is stored as
// the image's file name once the file was read, decoded or not.
bool ImageLoadFile(Image& image, std::string_view name);

// Loads a file into the transparency plane of an image that holds its
// colour; a QZG file is read whole into the image. The name is stored as the
// mask file name when the file's type was recognised. False at once for an
// empty name, and without a box when the image has no colour plane to go
// with a BMP or PNG mask.
bool ImageLoadMaskFile(Image& image, std::string_view name);

// ImageLoadFile, then ImageLoadMaskFile; always false (callers read the kind).
bool ImageLoadWithMask(Image& image, std::string_view name, std::string_view maskName);

// Loads into the two bitmap-font images (each moves in under the screen lock);
// the outcome is not reported.
bool GraphicFontImageLoad(std::string_view name);
bool OriginalFontImageLoad(std::string_view name);
