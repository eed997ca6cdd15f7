// Every row kernel at every level against the rules written out here, over
// every (source, destination, weight) byte combination where the kernel has
// such a triple, and over seeded random rows elsewhere.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <sstream>

#include "graphics/cpu_features.h"
#include "graphics/pixel_kernels.h"
#include "tests/graphics/pixel_test_support.h"

using namespace pixel_test;

namespace {

// Compares the row kernels of each available SIMD level, pixel by pixel, with plain scalar rules.
// A test builds its input rows, fills want_ with the expected words and calls RunAll, which copies
// the destination row into out_, runs the kernel over it in uneven pieces and passes both rows to
// Mismatches. That collects counts over all rounds, and Expect reports them once at the end, so
// want_ has to be complete before each RunAll. Row length 2^16 gives every pair of byte values one
// pixel. The last test checks how levels are offered and selected.
constexpr int32_t kRow = 1 << 16;
constexpr uint32_t kWhite = 0x00FFFFFF;

// Runs a kernel over a row in pieces of 1 to 29 pixels, so that vector
// bodies, tails and unaligned starts all take part; a kernel that writes
// past its n spoils the next piece and shows as a mismatch.
void Chunked(int32_t n, const std::function<void(int32_t, int32_t)>& call) {
  for (int32_t i = 0, piece = 0; i < n; ++piece) {
    // Lengths run 1, 2, up to 29 and then start again, so pieces begin at 0, 1, 3, 6, 10 and so
    // on. One round covers 435 pixels, an odd number, so the next round meets other alignments.
    // The min cuts the last piece to what is left.
    const int32_t length = std::min(n - i, 1 + piece % 29);
    call(i, length);
    i += length;
  }
}

// Counts mismatches per level and keeps the first one's description.
struct Mismatches {
  std::array<uint64_t, 4> count{};
  std::array<std::string, 4> first;
  // The loop runs over want, so got must be at least as long. describe is called for the first
  // mismatch of a level only, which keeps string building out of millions of compares.
  void Compare(PixelSimdLevel level, const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
               const std::function<std::string(size_t)>& describe) {
    const int l = static_cast<int>(level);
    for (size_t i = 0; i < want.size(); ++i) {
      if (got[i] == want[i]) continue;
      if (count[l]++ == 0) {
        std::ostringstream text;
        text << std::hex << "pixel " << i << " " << describe(i) << ": got " << got[i] << " want " << want[i];
        first[l] = text.str();
      }
    }
  }
  // Reports one failure per level at most, with the first differing pixel as its text, instead of
  // one per pixel.
  void Expect() const {
    for (PixelSimdLevel level : AvailableLevels()) {
      const int l = static_cast<int>(level);
      EXPECT_EQ(count[l], 0u) << PixelKernelsFor(level)->name << ": " << first[l];
    }
  }
};

std::string Hex(uint32_t v) {
  std::ostringstream text;
  text << std::hex << v;
  return text.str();
}

// The two special cases compare the whole word, fourth byte included: 0x00FFFFFF takes b and 0
// keeps d exactly, but 0x80FFFFFF and 0x80000000 go through the blend.
uint32_t WeightBlendResult(uint32_t d, uint32_t b, uint32_t p) {
  if (p == kWhite) return b;
  if (p == 0) return d;
  return BlendColours(d, b, p);
}

// White needs its own case, because 255 * 255 / 256 is 254 and the general rule would darken
// slightly. Otherwise 200 at weight 128 gives 25600 / 256 = 100. The fourth byte survives only at
// white.
uint32_t DarkenResult(uint32_t d, uint32_t weights) {
  if (weights == kWhite) return d;
  if (weights == 0) return 0;
  return Word(Byte(d, 0) * Byte(weights, 0) / 256, Byte(d, 1) * Byte(weights, 1) / 256,
              Byte(d, 2) * Byte(weights, 2) / 256);
}

// Rows whose three channels each run through all 65536 (a, b) byte pairs.
struct PairRows {
  std::vector<uint32_t> first, second;
  PairRows() : first(kRow), second(kRow) {
    for (uint32_t i = 0; i < kRow; ++i) {
      const uint32_t a = i & 0xFF, b = i >> 8;
      first[i] = Word(a, b, a ^ 0x5A, 0xC3);
      second[i] = Word(b, a, b, 0x3C);
    }
  }
};

// The rows start at kRow pixels. A test with shorter rows must resize want_ itself, while out_
// takes its length from the destination row.
class PixelKernels : public ::testing::Test {
 protected:
  std::vector<uint32_t> out_ = std::vector<uint32_t>(kRow);
  std::vector<uint32_t> want_ = std::vector<uint32_t>(kRow);
  Mismatches mismatches_;

  // Runs one kernel at every level from the destination row d and compares.
  void RunAll(const std::vector<uint32_t>& d, const std::function<void(const PixelRowKernels&, uint32_t*, int32_t, int32_t)>& run,
              const std::function<std::string(size_t)>& describe) {
    for (PixelSimdLevel level : AvailableLevels()) {
      const PixelRowKernels& k = *PixelKernelsFor(level);
      // The kernels write over their destination, so each level needs the original row again.
      out_ = d;
      Chunked(static_cast<int32_t>(d.size()), [&](int32_t i, int32_t n) { run(k, out_.data(), i, n); });
      mismatches_.Compare(level, out_, want_, describe);
    }
  }
};

}  // namespace

TEST_F(PixelKernels, OpaqueBlendOverEveryTriple) {
  const PairRows rows;
  const auto& s = rows.first;
  const auto& d = rows.second;
  for (uint32_t w = 0; w < 256; ++w) {
    for (int32_t i = 0; i < kRow; ++i) {
      // Weight 0 copies the source word and 255 keeps the destination word, fourth bytes included.
      // The multiplication repeats the weight in three channels: 0x80 becomes 0x808080.
      want_[i] = w == 0 ? s[i] : w == 255 ? d[i] : BlendColours(s[i], d[i], w * 0x010101);
    }
    RunAll(
        d, [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t n) { k.blendUniform(o + i, s.data() + i, n, w); },
        [&](size_t) { return "w " + Hex(w); });
  }
  mismatches_.Expect();
}

TEST_F(PixelKernels, MaskedBlendOverEveryTriple) {
  // Level 0: the weight words are the transparency words. Each channel's
  // weight moves with the pixel and the round, so that every (s, d) pair of
  // a channel meets every weight; fourth bytes of 0 and 0x80 mix white and
  // zero words with look-alikes.
  const PairRows rows;
  const auto& s = rows.first;
  const auto& d = rows.second;
  std::vector<uint32_t> m(kRow);
  for (uint32_t w = 0; w < 256; ++w) {
    for (uint32_t i = 0; i < kRow; ++i) {
      // The offsets 85 and 170 keep the channels about a third of the range apart. At w = 3 and i
      // = 2 the weights are 3 + 14 = 17, 88 + 26 = 114 and 173 + 58 = 231. For a fixed pixel, the
      // 256 rounds give each channel each weight once.
      m[i] = Word((w + i * 7) & 0xFF, (w + 85 + i * 13) & 0xFF, (w + 170 + i * 29) & 0xFF, (i & 0x100) ? 0x80 : 0);
      want_[i] = BlitResult(s[i], d[i], m[i]);
    }
    RunAll(
        d,
        [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t n) {
          k.blendMasked(o + i, s.data() + i, m.data() + i, n, 0);
        },
        [&](size_t i) { return "m " + Hex(m[i]); });
  }
  mismatches_.Expect();
}

TEST_F(PixelKernels, MaskedBlendWeightsOverEveryLevelAndTransparency) {
  std::vector<uint32_t> s(kRow), d(kRow), m(kRow);
  // The low byte of i drives the transparency and the high byte the colours. i = 0x0205 has a = 5
  // and b = 2, giving m the bytes 5, 7, 250, s the bytes 2, 253, 74 and d the bytes 253, 2, 185.
  for (uint32_t i = 0; i < kRow; ++i) {
    const uint32_t a = i & 0xFF, b = i >> 8;
    m[i] = Word(a, a ^ b, 255 - a, (b & 1) ? 0xFF : 0);
    s[i] = Word(b, 255 - b, (b * 37) & 0xFF, 0x11);
    d[i] = Word(255 - b, b, (b * 91 + 3) & 0xFF, 0x22);
  }
  for (uint32_t t = 0; t < 256; ++t) {
    // WeightWordOf combines the transparency word with level t, and the reference blit then treats
    // the result like any other weight word.
    for (int32_t i = 0; i < kRow; ++i) want_[i] = BlitResult(s[i], d[i], WeightWordOf(m[i], t));
    RunAll(
        d,
        [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t n) {
          k.blendMasked(o + i, s.data() + i, m.data() + i, n, t);
        },
        [&](size_t i) { return "t " + Hex(t) + " m " + Hex(m[i]); });
  }
  mismatches_.Expect();
}

TEST_F(PixelKernels, AddAndSubtractOverEveryPairAndMaskClass) {
  // Whole-word compares for the additive kind, 24-bit ones for the
  // subtractive kind.
  const uint32_t masks[] = {0, kWhite, 0xFF000000, 0xFFFFFFFF, 0x00808080, 0x01000000, 0x00000001};
  const PairRows rows;
  const auto& s = rows.first;
  const auto& d = rows.second;
  std::vector<uint32_t> m(kRow);
  // 5 and 7 share no factor, so seven neighbouring pixels within a block of 256 meet all seven
  // masks: indices 0, 5, 3, 1, 6, 4, 2 at the start. Vector groups therefore hold a mixture of
  // copied, kept and computed pixels.
  for (uint32_t i = 0; i < kRow; ++i) m[i] = masks[(i * 5 + (i >> 8)) % 7];
  for (bool subtract : {false, true}) {
    for (int32_t i = 0; i < kRow; ++i) {
      // Dropping the top byte makes 0xFFFFFFFF count as white and 0xFF000000 as zero when
      // subtracting. When adding, both are ordinary masks and the sum is computed.
      const uint32_t mask = subtract ? m[i] & kWhite : m[i];
      if (mask == kWhite) {
        want_[i] = d[i];
      } else if (mask == 0) {
        want_[i] = s[i];
      } else {
        uint32_t bytes[3];
        for (int c = 0; c < 3; ++c) {
          // Signed, because the subtraction can go below 0 before it is clamped. For 200 and 100
          // the sum is 300: adding gives 255 and subtracting gives 300 - 255 = 45. For 100 and 100
          // subtracting gives 0.
          const int32_t sum = static_cast<int32_t>(Byte(s[i], c) + Byte(d[i], c));
          bytes[c] = static_cast<uint32_t>(subtract ? std::max(0, sum - 255) : std::min(255, sum));
        }
        want_[i] = Word(bytes[0], bytes[1], bytes[2]);
      }
    }
    RunAll(
        d,
        [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t n) {
          (subtract ? k.subtract : k.add)(o + i, s.data() + i, m.data() + i, n);
        },
        [&](size_t i) { return (subtract ? "subtract m " : "add m ") + Hex(m[i]); });
  }
  mismatches_.Expect();
}

TEST_F(PixelKernels, DarkenOverEveryDestinationAndWeight) {
  const PairRows rows;
  const auto& d = rows.first;
  for (uint32_t w = 0; w < 256; ++w) {
    for (int32_t i = 0; i < kRow; ++i) want_[i] = DarkenResult(d[i], w * 0x010101);
    RunAll(
        d, [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t n) { k.darkenUniform(o + i, n, w); },
        [&](size_t) { return "w " + Hex(w); });
  }
  // Per-channel weights from transparency bytes at every level.
  const auto& m = rows.second;
  for (uint32_t t = 0; t < 256; ++t) {
    // The second row serves as transparency here, so each channel pairs every destination byte
    // with every transparency byte at each level t.
    for (int32_t i = 0; i < kRow; ++i) want_[i] = DarkenResult(d[i], WeightWordOf(m[i], t));
    RunAll(
        d,
        [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t n) {
          k.darkenMasked(o + i, m.data() + i, n, t);
        },
        [&](size_t i) { return "t " + Hex(t) + " m " + Hex(m[i]); });
  }
  mismatches_.Expect();
}

TEST_F(PixelKernels, WeightBlendOverEveryTriple) {
  // An opaque source at weight 0 writes b = s, so the weighted kernel shows
  // PixelWeightBlend over every (destination, new word, weight) triple.
  const PairRows rows;
  // Destination and source are swapped compared with the opaque test: first is now the row written
  // to.
  const auto& d = rows.first;
  const auto& s = rows.second;
  std::vector<uint32_t> p(kRow);
  for (uint32_t w = 0; w < 256; ++w) {
    for (uint32_t i = 0; i < kRow; ++i) {
      p[i] = Word((w + i * 7) & 0xFF, (w + 85 + i * 13) & 0xFF, (w + 170 + i * 29) & 0xFF, (i & 0x100) ? 0x80 : 0);
      want_[i] = WeightBlendResult(d[i], s[i], p[i]);
    }
    RunAll(
        d,
        [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t n) {
          k.weightedUniform(o + i, s.data() + i, p.data() + i, n, 0);
        },
        [&](size_t i) { return "p " + Hex(p[i]); });
  }
  mismatches_.Expect();
}

TEST_F(PixelKernels, WeightedAndKeyKernelsOnRandomRows) {
  // The fixed seed repeats the same rows on each run. An extra draw anywhere changes all words
  // after it.
  std::mt19937 random(1234);
  const int32_t n = 1 << 14;
  const uint32_t key = 0x00123456;
  std::vector<uint32_t> s(n), d(n), m(n), p(n);
  // A word that often hits the values the kernels treat apart.
  const auto pick = [&](uint32_t special) -> uint32_t {
    // One draw in five gives the special word itself, one the special word with a random fourth
    // byte, one a black with a random fourth byte, and two an arbitrary word. Purely random words
    // would almost never hit the key, white or zero.
    switch (random() % 5) {
      case 0: return special;
      case 1: return special | static_cast<uint32_t>(random() << 24);
      case 2: return static_cast<uint32_t>(random()) & 0xFF000000u;
      default: return static_cast<uint32_t>(random());
    }
  };
  for (int32_t i = 0; i < n; ++i) {
    s[i] = pick(key);
    d[i] = static_cast<uint32_t>(random());
    m[i] = random() % 2 ? pick(kWhite) : pick(0);
    p[i] = random() % 2 ? pick(kWhite) : pick(0);
  }
  // Compare runs to the end of want_, and out_ will have only n words, so the longer default row
  // would make it read past out_.
  want_.resize(n);
  // Steps of 5 make 52 rounds and still include both ends, 0 and 255.
  for (uint32_t t = 0; t < 256; t += 5) {
    const uint32_t w = Weight(0, t);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t uniform = w * 0x010101;
      // A white weight settles the pixel before p is looked at, so the destination word stays
      // exactly as it was whatever p holds.
      want_[i] = uniform == kWhite ? d[i] : WeightBlendResult(d[i], BlitResult(s[i], d[i], uniform), p[i]);
    }
    RunAll(
        d,
        [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t len) {
          k.weightedUniform(o + i, s.data() + i, p.data() + i, len, w);
        },
        [&](size_t i) { return "uniform t " + Hex(t) + " p " + Hex(p[i]); });
    for (int32_t i = 0; i < n; ++i) {
      // The same rule as above, decided per pixel from its own transparency word.
      const uint32_t weights = WeightWordOf(m[i], t);
      want_[i] = weights == kWhite ? d[i] : WeightBlendResult(d[i], BlitResult(s[i], d[i], weights), p[i]);
    }
    RunAll(
        d,
        [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t len) {
          k.weightedMasked(o + i, s.data() + i, m.data() + i, p.data() + i, len, t);
        },
        [&](size_t i) { return "masked t " + Hex(t) + " m " + Hex(m[i]) + " p " + Hex(p[i]); });
  }
  // The key compare ignores the fourth byte, which pick often fills with random bits.
  const auto isKey = [&](uint32_t word) { return (word & kWhite) == key; };
  // A pixel that is not the key is copied whole, its fourth byte included.
  for (int32_t i = 0; i < n; ++i) want_[i] = isKey(s[i]) ? d[i] : s[i];
  RunAll(
      d, [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t len) { k.keyCopy(o + i, s.data() + i, len, key); },
      [&](size_t i) { return "key copy s " + Hex(s[i]); });
  // Here the source only gives the shape: key pixels leave the destination alone and all others
  // turn it to 0.
  for (int32_t i = 0; i < n; ++i) want_[i] = isKey(s[i]) ? d[i] : 0;
  RunAll(
      d, [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t len) { k.darkenKey(o + i, s.data() + i, len, key); },
      [&](size_t i) { return "key darken s " + Hex(s[i]); });
  for (int32_t i = 0; i < n; ++i) want_[i] = isKey(s[i]) ? d[i] : WeightBlendResult(d[i], s[i], p[i]);
  RunAll(
      d,
      [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t len) {
        k.weightedKey(o + i, s.data() + i, p.data() + i, len, key);
      },
      [&](size_t i) { return "key weighted s " + Hex(s[i]) + " p " + Hex(p[i]); });
  mismatches_.Expect();
}

// Halving: two source rows of random words, a third of the pixels of the
// second row white, so that every channel sum from 0 to 1020 comes up.
TEST_F(PixelKernels, HalveAveragesEachTwoByTwoBlock) {
  std::mt19937 random(99);
  const int32_t n = 1 << 14;
  std::vector<uint32_t> a(2 * n), b(2 * n), d(n);
  for (int32_t i = 0; i < 2 * n; ++i) {
    a[i] = static_cast<uint32_t>(random());
    b[i] = i % 3 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
  }
  // The expected words do not depend on the destination, so random content there exposes a kernel
  // that reads it or leaves pixels unwritten.
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint32_t>(random());
  want_.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t word = 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t sum = Byte(a[2 * i], c) + Byte(a[2 * i + 1], c) + Byte(b[2 * i], c) + Byte(b[2 * i + 1], c);
      // Adding 2 rounds to nearest: 1 + 2 + 3 + 4 gives 12 / 4 = 3. The largest sum, 1020, gives
      // 1022 / 4 = 255, so no channel spills into the next.
      word |= (sum + 2) / 4 << (8 * c);
    }
    want_[i] = word;
  }
  RunAll(
      d,
      [&](const PixelRowKernels& k, uint32_t* o, int32_t i, int32_t len) {
        // Each output pixel uses two source pixels per row, so the sources advance twice as fast
        // as the destination.
        k.halve(o + i, a.data() + 2 * i, b.data() + 2 * i, len);
      },
      [&](size_t i) { return "a " + Hex(a[2 * i]) + " " + Hex(a[2 * i + 1]) + " b " + Hex(b[2 * i]) + " " + Hex(b[2 * i + 1]); });
  mismatches_.Expect();
}

TEST(PixelSimdLevel, ChoosesTheBestLevelTheProcessorHas) {
  const CpuFeatures& cpu = CpuFeaturesGet();
#if defined(__x86_64__)
  // Every 64-bit x86 processor has these.
  EXPECT_TRUE(cpu.cpuid);
  EXPECT_TRUE(cpu.mmx);
  EXPECT_TRUE(cpu.sse2);
  EXPECT_TRUE(MmxDetect());
  ASSERT_NE(PixelKernelsFor(PixelSimdLevel::kSse2), nullptr);
#endif
  // A kernel table must be offered exactly when the processor has the feature, neither missing nor
  // present without it.
  EXPECT_EQ(PixelKernelsFor(PixelSimdLevel::kAvx2) != nullptr, cpu.avx2);
  EXPECT_EQ(PixelKernelsFor(PixelSimdLevel::kAvx512) != nullptr, cpu.avx512);
  // AVX-512 without AVX2 would break the order from weakest to strongest that the choice below
  // relies on.
  EXPECT_TRUE(cpu.avx2 || !cpu.avx512);
  const PixelSimdLevel best = cpu.avx512 ? PixelSimdLevel::kAvx512
                              : cpu.avx2 ? PixelSimdLevel::kAvx2
                              : cpu.sse2 ? PixelSimdLevel::kSse2
                                         : PixelSimdLevel::kScalar;
  // Other tests may have changed the level; a fresh choice is the best one.
  EXPECT_EQ(AvailableLevels().back(), best);
  ScopedSimdLevel restore;
  EXPECT_TRUE(PixelSimdLevelSet(PixelSimdLevel::kScalar));
  // Compares addresses: the active table must be the scalar table itself, not a copy.
  EXPECT_EQ(&PixelKernelsActive(), &kPixelKernelsScalar);
  // Asking for a level the processor lacks must return false.
  EXPECT_EQ(PixelSimdLevelSet(PixelSimdLevel::kAvx2), cpu.avx2);
}
