// Ogg Vorbis files encoded here, decoded whole, into a WAVE image and as a
// stream; damaged files refused cleanly.
#include "audio/ogg_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/audio/ogg_encode.h"

namespace {

constexpr uint32_t kStereoFrames = 3 * 44100;

// Three seconds of a tone with noise over it: enough data for many pages.
std::vector<int16_t> NoisyTone() {
  std::vector<int16_t> samples = SineTone(1000, 44100, 2, kStereoFrames, 8000);
  // A fixed seed gives the same noise in each run; the unsigned arithmetic wraps by definition.
  uint32_t seed = 1;
  for (int16_t& s : samples) {
    seed = seed * 1103515245u + 12345u;
    // The noise lies between -2000 and 1999, so with a tone of 8000 the sum stays within 16 bits.
    // The first step gives 16838, which leaves 838 and so adds -1162.
    s = static_cast<int16_t>(s + static_cast<int>(seed >> 16) % 4000 - 2000);
  }
  return samples;
}

// Sums in double, where the squares cannot overflow. n must not be zero, since it divides.
double Rms(const int16_t* s, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / n);
}

// Encoding is slow next to the checks, so both files are made once for the suite and shared. Tests
// must not change them; those that need damage work on copies.
class OggTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    mono_ = new std::vector<uint8_t>(OggEncode(SineTone(440, 22050, 1, 22050, 10000), 1, 22050));
    stereo_ = new std::vector<uint8_t>(OggEncode(NoisyTone(), 2, 44100));
  }
  static void TearDownTestSuite() {
    delete mono_;
    delete stereo_;
  }
  static std::vector<uint8_t>* mono_;
  static std::vector<uint8_t>* stereo_;
};

std::vector<uint8_t>* OggTest::mono_ = nullptr;
std::vector<uint8_t>* OggTest::stereo_ = nullptr;

TEST_F(OggTest, OneSecondMonoDecodesWholeToItsExactLength) {
  WaveFormat format;
  // Set beforehand to show that decoding fills the other fields but leaves this one alone.
  format.extraSize = 5;
  std::vector<uint8_t> pcm;
  ASSERT_TRUE(OggMemoryDecodeAll(mono_->data(), static_cast<uint32_t>(mono_->size()), format, pcm));
  EXPECT_EQ(pcm.size(), 44100u);
  EXPECT_EQ(format.formatTag, 1);
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.samplesPerSecond, 22050u);
  EXPECT_EQ(format.avgBytesPerSecond, 44100u);
  EXPECT_EQ(format.blockAlign, 2);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(format.extraSize, 5);
  // It is the tone: an RMS of 10000 / sqrt(2), within the codec's loss.
  std::vector<int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), pcm.size());
  // Leaves out both ends of the sound, where the codec strays most. The expected level is about
  // 7071, so 350 allows some five percent.
  EXPECT_NEAR(Rms(samples.data() + 2000, 18000), 10000 / std::sqrt(2.0), 350);
}

TEST_F(OggTest, WaveImageHasTheFixedHeaderAndTheSamePcm) {
  std::vector<uint8_t> wave;
  // The result counts the whole image: 22050 frames of 2 bytes and a header of 46.
  ASSERT_EQ(OggDecodeToWave(mono_->data(), static_cast<uint32_t>(mono_->size()), wave), 44100 + 46);
  ASSERT_EQ(wave.size(), 44100u + 46);
  // Sizes are little-endian: 0xAC6A is 44138, the image without its first 8 bytes, and 0xAC44 is
  // 44100, the PCM alone.
  const uint8_t header[46] = {'R', 'I', 'F', 'F', 0x6A, 0xAC, 0, 0,  'W', 'A', 'V',  'E',  'f', 'm', 't', ' ',
                              18,  0,   0,   0,   1,    0,    1, 0,  0x22, 0x56, 0,    0,    0x44, 0xAC, 0, 0,
                              2,   0,   16,  0,   18,   0,    'd', 'a', 't', 'a',  0x44, 0xAC, 0,   0};
  EXPECT_EQ(std::memcmp(wave.data(), header, 46), 0);
  WaveFormat format, decodedFormat;
  std::vector<uint8_t> parsed, decoded;
  WaveParseMemory(wave.data(), wave.size(), format, parsed);
  ASSERT_TRUE(OggMemoryDecodeAll(mono_->data(), static_cast<uint32_t>(mono_->size()), decodedFormat, decoded));
  EXPECT_EQ(parsed, decoded);
  EXPECT_EQ(format.samplesPerSecond, 22050u);
}

TEST_F(OggTest, StreamedReadsGiveTheSameSamplesAndRewindStartsAgain) {
  WaveFormat format;
  std::vector<uint8_t> whole;
  ASSERT_TRUE(OggMemoryDecodeAll(stereo_->data(), static_cast<uint32_t>(stereo_->size()), format, whole));
  ASSERT_EQ(whole.size(), kStereoFrames * 4);

  OggMemoryStream stream;
  ASSERT_TRUE(OggMemoryOpen(stream, stereo_->data(), static_cast<uint32_t>(stereo_->size())));
  uint32_t total = 0;
  WaveFormat streamFormat;
  ASSERT_TRUE(OggMemoryFormatGet(stream, streamFormat, &total));
  EXPECT_EQ(total, whole.size());
  EXPECT_EQ(streamFormat.channels, 2);
  // Asking for nothing is no error, even with a null buffer.
  EXPECT_EQ(OggMemoryRead(stream, nullptr, 0), 0);

  // The second pass has to match the first byte for byte, which shows that the rewind loses and
  // repeats nothing.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> streamed;
    std::vector<uint8_t> piece(100000);
    // Pieces of odd sizes, as a stream's refills ask for them, to the end.
    for (uint32_t ask = 3000;; ask = 100000) {
      const int32_t got = OggMemoryRead(stream, piece.data(), ask);
      ASSERT_GE(got, 0);
      streamed.insert(streamed.end(), piece.begin(), piece.begin() + got);
      // A read may fall short only at the end. Of 529200 bytes, 3000 and five times 100000 come in
      // full, and the seventh read gives the last 26200.
      if (got < static_cast<int32_t>(ask)) break;
    }
    EXPECT_EQ(streamed, whole) << "pass " << pass;
    // Past the end, a read gives 0 again rather than an error.
    EXPECT_EQ(OggMemoryRead(stream, piece.data(), 4000), 0);
    ASSERT_TRUE(OggMemoryRewind(stream));
  }
}

TEST_F(OggTest, DataThatIsNotOggIsRefusedWithTheMessage) {
  const std::string text = "RIFF this is not an Ogg file at all, just some bytes";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // Known content, to show that a refused decode leaves the caller's vector untouched.
  std::vector<uint8_t> out = {1, 2, 3};
  testing::internal::CaptureStderr();
  EXPECT_EQ(OggDecodeToWave(bytes, static_cast<uint32_t>(text.size()), out), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input does not appear to be an Ogg bitstream.\n");
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  WaveFormat format;
  EXPECT_FALSE(OggMemoryDecodeAll(bytes, static_cast<uint32_t>(text.size()), format, out));
  OggMemoryStream stream;
  EXPECT_FALSE(OggMemoryOpen(stream, bytes, static_cast<uint32_t>(text.size())));
  EXPECT_FALSE(OggMemoryOpen(stream, nullptr, 0));
  // A stream that did not open answers with a negative number, distinct from the 0 at an end.
  EXPECT_LT(OggMemoryRead(stream, out.data(), 2), 0);
}

TEST_F(OggTest, DamagedFilesAreRefusedOrCutShortNeverOverrun) {
  const std::vector<uint8_t>& good = *stereo_;
  WaveFormat format;
  std::vector<uint8_t> pcm, wave;

  // A damaged identification header: not a Vorbis stream.
  std::vector<uint8_t> header = good;
  // The offset passes 27 header bytes and one segment entry, then the packet's type byte and the
  // six letters of "vorbis".
  header[28 + 1 + 6] ^= 0xFF;  // the version field of the first packet
  // Without this the page would be dropped for its checksum, and the damaged field would never
  // reach the Vorbis decoder.
  OggChecksumsRepair(header);
  testing::internal::CaptureStderr();
  EXPECT_EQ(OggDecodeToWave(header.data(), static_cast<uint32_t>(header.size()), wave), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(OggMemoryDecodeAll(header.data(), static_cast<uint32_t>(header.size()), format, pcm));

  // A page lost from the middle: a hole, which fails the WAVE image.
  std::vector<uint8_t> holed = good;
  // Here the checksum is left wrong on purpose, so that libogg discards the page.
  holed[holed.size() / 2] ^= 0x55;  // its checksum no longer matches
  EXPECT_EQ(OggDecodeToWave(holed.data(), static_cast<uint32_t>(holed.size()), wave), -1);
  // The same file decodes here: this path goes on past the hole and only returns less sound.
  ASSERT_TRUE(OggMemoryDecodeAll(holed.data(), static_cast<uint32_t>(holed.size()), format, pcm));
  EXPECT_LT(pcm.size(), kStereoFrames * 4);

  // Every cut of the file, in exact-size blocks: refused or shorter, never more.
  for (size_t cut = 0; cut < good.size(); cut += 4999) {
    // A copy of exactly the cut size lets a memory checker notice reads beyond its end. The first
    // cut is empty.
    const std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    std::vector<uint8_t> decoded;
    testing::internal::CaptureStderr();
    const int32_t size = OggDecodeToWave(part.data(), static_cast<uint32_t>(part.size()), wave);
    testing::internal::GetCapturedStderr();
    // The two decoders may differ on whether a cut file is acceptable; sizes are compared only
    // where both accept it, the image being 46 bytes longer.
    if (OggMemoryDecodeAll(part.data(), static_cast<uint32_t>(part.size()), format, decoded)) {
      EXPECT_LE(decoded.size(), kStereoFrames * 4) << cut;
      if (size >= 0) {
        EXPECT_EQ(static_cast<size_t>(size), decoded.size() + 46) << cut;
      }
    }
  }
}

// A damaged file that made the decoder library divide by zero when it was
// sought back to its start after a broken link: the rewind starts afresh.
TEST(OggStream, RewindAfterABrokenLinkStartsAfresh) {
  std::ifstream in(FERNMOOR_SOURCE_DIR "/tests/audio/data/broken_link.ogg", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // A missing data file would read as empty, so it is caught here and not mistaken for a refused
  // stream.
  ASSERT_FALSE(file.empty());
  OggMemoryStream stream;
  ASSERT_TRUE(OggMemoryOpen(stream, file.data(), static_cast<uint32_t>(file.size())));
  std::vector<uint8_t> piece(32000);
  // Each pass must run into the broken link and end in an error, not in a plain end of data.
  // Reaching it again after each rewind shows that the stream is usable once more.
  for (int pass = 0; pass < 3; ++pass) {
    int32_t got = 0;
    while ((got = OggMemoryRead(stream, piece.data(), 32000)) > 0) {
    }
    EXPECT_LT(got, 0) << pass;
    EXPECT_TRUE(OggMemoryRewind(stream));
  }
}

}  // namespace
