// Graphic layers and the layer list: order, dirty rectangles, sprite slots,
// the sprite limit and the deletion of layers that others refer to.
#include "graphics/graphic_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window/ui_responder.h"
#include "shell/archive.h"
#include "shell/screen_lock.h"
#include "tests/graphics/test_pictures.h"
#include "tests/support/temp_dir.h"

namespace {

// Lists the layer numbers from first to last and checks the links on the way: the back pointer of
// each layer, its list, and at the end that last is the final layer reached, or null for an empty
// list.
std::vector<int32_t> Numbers(const GraphicLayerList& list) {
  std::vector<int32_t> numbers;
  const GraphicLayer* previous = nullptr;
  for (const GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next) {
    EXPECT_EQ(layer->previous, previous);
    EXPECT_EQ(layer->list, &list);
    numbers.push_back(layer->number);
    previous = layer;
  }
  EXPECT_EQ(list.last, previous);
  return numbers;
}

// The sprite belongs to no layer and has no picture yet. The tag is what SpriteDeleteFromNumber
// compares.
std::unique_ptr<Sprite> MakeSprite(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t visible = 1,
                                   int32_t tag = 0) {
  auto sprite = std::make_unique<Sprite>();
  sprite->x = x;
  sprite->y = y;
  sprite->width = width;
  sprite->height = height;
  sprite->visible = visible;
  sprite->choiceTag = tag;
  return sprite;
}

// The slots in use as plain pointers, null for a gap. The layer keeps ownership; the tests only
// compare the addresses.
std::vector<Sprite*> Slots(const GraphicLayer& layer) {
  std::vector<Sprite*> slots;
  for (int32_t i = 0; i < layer.slotCount; ++i) slots.push_back(layer.slots[static_cast<size_t>(i)].get());
  return slots;
}

// The list is sorted by number, and layers may share one. A newcomer goes behind its equals, so
// finding a number gives the oldest layer with it.
TEST(GraphicLayerListTest, NewLayersGoAfterThoseOfTheirNumber) {
  GraphicLayerList list;
  GraphicLayer* five = nullptr;
  for (int32_t number : {5, 3, 7}) {
    GraphicLayer* layer = GraphicLayerCreate(list, number);
    ASSERT_NE(layer, nullptr);
    if (number == 5) five = layer;
  }
  GraphicLayer* newFive = GraphicLayerCreate(list, 5);
  GraphicLayerCreate(list, 1);
  GraphicLayerCreate(list, 9);
  EXPECT_EQ(Numbers(list), (std::vector<int32_t>{1, 3, 5, 5, 7, 9}));
  EXPECT_EQ(five->next, newFive);
  EXPECT_EQ(GraphicLayerFind(list, 5), five);
  EXPECT_EQ(GraphicLayerFind(list, 4), nullptr);

  // Deletes one layer per call, the first of that number. The second layer 5 stays and is now the
  // one found.
  GraphicLayerDelete(list, 5);
  EXPECT_EQ(GraphicLayerFind(list, 5), newFive);
  EXPECT_TRUE(GraphicLayerDelete(list, 42));  // nothing to do
  GraphicLayerDelete(list, 1);
  GraphicLayerDelete(list, 9);
  EXPECT_EQ(Numbers(list), (std::vector<int32_t>{3, 5, 7}));
  GraphicLayerListClear(list);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
}

// The dirty area is a single rectangle that grows to enclose what is added. For (1, 2, 3, 4) and
// (-5, 3, 2, 10) the smaller left and top and the larger right and bottom give (-5, 2, 3, 10).
TEST(GraphicLayerListTest, DirtyRectangleUnion) {
  struct Case {
    WindowRect before, added, after;
  } cases[] = {
      {{}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, {}, {1, 2, 3, 4}},               // an empty rectangle adds nothing
      {{1, 2, 3, 4}, {5, 5, 5, 9}, {1, 2, 3, 4}},     // nor one of no width
      {{1, 2, 3, 4}, {9, 9, 2, 2}, {1, 2, 3, 4}},     // nor an inverted one
      {{1, 2, 3, 4}, {-5, 3, 2, 10}, {-5, 2, 3, 10}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    GraphicLayerList list;
    list.dirty = c.before;
    DirtyRectAdd(list, c.added.left, c.added.top, c.added.right, c.added.bottom);
    EXPECT_EQ(list.dirty, c.after) << c.added.left << "," << c.added.top << "," << c.added.right << ","
                                   << c.added.bottom;
  }
  GraphicLayerList list;
  DirtyRectAll(list);
  EXPECT_EQ(list.dirty, (WindowRect{0, 0, 9999, 9999}));
}

// Showing a layer marks the whole screen whatever its angle or scale, so no bounds of the
// transformed picture have to be worked out.
TEST(GraphicLayerListTest, ShowingAndMovingMarkTheWholeScreenAndTheSprites) {
  struct Case {
    const char* what;
    double angle;
    uint8_t scaleOn;
    double scale;
  } cases[] = {
      {"untransformed", 0.0, 0, 0.0},
      {"rotated", 250.0, 0, 0.0},  // would have been (10, 20, 511, 521)
      {"scaled", 0.0, 1, 2.0},
      {"scale on at 1", 0.0, 1, 1.0},
  };
  for (const Case& c : cases) {
    GraphicLayerList list;
    GraphicLayer* layer = GraphicLayerCreate(list, 1);
    ImageCreate(layer->image, 300, 400, 32);
    layer->x = 10.0;
    layer->y = 20.0;
    layer->rotationAngle = c.angle;
    layer->scaleOn = c.scaleOn;
    layer->scaleX = layer->scaleY = c.scale;
    EXPECT_EQ(GraphicLayerShow(*layer, 1), 1);
    EXPECT_EQ(layer->visible, 1);
    EXPECT_EQ(list.dirty, (WindowRect{0, 0, 9999, 9999})) << c.what;
  }

  // A visible sprite with an image reaching off the screen widens it.
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 1);
  Image picture;
  Sprite* sprite = GraphicLayerSpriteAdd(*layer, MakeSprite(-30, -40, 5, 5));
  sprite->sourceImage = &picture;
  // Cleared after adding the sprite, so that only the move is measured. The sprite stood at (-30,
  // -40) before it and at (-20, -20) after; the result reaches to -30, so the place it left is
  // marked as well.
  list.dirty = {};
  GraphicLayerMove(*layer, 10, 20);
  EXPECT_EQ(layer->x, 10.0);
  EXPECT_EQ(layer->y, 20.0);
  EXPECT_EQ(list.dirty, (WindowRect{-30, -40, 9999, 9999}));
}

// Adding, deleting and removing keep the slots without gaps and in order, and mark the screen area
// of the sprite, which is its position plus the layer's with the fraction cut off.
TEST(GraphicLayerListTest, SpriteSlotsCompactInOrder) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 1);
  layer->x = 100.5;
  layer->y = 50.0;
  std::vector<Sprite*> added;
  // The three visible sprites are 4 wide at x = 0, 10 and 20, so with the layer at 100 they cover
  // 100 to 124. The hidden one at 30 would have stretched that to 134.
  for (int i = 0; i < 4; ++i) added.push_back(GraphicLayerSpriteAdd(*layer, MakeSprite(i * 10, 0, 4, 4, i != 3)));
  for (Sprite* sprite : added) EXPECT_EQ(sprite->layer, layer);
  // Visible sprites mark where they stand; the hidden one does not.
  EXPECT_EQ(list.dirty, (WindowRect{100, 50, 124, 54}));

  list.dirty = {};
  // The deleted sprite stood at 100 + 10, hence 110 to 114 below. Its pointer must not be followed
  // after this.
  EXPECT_TRUE(GraphicLayerSpriteDelete(*layer, added[1]));
  EXPECT_EQ(Slots(*layer), (std::vector<Sprite*>{added[0], added[2], added[3]}));
  EXPECT_EQ(list.dirty, (WindowRect{110, 50, 114, 54}));

  // Removing passes ownership to the caller instead of freeing the sprite. For a sprite that is
  // not in the layer it returns null.
  std::unique_ptr<Sprite> removed = GraphicLayerSpriteRemove(*layer, added[2]);
  EXPECT_EQ(removed.get(), added[2]);
  EXPECT_EQ(Slots(*layer), (std::vector<Sprite*>{added[0], added[3]}));
  EXPECT_FALSE(GraphicLayerSpriteContains(*layer, added[2]));
  EXPECT_EQ(GraphicLayerSpriteRemove(*layer, added[2]), nullptr);
  EXPECT_TRUE(GraphicLayerSpriteDelete(*layer, removed.get()));  // not in the layer: nothing
  EXPECT_TRUE(GraphicLayerSpriteContains(*layer, added[3]));

  list.dirty = {};
  // Clearing does not leave out hidden sprites: the area reaches to 134, the right edge of the
  // hidden one.
  EXPECT_TRUE(GraphicLayerSpritesClear(*layer));
  EXPECT_EQ(layer->slotCount, 0);
  EXPECT_EQ(list.dirty, (WindowRect{100, 50, 134, 54}));
}

// Deletes the sprites tagged with the given number or a higher one in all layers of the list.
// Their slots become null and the slot count stays, unlike deletion of a single sprite, so the
// others keep their indices.
TEST(GraphicLayerListTest, SpriteDeleteFromNumberLeavesGaps) {
  GraphicLayerList list;
  GraphicLayer* a = GraphicLayerCreate(list, 1);
  GraphicLayer* b = GraphicLayerCreate(list, 2);
  std::vector<Sprite*> kept;
  for (int32_t tag : {0, 2, 1, 3}) {
    Sprite* sprite = GraphicLayerSpriteAdd(*a, MakeSprite(0, 0, 1, 1, 1, tag));
    if (tag < 2) kept.push_back(sprite);
  }
  GraphicLayerSpriteAdd(*b, MakeSprite(0, 0, 1, 1, 1, 2));
  EXPECT_TRUE(SpriteDeleteFromNumber(list, 2));
  EXPECT_EQ(Slots(*a), (std::vector<Sprite*>{kept[0], nullptr, kept[1], nullptr}));
  EXPECT_EQ(Slots(*b), (std::vector<Sprite*>{nullptr}));
  // The next sprite fills the first gap.
  Sprite* next = GraphicLayerSpriteAdd(*a, MakeSprite(0, 0, 1, 1));
  EXPECT_EQ(a->slots[1].get(), next);
  EXPECT_EQ(a->slotCount, 4);
}

// The responder is declared before the scope that installs it. Members are destroyed in reverse
// order, so it is uninstalled before it goes away.
class SpriteLimitTest : public testing::Test {
 protected:
  ScriptedUiResponder boxes_;
  ScopedUiResponder scope_{&boxes_};
};

TEST_F(SpriteLimitTest, TheThousandAndFirstSpriteIsRefusedWithOneBox) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 12);
  for (int i = 0; i < kLayerSpriteMax; ++i) ASSERT_NE(GraphicLayerSpriteAdd(*layer, MakeSprite(i, 0, 1, 1, 0)), nullptr);
  EXPECT_EQ(boxes_.BoxCount(), 0u);

  // Refused: not stored (and freed: the sanitizers would see a leak).
  list.dirty = {};
  // This sprite is visible, so accepting it would mark an area; the empty dirty rectangle shows
  // that nothing was done with it.
  EXPECT_EQ(GraphicLayerSpriteAdd(*layer, MakeSprite(0, 0, 5, 5)), nullptr);
  EXPECT_EQ(layer->slotCount, kLayerSpriteMax);
  EXPECT_TRUE(list.dirty.Empty());
  ASSERT_EQ(boxes_.BoxCount(), 1u);
  const MessageBoxRequest box = boxes_.Boxes()[0];
  EXPECT_EQ(box.text, "Sprite Out of Limit\n\nGraphicLayerNumber[12]");
  EXPECT_EQ(box.caption, "Sprite Error");
  EXPECT_EQ(box.flags, MB_OK | MB_ICONSTOP);

  // A burst of refusals (a damaged save asking for thousands) shows it once.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(GraphicLayerSpriteAdd(*layer, MakeSprite(0, 0, 1, 1)), nullptr);
  EXPECT_EQ(boxes_.BoxCount(), 1u);

  // A freed slot is used again; once full again, a new refusal tells again.
  Sprite* freed = layer->slots[500].get();
  GraphicLayerSpriteDelete(*layer, freed);
  Sprite* again = GraphicLayerSpriteAdd(*layer, MakeSprite(0, 0, 1, 1));
  ASSERT_NE(again, nullptr);
  // Deleting slot 500 moved the later sprites down by one, so the free place is at the end and not
  // at 500.
  EXPECT_EQ(layer->slots[kLayerSpriteMax - 1].get(), again);
  // The successful add in between makes the message due again, so this refusal brings the second
  // box.
  EXPECT_EQ(GraphicLayerSpriteAdd(*layer, MakeSprite(0, 0, 1, 1)), nullptr);
  EXPECT_EQ(boxes_.BoxCount(), 2u);
}

// A box waits for an answer, and shown under the screen lock it would hold up other threads that
// need the lock. The refusal is therefore immediate, and the box is put off until the lock is
// free.
TEST_F(SpriteLimitTest, TheBoxWaitsUntilTheScreenLockIsLeft) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 3);
  for (int i = 0; i < kLayerSpriteMax; ++i) GraphicLayerSpriteAdd(*layer, MakeSprite(0, 0, 1, 1, 0));
  {
    std::lock_guard outer(gScreenLock);
    {
      // The same thread takes the lock a second time. Leaving this inner level is not enough to
      // show the box, as the outer one still holds the lock.
      std::lock_guard inner(gScreenLock);
      EXPECT_EQ(GraphicLayerSpriteAdd(*layer, MakeSprite(0, 0, 1, 1)), nullptr);
    }
    EXPECT_EQ(boxes_.BoxCount(), 0u);
  }
  EXPECT_EQ(boxes_.BoxCount(), 1u);
}

// Sprites in other layers point at a layer's picture without owning it. Deleting the layer must
// null those pointers and tell the watchers, or they would be left pointing at freed memory.
TEST(GraphicLayerListTest, DeletingALayerDetachesWhatShowsIt) {
  GraphicLayerList list;
  GraphicLayer* shown = GraphicLayerCreate(list, 5);
  GraphicLayer* other = GraphicLayerCreate(list, 20);
  ImageCreate(shown->image, 8, 8, 32);
  Image elsewhere;
  Sprite* showing = GraphicLayerSpriteAdd(*other, MakeSprite(0, 0, 8, 8));
  showing->sourceImage = &shown->image;
  showing->kind = kSpriteLayerFrame;
  Sprite* unrelated = GraphicLayerSpriteAdd(*other, MakeSprite(0, 0, 8, 8));
  unrelated->sourceImage = &elsewhere;

  struct Seen {
    std::vector<GraphicLayer*> layers;
  } seen;
  // The lambda captures nothing, so it can serve as a plain function, and its data comes through
  // the context pointer. Function and context together identify a registration.
  auto watcher = [](void* context, GraphicLayer& layer) { static_cast<Seen*>(context)->layers.push_back(&layer); };
  GraphicLayerDeleteWatchAdd(watcher, &seen);
  GraphicLayerDeleteWatchAdd(watcher, &seen);  // once only
  GraphicLayerDelete(list, 5);
  EXPECT_EQ(showing->sourceImage, nullptr);
  EXPECT_EQ(unrelated->sourceImage, &elsewhere);
  // One entry despite two registrations. The pointer is only compared here, since the layer no
  // longer exists.
  EXPECT_EQ(seen.layers, (std::vector<GraphicLayer*>{shown}));

  // The context is a local of this test, so the watch has to end before it goes out of scope. The
  // next deletion confirms that no more calls arrive.
  GraphicLayerDeleteWatchRemove(watcher, &seen);
  GraphicLayerDelete(list, 20);
  EXPECT_EQ(seen.layers.size(), 1u);
}

TEST(GraphicLayerListTest, WorkImagesAndSnapshot) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 1);
  EXPECT_FALSE(GraphicLayerListWorkImageInUse(list));
  layer->useWorkImage = 1;
  EXPECT_TRUE(GraphicLayerListWorkImageInUse(list));
  // Preparing the work image also clears the flag that marks it as in use.
  GraphicLayerWorkImagePrepare(*layer, 16, 8);
  EXPECT_EQ(layer->useWorkImage, 0);
  uint32_t* pixels = layer->workImage.colourPixels();
  ASSERT_NE(pixels, nullptr);
  GraphicLayerWorkImagePrepare(*layer, 16, 8);
  EXPECT_EQ(layer->workImage.colourPixels(), pixels);  // kept at that size
  // A different size cannot reuse the pixels, so the work image is made again.
  GraphicLayerWorkImagePrepare(*layer, 4, 4);
  EXPECT_EQ(layer->workImage.width, 4);

  list.snapshot = std::make_unique<Image>();
  list.snapshotNumber = 20;
  // Frees the picture and sets its number back to 0, so no number remains for a snapshot that is
  // gone.
  GraphicLayerListSnapshotFree(list);
  EXPECT_EQ(list.snapshot, nullptr);
  EXPECT_EQ(list.snapshotNumber, 0);
}

// Records whether a box was asked while the asking thread held the screen lock.
class LockWatchingResponder : public UiResponder {
 public:
  int boxes = 0;
  int underLock = 0;
  int AnswerMessageBox(const MessageBoxRequest&) override {
    ++boxes;
    if (gScreenLock.HeldByThisThread()) ++underLock;
    return IDIGNORE;
  }
};

TEST(GraphicLayerTest, LoadingReplacesThePictureAndKeepsTheFrameTable) {
  ArchiveTableReset();
  TempDir dir;
  BmpLayout bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bits = BmpPackRows(PixelRows(1, std::vector<uint32_t>(2, 0x123456)), 24, true);
  const Bytes file = BmpBuild(bmp);
  dir.WriteFile("bg.bmp", std::string(file.begin(), file.end()));

  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 1);
  // The frame table is stored inside the image that a load replaces, so it has to be carried over
  // to the new picture.
  layer->image.frameTable.items = {FrameItem{1, 2, 3, 4, 5, 0, 0, 0}};
  layer->image.frameTable.itemCount = 1;
  // The file was written as bg.bmp: the name is matched without regard to case, while the image
  // keeps the spelling it was asked for.
  EXPECT_TRUE(GraphicLayerLoadFile(*layer, "BG.bmp"));
  EXPECT_EQ(PlaneTopDown(layer->image), (std::vector<uint32_t>{0x123456, 0x123456}));
  EXPECT_EQ(layer->image.fileName, "BG.bmp");
  ASSERT_EQ(layer->image.frameTable.items.size(), 1u);
  EXPECT_EQ(layer->image.frameTable.items[0].duration, 5);

  // A file that is not there is asked about outside the lock, and empties the picture.
  LockWatchingResponder responder;
  ScopedUiResponder scope(&responder);
  // The old picture is not kept when the load fails. The answer is Ignore, so there is one
  // question and no second attempt.
  EXPECT_FALSE(GraphicLayerLoadFile(*layer, "none.bmp"));
  EXPECT_EQ(responder.boxes, 1);
  EXPECT_EQ(responder.underLock, 0);
  EXPECT_EQ(layer->image.colourPixels(), nullptr);
  ArchiveTableReset();
}

TEST(GraphicLayerTest, StartValues) {
  GraphicLayerList list;
  const GraphicLayer* layer = GraphicLayerCreate(list, 4);
  EXPECT_EQ(layer->textColour, 0xFFFFFFu);
  // All 32 bits are set here, which makes these values different from the white of the text
  // colour, whose top byte is 0.
  EXPECT_EQ(layer->shadowColour, 0xFFFFFFFFu);
  EXPECT_EQ(layer->borderColour, 0xFFFFFFFFu);
  EXPECT_EQ(layer->visible, 0);
  EXPECT_EQ(layer->slotCount, 0);
  // The same 280 bytes that a saved block states as its header size.
  EXPECT_EQ(layer->saveHeader.size(), 280u);
  EXPECT_EQ(layer->image.kind, kImageEmpty);
}

}  // namespace
