// Key waits and play modes run from scripts on a game thread, the player's
// input posted to the real game window as its messages, the virtual clock:
// a message window (layer 10) with a text area, a picture of key-wait icons
// and the window's input record read by the interpreter.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "graphics/graphic_layer.h"
#include "graphics/image.h"
#include "script/interpreter_inputs.h"
#include "script/mode_icons.h"
#include "shell/screen_lock.h"
#include "tests/commands/commands_fixture.h"

class KeyWaitTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ScriptInputRecordSet(&gGameWindow->input);
    engine().layerList = gGameWindow->layerList;
    gGameWindow->popupMenu = 0;  // the right button reaches the waits
    GraphicLayer* window = GraphicLayerCreate(Layers(), 10);
    ASSERT_NE(window, nullptr);
    GraphicLayerShow(*window, 1);
    window->textArea = {10, 5, 586, 78};
    ASSERT_TRUE(TextWindowSelect(engine(), 10));
    SequencesGive(gSystemImage, 3);
  }
  void TearDown() override {
    ScriptFramesRemoveAll(engine());
    GraphicLayerListClear(Layers());
    engine().layerList = nullptr;
    ScriptInputRecordSet(nullptr);
    FrameTableRelease(gSystemImage.frameTable);
    ImageClear(gSystemImage);
    CommandsTest::TearDown();
  }

  // A picture of count 16 x 16 frames, one sequence each.
  static void SequencesGive(Image& image, int32_t count) {
    FrameTable& table = image.frameTable;
    FrameTableRelease(table);
    ImageCreate(image, 16 * count, 16, 32);
    for (int32_t i = 0; i < count; ++i) {
      table.sequenceStarts.push_back(static_cast<int32_t>(table.items.size()));
      table.sequenceLengths.push_back(1);
      table.items.push_back({16 * i, 0, 16, 16, 100, 0, 0, 0});
      table.items.push_back(FrameItem{});
    }
    table.itemCount = static_cast<int32_t>(table.items.size());
    table.sequenceCount = count;
  }

  GraphicLayerList& Layers() { return *gGameWindow->layerList; }
  InputRecord& Input() { return gGameWindow->input; }
  AppSettings& Settings() { return *gAppSettings; }

  // The sprites of a layer, read under the screen lock.
  std::vector<Sprite> SpritesOf(int32_t number) {
    std::vector<Sprite> found;
    std::lock_guard lock(gScreenLock);
    GraphicLayer* layer = GraphicLayerFind(Layers(), number);
    if (layer == nullptr) return found;
    for (int32_t i = 0; i < layer->slotCount; ++i) {
      const Sprite* s = layer->slots[static_cast<size_t>(i)].get();
      if (s == nullptr) continue;
      Sprite copy;
      copy.x = s->x;
      copy.y = s->y;
      copy.visible = s->visible;
      copy.sourceImage = s->sourceImage;
      copy.motionMode = s->motionMode;
      copy.sequence = s->sequence;
      copy.kind = s->kind;
      found.push_back(std::move(copy));
    }
    return found;
  }
};
