// Writes small valid BMP, PNG and QZG files as the fuzzers' starting inputs:
// fuzz_seeds <folder> makes <folder>/bmp, <folder>/png and <folder>/qzg.
#include <algorithm>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "tests/graphics/test_pictures.h"

namespace {

// Builds small pictures in memory and writes each one to a numbered file, in a folder per format
// that is created when needed. Two helpers fill the layouts, and main turns them into bytes with
// varied depths, compressions, row orders and interlacing. The QZG files are put together from
// entries of the BMP and PNG lists picked by position, so reordering those lists changes them as
// well.
void Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

BmpLayout Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, Bytes data, std::vector<uint32_t> palette) {
  BmpLayout s;
  s.width = w;
  s.height = h;
  s.bitCount = bits;
  s.compression = compression;
  s.bits = std::move(data);
  // Counted before the palette is moved from on the next line.
  s.colourCount = static_cast<uint32_t>(palette.size());
  s.palette = std::move(palette);
  return s;
}

PngLayout Png(uint32_t w, uint32_t h, int type, int depth, int channels, bool interlaced, std::vector<uint32_t> palette) {
  PngLayout s;
  s.width = w;
  s.height = h;
  s.colourType = type;
  s.bitDepth = depth;
  s.interlaced = interlaced;
  s.palette = std::move(palette);
  for (uint32_t y = 0; y < h; ++y) {
    s.samples.emplace_back();
    // Values stay within the depth, capped at 8 bits: at depth 2 row 0 is 0, 1, 2, 3, 0 and row 1
    // starts at 1, so a palette of four colours is enough.
    for (uint32_t i = 0; i < w * channels; ++i) s.samples.back().push_back((i + y) % (1u << (depth < 8 ? depth : 8)));
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path root = argv[1];
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // The entry with height -2 stores its rows from the top, so they are packed with false. The last
  // two are run-length coded. In the 8-bit one, 3, 1 is a run of three pixels of index 1, 0, 3
  // starts three literal indices with a padding byte, 0, 2, 2, 0 skips two pixels, 0, 0 ends a row
  // and 0, 1 ends the picture.
  std::vector<Bytes> bmps = {
      BmpBuild(Bmp(3, 2, 1, 0, BmpPackRows({{0, 1, 1}, {1, 0, 1}}, 1, true), {0, 0xFFFFFF})),
      BmpBuild(Bmp(3, 2, 4, 0, BmpPackRows({{0, 1, 2}, {3, 2, 1}}, 4, true), palette)),
      BmpBuild(Bmp(3, -2, 8, 0, BmpPackRows({{0, 1, 2}, {3, 2, 1}}, 8, false), palette)),
      BmpBuild(Bmp(2, 2, 16, 0, BmpPackRows({{0x7FFF, 1}, {2, 3}}, 16, true), {})),
      BmpBuild(Bmp(2, 2, 24, 0, BmpPackRows({{0xFFFFFF, 1}, {2, 3}}, 24, true), {})),
      BmpBuild(Bmp(2, 2, 32, 0, BmpPackRows({{0x80FFFFFF, 1}, {2, 3}}, 32, true), {})),
      BmpBuild(Bmp(4, 3, 8, 1, {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 0, 1, 3, 0, 1}, palette)),
      BmpBuild(Bmp(5, 2, 4, 2, {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1}, palette)),
  };
  // Compression 3 takes its channels from the masks set below, so the two pixels are full red and
  // full green.
  BmpLayout fields = Bmp(2, 1, 16, 3, BmpPackRows({{0xF800, 0x07E0}}, 16, true), {});
  fields.masks[0] = 0xF800;
  fields.masks[1] = 0x07E0;
  fields.masks[2] = 0x001F;
  bmps.push_back(BmpBuild(fields));
  std::vector<Bytes> pngs = {
      PngBuild(Png(5, 3, PNG_COLOR_TYPE_GRAY, 1, 1, false, {})),
      PngBuild(Png(5, 3, PNG_COLOR_TYPE_GRAY, 16, 1, false, {})),
      PngBuild(Png(5, 3, PNG_COLOR_TYPE_PALETTE, 2, 1, false, palette)),
      PngBuild(Png(5, 3, PNG_COLOR_TYPE_RGB, 8, 3, true, {})),
      PngBuild(Png(5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, 4, false, {})),
      PngBuild(Png(5, 3, PNG_COLOR_TYPE_GA, 8, 2, false, {})),
  };
  for (size_t i = 0; i < bmps.size(); ++i) Write(root / "bmp", "seed" + std::to_string(i) + ".bmp", bmps[i]);
  for (size_t i = 0; i < pngs.size(); ++i) Write(root / "png", "seed" + std::to_string(i) + ".png", pngs[i]);
  QzgLayout qzg;
  qzg.colour = bmps[4];
  qzg.mask = pngs[0];
  qzg.frames = FrameItemBytes({{0, 0, 2, 2, 100, 0, 0, 0}, {}, {1, 1, 1, 1, 50, 0, 0, 1}});
  Write(root / "qzg", "seed0.qzg", QzgBuild(qzg));
  // The pair is now the other way round, a PNG for colour and a BMP for the mask; the frames stay
  // as set for the first file.
  qzg.colour = pngs[4];
  // Overwrites bytes 1 to 3, the letters of the PNG signature, in the copy held by qzg; the list
  // entry keeps its own.
  std::copy_n("GNP", 3, qzg.colour.begin() + 1);
  qzg.mask = bmps[2];
  qzg.flags = 2;
  Write(root / "qzg", "seed1.qzg", QzgBuild(qzg));
  return 0;
}
