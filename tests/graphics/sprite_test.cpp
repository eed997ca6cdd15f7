// Sprites: binding, copying, and the frame animation driven by an injected
// elapsed time.
#include "graphics/sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Builds a picture item: a source rectangle 10 wide and 12 high starting at (x, 0), its time in
// ms, an optional motion mode and item kind 0.
FrameItem Frame(int32_t x, int32_t duration, int32_t motion = 0) { return {x, 0, 10, 12, duration, motion, 0, 0}; }
// For a control item the first field is not an x but the index, within the same sequence, of the
// item to go to; kind 1 marks it.
FrameItem Jump(int32_t target) { return {target, 0, 0, 0, 0, 0, 0, 1}; }
// Kind 2 reads the first field as the number of another sequence.
FrameItem Switch(int32_t sequence) { return {sequence, 0, 0, 0, 0, 0, 0, 2}; }

// An image whose frame table holds the given sequences.
struct Sequences {
  Image image;
  // Lays the sequences end to end in one list and records where each starts and how long it is.
  // Three sequences of two items start at 0, 3 and 6, because a separator follows each.
  explicit Sequences(const std::vector<std::vector<FrameItem>>& sequences) {
    FrameTable& table = image.frameTable;
    for (const auto& sequence : sequences) {
      table.sequenceStarts.push_back(static_cast<int32_t>(table.items.size()));
      table.sequenceLengths.push_back(static_cast<int32_t>(sequence.size()));
      table.items.insert(table.items.end(), sequence.begin(), sequence.end());
      // Pushed after the length was recorded, so it belongs to no sequence but still moves the
      // next start on by one.
      table.items.push_back(FrameItem{});  // separator
    }
    // Counts the separators too, unlike the sequence lengths.
    table.itemCount = static_cast<int32_t>(table.items.size());
    table.sequenceCount = static_cast<int32_t>(sequences.size());
  }
};

// The item shown, by its x (every frame of these tests has its own).
int32_t Shown(const Sprite& sprite) { return sprite.sourceRect.left; }

// Mode 2 would normally loop, but with a single item there is nothing to go on to, so the item's
// 30 ms are replaced by the hold time.
TEST(SpriteAnimationTest, OneItemHoldsForever) {
  Sequences image({{Frame(7, 30)}});
  Sprite sprite;
  ASSERT_TRUE(SpriteSetImage(sprite, &image.image, 0, 1, 2, 2, 1));
  EXPECT_EQ(sprite.timeLeft, kSpriteHold);
  EXPECT_EQ(sprite.width, 10);
  EXPECT_EQ(sprite.height, 12);
  EXPECT_EQ(sprite.sourceRect, (WindowRect{7, 0, 17, 12}));
  EXPECT_FALSE(SpriteAnimationAdvance(sprite));
  // The hold runs down like any time and never wraps.
  EXPECT_FALSE(SpriteFrameTimeStep(sprite, 0xFFFFFFFFu));
  // This second huge step would take the time far below the 32-bit range. It stops at INT32_MIN
  // instead of wrapping to a positive value, and the picture stays.
  EXPECT_FALSE(SpriteFrameTimeStep(sprite, 0xFFFFFFFFu));
  EXPECT_EQ(sprite.timeLeft, INT32_MIN);
  EXPECT_EQ(Shown(sprite), 7);
}

TEST(SpriteAnimationTest, ModesOnThreeItems) {
  struct Case {
    // As the rows show, 4 and 104 run forwards and stop on the last item, while 5 and 105 start on
    // the last and stop on the first. 2 and 6 loop forwards, 3 and 7 loop backwards from item 0,
    // and 0, 1 and 9 stay on item 0.
    uint32_t mode;
    std::vector<int32_t> shown;  // frame after the start and after each 10 ms
    // False only means the time is not checked; modes 0, 1 and 9 stay on their frame as well.
    bool holdsAtEnd;
  } cases[] = {
      {4, {0, 1, 2, 2, 2}, true},   {104, {0, 1, 2, 2, 2}, true},  {5, {2, 1, 0, 0, 0}, true},
      {105, {2, 1, 0, 0, 0}, true}, {2, {0, 1, 2, 0, 1}, false},   {6, {0, 1, 2, 0, 1}, false},
      {3, {0, 2, 1, 0, 2}, false},  {7, {0, 2, 1, 0, 2}, false},   {0, {0, 0, 0, 0, 0}, false},
      {1, {0, 0, 0, 0, 0}, false},  {9, {0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Sequences image({{Frame(0, 10), Frame(1, 10), Frame(2, 10)}});
    Sprite sprite;
    ASSERT_TRUE(SpriteSetImage(sprite, &image.image, 0, 0, 0, c.mode, 1));
    std::vector<int32_t> shown = {Shown(sprite)};
    for (int step = 0; step < 4; ++step) {
      // A step equal to the duration brings the time to exactly 0, which already counts as run
      // out, so each call moves by one item at most.
      SpriteFrameTimeStep(sprite, 10);
      shown.push_back(Shown(sprite));
    }
    EXPECT_EQ(shown, c.shown) << "mode " << c.mode;
    if (c.holdsAtEnd) {
      EXPECT_GT(sprite.timeLeft, 1000000) << "mode " << c.mode;
    }
  }
}

TEST(SpriteAnimationTest, CarryModesKeepTheLateness) {
  Sequences image({{Frame(0, 30), Frame(1, 30), Frame(2, 30)}});
  Sprite carry, plain;
  SpriteSetImage(carry, &image.image, 0, 0, 0, 102, 1);
  SpriteSetImage(plain, &image.image, 0, 0, 0, 2, 1);
  // Both are 10 ms late here (30 - 40 = -10). Mode 102 adds that to the next item's 30 and has 20
  // left, while mode 2 starts the next item with its full 30.
  EXPECT_TRUE(SpriteFrameTimeStep(carry, 40));
  EXPECT_TRUE(SpriteFrameTimeStep(plain, 40));
  EXPECT_EQ(Shown(carry), 1);
  EXPECT_EQ(carry.timeLeft, 20);
  EXPECT_EQ(Shown(plain), 1);
  EXPECT_EQ(plain.timeLeft, 30);
  // Not yet run out: the frame stays.
  EXPECT_FALSE(SpriteFrameTimeStep(carry, 19));
  EXPECT_EQ(Shown(carry), 1);
  EXPECT_EQ(carry.timeLeft, 1);
}

// A very late frame lands where stepping item by item would land.
TEST(SpriteAnimationTest, LongLatenessInACarryLoopLandsAsSteppingWould) {
  const std::vector<int32_t> durations = {1, 2, 4};
  Sequences image({{Frame(0, 1), Frame(1, 2), Frame(2, 4)}});
  for (uint32_t elapsed : {7u, 100u, 999999u, 9999999u}) {
    Sprite sprite;
    SpriteSetImage(sprite, &image.image, 0, 0, 0, 102, 1);
    SpriteFrameTimeStep(sprite, elapsed);
    // A plain model of the carry loop. For 100 ms the time is 1 - 100 = -99; fourteen rounds of 7
    // ms bring it to -1 at item 0, and item 1 adds 2, so the result is item 1 with 1 ms left.
    int64_t time = std::max<int64_t>(1 - static_cast<int64_t>(elapsed), INT32_MIN);
    size_t index = 0;
    while (time < 1) {
      index = (index + 1) % durations.size();
      time += durations[index];
    }
    EXPECT_EQ(sprite.frameIndex, static_cast<int32_t>(index)) << elapsed;
    EXPECT_EQ(sprite.timeLeft, time) << elapsed;
  }
  // The longest lateness there is ends at once too.
  Sprite sprite;
  SpriteSetImage(sprite, &image.image, 0, 0, 0, 102, 1);
  EXPECT_TRUE(SpriteFrameTimeStep(sprite, 0xFFFFFFFFu));
  // The time left is at least 1, or the loop would have gone on, and cannot exceed 4, the longest
  // duration.
  EXPECT_GE(sprite.timeLeft, 1);
  EXPECT_LE(sprite.timeLeft, 4);
}

TEST(SpriteAnimationTest, AMotionFieldSwitchesTheMode) {
  Sequences image({{Frame(0, 10), Frame(1, 10, 5), Frame(2, 10)}});
  Sprite sprite;
  SpriteSetImage(sprite, &image.image, 0, 0, 0, 2, 1);
  SpriteFrameTimeStep(sprite, 10);
  EXPECT_EQ(Shown(sprite), 1);
  // Showing item 1 replaces the sprite's mode with 5, so the next step goes back to item 0 instead
  // of on to item 2, and the one after that holds there. A motion of 0, as in the other items,
  // leaves the mode alone.
  EXPECT_EQ(sprite.motionMode, 5u);
  SpriteFrameTimeStep(sprite, 10);
  EXPECT_EQ(Shown(sprite), 0);
  SpriteFrameTimeStep(sprite, 10);
  EXPECT_EQ(Shown(sprite), 0);
  EXPECT_EQ(sprite.timeLeft, kSpriteHold);
}

TEST(SpriteAnimationTest, SwitchesOfSequence) {
  Sequences image({{Frame(0, 10), Switch(1)}, {Frame(50, 20), Frame(51, 20)}, {Frame(60, 10), Switch(7)}});
  Sprite sprite;
  SpriteSetImage(sprite, &image.image, 0, 0, 0, 2, 1);
  // The switch takes no time of its own: the same call passes through it and shows the first item
  // of sequence 1 with its full 20 ms.
  EXPECT_TRUE(SpriteFrameTimeStep(sprite, 10));
  EXPECT_EQ(sprite.sequence, 1);
  EXPECT_EQ(sprite.ItemCount(), 2);
  EXPECT_EQ(Shown(sprite), 50);
  EXPECT_EQ(sprite.timeLeft, 20);
  // The image's own table is not changed by the animation.
  EXPECT_EQ(image.image.frameTable.items[1].itemKind, 2);

  // A switch to a sequence the image lacks leaves no items.
  Sprite lost;
  SpriteSetImage(lost, &image.image, 2, 0, 0, 2, 1);
  SpriteFrameTimeStep(lost, 10);
  EXPECT_EQ(lost.ItemCount(), 0);
  // The missing sequence's number is still stored, so the number alone does not prove that there
  // are items. The calls below must return false on the empty list.
  EXPECT_EQ(lost.sequence, 7);
  EXPECT_FALSE(SpriteFrameTimeStep(lost, 10));
  EXPECT_FALSE(SpriteAnimationAdvance(lost));
  EXPECT_FALSE(SpriteFrameApply(lost));
}

// Item data that would loop for ever ends and holds the frame shown.
TEST(SpriteAnimationTest, RunawayItemsHold) {
  // In the last case each round adds 10 - 20 = -10 ms, so the lateness grows and no amount of
  // looping could catch up.
  struct Case {
    const char* what;
    std::vector<std::vector<FrameItem>> sequences;
    uint32_t mode;
    // 0 is used where the items run away without any time passing.
    uint32_t elapsed;
    int32_t shown;
  } cases[] = {
      {"jump out of range", {{Frame(0, 10), Jump(9), Frame(2, 10)}}, 2, 10, 0},
      {"negative jump", {{Frame(0, 10), Jump(-1)}}, 2, 10, 0},
      {"jump cycle", {{Frame(0, 10), Jump(2), Jump(1)}}, 2, 10, 0},
      {"jump cycle at the start", {{Jump(1), Jump(0)}}, 2, 0, 0},
      {"switch cycle", {{Frame(0, 10), Switch(1)}, {Switch(2)}, {Switch(1)}}, 2, 10, 0},
      {"all durations 0", {{Frame(0, 0), Frame(1, 0), Frame(2, 0)}}, 2, 0, 0},
      {"all durations 0 backwards", {{Frame(0, 0), Frame(1, 0), Frame(2, 0)}}, 3, 0, 0},
      {"a loop of 0 reached later", {{Frame(0, 10), Switch(1)}, {Frame(5, 0), Frame(6, 0)}}, 2, 10, 6},
      {"carry loop losing time", {{Frame(0, 10), Frame(1, -20)}}, 102, 10, 0},
  };
  for (const Case& c : cases) {
    Sequences image(c.sequences);
    Sprite sprite;
    ASSERT_TRUE(SpriteSetImage(sprite, &image.image, 0, 0, 0, c.mode, 1)) << c.what;
    SpriteFrameTimeStep(sprite, c.elapsed);
    // The exact value also shows that a step of 0 ms takes nothing off a hold.
    EXPECT_EQ(sprite.timeLeft, kSpriteHold) << c.what;
    EXPECT_EQ(Shown(sprite), c.shown) << c.what;
    EXPECT_GE(sprite.frameIndex, 0) << c.what;
    // The lower bound of 1 lets index 0 pass for a sprite that has no items.
    EXPECT_LT(sprite.frameIndex, std::max(sprite.ItemCount(), 1)) << c.what;
  }
}

TEST(SpriteTest, BindingFailuresChangeNothing) {
  Sequences image({{Frame(3, 10)}});
  Sprite sprite;
  ASSERT_TRUE(SpriteSetImage(sprite, &image.image, 0, 4, 5, 2, 1));
  // The refused calls ask for position 9, 9 and visible 0, so a partly applied binding would show
  // in the checks below. With one sequence, 1 is just past the end and -1 just before the start.
  EXPECT_FALSE(SpriteSetImage(sprite, nullptr, 0, 9, 9, 2, 0));
  EXPECT_FALSE(SpriteSetImage(sprite, &image.image, 1, 9, 9, 2, 0));
  EXPECT_FALSE(SpriteSetImage(sprite, &image.image, -1, 9, 9, 2, 0));
  EXPECT_EQ(sprite.sourceImage, &image.image);
  EXPECT_EQ(sprite.x, 4);
  EXPECT_EQ(sprite.visible, 1);
  EXPECT_EQ(sprite.ItemCount(), 1);
  EXPECT_FALSE(SpriteSetTextChar(sprite, nullptr, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(sprite.kind, kSpriteImageFrame);

  // Explicit items: sequence -1, copied only with an image.
  const std::vector<FrameItem> items = {Frame(8, 10), Frame(9, 10)};
  ASSERT_TRUE(SpriteSetFrames(sprite, &image.image, 1, 1, 2, 1, items));
  EXPECT_EQ(sprite.sequence, -1);
  EXPECT_EQ(Shown(sprite), 8);
  // A null image is accepted here, unlike in SpriteSetImage, but the items are dropped.
  ASSERT_TRUE(SpriteSetFrames(sprite, nullptr, 1, 1, 2, 1, items));
  EXPECT_EQ(sprite.ItemCount(), 0);
}

TEST(SpriteTest, TextCharacters) {
  struct Case {
    const char* text;
    const char* character;
  } cases[] = {
      {"AB", "A"},
      {"\x82\xa0\x82\xa2", "\x82\xa0"},  // a double-byte character
      {"\x82", "\x82"},                  // a lead byte at the end stands alone
      {"", ""},
  };
  for (const Case& c : cases) {
    Sprite sprite;
    // The last two arguments differ so that swapped shadow and border colours would be noticed.
    ASSERT_TRUE(SpriteSetTextChar(sprite, c.text, 3, 4, 0, 0x112233, 1, 5, 6));
    EXPECT_STREQ(sprite.character, c.character);
    EXPECT_EQ(sprite.kind, kSpriteTextGlyph);
    EXPECT_EQ(sprite.textColour, 0x112233u);
    EXPECT_EQ(sprite.shadowColour, 5u);
    EXPECT_EQ(sprite.borderColour, 6u);
  }
  Sprite string;
  // A null string is replaced by one space, whereas SpriteSetTextChar refuses null.
  SpriteSetTextString(string, nullptr, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(string.text, " ");
}

TEST(SpriteTest, ARebindFreesTheOldGlyph) {
  auto images = [] {
    std::lock_guard lock(gImageList.lock);
    return gImageList.images.size();
  };
  // The list is global and may already hold images, so the checks compare with this count.
  const size_t before = images();
  Sprite sprite;
  SpriteSetTextChar(sprite, "A", 0, 0, 0, 0xFFFFFF, 0, 0, 0);
  ASSERT_NE(sprite.sourceImage, nullptr);
  EXPECT_EQ(images(), before + 1);
  SpriteSetTextChar(sprite, "\x82\xa0", 0, 0, 0, 0xFFFFFF, 0, 0, 0);
  SpriteSetTextString(sprite, "ABC", 0, 0, 0, 0xFFFFFF, 0, 0, 0);
  // Two more glyphs were made since the first, yet the count is the same: each rebind released the
  // one before.
  EXPECT_EQ(images(), before + 1);
  Sequences image({{Frame(3, 10)}});
  SpriteSetImage(sprite, &image.image, 0, 0, 0, 0, 1);
  EXPECT_EQ(images(), before + 1);  // the glyph went, the test's image stays
  EXPECT_EQ(sprite.sourceImage, &image.image);
}

TEST(SpriteTest, ACopySharesTheGlyphAndHasItsOwnItems) {
  Sprite original;
  SpriteSetTextChar(original, "\x82\xa0", 5, 6, 0, 0x00FF00, 2, 0, 0);
  // Set by hand so that the copy has a list to duplicate.
  original.items = {Frame(1, 10), Frame(2, 10)};
  Image* glyph = original.sourceImage;
  ASSERT_NE(glyph, nullptr);

  Sprite copy;
  SpriteCopy(copy, original);
  EXPECT_EQ(copy.sourceImage, glyph);
  // The copy points at the glyph without owning it; only the original may free it, so the original
  // has to outlive the copy's use of the picture.
  EXPECT_EQ(copy.ownedImage, nullptr);
  EXPECT_EQ(copy.borrowed, 1);
  EXPECT_EQ(copy.kind, kSpriteTextGlyph);
  EXPECT_STREQ(copy.character, "\x82\xa0");
  EXPECT_EQ(copy.x, 5);
  ASSERT_EQ(copy.ItemCount(), 2);
  // Separate storage lets each sprite change its items without touching the other's.
  EXPECT_NE(copy.items.data(), original.items.data());

  // Dropping the copy leaves the original's glyph alone.
  SpriteRelease(copy);
  EXPECT_EQ(copy.sourceImage, nullptr);
  EXPECT_EQ(original.sourceImage, glyph);
  EXPECT_EQ(glyph->width, original.width);
  ASSERT_NE(glyph->colourPixels(), nullptr);
  // Reads the glyph after the copy is gone, to show that its pixels are still there. The mask
  // leaves the top byte out of the comparison.
  EXPECT_EQ(glyph->colourPixels()[0] & 0xFFFFFFu, 0x00FF00u);

  SpriteRelease(original);
  EXPECT_EQ(original.sourceImage, nullptr);
  EXPECT_EQ(original.ItemCount(), 0);
}

}  // namespace
