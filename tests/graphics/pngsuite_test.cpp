// The PNG test suite kept in tests/graphics/data: pictures and their
// reference pixels written by other programs, and broken files. A missing
// fixture is a failure, never a skip.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graphics/image_decode.h"
#include "tests/graphics/test_pictures.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSuite = FERNMOOR_PNGSUITE_DIR;

std::vector<std::string> Names(bool broken) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kSuite / "png")) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".png" && (stem[0] == 'x') == broken) names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Reference samples: R, G, B, A per pixel, rows from the top.
std::vector<uint32_t> Reference(const std::string& name) {
  std::ifstream in(kSuite / "json" / (name + ".json"));
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint32_t> values;
  const std::string s = text.str();
  for (size_t i = 0; i < s.size();) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      char* end = nullptr;
      values.push_back(static_cast<uint32_t>(std::strtoul(s.c_str() + i, &end, 10)));
      i = static_cast<size_t>(end - s.c_str());
    } else {
      ++i;
    }
  }
  return values;
}

#define ASSERT_SUITE_PRESENT()                                                                 \
  for (const char* part : {"png", "json", "bmp"})                                                \
  ASSERT_TRUE(fs::is_directory(kSuite / part)) << "the PNG suite is missing at " << kSuite / part

// Every picture gives its reference colours with 16-bit samples stripped to
// their high byte; alpha channels give the transparency plane (255 - alpha)
// and stay in the fourth byte of 32-bit pixels; tRNS is not applied.
TEST(PngSuite, PicturesDecodeToTheirReferencePixels) {
  ASSERT_SUITE_PRESENT();
  const auto names = Names(false);
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Bytes file = FileRead((kSuite / "png" / (name + ".png")).string());
    const int depth = file[24], type = file[25];
    const bool alpha = type == 4 || type == 6;
    const int shift = depth == 16 ? 8 : 0;
    Image image;
    if (!ImageDecodeBuffer(image, file.data(), file.size())) {
      ADD_FAILURE() << "not decoded";
      continue;
    }
    EXPECT_EQ(image.kind, alpha ? kImageTransparent : kImageOpaque);
    const std::vector<uint32_t> reference = Reference(name);
    ASSERT_EQ(reference.size(), static_cast<size_t>(image.width) * image.height * 4);
    const std::vector<uint32_t> colour = PlaneTopDown(image);
    const std::vector<uint32_t> mask = PlaneTopDown(image, true);
    int wrong = 0;
    for (size_t i = 0; i < colour.size(); ++i) {
      const uint32_t r = reference[i * 4] >> shift, g = reference[i * 4 + 1] >> shift,
                     b = reference[i * 4 + 2] >> shift, a = reference[i * 4 + 3] >> shift;
      const uint32_t fourth = type == 6 ? a << 24 : 0;
      wrong += colour[i] != (fourth | r << 16 | g << 8 | b);
      if (alpha) wrong += mask[i] != (fourth | (255 - a) * 0x010101u);
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PngSuite, BrokenFilesAreRefused) {
  ASSERT_SUITE_PRESENT();
  const auto names = Names(true);
  ASSERT_GT(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Bytes file = FileRead((kSuite / "png" / (name + ".png")).string());
    Image image;
    EXPECT_FALSE(ImageDecodeBuffer(image, file.data(), file.size()));
    EXPECT_EQ(image.kind, kImageEmpty);
  }
}

// The same pictures saved as 32-bit BMP files by another program give the
// pixels of the PNG files. That program rounded 16-bit samples where the PNG
// decoder strips them (off by one at most) and blacked out pixels of alpha 0;
// its alpha stays in the fourth byte.
TEST(PngSuite, BmpFilesMatchTheirPngFiles) {
  ASSERT_SUITE_PRESENT();
  const auto names = Names(false);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Bytes bmp = FileRead((kSuite / "bmp" / (name + ".bmp")).string());
    ASSERT_FALSE(bmp.empty()) << "missing " << name << ".bmp";
    const Bytes png = FileRead((kSuite / "png" / (name + ".png")).string());
    const bool sixteen = png[24] == 16;
    Image fromBmp, fromPng;
    if (!ImageDecodeBuffer(fromBmp, bmp.data(), bmp.size()) || !ImageDecodeBuffer(fromPng, png.data(), png.size())) {
      ADD_FAILURE() << "not decoded";
      continue;
    }
    EXPECT_EQ(fromBmp.kind, kImageOpaque);
    ASSERT_EQ(fromBmp.width, fromPng.width);
    ASSERT_EQ(fromBmp.height, fromPng.height);
    const std::vector<uint32_t> reference = Reference(name);
    const std::vector<uint32_t> a = PlaneTopDown(fromBmp), b = PlaneTopDown(fromPng);
    int wrong = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const uint32_t alpha = reference[i * 4 + 3] >> (sixteen ? 8 : 0);
      wrong += (a[i] >> 24) != alpha;
      if (alpha == 0) continue;
      for (int shift : {0, 8, 16}) {
        const int difference = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
        wrong += std::abs(difference) > (sixteen ? 1 : 0);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
