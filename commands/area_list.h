// Click areas: what counts as the player's pick while the game waits (the key
// wait, the history view, the erased message window, the choices, the CD
// wait). A list of numbered areas (rectangles of the game screen, mouse
// buttons and wheel directions, keys, key sequences, window messages, hover
// pictures) with a focus, up to three state pictures and three sounds per
// area. While a wait runs the list listens to the game window and ends the
// wait with the number of the area that was hit.
//
// Threads: the waiting thread builds the list and waits on it; while it waits
// the list is registered with the window, and the window's thread (the main
// thread) runs AreaListHandleMessage under the window's listener lock. The
// waiting thread unregisters before it touches the list again, which waits
// for a call in flight, so the list is never freed under the main thread.
// AreaListWait must not be called on the main thread, nor with gScreenLock or
// gSoundLock held.
//
// State pictures are sprites in layers, sounds are numbers in the sound
// channel table: a layer deleted while the list lives takes its sprites out of
// the areas, and a sound is looked up when it plays, so that neither a
// deleted layer nor a deleted sound is ever touched.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/window/messages.h"
#include "shell/message_listener.h"

class EngineWindow;
struct GraphicLayer;
struct Sprite;
struct SoundChannelTable;

enum ClickAreaKind : uint32_t {
  kClickAreaRect = 0,
  kClickAreaMouse = 1,
  kClickAreaKey = 2,
  kClickAreaKeySequence = 3,
  kClickAreaMessage = 4,
  kClickAreaHover = 5,
};

// Codes of a mouse area.
constexpr uint32_t kAreaMouseLeft = 1;
constexpr uint32_t kAreaMouseRight = 2;
constexpr uint32_t kAreaMouseMiddle = 3;
constexpr uint32_t kAreaWheelAway = 4;    // a positive wheel delta
constexpr uint32_t kAreaWheelToward = 5;  // a negative one

// Display states.
constexpr uint32_t kAreaStateNormal = 1;
constexpr uint32_t kAreaStateFocused = 2;
constexpr uint32_t kAreaStateDisabled = 4;

// Indices of the state pictures and of the sounds.
constexpr int kAreaNormal = 0;
constexpr int kAreaFocused = 1;
constexpr int kAreaDisabled = 2;
constexpr int kAreaFocusSound = 0;  // a hover area's hover sound
constexpr int kAreaHitSound = 1;
constexpr int kAreaDisabledSound = 2;

constexpr int32_t kAreaKeySequenceLength = 16;
constexpr int32_t kAreaNoPoint = 2147483647;
// Wait outcomes.
constexpr uint32_t kAreaWaitSignalled = 0;
constexpr uint32_t kAreaWaitTimeout = 258;

constexpr uint8_t kListenerKindAreaList = 2;

struct ClickArea {
  ClickArea* previous = nullptr;
  ClickArea* next = nullptr;
  uint32_t kind = kClickAreaRect;
  int32_t number = 0;    // what the wait returns when this area ends it
  uint32_t userWord = 0;  // the list's user keeps what it likes here
  uint32_t code = 0;      // mouse areas: the button or wheel code; key areas: the key code
  std::array<uint32_t, kAreaKeySequenceLength> sequence{};  // last key first, up to the first 0
  uint8_t repeat = 0;  // mouse: fires while the button is held; keys: auto-repeats fire too
  int32_t left = 0;    // all edges inclusive; mouse areas: all 0 for anywhere
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t disabled = 0;         // found by no search; shown in the disabled state
  uint32_t keyboardSkipped = 0;  // the arrow keys pass over it
  uint32_t message = 0;          // window-message areas: the message that fires it
  uint32_t state = 0;            // display state last set; 0 before the first
  uint8_t selectCursor = 0;      // the select cursor shows over it
  uint8_t notAHoverPoint = 0;    // as the focus, its centre does not light hover areas
  uint8_t neverHit = 0;          // takes the focus, but no click, key or Enter ends the wait on it
  // The state pictures (normal, focused, disabled), owned by spriteLayer; all
  // forgotten when that layer is deleted. Read and written under gScreenLock.
  GraphicLayer* spriteLayer = nullptr;
  std::array<Sprite*, 3> sprites{};
  // Focus (hover), hit and disabled sounds: numbers in the list's sound table, -1 none.
  std::array<int32_t, 3> sounds{-1, -1, -1};
};

class AreaList : public MessageListener {
 public:
  explicit AreaList(EngineWindow* window);  // AreaListInit
  ~AreaList() override;                     // AreaListDestroy
  AreaList(const AreaList&) = delete;
  AreaList& operator=(const AreaList&) = delete;

  void HandleMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) override;

  ClickArea* first = nullptr;  // ascending by number; equal numbers in insertion order
  ClickArea* last = nullptr;
  ClickArea* focus = nullptr;
  ClickArea* hit = nullptr;  // the area that ended the last wait
  uint32_t waitOutcome = 0;  // kAreaWaitSignalled or kAreaWaitTimeout
  uint8_t closed = 0;        // the window went, or a load, restart or end request came, during a wait
  uint8_t dropFocusOffAreas = 0;  // a move over no rectangle area clears the focus
  uint8_t quietFirstFocus = 0;    // the focus the wait sets first plays no sound
  uint8_t settingFirstFocus = 0;
  std::array<uint32_t, kAreaKeySequenceLength> recentKeys{};  // most recent first
  int32_t lastPointX = kAreaNoPoint;
  int32_t lastPointY = kAreaNoPoint;
  EngineWindow* window = nullptr;
  SoundChannelTable* soundTable = nullptr;  // where the areas' sounds are looked up

  // The manual-reset event that ends a wait.
  std::mutex eventLock;
  std::condition_variable eventChanged;
  bool eventSignalled = false;
};

// The first node greater than number gets the new one before it.
ClickArea* AreaListInsert(AreaList& list, int32_t number);
ClickArea* AreaListFind(const AreaList& list, int32_t number);
void AreaListRemove(AreaList& list, int32_t number);
// Frees every node. A focus or hit among them is forgotten with it.
void AreaListClear(AreaList& list);

void ClickAreaRectSet(ClickArea& area, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClickAreaMouseSet(ClickArea& area, uint32_t button);
void ClickAreaKeySet(ClickArea& area, uint32_t key);
void ClickAreaKeyHeldSet(ClickArea& area, uint32_t key, uint8_t repeat);
// The codes in typing order, unused ones 0.
void ClickAreaKeySequenceSet(ClickArea& area, const std::array<uint32_t, kAreaKeySequenceLength>& codes);
void ClickAreaMessageSet(ClickArea& area, uint32_t message);

// The last enabled rectangle area holding the point.
ClickArea* AreaListHitTest(const AreaList& list, int32_t x, int32_t y);
ClickArea* AreaListFindKey(const AreaList& list, uint32_t key, LPARAM lParam);
ClickArea* AreaListFindKeySequence(const AreaList& list);
// message 0 finds only the held-button areas whose button is down now.
ClickArea* AreaListFindMouse(const AreaList& list, uint32_t message, int32_t x, int32_t y, WPARAM wParam);

// The state display: every area's pictures for the focus, and the hover areas
// for a point.
void AreaListFocusUpdate(AreaList& list);
void AreaListHoverUpdate(AreaList& list, int32_t x, int32_t y);

// What the list does with one message of its window (main thread).
void AreaListHandleMessage(AreaList& list, WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Waits up to timeoutMs for a hit: the number of the hit area, else of the
// focus, else -1. A time-out is told by waitOutcome (258), not by the number.
// The window's end, and a load, restart, shut-down or exit request, end the
// wait with -1 and the list closed.
int32_t AreaListWait(AreaList& list, uint32_t timeoutMs);
int32_t AreaListWaitForever(AreaList& list);

// The sprites a caller made for the areas of its list (ClickAreaCreate adds
// them); the caller takes them out of their layers when its wait ends. A
// deleted layer takes its sprites out of the list first.
class AreaSpriteList {
 public:
  AreaSpriteList();
  ~AreaSpriteList();
  AreaSpriteList(const AreaSpriteList&) = delete;
  AreaSpriteList& operator=(const AreaSpriteList&) = delete;

  // Under gScreenLock.
  std::vector<std::pair<GraphicLayer*, Sprite*>> sprites;
};
void AreaSpriteListAdd(AreaSpriteList& list, GraphicLayer& layer, Sprite* sprite);
// Deletes every sprite still in its layer and empties the list.
void AreaSpriteListRemoveAll(AreaSpriteList& list);
