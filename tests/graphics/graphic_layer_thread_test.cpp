// The layer list shared between threads: a second thread walks it under the
// screen lock, as the frame thread composes, while this thread (the game
// thread) edits layers, sprites and text and replaces the whole list, as a
// return to the title does. Run under the thread sanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "graphics/window_layers.h"
#include "shell/screen_lock.h"

namespace {

TEST(GraphicLayerThreadTest, AWalkUnderTheLockAlwaysSeesAWholeList) {
  LayerWindowGraphics graphics;
  GraphicLayerList* current = graphics.LayerListCreate();  // guarded by gScreenLock
  std::atomic<bool> done{false};
  std::atomic<int> walks{0};
  std::atomic<int> faults{0};

  std::thread walker([&] {
    while (!done.load()) {
      std::lock_guard lock(gScreenLock);
      const GraphicLayer* previous = nullptr;
      for (const GraphicLayer* layer = current->first; layer != nullptr; layer = layer->next) {
        if (layer->previous != previous || layer->list != current) ++faults;
        if (previous != nullptr && previous->number > layer->number) ++faults;
        volatile double position = layer->x + layer->y + layer->visible;
        (void)position;
        for (int32_t i = 0; i < layer->slotCount; ++i) {
          const Sprite* sprite = layer->slots[static_cast<size_t>(i)].get();
          if (sprite == nullptr) continue;
          if (sprite->layer != layer) ++faults;
          if (sprite->sourceImage != nullptr && sprite->sourceImage->width < 0) ++faults;
          volatile int32_t size = sprite->x + sprite->width + sprite->visible;
          (void)size;
        }
        previous = layer;
      }
      if (current->last != previous) ++faults;
      (void)graphics.LayerListDirtyTake(current);
      ++walks;
    }
  });

  for (int round = 0; round < 60; ++round) {
    GraphicLayerList& list = *current;
    for (int32_t number : {10, 5, 20, 5}) {
      GraphicLayer* layer = GraphicLayerCreate(list, number);
      ASSERT_NE(layer, nullptr);
      GraphicLayerShow(*layer, 1);
      GraphicLayerMove(*layer, number, round);
    }
    GraphicLayer* text = GraphicLayerFind(list, 10);
    text->textArea = {0, 0, 200, 100};
    GraphicLayerTextCursorReset(*text);
    for (int i = 0; i < 20; ++i) GraphicLayerTextPut(*text, i % 3 ? "a" : "\x82\xa0");
    GraphicLayerTextNewLine(*text);
    GraphicLayer* pictures = GraphicLayerFind(list, 20);
    ImageCreate(pictures->image, 4, 4, 32);  // before it is shown by others
    for (int i = 0; i < 10; ++i) {
      auto sprite = std::make_unique<Sprite>();
      std::lock_guard lock(gScreenLock);
      sprite->sourceImage = &pictures->image;
      sprite->choiceTag = i % 3;
      sprite->visible = 1;
      GraphicLayerSpriteAdd(*GraphicLayerFind(list, 5), std::move(sprite));
    }
    SpriteDeleteFromNumber(list, 2);
    GraphicLayerTextClear(*text);
    GraphicLayerDelete(list, 20);  // the sprites of layer 5 lose their source
    GraphicLayerSpritesClear(*GraphicLayerFind(list, 5));
    GraphicLayerDelete(list, 5);
    if (round % 10 == 9) {
      // A fresh list replaces the old one under the lock.
      GraphicLayerList* fresh = graphics.LayerListCreate();
      std::lock_guard lock(gScreenLock);
      GraphicLayerList* old = current;
      current = fresh;
      graphics.LayerListDelete(old);
    }
  }
  while (walks.load() < 10) std::this_thread::yield();
  done = true;
  walker.join();
  EXPECT_EQ(faults.load(), 0);
  graphics.LayerListDelete(current);
}

}  // namespace
