// Time to decode 800x600 PNG pictures into an image, next to libpng alone
// reading the same file into one row buffer with the same transforms.
// Runs are interleaved and the table shows the median of the repetitions.
//
//   png_bench [--repetitions=N] [--only=rgba|rgb]
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/image_decode.h"
#include "tools/bench_timing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// libpng calls this for each piece of the file. The io pointer is the Bytes given to
// png_set_write_fn, and each piece is appended to it.
void WriteToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A picture like a game's: smooth gradients with a little grain, and an
// alpha channel opaque in the middle and fading at the sides.
Bytes PictureFile(int32_t width, int32_t height, bool alpha) {
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  uint32_t noise = 1;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
      // The top three bits, 0 to 7. The sums below are cut at 255: at x = 799 of 800 the first
      // channel could reach 254 + 7 = 261, which would wrap to 5 in a byte.
      const int grain = static_cast<int>(noise >> 29);
      p[0] = static_cast<uint8_t>(std::min(255, x * 255 / width + grain));
      p[1] = static_cast<uint8_t>(std::min(255, y * 255 / height + grain));
      p[2] = static_cast<uint8_t>(std::min(255, (x + y) * 255 / (width + height) + grain));
      if (alpha) {
        const int edge = std::abs(x - width / 2) - width / 4;
        // Here 255 is opaque. For a width of 800, x = 400 gives edge -200 and 255, x = 200 gives
        // edge 0 and 32 * 255 / 64 = 127, and x = 0 gives edge 200 and 0.
        p[3] = static_cast<uint8_t>(edge < -32 ? 255 : edge > 32 ? 0 : (32 - edge) * 255 / 64);
      }
    }
  }
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. Without a picture there is nothing to measure, so
  // the program ends.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &file, WriteToBytes, nullptr);
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * width * channels]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

struct Memory {
  const Bytes* file;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* memory = static_cast<Memory*>(png_get_io_ptr(png));
  // Compares with the bytes that remain, a difference that cannot wrap since position never passes
  // the size. png_error does not return but jumps to the setjmp in LibpngAlone.
  if (length > memory->file->size() - memory->position) png_error(png, "short");
  std::memcpy(out, memory->file->data() + memory->position, length);
  memory->position += length;
}

// libpng alone: the file into a new buffer of rows in the order the colour
// bytes need (blue first), nothing else.
bool LibpngAlone(const Bytes& file, std::unique_ptr<uint8_t[]>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  Memory memory{&file, 0};
  png_set_read_fn(png, &memory, ReadFromMemory);
  png_read_info(png, info);
  // Must come before png_read_update_info, which settles the transforms and the row size read
  // next.
  png_set_bgr(png);
  png_read_update_info(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // The buffer is not cleared first, so the measured time holds no extra pass over it;
  // png_read_row fills the rows. An 800x600 RGBA picture takes 3200 * 600 = 1,920,000 bytes.
  rows.reset(new uint8_t[stride * height]);
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows.get() + y * stride, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 21;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--repetitions=")) {
      // 14 is the length of "--repetitions=". atoi gives 0 for text that is not a number, and that
      // becomes 1.
      repetitions = std::max(1, std::atoi(arg.c_str() + 14));
    } else if (arg == "--only=rgba" || arg == "--only=rgb") {
      only = arg.substr(7);
    } else {
      std::fprintf(stderr, "usage: png_bench [--repetitions=N] [--only=rgba|rgb]\n");
      return 2;
    }
  }
  std::printf("%-22s %12s %14s %8s\n", "picture", "ours (ms)", "libpng (ms)", "ratio");
  for (bool alpha : {true, false}) {
    if (!only.empty() && only != (alpha ? "rgba" : "rgb")) continue;
    // Encoded once for each kind of picture and outside the timed parts, so both decoders read the
    // same bytes.
    const Bytes file = PictureFile(800, 600, alpha);
    std::vector<double> ours, peer;
    for (int r = 0; r < repetitions; ++r) {
      // Both results are declared inside the loop, so each round starts with empty ones, and
      // freeing them falls after the second measurement.
      std::unique_ptr<uint8_t[]> rows;
      auto start = std::chrono::steady_clock::now();
      if (!LibpngAlone(file, rows)) return 1;
      peer.push_back(BenchMilliseconds(std::chrono::steady_clock::now() - start));
      Image image;
      start = std::chrono::steady_clock::now();
      if (!PngDecode(image, file.data(), file.size())) return 1;
      ours.push_back(BenchMilliseconds(std::chrono::steady_clock::now() - start));
    }
    const double a = BenchMedian(ours), b = BenchMedian(peer);
    // A ratio above 1 means that PngDecode took longer: 6 ms against 5 ms prints 1.200x.
    std::printf("%-22s %12.3f %14.3f %7.3fx\n", alpha ? "800x600 RGBA" : "800x600 RGB", a, b, a / b);
  }
  std::printf("(medians of %d interleaved repetitions)\n", repetitions);
  return 0;
}
