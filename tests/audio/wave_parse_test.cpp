// RIFF WAVE images built here chunk by chunk: formats, chunk order, padding,
// extra chunks, and truncated or lying sizes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/wave_format.h"
#include "tests/audio/wave_build.h"

namespace {

// Feeds the WAVE parser well-formed, unusual and damaged images and checks which of them yield
// PCM. Each image is assembled as a string and passed through Parse, which copies it into an
// exactly sized buffer and gathers the result. The parser returns true for bad images too, so
// empty PCM is the only sign of refusal. Two tables cover accepted and refused layouts, and the
// last test cuts one file at every length.
struct Parsed {
  bool hasPcm = false;
  std::string pcm;
  WaveFormat format;
};

Parsed Parse(const std::string& image) {
  Parsed p;
  p.format.extraSize = 77;  // the caller's, never touched
  // A marker no image here uses as its channel count, so finding it afterwards shows the format
  // was not written.
  p.format.channels = 99;
  // A block of exactly the image's size, so that a read past it is caught.
  const std::vector<uint8_t> bytes(image.begin(), image.end());
  std::vector<uint8_t> pcm;
  EXPECT_TRUE(WaveParseMemory(bytes.data(), bytes.size(), p.format, pcm));
  p.hasPcm = !pcm.empty();
  p.pcm.assign(pcm.begin(), pcm.end());
  EXPECT_EQ(p.format.extraSize, 77);
  if (!p.hasPcm) {
    EXPECT_EQ(p.format.channels, 99) << "format set without PCM";
  }
  return p;
}

// Eight bytes divide evenly into every block size in the table of good images (1, 2 and 4). None
// is zero, which would end the string early.
const std::string kPcm = "\x01\x02\x03\x04\x05\x06\x07\x08";

TEST(WaveParse, FormatsAndChunkLayouts) {
  struct Case {
    const char* what;
    std::string image;
    uint16_t channels, bits;
    uint32_t rate;
  } cases[] = {
      {"16-bit stereo", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", kPcm)), 2, 16, 44100},
      {"8-bit mono", Riff(Fmt(1, 1, 11025, 8) + Chunk("data", kPcm)), 1, 8, 11025},
      {"list chunk before fmt", Riff(Chunk("LIST", "INFOabc") + Fmt(1, 1, 22050, 16) + Chunk("data", kPcm)), 1, 16, 22050},
      {"odd chunk between fmt and data", Riff(Fmt(1, 2, 8000, 8) + Chunk("junk", "xyz") + Chunk("data", kPcm)), 2, 8, 8000},
      {"18-byte fmt with extra size", Riff(Fmt(1, 2, 48000, 16, Le16(0)) + Chunk("data", kPcm)), 2, 16, 48000},
      {"chunks after data", Riff(Fmt(1, 1, 44100, 16) + Chunk("data", kPcm) + Chunk("cue ", "12345")), 1, 16, 44100},
      {"form size beyond the file", Riff(Fmt(1, 1, 44100, 16) + Chunk("data", kPcm), 100000), 1, 16, 44100},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.image);
    ASSERT_TRUE(p.hasPcm) << c.what;
    EXPECT_EQ(p.pcm, kPcm) << c.what;
    EXPECT_EQ(p.format.formatTag, 1) << c.what;
    EXPECT_EQ(p.format.channels, c.channels) << c.what;
    EXPECT_EQ(p.format.bitsPerSample, c.bits) << c.what;
    EXPECT_EQ(p.format.samplesPerSecond, c.rate) << c.what;
    EXPECT_EQ(p.format.blockAlign, c.channels * c.bits / 8) << c.what;
    // For 16-bit stereo at 44100 this is 44100 * 2 * 16 / 8 = 176400.
    EXPECT_EQ(p.format.avgBytesPerSecond, c.rate * c.channels * c.bits / 8) << c.what;
  }
  // An odd data chunk keeps its odd length.
  EXPECT_EQ(Parse(Riff(Fmt(1, 1, 8000, 8) + Chunk("data", "abc"))).pcm, "abc");
}

// Sizes that are too small or too large are treated differently. A form size of 28 covers just the
// form type and the 24-byte fmt chunk, so the data chunk behind it is ignored. A data size of 9
// over 8 bytes is refused, not shortened.
TEST(WaveParse, BadImagesGiveNoPcm) {
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"not PCM", Riff(Fmt(3, 2, 44100, 32) + Chunk("data", kPcm))},
      {"no fmt", Riff(Chunk("data", kPcm))},
      {"no data", Riff(Fmt(1, 2, 44100, 16))},
      {"data before fmt", Riff(Chunk("data", kPcm) + Fmt(1, 2, 44100, 16))},
      {"not a WAVE form", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", kPcm), {}, "AVI ")},
      {"data longer than the file", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", kPcm, 9))},
      {"data size at its maximum", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", kPcm, 0xFFFFFFFF))},
      {"fmt too short", Riff(Chunk("fmt ", Le16(1) + Le16(2) + Le32(44100)) + Chunk("data", kPcm))},
      {"fmt claims the rest", Riff(Chunk("fmt ", Le16(1) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16), 0xFFFFFFF0) +
                                   Chunk("data", kPcm))},
      {"form ends before data", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", kPcm), 4 + 24)},
      {"chunk size overruns the form", Riff(Chunk("LIST", "abcd", 0xFFFFFFFE) + Fmt(1, 2, 44100, 16) + Chunk("data", kPcm))},
      {"only the form header", "RIFF" + Le32(4) + "WAVE"},
      {"shorter than a header", "RIFF"},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(Parse(c.image).hasPcm) << c.what;
  WaveFormat format;
  std::vector<uint8_t> pcm;
  EXPECT_TRUE(WaveParseMemory(nullptr, 100, format, pcm));
  EXPECT_TRUE(pcm.empty());
}

TEST(WaveParse, EveryCutOfAFileGivesPcmOnlyOnceTheDataIsWhole) {
  // The head is 12 + 10 + 24 = 46 bytes, counting the pad byte of the one-byte LIST chunk, so the
  // data ends at 46 + 8 + 8 = 62 of 74 bytes. Cuts from 62 on must give PCM although the form size
  // still claims the full file and the last chunk is missing or broken.
  const std::string head = Riff(Chunk("LIST", "x") + Fmt(1, 2, 44100, 16));
  const std::string file = Riff(Chunk("LIST", "x") + Fmt(1, 2, 44100, 16) + Chunk("data", kPcm) + Chunk("fact", "1234"));
  const size_t dataEnd = head.size() + 8 + kPcm.size();
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    const Parsed p = Parse(file.substr(0, cut));
    EXPECT_EQ(p.hasPcm, cut >= dataEnd) << cut;
  }
}

}  // namespace
