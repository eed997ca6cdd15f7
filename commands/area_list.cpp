/*
 * Keeps click areas in a doubly linked list sorted by number and lets a thread wait on them while
 * window messages move the focus and end the wait. AreaListWaitFor adds the list as a window
 * listener and polls in short slices; AreaListHandleMessage picks the area for a message, sets the
 * focus and calls HitEnd, which stores the hit and raises the event. gScreenLock covers changes to
 * the links and the sprite pointers, eventLock the event flag, gSoundLock the sound lookups. Areas
 * go in before the wait, since an empty list returns at once. AreaSpriteList remembers the
 * pictures put into layers so they can be removed later.
 */
#include "commands/area_list.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "audio/sound_channel_table.h"
#include "audio/sound_object.h"
#include "audio/sound_system.h"
#include "commands/command_requests.h"
#include "commands/cursor_mapping.h"
#include "graphics/graphic_layer.h"
#include "graphics/sprite.h"
#include "platform/system/clock.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "shell/app_settings.h"
#include "shell/engine_lock.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

namespace {

// How often a waiting thread looks at the requests that end every wait.
constexpr uint32_t kWaitSliceMs = 10;
// The numeric-pad arrows.
constexpr uint32_t kNumpadDown = VK_NUMPAD0 + 2;
constexpr uint32_t kNumpadLeft = VK_NUMPAD0 + 4;
constexpr uint32_t kNumpadRight = VK_NUMPAD0 + 6;
constexpr uint32_t kNumpadUp = VK_NUMPAD0 + 8;

// All four edges belong to the area: left 10 and right 20 cover 11 columns. A rectangle with left
// greater than right contains no point.
bool Contains(const ClickArea& area, int32_t x, int32_t y) {
  return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

// The centre of an area's rectangle, in 64 bits: the catch-all areas span
// the whole integer range.
void Centre(const ClickArea& area, int32_t& x, int32_t& y) {
  // For INT32_MIN to INT32_MAX the width is 4294967295, half of it 2147483647, and the centre -1;
  // the width would overflow in 32 bits.
  x = static_cast<int32_t>(int64_t{area.left} + (int64_t{area.right} - area.left) / 2);
  y = static_cast<int32_t>(int64_t{area.top} + (int64_t{area.bottom} - area.top) / 2);
}

// Takes a node out of the chain without freeing it. The caller holds gScreenLock and deletes the
// node afterwards; focus and hit are cleared so they don't point at freed memory.
void Unlink(AreaList& list, ClickArea* area) {
  if (area->previous) area->previous->next = area->next;
  else list.first = area->next;
  if (area->next) area->next->previous = area->previous;
  else list.last = area->previous;
  if (list.focus == area) list.focus = nullptr;
  if (list.hit == area) list.hit = nullptr;
}

// A layer about to be freed takes its sprites out of the areas.
void AreaListLayerDeleted(void* context, GraphicLayer& layer) {
  auto* list = static_cast<AreaList*>(context);
  for (ClickArea* area = list->first; area; area = area->next) {
    if (area->spriteLayer != &layer) continue;
    // The pointers go together: the sprites die with the layer, and LiveSprite treats either null
    // as no picture.
    area->spriteLayer = nullptr;
    area->sprites.fill(nullptr);
  }
}

void SpriteListLayerDeleted(void* context, GraphicLayer& layer) {
  auto* list = static_cast<AreaSpriteList*>(context);
  // Drops the entries of the dying layer, so AreaSpriteListRemoveAll never passes a freed layer
  // on.
  std::erase_if(list->sprites, [&](const auto& entry) { return entry.first == &layer; });
}

// The sprite when it still stands in its layer (under gScreenLock).
Sprite* LiveSprite(const ClickArea& area, int i) {
  Sprite* sprite = area.sprites[static_cast<size_t>(i)];
  // The stored pointer is looked up in the layer before it is used, because a sprite can be
  // deleted from a layer that lives on.
  if (!sprite || !area.spriteLayer || !GraphicLayerSpriteContains(*area.spriteLayer, sprite)) return nullptr;
  return sprite;
}

// Shows or hides a state picture; a picture coming into view starts its
// animation again when asked. True when the visibility changed.
bool SpriteShow(const ClickArea& area, int i, bool show, bool restart) {
  Sprite* sprite = LiveSprite(area, i);
  // A picture already in the wanted state is left alone, so repeated updates do not restart its
  // animation.
  if (!sprite || (sprite->visible != 0) == show) return false;
  if (show && restart) SpriteMotionStart(*sprite);
  sprite->visible = show ? 1 : 0;
  SpriteInvalidate(*sprite);
  return true;
}

bool Silenced(int32_t number) {
  if (!gAppSettings) return false;
  const std::vector<int32_t>& list = gAppSettings->gSilencedSoundIds;
  return std::find(list.begin(), list.end(), number) != list.end();
}

// Plays an area's sound once through the one-shot ring, unless silenced.
void SoundPlay(const AreaList& list, int32_t number) {
  if (number < 0 || !list.soundTable || Silenced(number)) return;
  // Covers both lookup and playing, so the sound found stays valid until it has been started.
  std::lock_guard hold(gSoundLock);
  if (const SoundObject* sound = SoundChannelTableFind(*list.soundTable, number)) SoundPlayOneShot(*sound);
}

// A hover area's sound plays on the table's own sound.
void HoverSoundPlay(const AreaList& list, int32_t number) {
  if (number < 0 || !list.soundTable) return;
  std::lock_guard hold(gSoundLock);
  if (SoundObject* sound = SoundChannelTableFind(*list.soundTable, number)) {
    sound->PlayOnce();
    sound->playOnceNextTick = true;
  }
}

void Redraw(AreaList& list) {
  if (list.window) EngineWindowScreenUpdateLocked(*list.window);
}

// Falls back to the system arrow when there are no settings or no normal cursor is set, so the
// result can be passed on as a cursor.
CursorHandle NormalCursor() {
  const CursorHandle normal = gAppSettings ? gAppSettings->gNormalCursor.load() : 0;
  return normal ? normal : CursorArrow();
}

// The window's cursor (main thread).
void WindowCursorChange(AreaList& list, CursorHandle cursor) {
  if (!list.window || !cursor) return;
  // Stored even while the window has no handle; the system calls below cover the window class and
  // the cursor shown now.
  list.window->classCursor = cursor;
  if (const WindowHandle handle = list.window->window.load()) WindowClassCursorSet(handle, cursor);
  CursorSet(cursor);
}

// The flag is set under the lock the waiting thread uses for its check, so the wake-up cannot fall
// between that check and its sleep.
void Signal(AreaList& list) {
  std::lock_guard lock(list.eventLock);
  list.eventSignalled = true;
  list.eventChanged.notify_all();
}

// Updates pictures and plays the focus sound when the focus really changes; moving about within
// one area stays quiet.
void FocusSet(AreaList& list, ClickArea* area, bool update) {
  const bool changed = list.focus != area;
  list.focus = area;
  if (update && changed) AreaListFocusUpdate(list);
}

// The arrow keys move the focus in list order over enabled rectangle areas
// that the keyboard may reach, without wrapping.
bool FocusMove(AreaList& list, uint32_t key) {
  const bool backwards = key == VK_LEFT || key == VK_UP || key == kNumpadLeft || key == kNumpadUp;
  const bool forwards = key == VK_RIGHT || key == VK_DOWN || key == kNumpadRight || key == kNumpadDown;
  if (!backwards && !forwards) return false;
  // Without a focus, backwards starts at the last area and forwards at the first; otherwise the
  // search starts beside the focus. With areas 1, 2 (disabled) and 3, Right goes from 1 to 3, and
  // another Right leaves the focus on 3.
  ClickArea* area = backwards ? (list.focus ? list.focus->previous : list.last) : (list.focus ? list.focus->next : list.first);
  for (; area; area = backwards ? area->previous : area->next) {
    if (area->kind == kClickAreaRect && !area->disabled && !area->keyboardSkipped) {
      FocusSet(list, area, true);
      break;
    }
  }
  // True for any arrow key, even when no area was left to move to.
  return true;
}

// The hover areas follow the cursor, or the focus's centre when the cursor is
// off the focus.
void HoverDisplay(AreaList& list, WindowHandle handle) {
  int32_t x = 0, y = 0;
  CursorGamePositionGet(handle, x, y);
  // A focus with a negative number does not replace the cursor's point.
  if (list.focus && list.focus->number >= 0 && !Contains(*list.focus, x, y)) Centre(*list.focus, x, y);
  AreaListHoverUpdate(list, x, y);
}

// Ends the wait with the current focus, so callers set list.focus first. The hit is stored before
// Signal because the waiting thread reads it as soon as it sees the flag.
void HitEnd(AreaList& list) {
  WindowCursorChange(list, NormalCursor());
  if (list.focus) SoundPlay(list, list.focus->sounds[kAreaHitSound]);
  list.hit = list.focus;
  Signal(list);
}

// The hit comes first, then the focus, then -1. After a timeout this can still be the focused
// area's number, so waitOutcome is what tells a timeout from a hit.
int32_t WaitResult(const AreaList& list) { return list.hit ? list.hit->number : list.focus ? list.focus->number : -1; }

// With hit and focus cleared, WaitResult gives -1.
void Close(AreaList& list) {
  list.closed = 1;
  list.hit = nullptr;
  list.focus = nullptr;
}

int32_t AreaListWaitFor(AreaList& list, uint32_t timeoutMs, bool forever) {
  // Returns before waitOutcome is touched.
  if (!list.first) return WaitResult(list);
  const WindowHandle handle = list.window ? list.window->window.load() : 0;

  // The first focus: the area under the cursor; every area shows its state.
  list.settingFirstFocus = 1;
  // A focus set by the caller is kept, and its pictures are not refreshed here. settingFirstFocus
  // lets AreaListFocusUpdate leave out the sound when quietFirstFocus is set.
  if (!list.focus) {
    int32_t x = 0, y = 0;
    CursorGamePositionGet(handle, x, y);
    list.focus = AreaListHitTest(list, x, y);
    AreaListHoverUpdate(list, x, y);
    AreaListFocusUpdate(list);
  }
  list.settingFirstFocus = 0;

  // A held-button area whose button is down already ends the wait.
  {
    int32_t x = 0, y = 0;
    CursorGamePositionGet(handle, x, y);
    // Message 0 equals none of the button or wheel messages, so an area can match solely through
    // its repeat flag and a held button. This path returns before the listener is added and plays
    // no hit sound.
    if (const ClickArea* held = AreaListFindMouse(list, 0, x, y, 0)) {
      list.waitOutcome = kAreaWaitSignalled;
      return held->number;
    }
  }

  list.waitOutcome = kAreaWaitSignalled;
  {
    std::lock_guard lock(list.eventLock);
    // Cleared before the listener is added, so a signal left from earlier does not end this wait
    // and a new one is not wiped.
    list.eventSignalled = false;
  }
  // Without a window to listen to, nothing could end the wait.
  if (!list.window || list.window->destroyed.load() || !EngineWindowListenerAdd(*list.window, &list)) {
    Close(list);
    return -1;
  }
  const uint32_t start = ClockMs();
  bool signalled = false;
  bool ending = false;
  for (;;) {
    {
      std::lock_guard lock(list.eventLock);
      signalled = list.eventSignalled;
    }
    if (signalled) break;
    // These two ends raise no event on the list, which is why the wait is cut into slices.
    if (CommandRequestSet() || list.window->destroyed.load()) {
      ending = true;
      break;
    }
    uint32_t slice = kWaitSliceMs;
    if (!forever) {
      // Unsigned subtraction stays right when the millisecond counter wraps: start 4294967290 and
      // now 5 give 11.
      const uint32_t elapsed = ClockMs() - start;
      if (elapsed >= timeoutMs) break;
      // The last slice is shortened to the time left: a timeout of 25 ms waits at most 10, 10 and
      // 5.
      slice = std::min(slice, timeoutMs - elapsed);
    }
    if (ClockIsVirtual()) {
      // The condition variable measures real time, so under a virtual clock the sleep has to go
      // through the clock itself.
      ClockSleep(slice);
    } else {
      // Declared before the lock, so it is destroyed after eventLock has been released.
      EngineWait wait;
      std::unique_lock lock(list.eventLock);
      // The predicate is tested before sleeping, so a signal raised since the check at the top of
      // the loop returns at once.
      list.eventChanged.wait_for(lock, std::chrono::milliseconds(slice), [&] { return list.eventSignalled; });
    }
  }
  EngineWindowListenerRemove(*list.window, &list);
  // A hit that came in while the wait was timing out still counts as one.
  {
    std::lock_guard lock(list.eventLock);
    signalled = list.eventSignalled;
  }
  list.waitOutcome = signalled ? kAreaWaitSignalled : kAreaWaitTimeout;
  // A wait ended by a request or a destroyed window reports signalled, not timeout, and its result
  // is -1. A hit that arrived at the same moment takes precedence.
  if (ending && !signalled) {
    list.waitOutcome = kAreaWaitSignalled;
    Close(list);
  }
  return WaitResult(list);
}

}  // namespace

AreaList::AreaList(EngineWindow* owner) : window(owner) {
  kind = kListenerKindAreaList;
  // The watch keeps this address, so the list must stay in one place until its destructor takes
  // the watch off.
  GraphicLayerDeleteWatchAdd(AreaListLayerDeleted, this);
}

AreaList::~AreaList() {
  // Taken off before the nodes are deleted, so a layer deletion no longer walks this list.
  GraphicLayerDeleteWatchRemove(AreaListLayerDeleted, this);
  AreaListClear(*this);
}

void AreaList::HandleMessage(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  AreaListHandleMessage(*this, handle, message, wParam, lParam);
}

// Inserts in ascending order, with equal numbers behind the existing ones: adding 3 to 1, 3, 5
// puts it between the old 3 and 5. AreaListFind then returns the older one, while AreaListHitTest,
// which searches from the end, prefers the newer. The list owns the node until AreaListRemove or
// AreaListClear deletes it.
ClickArea* AreaListInsert(AreaList& list, int32_t number) {
  auto* area = new ClickArea;
  area->number = number;
  ClickArea* after = list.first;
  while (after && after->number <= number) after = after->next;
  std::lock_guard lock(gScreenLock);  // the layer watcher walks the nodes
  if (!after) {
    area->previous = list.last;
    if (list.last) list.last->next = area;
    else list.first = area;
    list.last = area;
  } else {
    area->next = after;
    area->previous = after->previous;
    if (after->previous) after->previous->next = area;
    else list.first = area;
    after->previous = area;
  }
  return area;
}

ClickArea* AreaListFind(const AreaList& list, int32_t number) {
  for (ClickArea* area = list.first; area; area = area->next)
    if (area->number == number) return area;
  return nullptr;
}

// Removes the first area with this number; duplicates stay. An unknown number does nothing.
void AreaListRemove(AreaList& list, int32_t number) {
  ClickArea* area = AreaListFind(list, number);
  if (!area) return;
  {
    std::lock_guard lock(gScreenLock);
    Unlink(list, area);
  }
  delete area;
}

void AreaListClear(AreaList& list) {
  ClickArea* area = nullptr;
  {
    std::lock_guard lock(gScreenLock);
    // The chain is detached under the lock and freed outside it, so the watcher sees either the
    // full list or an empty one. The sprites are not deleted with the areas; they belong to their
    // layers.
    area = list.first;
    list.first = list.last = nullptr;
    list.focus = list.hit = nullptr;
  }
  while (area) {
    ClickArea* next = area->next;
    delete area;
    area = next;
  }
  std::lock_guard lock(list.eventLock);
  list.eventSignalled = false;
}

void ClickAreaRectSet(ClickArea& area, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  area.kind = kClickAreaRect;
  area.left = left;
  area.top = top;
  area.right = right;
  area.bottom = bottom;
}

// Leaves rectangle and repeat as they are. To limit the button to a rectangle, call
// ClickAreaRectSet first, since that sets the kind back; four zero edges mean anywhere.
void ClickAreaMouseSet(ClickArea& area, uint32_t button) {
  area.kind = kClickAreaMouse;
  area.code = button;
}

void ClickAreaKeySet(ClickArea& area, uint32_t key) { ClickAreaKeyHeldSet(area, key, 0); }

// A non-zero repeat makes the area answer the auto-repeated key messages of a held key as well as
// the first press.
void ClickAreaKeyHeldSet(ClickArea& area, uint32_t key, uint8_t repeat) {
  area.kind = kClickAreaKey;
  area.code = key;
  area.repeat = repeat;
}

// Takes the keys in typing order with zeros after them and stores them newest first. With four
// places, A, B, 0, 0 reverses to 0, 0, B, A and shifts to B, A, 0, 0. The shift count is bounded
// so that codes made up of zeros end the loop too.
void ClickAreaKeySequenceSet(ClickArea& area, const std::array<uint32_t, kAreaKeySequenceLength>& codes) {
  area.kind = kClickAreaKeySequence;
  for (int32_t i = 0; i < kAreaKeySequenceLength; ++i)
    area.sequence[static_cast<size_t>(i)] = codes[static_cast<size_t>(kAreaKeySequenceLength - 1 - i)];
  // The last key typed moves to the front, to meet the most recent key.
  for (int32_t shifts = 0; shifts < kAreaKeySequenceLength && area.sequence[0] == 0; ++shifts) {
    std::copy(area.sequence.begin() + 1, area.sequence.end(), area.sequence.begin());
    area.sequence.back() = 0;
  }
}

void ClickAreaMessageSet(ClickArea& area, uint32_t message) {
  area.kind = kClickAreaMessage;
  area.message = message;
}

// Searches from the end, so where rectangles overlap the highest number wins. Hover, key and mouse
// areas are passed over.
ClickArea* AreaListHitTest(const AreaList& list, int32_t x, int32_t y) {
  for (ClickArea* area = list.last; area; area = area->previous)
    if (area->kind == kClickAreaRect && !area->disabled && Contains(*area, x, y)) return area;
  return nullptr;
}

ClickArea* AreaListFindKey(const AreaList& list, uint32_t key, LPARAM lParam) {
  const bool repeat = (lParam & kKeyPreviousDown) != 0;
  for (ClickArea* area = list.first; area; area = area->next)
    if (area->kind == kClickAreaKey && !area->disabled && area->code == key && (area->repeat || !repeat)) return area;
  return nullptr;
}

// Compares up to the first zero with the recent keys, newest first. B, A matches once A and then B
// have been typed, whatever came before them.
ClickArea* AreaListFindKeySequence(const AreaList& list) {
  for (ClickArea* area = list.first; area; area = area->next) {
    if (area->kind != kClickAreaKeySequence || area->disabled) continue;
    bool same = true;
    for (size_t i = 0; i < area->sequence.size() && area->sequence[i] != 0; ++i) {
      if (area->sequence[i] != list.recentKeys[i]) {
        same = false;
        break;
      }
    }
    if (same) return area;
  }
  return nullptr;
}

// Finds the first mouse area that fits the message and the point. A button area with repeat set
// also matches while its button is held, whatever the message; the button state comes from the
// window's input record, and without a window nothing counts as held.
ClickArea* AreaListFindMouse(const AreaList& list, uint32_t message, int32_t x, int32_t y, WPARAM wParam) {
  const InputRecord* input = list.window ? &list.window->input : nullptr;
  auto held = [&](uint32_t code) {
    if (!input) return false;
    const InputButton& button = code == kAreaMouseLeft ? input->mouseLeft : code == kAreaMouseRight ? input->mouseRight : input->mouseMiddle;
    return button.held.load() != 0;
  };
  // Has meaning for WM_MOUSEWHEEL alone, so the wheel cases check the message first. A delta of 0
  // matches neither direction.
  const int32_t delta = WheelDeltaFromWParam(wParam);
  for (ClickArea* area = list.first; area; area = area->next) {
    if (area->kind != kClickAreaMouse || area->disabled) continue;
    const bool anywhere = area->left == 0 && area->top == 0 && area->right == 0 && area->bottom == 0;
    if (!anywhere && !Contains(*area, x, y)) continue;
    bool matches = false;
    switch (area->code) {
      case kAreaMouseLeft:
        matches = message == WM_LBUTTONDOWN || (area->repeat && held(area->code));
        break;
      case kAreaMouseRight:
        matches = message == WM_RBUTTONDOWN || (area->repeat && held(area->code));
        break;
      case kAreaMouseMiddle:
        matches = message == WM_MBUTTONDOWN || (area->repeat && held(area->code));
        break;
      case kAreaWheelAway:
        matches = message == WM_MOUSEWHEEL && delta >= 1;
        break;
      case kAreaWheelToward:
        matches = message == WM_MOUSEWHEEL && delta < 0;
        break;
      default:
        break;
    }
    if (matches) return area;
  }
  return nullptr;
}

void AreaListFocusUpdate(AreaList& list) {
  {
    std::lock_guard lock(gScreenLock);
    for (ClickArea* area = list.first; area; area = area->next) {
      if (area->kind == kClickAreaHover) continue;
      // The focus outranks the disabled state, so a focused area shows its focused picture even
      // when disabled.
      const int shown = area == list.focus ? kAreaFocused : area->disabled ? kAreaDisabled : kAreaNormal;
      for (int i = 0; i < 3; ++i) SpriteShow(*area, i, i == shown, true);
      area->state = shown == kAreaFocused ? kAreaStateFocused : shown == kAreaDisabled ? kAreaStateDisabled : kAreaStateNormal;
    }
  }
  Redraw(list);
  // Plays on every call with a focus, changed or not; FocusSet is what filters out calls without a
  // change. By this point gScreenLock has been released.
  if (list.focus && !(list.quietFirstFocus && list.settingFirstFocus))
    SoundPlay(list, list.focus->sounds[kAreaFocusSound]);
}

void AreaListHoverUpdate(AreaList& list, int32_t x, int32_t y) {
  int32_t focusX = 0, focusY = 0;
  const bool focusPoint = list.focus && !list.focus->notAHoverPoint;
  // A focus reached by keyboard also lights the hover areas under its centre, unless it is marked
  // notAHoverPoint.
  if (focusPoint) Centre(*list.focus, focusX, focusY);
  bool changed = false;
  std::vector<int32_t> sounds;
  {
    std::lock_guard lock(gScreenLock);
    for (ClickArea* area = list.first; area; area = area->next) {
      if (area->kind != kClickAreaHover) continue;
      const bool hovered = Contains(*area, x, y) || (focusPoint && Contains(*area, focusX, focusY));
      // Acting on a change of state alone keeps the sound from playing again with every mouse move
      // inside the area.
      if (hovered && area->state != kAreaStateFocused) {
        changed |= SpriteShow(*area, kAreaNormal, false, false);
        changed |= SpriteShow(*area, kAreaFocused, true, true);
        changed |= SpriteShow(*area, kAreaDisabled, false, false);
        // Collected here and played after the block, so gSoundLock is not taken while gScreenLock
        // is held.
        sounds.push_back(area->sounds[kAreaFocusSound]);
        area->state = kAreaStateFocused;
      } else if (!hovered && area->state != kAreaStateNormal) {
        changed |= SpriteShow(*area, kAreaNormal, true, true);
        changed |= SpriteShow(*area, kAreaFocused, false, false);
        // Away from the area both the normal and the disabled picture are shown; this one comes
        // into view without restarting its animation.
        changed |= SpriteShow(*area, kAreaDisabled, true, false);
        area->state = kAreaStateNormal;
      }
    }
  }
  for (int32_t number : sounds) HoverSoundPlay(list, number);
  if (changed) Redraw(list);
}

void AreaListHandleMessage(AreaList& list, WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Window-message areas come before anything else.
  ClickArea* messageArea = nullptr;
  for (ClickArea* area = list.first; area; area = area->next)
    if (area->kind == kClickAreaMessage && area->message == message) messageArea = area;
  if (messageArea && !messageArea->neverHit) {
    list.focus = messageArea;
    AreaListFocusUpdate(list);
    HitEnd(list);
    return;
  }

  // Client points arrive in game pixels whatever the window's scale.
  bool hit = false;
  switch (message) {
    case WM_DESTROY:
      list.closed = 1;
      list.hit = nullptr;
      list.focus = nullptr;
      // Focus and hit are cleared before the signal, so the waiting thread wakes with -1.
      Signal(list);
      return;
    case WM_KEYDOWN: {
      const auto key = static_cast<uint32_t>(wParam);
      const bool repeat = (lParam & kKeyPreviousDown) != 0;
      // Auto-repeats are not recorded; holding a key would otherwise push the earlier keys of a
      // sequence out.
      if (!repeat) {
        std::copy_backward(list.recentKeys.begin(), list.recentKeys.end() - 1, list.recentKeys.end());
        list.recentKeys[0] = key;
      }
      // A completed sequence comes before the area of its last key. The arrows move the focus when
      // neither is found, so an area bound to an arrow key takes that key over.
      ClickArea* found = AreaListFindKeySequence(list);
      if (!found) found = AreaListFindKey(list, key, lParam);
      if (found) {
        if (!found->neverHit) {
          list.focus = found;
          hit = true;
        }
      } else {
        FocusMove(list, key);
      }
      // The enter key hits the focused area, but a repeat does not, so a key still held from
      // before cannot confirm by itself.
      if (gAppSettings && key == gAppSettings->gKeyEnter && !repeat && list.focus && !list.focus->neverHit) hit = true;
      break;
    }
    case WM_LBUTTONDOWN: {
      const int32_t x = LoWord(static_cast<uintptr_t>(lParam)), y = HiWord(static_cast<uintptr_t>(lParam));
      if (ClickArea* found = AreaListFindMouse(list, message, x, y, wParam); found && !found->neverHit) {
        list.focus = found;
        hit = true;
      }
      // Tested after the mouse areas, so a rectangle that can be hit replaces the focus just set
      // and becomes the hit.
      if (ClickArea* found = AreaListHitTest(list, x, y)) {
        if (!found->neverHit) {
          FocusSet(list, found, true);
          hit = true;
        }
      } else {
        ClickArea* disabled = nullptr;
        // Reached when no enabled rectangle lies under the click; the topmost disabled one gives
        // its sound and the wait goes on.
        for (ClickArea* area = list.last; area && !disabled; area = area->previous)
          if (area->kind == kClickAreaRect && area->disabled && Contains(*area, x, y)) disabled = area;
        if (disabled) SoundPlay(list, disabled->sounds[kAreaDisabledSound]);
      }
      break;
    }
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const int32_t x = LoWord(static_cast<uintptr_t>(lParam)), y = HiWord(static_cast<uintptr_t>(lParam));
      if (ClickArea* found = AreaListFindMouse(list, message, x, y, wParam)) {
        list.focus = found;
        // Ends the wait directly and returns, without the hover update that follows the switch.
        HitEnd(list);
      }
      return;
    }
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, unlike the button messages, so the point is
      // converted before it is compared with the areas.
      int32_t x = XFromLParam(lParam), y = YFromLParam(lParam);
      CursorScreenToGame(handle, x, y);
      if (ClickArea* found = AreaListFindMouse(list, message, x, y, wParam)) {
        list.focus = found;
        HitEnd(list);
      }
      return;
    }
    case WM_MOUSEMOVE: {
      const int32_t x = LoWord(static_cast<uintptr_t>(lParam)), y = HiWord(static_cast<uintptr_t>(lParam));
      // A move message without movement does not touch the focus, so the mouse at rest cannot take
      // it back from the arrow keys. The hover update after the switch still runs.
      if (x == list.lastPointX && y == list.lastPointY) break;
      ClickArea* area = AreaListHitTest(list, x, y);
      if (area) {
        FocusSet(list, area, true);
      } else if (list.dropFocusOffAreas && list.focus) {
        FocusSet(list, nullptr, true);
      }
      list.lastPointX = x;
      list.lastPointY = y;
      if (gAppSettings && gAppSettings->gSelectCursor.load())
        WindowCursorChange(list, area && area->selectCursor ? gAppSettings->gSelectCursor.load() : NormalCursor());
      break;
    }
    default:
      return;
  }
  // The hover pictures are brought up to date before HitEnd wakes the waiting thread.
  HoverDisplay(list, handle);
  if (hit) HitEnd(list);
}

int32_t AreaListWait(AreaList& list, uint32_t timeoutMs) {
  return AreaListWaitFor(list, timeoutMs, false);
}

int32_t AreaListWaitForever(AreaList& list) { return AreaListWaitFor(list, 0, true); }

AreaSpriteList::AreaSpriteList() { GraphicLayerDeleteWatchAdd(SpriteListLayerDeleted, this); }

AreaSpriteList::~AreaSpriteList() { GraphicLayerDeleteWatchRemove(SpriteListLayerDeleted, this); }

// Records a sprite without owning it. The layer owns it, and the watch removes the entry if the
// layer is deleted first.
void AreaSpriteListAdd(AreaSpriteList& list, GraphicLayer& layer, Sprite* sprite) {
  std::lock_guard lock(gScreenLock);
  list.sprites.emplace_back(&layer, sprite);
}

void AreaSpriteListRemoveAll(AreaSpriteList& list) {
  std::lock_guard lock(gScreenLock);
  for (const auto& [layer, sprite] : list.sprites) {
    // Sprites already gone from their layer are skipped, so a second deletion cannot happen.
    if (!GraphicLayerSpriteContains(*layer, sprite)) continue;
    // Has to come before the delete, which ends the sprite's life.
    SpriteInvalidate(*sprite);
    GraphicLayerSpriteDelete(*layer, sprite);
  }
  list.sprites.clear();
}
