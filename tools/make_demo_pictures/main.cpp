// make_demo_pictures DIR: writes the sample game's pictures into DIR, drawn
// here from simple formulas: "system.qzg" (a colour picture and its
// transparency in one container), the title card "title.png", the moor at
// dusk "moor.png", "window.qzg", the standing pictures "heroine.qzg" and
// "ferryman.qzg" with soft edges, "cloud.qzg", a band of clouds twice the
// screen's width that repeats after one width, "night.png", the hill at
// night, "river.png", the river at dawn, "rule.png", the rule image of the
// wipe to the river, "snow.qzg" and "petal.qzg", three snowflakes and three
// blossom petals of falling sizes, one frame sequence each, and
// "voiceicon.qzg", the history's voice icon (normal and focused).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Rgb(int r, int g, int b) {
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// A picture of the size whose pixels the function gives (x, y from the top
// left), as a 24-bit PNG file (empty when it cannot be encoded).
template <typename Pixel>
Bytes Picture(int32_t width, int32_t height, Pixel pixel) {
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t value = pixel(x, y);
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = static_cast<uint8_t>(value >> 16);
      out[1] = static_cast<uint8_t>(value >> 8);
      out[2] = static_cast<uint8_t>(value);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  Bytes png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  png.resize(size);
  return png;
}

// How much of the pixel (x, y) the shape covers, in sixteenths (4 x 4 samples).
template <typename Shape>
int Coverage(Shape inside, int32_t x, int32_t y) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0);
  }
  return hits;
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
  if (bytes.empty()) {
    std::fprintf(stderr, "make_demo_pictures: cannot encode %s\n", path.c_str());
    return false;
  }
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

  // The moor at dusk: a dusk sky over a dark moor with a pale moon.
  const Bytes moor = Picture(640, 480, [](int32_t x, int32_t y) {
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
  // by the share of each pixel that the shape covers.
  const auto cloak = [](double x, double y) {
    if (y < 110.0 || y > 398.0) return false;
    const double half = 34.0 + (y - 110.0) * 0.22;
    return std::fabs(x - 100.0) < half;
  };
  const auto head = [](double x, double y) { return std::hypot(x - 100.0, y - 70.0) < 38.0; };
  const auto hood = [](double x, double y) { return std::hypot(x - 100.0, (y - 78.0) * 0.9) < 50.0 && y < 140.0; };
  const auto girl = [&](double x, double y) { return cloak(x, y) || hood(x, y) || head(x, y); };
  const Bytes heroineColour = Picture(200, 400, [&](int32_t x, int32_t y) {
    if (head(x + 0.5, y + 0.5) && y > 52) return Rgb(246, 222, 200);
    const double shade = 0.75 + 0.25 * std::cos((x - 100.0) / 60.0);
    return Rgb(static_cast<int>(70 * shade + y / 12), static_cast<int>(60 * shade), static_cast<int>(150 * shade));
  });
  const Bytes heroineMask = Picture(200, 400, [&](int32_t x, int32_t y) {
    const int level = 255 - Coverage(girl, x, y) * 255 / 16;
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

  // Title card: a deep sky fading to violet at the horizon, a large moon
  // and the black line of the moor (the title itself is written as text).
  const Bytes title = Picture(640, 480, [](int32_t x, int32_t y) {
    const double moon = std::hypot(x - 320.0, y - 150.0);
    if (moon < 70.0) return Rgb(248, 240, 214 - static_cast<int>(moon / 3));
    const double ridge = 390.0 + 14.0 * std::sin(x / 70.0) + 6.0 * std::sin(x / 17.0);
    if (y > ridge) return Rgb(12, 14, 22);
    const int halo = moon < 140.0 ? static_cast<int>((140.0 - moon) / 3.0) : 0;
    return Rgb(20 + y / 6 + halo, 16 + y / 12 + halo, 60 + y / 5 + halo);
  });

  // The river at dawn: a rose sky, far hills, green banks and the water
  // with bright ripples.
  const Bytes river = Picture(640, 480, [](int32_t x, int32_t y) {
    const double hills = 250.0 + 18.0 * std::sin(x / 60.0 + 1.0) + 8.0 * std::sin(x / 19.0);
    const double bankTop = 300.0 + 10.0 * std::sin(x / 110.0);
    const double waterTop = 340.0 + 6.0 * std::sin(x / 80.0 + 2.0), waterBottom = 430.0 - 8.0 * std::sin(x / 95.0);
    if (y >= waterTop && y < waterBottom) {
      const double ripple = std::sin(x / 9.0 + y * 0.9) * std::sin(y / 3.0);
      if (ripple > 0.93) return Rgb(236, 226, 230);
      return Rgb(60 + y / 10, 100 + y / 8, 170 + y / 12);
    }
    if (y >= bankTop) return Rgb(50 + y / 12, 110 - (y - 300) / 4, 50);
    if (y >= hills) return Rgb(110 - y / 8, 90 - y / 10, 130 - y / 8);
    return Rgb(240 - y / 3, 170 + y / 6, 170 + y / 4);
  });

  // The rule of the wipe to the river: bright (early) at the left, dark at
  // the right, with a wave along the boundary.
  const Bytes rule = Picture(640, 480, [](int32_t x, int32_t y) {
    const int level = 255 - static_cast<int>((x + 30.0 * std::sin(y / 40.0) + 30.0) * 255.0 / 700.0);
    return Rgb(level, level, level);
  });

  // The ferryman: a broad coat under a wide hat, his edges softened as the
  // girl's are.
  const auto coat = [](double x, double y) {
    if (y < 120.0 || y > 398.0) return false;
    return std::fabs(x - 100.0) < 46.0 + (y - 120.0) * 0.14;
  };
  const auto face = [](double x, double y) { return std::hypot(x - 100.0, y - 92.0) < 34.0; };
  const auto hat = [](double x, double y) {
    return (std::fabs(x - 100.0) < 90.0 && y > 52.0 && y < 64.0) || (std::hypot(x - 100.0, y - 56.0) < 40.0 && y < 60.0);
  };
  const auto man = [&](double x, double y) { return coat(x, y) || face(x, y) || hat(x, y); };
  const Bytes ferrymanColour = Picture(200, 400, [&](int32_t x, int32_t y) {
    if (hat(x + 0.5, y + 0.5)) return Rgb(200, 170, 90);
    if (face(x + 0.5, y + 0.5)) return Rgb(226, 190, 160);
    const double shade = 0.7 + 0.3 * std::cos((x - 100.0) / 55.0);
    return Rgb(static_cast<int>(120 * shade), static_cast<int>(80 * shade), static_cast<int>(50 * shade));
  });
  const Bytes ferrymanMask = Picture(200, 400, [&](int32_t x, int32_t y) {
    const int level = 255 - Coverage(man, x, y) * 255 / 16;
    return Rgb(level, level, level);
  });

  // Petals: soft pink ellipses 10, 8 and 6 pixels wide side by side.
  const auto petal = [](int32_t x, int32_t y) {
    const int32_t size = x < 10 ? 10 : x < 18 ? 8 : 6, left = x < 10 ? 0 : x < 18 ? 10 : 18;
    const double rx = size / 2.0, ry = size / 3.0;
    const double dx = (x - left + 0.5 - rx) / rx, dy = (y + 0.5 - ry) / ry;
    return std::clamp((1.0 - std::hypot(dx, dy)) * 3.0, 0.0, 1.0);
  };
  const Bytes petalColour = Picture(24, 8, [](int32_t, int32_t y) { return Rgb(252, 200 - 6 * y, 220 - 4 * y); });
  const Bytes petalMask = Picture(24, 8, [&](int32_t x, int32_t y) {
    const int level = 255 - static_cast<int>(petal(x, y) * 255.0);
    return Rgb(level, level, level);
  });
  const Bytes petalFrames = StillSequences({{0, 0, 10, 7}, {10, 0, 8, 6}, {18, 0, 6, 4}});

  // Voice icon: a small speaker with two sound arcs, dim and bright, 20 x 20 each.
  const auto speaker = [](int32_t x, int32_t y) {
    const double cx = (x % 20) - 4.0, cy = y - 9.5, r = std::hypot(cx, cy);
    const bool body = cx >= -1 && cx < 3 && std::fabs(cy) < 3 + std::max(0.0, cx);
    const bool arcs = cx > 4 && (std::fabs(r - 8.0) < 1.2 || std::fabs(r - 12.0) < 1.2) && std::fabs(cy) < cx;
    return body || arcs;
  };
  const Bytes iconColour = Picture(40, 20, [](int32_t x, int32_t) { return x < 20 ? Rgb(150, 190, 230) : Rgb(255, 240, 160); });
  const Bytes iconMask = Picture(40, 20, [&](int32_t x, int32_t y) { return speaker(x, y) ? 0u : Rgb(255, 255, 255); });
  const Bytes iconFrames = StillSequences({{0, 0, 20, 20}, {20, 0, 20, 20}});

  const bool written = Write(dir + "system.qzg", Container(systemColour, systemMask)) &&
                       Write(dir + "heroine.qzg", Container(heroineColour, heroineMask)) &&
                       Write(dir + "cloud.qzg", Container(cloudColour, cloudMask)) &&
                       Write(dir + "moor.png", moor) && Write(dir + "night.png", night) &&
                       Write(dir + "title.png", title) && Write(dir + "river.png", river) &&
                       Write(dir + "rule.png", rule) && Write(dir + "ferryman.qzg", Container(ferrymanColour, ferrymanMask)) &&
                       Write(dir + "petal.qzg", Container(petalColour, petalMask, petalFrames)) &&
                       Write(dir + "voiceicon.qzg", Container(iconColour, iconMask, iconFrames)) &&
                       Write(dir + "snow.qzg", Container(snowColour, snowMask, snowFrames)) &&
                       Write(dir + "window.qzg", Container(windowColour, windowMask));
  return written ? 0 : 1;
}
