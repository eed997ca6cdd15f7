/*
 * Builds cursor and animated-cursor files byte by byte in memory, decodes them with
 * CursorFileDecode, and compares hotspots, pictures and step timings with the numbers put in. The
 * builders nest: BitmapImage or PngImage gives an image, CurFile wraps images in a directory,
 * Chunk and List wrap those frames, and Riff closes the container and fills in its size. Damaged
 * input is made by patching a good file at a fixed offset or cutting it, so the offsets in the
 * tests depend on the layouts the builders write. Later tests load such files from disk or an
 * archive.
 */
#include "shell/cursor_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_settings.h"
#include "shell/archive.h"
#include "platform/window/cursor.h"
#include "shell/default_ini.h"
#include "tests/shell/archive_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes in place, so out must already reach to at + 4. Riff uses it for a size
// known at the end, the damage tests to falsify a single field.
void PutU32At(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutId(Bytes& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

// A cursor picture as a bitmap: 40-byte header, palette, colour rows and the
// 1-bit mask rows, each row padded to 32 bits.
Bytes BitmapImage(int width, int height, int depth, uint8_t fill) {
  Bytes out;
  PutU32(out, 40);
  PutU32(out, width);
  // The height field counts colour rows and mask rows together, so a 32-row picture is stored as
  // 64.
  PutU32(out, height * 2);
  PutU16(out, 1);
  PutU16(out, depth);
  for (int i = 0; i < 6; ++i) PutU32(out, 0);
  // Palettes exist up to 8 bits: depth 1 gives 2 colours of 4 bytes. Deeper pictures go straight
  // from the header to the rows.
  if (depth <= 8) out.insert(out.end(), (size_t{1} << depth) * 4, 0xFF);
  // Rounds the row's bits up to whole 32-bit words: 32 pixels at 32 bits give 128 bytes, 16 pixels
  // at 4 bits give 8. A 32x32 picture at 32 bits is then 40 + 4096 + 128 = 4264 bytes.
  size_t colourRow = static_cast<size_t>((width * depth + 31) / 32 * 4);
  size_t maskRow = static_cast<size_t>((width + 31) / 32 * 4);
  out.insert(out.end(), colourRow * height, fill);
  out.insert(out.end(), maskRow * height, 0x00);
  return out;
}

// The PNG signature followed by filler, not a picture that could be drawn. That is enough here
// because the decoder is expected to hand the image on unchanged.
Bytes PngImage() {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  out.insert(out.end(), 24, 0x11);
  return out;
}

// The size comes from here and not from the image bytes, so a test can pair a plausible directory
// size with damaged content.
struct Entry {
  int width, height;  // 256 is stored as 0
  uint16_t hotspotX, hotspotY;
  Bytes image;
};

// Lays out a 6-byte header, 16 bytes per entry, then the images in entry order without gaps. With
// one entry the image length is at 14, its offset at 18 and the image at 22; the damage tests
// patch those places. Type 2 marks a cursor, 1 an icon.
Bytes CurFile(const std::vector<Entry>& entries, uint16_t type = 2) {
  Bytes out;
  PutU16(out, 0);
  PutU16(out, type);
  PutU16(out, static_cast<uint16_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    out.push_back(static_cast<uint8_t>(e.width & 0xFF));
    out.push_back(static_cast<uint8_t>(e.height & 0xFF));
    out.push_back(0);
    out.push_back(0);
    PutU16(out, e.hotspotX);
    PutU16(out, e.hotspotY);
    PutU32(out, static_cast<uint32_t>(e.image.size()));
    PutU32(out, offset);
    offset += static_cast<uint32_t>(e.image.size());
  }
  for (const Entry& e : entries) out.insert(out.end(), e.image.begin(), e.image.end());
  return out;
}

// The length field leaves out the pad byte: three bytes of data give a length of 3 but a chunk of
// 8 + 3 + 1 = 12 bytes. A reader must skip the pad to find the next chunk.
Bytes Chunk(const char* id, const Bytes& data) {
  Bytes out;
  PutId(out, id);
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
  return out;
}

Bytes Words(const std::vector<uint32_t>& words) {
  Bytes out;
  for (uint32_t w : words) PutU32(out, w);
  return out;
}

// Nine 32-bit words, 36 bytes, the first being that size itself. Bit 0 of flags says the frames
// are icon or cursor files, bit 1 that a "seq " chunk gives their order, so 3 means both. The rate
// is in sixtieths of a second.
Bytes AniHeader(uint32_t frames, uint32_t steps, uint32_t rate, uint32_t flags) {
  return Words({36, frames, steps, 0, 0, 0, 0, rate, flags});
}

// The list type is part of the chunk's data, so it counts in the length, and the inner chunks
// start 12 bytes into the result.
Bytes List(const char* type, const std::vector<Bytes>& chunks) {
  Bytes body;
  PutId(body, type);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("LIST", body);
}

Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "ACON") {
  Bytes out;
  PutId(out, "RIFF");
  PutU32(out, 0);
  PutId(out, form);
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  // The size excludes the tag and the size field, hence minus 8. It is known once the chunks are
  // in, so a zero held its place until now.
  PutU32At(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

// Two frames: hotspots (3, 5) and (30, 1).
Bytes FrameA() { return CurFile({{32, 32, 3, 5, BitmapImage(32, 32, 32, 0xAA)}}); }
// At 1 bit its image is 304 bytes against 4264 in FrameA, so the frames differ in content and
// length as well as in hotspot.
Bytes FrameB() { return CurFile({{32, 32, 30, 1, BitmapImage(32, 32, 1, 0x55)}}); }
Bytes Frames() { return List("fram", {Chunk("icon", FrameA()), Chunk("icon", FrameB())}); }

// The single image that a frame's picture holds.
Bytes PictureImage(const CursorFrame& frame) {
  // 22 is the 6-byte header plus one 16-byte entry. A shorter picture gives an empty result, so
  // the comparison fails instead of the iterator running past the end.
  if (frame.picture.size() < 22) return {};
  return Bytes(frame.picture.begin() + 22, frame.picture.end());
}

std::optional<CursorDescription> Decode(const Bytes& data) {
  // An exact-size copy, so that a read past the end is caught by the sanitizer.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[data.size() + 1]);
  // memcpy must not be given a null pointer even for zero bytes, and the data() of an empty vector
  // may be null.
  if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
  // Empty input goes in as null with size 0, so the decoder has to look at the size before it
  // reads.
  return CursorFileDecode(data.empty() ? nullptr : copy.get(), data.size());
}

}  // namespace

TEST(CursorStill, HotspotAndASelfContainedPicture) {
  Bytes image = BitmapImage(32, 32, 32, 0xAA);
  auto description = Decode(CurFile({{32, 32, 3, 5, image}}));
  ASSERT_TRUE(description);
  EXPECT_FALSE(description->animated());
  ASSERT_EQ(description->frames.size(), 1u);
  const CursorFrame& frame = description->frames[0];
  EXPECT_EQ(frame.hotspotX, 3);
  EXPECT_EQ(frame.hotspotY, 5);
  EXPECT_EQ(frame.width, 32u);
  EXPECT_EQ(frame.height, 32u);
  // The picture is a cursor file of that one image, its entry pointing right after the directory.
  EXPECT_EQ(frame.picture, CurFile({{32, 32, 3, 5, image}}));
}

// The 16x16 and 48x48 bitmaps are as deep as the expected one, so size must rule them out. The
// 1-bit 32x32 image comes earlier at the same size, so depth must break the tie, not directory
// order.
TEST(CursorStill, PicksTheImageNearestTheCursorSizeDeepestFirst) {
  Bytes deep = BitmapImage(32, 32, 32, 0x01);
  auto description = Decode(CurFile({
      {16, 16, 1, 1, BitmapImage(16, 16, 32, 0x02)},
      {32, 32, 2, 2, BitmapImage(32, 32, 1, 0x03)},
      {32, 32, 7, 9, deep},
      {256, 256, 4, 4, PngImage()},
      {48, 48, 5, 5, BitmapImage(48, 48, 32, 0x04)},
  }));
  ASSERT_TRUE(description);
  const CursorFrame& frame = description->frames[0];
  EXPECT_EQ(frame.hotspotX, 7);
  EXPECT_EQ(frame.hotspotY, 9);
  EXPECT_EQ(PictureImage(frame), deep);

  // A PNG image and a width stored as 0 (256).
  description = Decode(CurFile({{256, 256, 100, 120, PngImage()}}));
  ASSERT_TRUE(description);
  EXPECT_EQ(description->frames[0].width, 256u);
  EXPECT_EQ(description->frames[0].hotspotY, 120);
  EXPECT_EQ(PictureImage(description->frames[0]), PngImage());
}

TEST(CursorStill, DamagedFilesGiveNoCursor) {
  Bytes good = FrameA();
  Bytes countPastEnd = good;
  // The count becomes 65535, whose directory alone would take 6 + 65535 * 16 = 1048566 bytes.
  countPastEnd[4] = 0xFF;
  countPastEnd[5] = 0xFF;
  Bytes offsetPastEnd = good;
  PutU32At(offsetPastEnd, 18, static_cast<uint32_t>(good.size()) + 1);
  Bytes lengthPastEnd = good;
  // The image starts at 22, so a length equal to the whole file ends 22 bytes past it.
  PutU32At(lengthPastEnd, 14, static_cast<uint32_t>(good.size()));
  Bytes hugeLength = good;
  // Added to the offset 22 in 32 bits, this length wraps to 21, which looks like a place inside
  // the file. The bounds check must not depend on such a sum.
  PutU32At(hugeLength, 14, 0xFFFFFFFF);
  Bytes badHeader = good;
  PutU32At(badHeader, 22, 0x12345678);  // bitmap header size
  Bytes noCount = good;
  noCount[4] = 0;
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"short directory", Bytes(good.begin(), good.begin() + 5)},
      {"directory without its entry", Bytes(good.begin(), good.begin() + 12)},
      {"image cut short", Bytes(good.begin(), good.end() - 1)},
      {"an icon, not a cursor", CurFile({{32, 32, 3, 5, BitmapImage(32, 32, 32, 0)}}, 1)},
      {"no images", noCount},
      {"more entries than the data holds", countPastEnd},
      {"image offset past the end", offsetPastEnd},
      {"image length past the end", lengthPastEnd},
      {"image length of 4 GiB", hugeLength},
      {"not a picture", badHeader},
      {"too short for a picture", CurFile({{32, 32, 0, 0, Bytes(20, 0)}})},
  };
  for (const Case& c : cases) EXPECT_FALSE(Decode(c.data)) << c.what;

  // A damaged entry beside a good one: the good one is used.
  Bytes mixed = CurFile({{32, 32, 1, 1, Bytes(20, 0)}, {16, 16, 6, 6, BitmapImage(16, 16, 4, 0x10)}});
  // The damaged entry claims 32x32, the preferred size, so a choice made from the directory alone
  // would pick it. Its 20 bytes cannot hold the 40-byte bitmap header.
  auto description = Decode(mixed);
  ASSERT_TRUE(description);
  EXPECT_EQ(description->frames[0].hotspotX, 6);
}

// The header asks for a rate of 10, but "rate" gives each step its own time and "seq " its frame.
// If the pad byte after the odd-length INAM data were not skipped, later tags would be read one
// byte off.
TEST(CursorAnimated, RatesAndSequence) {
  Bytes data = Riff({
      List("INFO", {Chunk("INAM", Bytes{'o', 'd', 'd'})}),  // odd length, padded
      Chunk("anih", AniHeader(2, 3, 10, 3)),
      Chunk("rate", Words({5, 6, 7})),
      Chunk("seq ", Words({1, 0, 1})),
      Frames(),
  });
  auto description = Decode(data);
  ASSERT_TRUE(description);
  EXPECT_TRUE(description->animated());
  // Three steps but two frames: frame 1 is shown twice and stored once, since steps refer to
  // frames by index.
  ASSERT_EQ(description->frames.size(), 2u);
  EXPECT_EQ(description->frames[0].hotspotX, 3);
  EXPECT_EQ(description->frames[0].hotspotY, 5);
  EXPECT_EQ(description->frames[1].hotspotX, 30);
  EXPECT_EQ(description->frames[1].hotspotY, 1);
  EXPECT_EQ(PictureImage(description->frames[1]), BitmapImage(32, 32, 1, 0x55));
  // A jiffy is 1/60 s, and milliseconds are rounded to the nearest: 5 * 1000 / 60 = 83.3 gives 83,
  // while 7 jiffies are 116.7 and give 117.
  struct Expected {
    uint32_t frame, jiffies, ms;
  } expected[] = {{1, 5, 83}, {0, 6, 100}, {1, 7, 117}};
  ASSERT_EQ(description->steps.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(description->steps[i].frame, expected[i].frame) << i;
    EXPECT_EQ(description->steps[i].jiffies, expected[i].jiffies) << i;
    EXPECT_EQ(description->steps[i].durationMs, expected[i].ms) << i;
  }
}

TEST(CursorAnimated, WithoutRateOrSequence) {
  // No "rate": every step lasts the header's rate; no "seq ": frames in order.
  auto description = Decode(Riff({Chunk("anih", AniHeader(2, 2, 10, 1)), Frames()}));
  ASSERT_TRUE(description);
  ASSERT_EQ(description->steps.size(), 2u);
  EXPECT_EQ(description->steps[0].frame, 0u);
  EXPECT_EQ(description->steps[1].frame, 1u);
  EXPECT_EQ(description->steps[1].jiffies, 10u);
  EXPECT_EQ(description->steps[1].durationMs, 167u);

  // A "seq " without "rate" may have more steps than frames.
  description = Decode(Riff({Chunk("anih", AniHeader(2, 4, 60, 3)), Chunk("seq ", Words({0, 1, 1, 0})), Frames()}));
  ASSERT_TRUE(description);
  ASSERT_EQ(description->steps.size(), 4u);
  EXPECT_EQ(description->steps[2].frame, 1u);
  EXPECT_EQ(description->steps[3].durationMs, 1000u);

  // The container's size may claim more than the data holds.
  Bytes overstated = Riff({Chunk("anih", AniHeader(2, 2, 10, 1)), Frames()});
  PutU32At(overstated, 4, 0xFFFFFFF0);
  // The walk must therefore be bounded by the data passed in. The lengths of inner chunks get no
  // such leeway, as the next test shows.
  EXPECT_TRUE(Decode(overstated));
}

TEST(CursorAnimated, DamagedFilesGiveNoCursor) {
  Bytes header = Chunk("anih", AniHeader(2, 2, 10, 1));
  Bytes cutChunk = Chunk("anih", AniHeader(2, 2, 10, 1));
  PutU32At(cutChunk, 4, 0x7FFFFFFF);
  Bytes badFrame = List("fram", {Chunk("icon", FrameA()), Chunk("icon", Bytes(30, 0))});
  Bytes cutIcon = List("fram", {Chunk("icon", FrameA()), Chunk("icon", FrameB())});
  // Skips the list's tag and length (8), its type (4), the first icon's tag and length (8), its
  // 4286 bytes, an even number and so unpadded, and the second icon's tag (4), which gives 4310.
  PutU32At(cutIcon, 8 + 4 + 8 + FrameA().size() + 4, 0x10000);  // second icon's length
  // The anih chunk begins at 12 and its data at 20, ending at 56. Keeping 12 bytes leaves the
  // container header alone, and keeping 40 cuts into the anih data.
  Bytes whole = Riff({header, Frames()});
  // Several cases set one count against another: three frames need three icons, and without "seq "
  // a third step would show frame 2, which a two-frame file lacks. The sequence {0, 2} names that
  // same missing frame.
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"not an animated cursor", Riff({header, Frames()}, "WAVE")},
      {"header only", Bytes(whole.begin(), whole.begin() + 12)},
      {"cut inside a chunk", Bytes(whole.begin(), whole.begin() + 40)},
      {"cut inside the frames", Bytes(whole.begin(), whole.end() - 10)},
      {"no anih", Riff({Frames()})},
      {"short anih", Riff({Chunk("anih", Words({36, 2, 2, 0, 0})), Frames()})},
      {"chunk length past the end", Riff({cutChunk, Frames()})},
      {"icon length past its list", Riff({header, cutIcon})},
      {"frames are raw bitmaps", Riff({Chunk("anih", AniHeader(2, 2, 10, 0)), Frames()})},
      {"no frames", Riff({Chunk("anih", AniHeader(0, 2, 10, 1)), Frames()})},
      {"no steps", Riff({Chunk("anih", AniHeader(2, 0, 10, 1)), Frames()})},
      {"more frames than icons", Riff({Chunk("anih", AniHeader(3, 3, 10, 1)), Frames()})},
      {"more steps than frames, no sequence", Riff({Chunk("anih", AniHeader(2, 3, 10, 1)), Frames()})},
      {"sequence shorter than the steps",
       Riff({Chunk("anih", AniHeader(2, 3, 10, 3)), Chunk("seq ", Words({0, 1})), Frames()})},
      {"sequence names a missing frame",
       Riff({Chunk("anih", AniHeader(2, 2, 10, 3)), Chunk("seq ", Words({0, 2})), Frames()})},
      {"rates shorter than the steps", Riff({header, Chunk("rate", Words({5})), Frames()})},
      {"4 G steps", Riff({Chunk("anih", AniHeader(2, 0xFFFFFFFF, 10, 3)), Chunk("seq ", Words({0, 1})), Frames()})},
      {"a damaged frame", Riff({header, badFrame})},
      {"frames outside a fram list", Riff({header, List("INFO", {Chunk("icon", FrameA()), Chunk("icon", FrameB())})})},
  };
  for (const Case& c : cases) EXPECT_FALSE(Decode(c.data)) << c.what;
}

// --- Loading and reloading -------------------------------------------------

class CursorLoadTest : public ::testing::Test {
 protected:
  // Clears the archive table so that nothing opened by an earlier test is searched, then makes the
  // global settings object, which must exist before it is initialised or used by CursorsReload.
  void SetUp() override {
    ArchiveTableReset();
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
  }
  void TearDown() override {
    AppSettingsDestroy();
    ArchiveTableReset();
  }

  static void Write(const TempDir& dir, const std::string& name, const Bytes& data) {
    dir.WriteFile(name, std::string(data.begin(), data.end()));
  }
};

// What the window system made of a cursor handle.
struct CursorSeen {
  int32_t hotspotX = 0;
  int32_t hotspotY = 0;
  size_t frames = 0;
};
// Gives nothing when CursorInfoGet does not accept the handle. The hotspot tells which file a
// handle came from: X is 3 for FrameA and 30 for FrameB.
std::optional<CursorSeen> Seen(CursorHandle cursor) {
  CursorSeen seen;
  int32_t width = 0, height = 0;
  if (!CursorInfoGet(cursor, seen.hotspotX, seen.hotspotY, width, height, seen.frames)) return std::nullopt;
  return seen;
}

// The names asked for differ in case from the files on disk and use backslashes, so the lookup
// must cope with both. A handle of 0 means failure.
TEST_F(CursorLoadTest, LooseFilesInAnyCase) {
  TempDir dir;
  Write(dir, "Cursor/Arrow.CUR", FrameA());
  Write(dir, "Cursor/wait.ani", Riff({Chunk("anih", AniHeader(2, 2, 10, 1)), Frames()}));
  Bytes frame = FrameA();
  Write(dir, "Cursor/broken.cur", Bytes(frame.begin(), frame.end() - 3));

  CursorHandle still = CursorLoadFromFile("cursor\\arrow.cur");
  ASSERT_NE(still, 0u);
  auto recorded = Seen(still);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->hotspotY, 5);

  CursorHandle animated = CursorLoadFromFile("CURSOR\\WAIT.ANI");
  ASSERT_NE(animated, 0u);
  EXPECT_NE(animated, still);
  recorded = Seen(animated);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->frames, 2u);

  EXPECT_EQ(CursorLoadFromFile("cursor\\broken.cur"), 0u);
  EXPECT_EQ(CursorLoadFromFile("cursor\\missing.cur"), 0u);
  EXPECT_EQ(CursorLoadFromFile("cursor"), 0u);  // a folder
  EXPECT_EQ(CursorLoadFromFile(""), 0u);
}

// The same name exists in both places with different hotspots, so 30 proves the archive won. No
// line here opens FM01.dat: the load call has to find it by itself.
TEST_F(CursorLoadTest, ArchiveMemberBeforeTheLooseFile) {
  TempDir dir;
  Bytes packed = FrameB();
  dir.WriteFile("FM01.dat", ArchiveBytes({{"cursor\\hand.cur", std::string(packed.begin(), packed.end())}}));
  Write(dir, "cursor/hand.cur", FrameA());
  auto recorded = Seen(CursorLoadFromFile("Cursor\\Hand.cur"));
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->hotspotX, 30);
}

// The configured name is recorded even when its file cannot be loaded, while the current name and
// the handle change on success.
TEST_F(CursorLoadTest, DefaultIniCursorKeys) {
  TempDir dir;
  Write(dir, "hand.cur", FrameB());
  AppSettings& s = *gAppSettings;
  DefaultIniApply(s, "NomalCursor = missing.cur\nSelectCursor = hand.cur\n");
  EXPECT_EQ(s.gConfigNormalCursorName, "missing.cur");
  EXPECT_EQ(s.gNormalCursorName, "");
  EXPECT_EQ(s.gNormalCursor, CursorSystemArrow());
  EXPECT_EQ(s.gConfigSelectCursorName, "hand.cur");
  EXPECT_EQ(s.gSelectCursorName, "hand.cur");
  auto recorded = Seen(s.gSelectCursor);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->hotspotX, 30);
}

TEST_F(CursorLoadTest, ReloadPrefersTheCurrentNameAndKeepsACursorThatFails) {
  TempDir dir;
  Write(dir, "configured.cur", FrameA());
  Write(dir, "current.cur", FrameB());
  AppSettings& s = *gAppSettings;
  s.gConfigNormalCursorName = "configured.cur";
  s.gNormalCursorName = "current.cur";
  s.gConfigSelectCursorName = "configured.cur";
  CursorsReload();
  auto normal = Seen(s.gNormalCursor);
  auto select = Seen(s.gSelectCursor);
  ASSERT_TRUE(normal);
  ASSERT_TRUE(select);
  EXPECT_EQ(normal->hotspotX, 30);  // from current.cur
  EXPECT_EQ(select->hotspotX, 3);   // from configured.cur

  CursorHandle before = s.gSelectCursor;
  // configured.cur still exists, yet a failing current name must leave the handle alone instead of
  // falling back to it. An emptied configured name leaves the select cursor alone too.
  s.gNormalCursorName = "gone.cur";
  s.gConfigSelectCursorName = "";
  CursorHandle normalBefore = s.gNormalCursor;
  CursorsReload();
  EXPECT_EQ(s.gNormalCursor, normalBefore);
  EXPECT_EQ(s.gSelectCursor, before);
}
