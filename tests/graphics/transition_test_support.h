// A game screen for the transition tests: a window object with its three
// pictures, a layer list whose one layer shows the new frame, the old frame
// in the back buffer, the virtual clock, and a recorder of every present
// (its time, its rectangle and, for small screens, the back buffer then).
//
// The unique-value fixture: the old pixel (x, y) is (x << 8) | y, the new
// one 0x800000 | (x << 8) | y, so every presented pixel tells whether it is
// old, new or neither.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "graphics/graphic_layer.h"
#include "graphics/screen_transition.h"
#include "graphics/window_layers.h"
#include "platform/system/clock.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"
#include "shell/engine_window_hooks.h"

inline uint32_t OldPixel(int32_t x, int32_t y) { return static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y); }
inline uint32_t NewPixel(int32_t x, int32_t y) { return 0x800000u | OldPixel(x, y); }

struct PresentRecord {
  uint32_t time = 0;
  bool whole = false;  // no rectangle: the whole window
  WindowRect rect;
  std::vector<uint32_t> back;  // the back buffer, when kept
};

class TransitionScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    gAppSettings->gTransitionMode = 2;
    gAppSettings->gTransitionSkip = 0;
    gAppSettings->TransitionWaitType = 0;
    LayerWindowGraphicsInstall();
    ClockStart(kStart);
    sTest = this;
    gEngineWindowHooks.presented = [](EngineWindow& window, const WindowRect* rect) { sTest->Record(window, rect); };
  }
  void TearDown() override {
    gEngineWindowHooks.presented = nullptr;
    sTest = nullptr;
    window_.reset();  // with its layer list
    ClockUseReal();
    LayerWindowGraphicsUninstall();
    AppSettingsDestroy();
  }

  void ClockStart(uint32_t start) {
    clockStart_ = start;
    ClockUseVirtual(start);
  }

  // A screen of w x h with the unique-value frames (or two solid colours).
  void Screen(int32_t w, int32_t h, bool keepPixels = true) {
    window_ = std::make_unique<EngineWindow>();
    window_->clientWidth = w;
    window_->clientHeight = h;
    ASSERT_TRUE(ImageCreate(window_->backBuffer, w, h, 32));
    ASSERT_TRUE(ImageCreate(window_->composition, w, h, 32));
    // The window makes its layer list with the graphics installed.
    ASSERT_NE(window_->layerList, nullptr);
    layer_ = GraphicLayerCreate(*window_->layerList, 0);
    ASSERT_NE(layer_, nullptr);
    ASSERT_TRUE(ImageCreate(layer_->image, w, h, 32));
    layer_->visible = 1;
    keepPixels_ = keepPixels;
    Frames([](int32_t x, int32_t y) { return OldPixel(x, y); }, [](int32_t x, int32_t y) { return NewPixel(x, y); });
  }
  template <class Old, class New>
  void Frames(Old oldAt, New newAt) {
    Image& back = window_->backBuffer;
    Image& next = layer_->image;
    for (int32_t y = 0; y < back.height; ++y)
      for (int32_t x = 0; x < back.width; ++x) {
        back.colourPixels()[back.WordIndex(x, y)] = oldAt(x, y);
        next.colourPixels()[next.WordIndex(x, y)] = newAt(x, y);
      }
    ImageChanged(next);
  }

  // Runs the transition; the virtual milliseconds it took.
  uint32_t Run(int32_t type, int32_t ms, const WindowRect* rect = nullptr, bool* result = nullptr) {
    presents_.clear();
    const uint32_t start = ClockMs();
    runStart_ = start;
    const bool ran = ScreenTransition(*window_, type, ms, rect);
    if (result) *result = ran;
    return ClockMs() - start;
  }

  // The presents of a type's steps: those with a rectangle, before the final redraw.
  std::vector<const PresentRecord*> StepPresents() const {
    std::vector<const PresentRecord*> out;
    for (size_t i = 0; i + 1 < presents_.size(); ++i)
      if (!presents_[i].whole) out.push_back(&presents_[i]);
    return out;
  }

  // What the player saw after present i: every present so far copied onto the old frame.
  std::vector<uint32_t> Seen(size_t upTo) const {
    const Image& back = window_->backBuffer;
    std::vector<uint32_t> screen(static_cast<size_t>(back.width) * back.height);
    for (int32_t y = 0; y < back.height; ++y)
      for (int32_t x = 0; x < back.width; ++x) screen[back.WordIndex(x, y)] = initialOld_(x, y);
    for (size_t i = 0; i <= upTo && i < presents_.size(); ++i) {
      const PresentRecord& p = presents_[i];
      const WindowRect r = p.whole ? WindowRect{0, 0, back.width, back.height} : p.rect;
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) screen[back.WordIndex(x, y)] = p.back[back.WordIndex(x, y)];
    }
    return screen;
  }

  bool BackIsNew() const {
    const Image& back = window_->backBuffer;
    for (int32_t y = 0; y < back.height; ++y)
      for (int32_t x = 0; x < back.width; ++x)
        if (back.colourPixels()[back.WordIndex(x, y)] != layer_->image.colourPixels()[back.WordIndex(x, y)])
          return false;
    return true;
  }

  void Record(EngineWindow& window, const WindowRect* rect) {
    PresentRecord record;
    record.time = ClockMs() - runStart_;
    record.whole = rect == nullptr;
    if (rect) record.rect = *rect;
    if (keepPixels_) {
      const Image& back = window.backBuffer;
      record.back.assign(back.colourPixels(), back.colourPixels() + static_cast<size_t>(back.width) * back.height);
    }
    presents_.push_back(std::move(record));
    if (onPresent_) onPresent_(presents_.size() - 1);
    if (presentCost_) ClockAdvance(presentCost_);
  }

  static constexpr uint32_t kStart = 1000;
  uint32_t clockStart_ = kStart;
  uint32_t runStart_ = kStart;
  static inline TransitionScreenTest* sTest = nullptr;
  std::unique_ptr<EngineWindow> window_;
  GraphicLayer* layer_ = nullptr;
  bool keepPixels_ = true;
  std::vector<PresentRecord> presents_;
  std::function<void(size_t)> onPresent_;
  uint32_t presentCost_ = 0;
  std::function<uint32_t(int32_t, int32_t)> initialOld_ = [](int32_t x, int32_t y) { return OldPixel(x, y); };
};
