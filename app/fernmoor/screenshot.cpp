/*
 * Writes the game window's present buffer as a BMP file on request, as the window is destroyed, or
 * after the game main. Each way ends in ScreenshotWrite, and two flags settle which picture stays:
 * one written on request blocks the later writes, and one written at destruction lets a later call
 * succeed when the buffer can no longer be copied.
 */
#include "app/fernmoor/screenshot.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_decode.h"
#include "platform/system/atomic_file.h"
#include "platform/window/window.h"
#include "shell/game_window.h"

namespace {

// Set once the picture was written as the game window went away.
std::atomic<bool> gWrittenAtDestroy{false};
// Set once a scripted screenshot step wrote the picture.
std::atomic<bool> gWrittenOnRequest{false};

bool ScreenshotWrite();

}  // namespace

void ScreenshotWriteOnRequest() {
  // ScreenshotWrite also returns true when the variable is unset, so the variable is tested first;
  // otherwise the flag would claim a picture that was never written.
  if (std::getenv(kScreenshotVariable) && ScreenshotWrite()) gWrittenOnRequest = true;
}

void ScreenshotWriteAtDestroy(WindowHandle window) {
  if (gWrittenOnRequest) return;
  if (gGameWindow && window == gGameWindow->window.load() && std::getenv(kScreenshotVariable) &&
      ScreenshotWriteFromEnvironment()) {
    gWrittenAtDestroy = true;
  }
}

bool ScreenshotWriteFromEnvironment() {
  if (gWrittenOnRequest) return true;
  return ScreenshotWrite();
}

namespace {

bool ScreenshotWrite() {
  const char* path = std::getenv(kScreenshotVariable);
  if (!path || !*path) return true;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  if (!gGameWindow || !WindowPresentBufferCopy(gGameWindow->window.load(), pixels, width, height) || width <= 0 ||
      height <= 0) {
    if (gWrittenAtDestroy) return true;  // the window's last picture is written
    std::fprintf(stderr, "Fernmoor: no picture of the game window to write\n");
    return false;
  }
  Image image;
  ImageCreate(image, width, height, 32);
  for (int32_t y = 0; y < height; ++y) {
    // The copied pixels are packed rows of width words: at width 640, x 3 and y 2 read word 1283.
    for (int32_t x = 0; x < width; ++x)
      image.colourPixels()[image.WordIndex(x, y)] = pixels[static_cast<size_t>(y) * width + x];
  }
  std::vector<uint8_t> bmp;
  if (!ImageToBmpFile(image, bmp) || !AtomicFileReplace(path, std::span<const uint8_t>(bmp))) {
    std::fprintf(stderr, "Fernmoor: cannot write %s\n", path);
    return false;
  }
  return true;
}

}  // namespace
