// The click-area tests: the game window's layer list as the engine's, layers
// whose picture carries the three state sequences, and the player's mouse as
// the window sees it (the cursor moved there, the message delivered).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "commands/area_list.h"
#include "graphics/graphic_layer.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "tests/commands/commands_fixture.h"

class AreaTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    engine().layerList = gGameWindow->layerList;
  }
  void TearDown() override {
    GraphicLayerListClear(*engine().layerList);
    engine().layerList = nullptr;
    CommandsTest::TearDown();
  }

  // A shown layer at (x, y) whose 40 x 30 picture has `sequences` one-frame
  // sequences (sequence i shows the 10-pixel column i).
  GraphicLayer& Layer(int32_t number, double x = 0, double y = 0, int32_t sequences = 3) {
    GraphicLayer* layer = GraphicLayerCreate(*engine().layerList, number);
    ImageCreate(layer->image, 40, 30, 32);
    FrameTable& table = layer->image.frameTable;
    for (int32_t i = 0; i < sequences; ++i) {
      table.sequenceStarts.push_back(static_cast<int32_t>(table.items.size()));
      table.sequenceLengths.push_back(1);
      table.items.push_back(FrameItem{10 * i, 0, 10, 10, 0, 0, 0, 0});
      table.items.push_back(FrameItem{});
    }
    table.itemCount = static_cast<int32_t>(table.items.size());
    table.sequenceCount = sequences;
    layer->x = x;
    layer->y = y;
    layer->visible = 1;
    return *layer;
  }

  // The cursor over a client point of the game window.
  void CursorAt(int32_t x, int32_t y) {
    int32_t screenX = x, screenY = y;
    WindowClientToScreen(GameWindowHandle(), screenX, screenY);
    CursorPositionSet(screenX, screenY);
  }

  // A message of the game window straight to the list, as the window's
  // listener table hands it over.
  void Deliver(AreaList& list, uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0) {
    AreaListHandleMessage(list, GameWindowHandle(), message, wParam, lParam);
  }
  void Move(AreaList& list, int32_t x, int32_t y) {
    CursorAt(x, y);
    Deliver(list, WM_MOUSEMOVE, 0, MakeLParam(x, y));
  }
  void Click(AreaList& list, int32_t x, int32_t y) {
    CursorAt(x, y);
    Deliver(list, WM_LBUTTONDOWN, 0, MakeLParam(x, y));
  }
  void Key(AreaList& list, uint32_t key, bool repeat = false) {
    Deliver(list, WM_KEYDOWN, key, repeat ? kKeyPreviousDown : 0);
  }
  static int32_t Number(const ClickArea* area) { return area ? area->number : -1; }
};
