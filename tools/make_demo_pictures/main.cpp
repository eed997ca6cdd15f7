// make_demo_pictures DIR: writes the sample game's pictures into DIR, drawn
// here from simple formulas: "system.qzg" (a colour picture and its
// transparency in one container), "title.bmp", "window.qzg", the standing
// picture "heroine.qzg" with soft edges, "cloud.qzg", a band of clouds
// twice the screen's width that repeats after one width, "night.bmp", the
// moor at night, and "snow.qzg", three snowflakes of falling sizes, one
// frame sequence each.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Rgb(int r, int g, int b) {
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// A picture of the size whose pixels the function gives (x, y from the top left).
template <typename Pixel>
Bytes Picture(int32_t width, int32_t height, Pixel pixel) {
  Image image;
  ImageCreate(image, width, height, 32);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) image.colourPixels()[image.WordIndex(x, y)] = pixel(x, y);
  }
  Bytes bmp;
  ImageToBmpFile(image, bmp);
  return bmp;
}

void Put32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A container: a 64-byte header, then the colour picture, the transparency
// picture and the frame table (when there is one).
Bytes Container(const Bytes& colour, const Bytes& mask, const Bytes& frames = {}) {
  Bytes out(64, 0);
  out[0] = 'Q';
  out[1] = 'Z';
  out[2] = 'G';
  Put32(out, 8, 64);
  size_t at = 40;
  for (const Bytes* part : {&colour, &mask, &frames}) {
    Put32(out, at, part->empty() ? 0 : static_cast<uint32_t>(out.size()));
    Put32(out, at + 4, static_cast<uint32_t>(part->size()));
    out.insert(out.end(), part->begin(), part->end());
    at += 8;
  }
  return out;
}

// A frame table of one still frame per sequence (x, y, width, height each),
// the sequences parted by empty items.
Bytes StillSequences(const std::vector<std::array<int32_t, 4>>& frames) {
  Bytes out;
  for (size_t i = 0; i < frames.size(); ++i) {
    Bytes item(32, 0);
    for (size_t k = 0; k < 4; ++k) Put32(item, 4 * k, static_cast<uint32_t>(frames[i][k]));
    if (i > 0) out.insert(out.end(), 32, 0);
    out.insert(out.end(), item.begin(), item.end());
  }
  return out;
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) std::fprintf(stderr, "make_demo_pictures: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_pictures DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";

  // Key-wait icons: four rings in a row, each a little brighter.
  const auto ring = [](int32_t x, int32_t y) {
    const double dx = (x % 32) - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
    return std::fabs(r - 10.0) < 3.0;
  };
  const Bytes systemColour = Picture(128, 32, [&](int32_t x, int32_t) { return Rgb(120 + 40 * (x / 32), 200, 255); });
  const Bytes systemMask = Picture(128, 32, [&](int32_t x, int32_t y) { return ring(x, y) ? 0u : Rgb(255, 255, 255); });

  // Title: a dusk sky over a dark moor with a pale moon.
  const Bytes title = Picture(640, 480, [](int32_t x, int32_t y) {
    const double moon = std::hypot(x - 480.0, y - 120.0);
    if (moon < 40.0) return Rgb(250, 245, 220);
    const double hill = 340.0 + 30.0 * std::sin(x / 90.0) + 12.0 * std::sin(x / 23.0);
    if (y > hill) return Rgb(20 + y / 20, 50 + y / 16, 30);
    return Rgb(40 + y / 3, 30 + y / 5, 110 - y / 6);
  });

  // Message window: a rounded, half-dark panel of 592 x 88.
  const Bytes windowColour = Picture(592, 88, [](int32_t, int32_t y) { return Rgb(10, 20, 40 + y); });
  const Bytes windowMask = Picture(592, 88, [](int32_t x, int32_t y) {
    const int32_t cx = x < 12 ? 12 - x : x > 579 ? x - 579 : 0, cy = y < 12 ? 12 - y : y > 75 ? y - 75 : 0;
    return cx * cx + cy * cy > 144 ? Rgb(255, 255, 255) : Rgb(96, 96, 96);
  });

  // Standing picture: a cloaked figure with a pale face, its edges softened
  // by the share of each pixel that the shape covers (4 x 4 samples).
  const auto cloak = [](double x, double y) {
    if (y < 110.0 || y > 398.0) return false;
    const double half = 34.0 + (y - 110.0) * 0.22;
    return std::fabs(x - 100.0) < half;
  };
  const auto head = [](double x, double y) { return std::hypot(x - 100.0, y - 70.0) < 38.0; };
  const auto hood = [](double x, double y) { return std::hypot(x - 100.0, (y - 78.0) * 0.9) < 50.0 && y < 140.0; };
  const auto coverage = [&](int32_t x, int32_t y) {
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
      for (int sx = 0; sx < 4; ++sx) {
        const double px = x + (sx + 0.5) / 4.0, py = y + (sy + 0.5) / 4.0;
        hits += cloak(px, py) || hood(px, py) || head(px, py);
      }
    }
    return hits;
  };
  const Bytes heroineColour = Picture(200, 400, [&](int32_t x, int32_t y) {
    if (head(x + 0.5, y + 0.5) && y > 52) return Rgb(246, 222, 200);
    const double shade = 0.75 + 0.25 * std::cos((x - 100.0) / 60.0);
    return Rgb(static_cast<int>(70 * shade + y / 12), static_cast<int>(60 * shade), static_cast<int>(150 * shade));
  });
  const Bytes heroineMask = Picture(200, 400, [&](int32_t x, int32_t y) {
    const int level = 255 - coverage(x, y) * 255 / 16;
    return Rgb(level, level, level);
  });

  // Clouds: soft puffs in a band that repeats every 640 pixels.
  const auto cloudDensity = [](int32_t x, int32_t y) {
    const double t = x * 6.283185307179586 / 640.0;
    const double top = 50.0 + 14.0 * std::sin(t * 3.0) + 9.0 * std::sin(t * 7.0 + 1.0);
    const double bottom = 80.0 + 6.0 * std::sin(t * 5.0 + 2.0);
    const double edge = std::min(y - top, bottom - y);
    return std::clamp(edge / 10.0, 0.0, 1.0) * (0.55 + 0.25 * std::sin(t * 2.0));
  };
  const Bytes cloudColour = Picture(1280, 120, [](int32_t, int32_t y) { return Rgb(235 - y / 3, 225 - y / 3, 240); });
  const Bytes cloudMask = Picture(1280, 120, [&](int32_t x, int32_t y) {
    const int level = 255 - static_cast<int>(cloudDensity(x % 640, y) * 255.0);
    return Rgb(level, level, level);
  });

  // Night: the same moor under a deep blue sky with stars and a bright moon.
  const Bytes night = Picture(640, 480, [](int32_t x, int32_t y) {
    const double moon = std::hypot(x - 480.0, y - 120.0);
    if (moon < 40.0) return Rgb(255, 252, 235);
    const double hill = 340.0 + 30.0 * std::sin(x / 90.0) + 12.0 * std::sin(x / 23.0);
    if (y > hill) return Rgb(10 + y / 40, 20 + y / 30, 30 + y / 24);
    const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
    if (hash % 997 == 0) return Rgb(230, 230, 255);
    const int glow = moon < 90.0 ? static_cast<int>((90.0 - moon) / 2.0) : 0;
    return Rgb(8 + y / 20 + glow, 12 + y / 14 + glow, 40 + y / 6 + glow);
  });

  // Snowflakes: soft discs 8, 6 and 4 pixels wide side by side.
  const auto flake = [](int32_t x, int32_t y) {
    const int32_t size = x < 8 ? 8 : x < 14 ? 6 : 4, left = x < 8 ? 0 : x < 14 ? 8 : 14;
    const double r = size / 2.0, d = std::hypot(x - left + 0.5 - r, y + 0.5 - r);
    return y < size ? std::clamp(r - d + 0.5, 0.0, 1.0) : 0.0;
  };
  const Bytes snowColour = Picture(18, 8, [](int32_t, int32_t) { return Rgb(250, 250, 255); });
  const Bytes snowMask = Picture(18, 8, [&](int32_t x, int32_t y) {
    const int level = 255 - static_cast<int>(flake(x, y) * 255.0);
    return Rgb(level, level, level);
  });
  const Bytes snowFrames = StillSequences({{0, 0, 8, 8}, {8, 0, 6, 6}, {14, 0, 4, 4}});

  const bool written = Write(dir + "system.qzg", Container(systemColour, systemMask)) &&
                       Write(dir + "heroine.qzg", Container(heroineColour, heroineMask)) &&
                       Write(dir + "cloud.qzg", Container(cloudColour, cloudMask)) &&
                       Write(dir + "title.bmp", title) && Write(dir + "night.bmp", night) &&
                       Write(dir + "snow.qzg", Container(snowColour, snowMask, snowFrames)) &&
                       Write(dir + "window.qzg", Container(windowColour, windowMask));
  return written ? 0 : 1;
}
