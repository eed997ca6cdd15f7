// Graphic layers, their sprite slots and the layer list with its dirty
// rectangle.
#include "graphics/graphic_layer.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "graphics/image_load.h"
#include "platform/window/message_box.h"
#include "shell/screen_lock.h"

namespace {

constexpr const char* kSpriteLimitCaption = "Sprite Error";
// Right and bottom edge of the rectangle that stands for the whole screen.
constexpr int32_t kWholeScreen = 9999;

// The pair of function and context identifies a watch, both for refusing duplicates and for
// removal.
struct DeleteWatch {
  GraphicLayerDeleteWatcher watcher;
  void* context;
};
std::mutex gDeleteWatchLock;
std::vector<DeleteWatch> gDeleteWatches;

// Watchers run with gDeleteWatchLock held, and the mutex is not recursive, so a watcher must not
// add or remove watches. The callers already hold gScreenLock, so the order is screen lock first,
// then watch lock.
void AnnounceDelete(GraphicLayer& layer) {
  std::lock_guard lock(gDeleteWatchLock);
  for (const DeleteWatch& watch : gDeleteWatches) watch.watcher(watch.context, layer);
}

// Screen coordinates are truncated positions; a position no integer can hold
// counts as the lowest one.
int64_t Trunc(double value) {
  // The test is negated so that NaN, which fails every comparison, also ends up as INT32_MIN. The
  // margin of 1.0 admits values that fit once truncated, such as 2147483647.5.
  if (!(value > static_cast<double>(INT32_MIN) - 1.0 && value < static_cast<double>(INT32_MAX) + 1.0)) return INT32_MIN;
  return static_cast<int64_t>(value);
}

int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Takes the layer out of the chain without freeing it. A null neighbour means the layer was at
// that end, so the list's own first or last pointer moves instead.
void Unlink(GraphicLayerList& list, GraphicLayer& layer) {
  if (layer.previous != nullptr) layer.previous->next = layer.next;
  else list.first = layer.next;
  if (layer.next != nullptr) layer.next->previous = layer.previous;
  else list.last = layer.previous;
  layer.previous = layer.next = nullptr;
}

// A slot was emptied: the layer has room again for the next burst.
void SlotFreed(GraphicLayer& layer) { layer.spriteLimitReported = 0; }

// Closes the gaps while keeping the sprites' order: slots A, empty, C become A, C and the count
// goes from 3 to 2. The slots past the new count are left empty.
void Compact(GraphicLayer& layer) {
  int32_t to = 0;
  for (int32_t from = 0; from < layer.slotCount; ++from) {
    auto& slot = layer.slots[static_cast<size_t>(from)];
    if (!slot) continue;
    if (to != from) layer.slots[static_cast<size_t>(to)] = std::move(slot);
    ++to;
  }
  layer.slotCount = to;
}

// The last slot holding the sprite, or -1.
int32_t SlotOf(const GraphicLayer& layer, const Sprite* sprite) {
  if (sprite == nullptr) return -1;
  for (int32_t i = layer.slotCount - 1; i >= 0; --i)
    if (layer.slots[static_cast<size_t>(i)].get() == sprite) return i;
  return -1;
}

// Takes the sprite out of slot i, marking its place.
std::unique_ptr<Sprite> SlotTake(GraphicLayer& layer, int32_t i) {
  // Slot i must hold a sprite, as it is dereferenced next. The slot becomes empty but slotCount
  // stays, so a caller that wants no gap runs Compact afterwards. A caller that ignores the result
  // destroys the sprite.
  std::unique_ptr<Sprite> sprite = std::move(layer.slots[static_cast<size_t>(i)]);
  SpriteInvalidate(*sprite);
  SlotFreed(layer);
  return sprite;
}

// Loads into an image of its own, outside the lock (a load may ask the player
// in a box), then moves the result into the layer under the lock. A reload
// keeps the frame table unless the file brings one, as loading in place does.
template <typename Load>
bool LoadIntoLayer(GraphicLayer& layer, Load load) {
  Image loaded;
  {
    std::lock_guard lock(gScreenLock);
    loaded.frameTable = layer.image.frameTable;
  }
  const bool result = load(loaded);
  std::lock_guard lock(gScreenLock);
  // The swap runs whether or not the load succeeded; the result only tells the caller. What the
  // swap leaves in the local image is freed after the lock is released, since the lock was
  // declared later.
  ImageContentSwap(layer.image, loaded);
  return result;
}

}  // namespace

GraphicLayerList::~GraphicLayerList() { GraphicLayerListClear(*this); }

void GraphicLayerDeleteWatchAdd(GraphicLayerDeleteWatcher watcher, void* context) {
  std::lock_guard lock(gDeleteWatchLock);
  for (const DeleteWatch& watch : gDeleteWatches)
    if (watch.watcher == watcher && watch.context == context) return;
  gDeleteWatches.push_back({watcher, context});
}

// Waits for an announcement in progress, so once this returns the watcher is not called again and
// its context may go.
void GraphicLayerDeleteWatchRemove(GraphicLayerDeleteWatcher watcher, void* context) {
  std::lock_guard lock(gDeleteWatchLock);
  std::erase_if(gDeleteWatches,
                [&](const DeleteWatch& watch) { return watch.watcher == watcher && watch.context == context; });
}

// Keeps the list in ascending order of number and returns null when memory runs out. The list owns
// the layer from then on.
GraphicLayer* GraphicLayerCreate(GraphicLayerList& list, int32_t number) {
  GraphicLayer* layer = nullptr;
  try {
    layer = new GraphicLayer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  layer->number = number;
  layer->list = &list;
  std::lock_guard lock(gScreenLock);
  // Equal numbers are passed over, so a new layer goes behind those with the same number: a second
  // 3 added to 1, 3, 5 lands just before the 5.
  GraphicLayer* after = list.first;
  while (after != nullptr && after->number <= number) after = after->next;
  if (after == nullptr) {
    layer->previous = list.last;
    if (list.last != nullptr) list.last->next = layer;
    else list.first = layer;
    list.last = layer;
  } else {
    layer->next = after;
    layer->previous = after->previous;
    if (after->previous != nullptr) after->previous->next = layer;
    else list.first = layer;
    after->previous = layer;
  }
  return layer;
}

// Of several layers with one number this gives the first, which is the oldest. It takes no lock,
// so the caller must hold gScreenLock for as long as another thread could delete the layer it
// uses.
GraphicLayer* GraphicLayerFind(const GraphicLayerList& list, int32_t number) {
  for (GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next)
    if (layer->number == number) return layer;
  return nullptr;
}

bool GraphicLayerDelete(GraphicLayerList& list, int32_t number) {
  std::lock_guard lock(gScreenLock);
  GraphicLayer* layer = GraphicLayerFind(list, number);
  if (layer == nullptr) return true;
  // Sprites of any layer may show this layer's image; their pointers are cleared before the image
  // is freed with it.
  for (GraphicLayer* other = list.first; other != nullptr; other = other->next) {
    for (int32_t i = 0; i < other->slotCount; ++i) {
      Sprite* sprite = other->slots[static_cast<size_t>(i)].get();
      if (sprite != nullptr && sprite->sourceImage == &layer->image) sprite->sourceImage = nullptr;
    }
  }
  // Watchers are told while the layer is still linked and intact.
  AnnounceDelete(*layer);
  Unlink(list, *layer);
  delete layer;
  return true;
}

void GraphicLayerListClear(GraphicLayerList& list) {
  std::lock_guard lock(gScreenLock);
  while (GraphicLayer* layer = list.first) {
    AnnounceDelete(*layer);
    Unlink(list, *layer);
    delete layer;
  }
}

bool GraphicLayerListWorkImageInUse(const GraphicLayerList& list) {
  for (const GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next)
    if (layer->useWorkImage) return true;
  return false;
}

bool GraphicLayerListSnapshotFree(GraphicLayerList& list) {
  std::lock_guard lock(gScreenLock);
  list.snapshot.reset();
  list.snapshotNumber = 0;
  return true;
}

void DirtyRectAdd(GraphicLayerList& list, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const WindowRect rect{left, top, right, bottom};
  // An empty rectangle must not take part in the union, or its corners would stretch the dirty
  // area.
  if (rect.Empty()) return;
  WindowRect& dirty = list.dirty;
  // The first rectangle replaces an empty one outright, since the old coordinates mean nothing.
  // After that the area only grows: 10, 10, 50, 50 joined with 40, 0, 60, 20 gives 10, 0, 60, 50.
  if (dirty.Empty()) {
    dirty = rect;
    return;
  }
  dirty = {std::min(dirty.left, left), std::min(dirty.top, top), std::max(dirty.right, right),
           std::max(dirty.bottom, bottom)};
}

void DirtyRectAll(GraphicLayerList& list) { DirtyRectAdd(list, 0, 0, kWholeScreen, kWholeScreen); }

// Frees the sprites tagged n or higher in all layers. Their slots stay as gaps, which
// GraphicLayerSpriteAdd fills again, so the remaining sprites keep their slot numbers.
bool SpriteDeleteFromNumber(GraphicLayerList& list, int32_t n) {
  std::lock_guard lock(gScreenLock);
  for (GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next) {
    for (int32_t i = 0; i < layer->slotCount; ++i) {
      const Sprite* sprite = layer->slots[static_cast<size_t>(i)].get();
      if (sprite != nullptr && sprite->choiceTag >= n) SlotTake(*layer, i);
    }
  }
  return true;
}

uint8_t GraphicLayerShow(GraphicLayer& layer, uint8_t visible) {
  std::lock_guard lock(gScreenLock);
  layer.visible = visible;
  // This takes gScreenLock a second time on the same thread, so the lock has to allow nesting.
  GraphicLayerInvalidate(layer);
  return visible;
}

bool GraphicLayerMove(GraphicLayer& layer, int32_t x, int32_t y) {
  std::lock_guard lock(gScreenLock);
  // Marked before and after the change, so that both the old and the new place are redrawn.
  GraphicLayerInvalidate(layer);
  layer.x = x;
  layer.y = y;
  GraphicLayerInvalidate(layer);
  return true;
}

bool GraphicLayerInvalidate(GraphicLayer& layer) {
  std::lock_guard lock(gScreenLock);
  // A layer that belongs to no list has no dirty rectangle to mark.
  if (layer.list == nullptr) return true;
  // A scaled or rotated layer can reach anywhere on the screen, as can an
  // untransformed one: both mark it all.
  DirtyRectAll(*layer.list);
  for (int32_t i = 0; i < layer.slotCount; ++i) {
    const Sprite* sprite = layer.slots[static_cast<size_t>(i)].get();
    // Only sprites that show something count. Their rectangles can still widen the area beyond the
    // whole-screen mark, for example to a left edge of -50.
    if (sprite == nullptr || sprite->sourceImage == nullptr || !sprite->visible) continue;
    const WindowRect rect = SpriteScreenRect(layer, *sprite);
    DirtyRectAdd(*layer.list, rect.left, rect.top, rect.right, rect.bottom);
  }
  return true;
}

bool GraphicLayerLoadFile(GraphicLayer& layer, std::string_view name) {
  return LoadIntoLayer(layer, [name](Image& image) { return ImageLoadFile(image, name); });
}

bool GraphicLayerLoadFileWithMask(GraphicLayer& layer, std::string_view name, std::string_view maskName) {
  return LoadIntoLayer(layer, [name, maskName](Image& image) { return ImageLoadWithMask(image, name, maskName); });
}

bool GraphicLayerWorkImagePrepare(GraphicLayer& layer, int32_t width, int32_t height) {
  layer.useWorkImage = 0;
  Image& work = layer.workImage;
  // A work picture of the right size is kept along with its old pixels; any other size makes a new
  // one.
  if (work.colourPixels() != nullptr && work.width == width && work.height == height) return true;
  ImageCreate(work, width, height, 32);
  return true;
}

// Takes ownership of the sprite and returns a plain pointer to it, good until the sprite leaves
// its slot. The lowest empty slot is used first, so with A, empty, C the new sprite goes between
// them and the count stays 3. When the layer is full the result is null.
Sprite* GraphicLayerSpriteAdd(GraphicLayer& layer, std::unique_ptr<Sprite> sprite) {
  if (!sprite) return nullptr;
  std::lock_guard lock(gScreenLock);
  sprite->layer = &layer;
  int32_t slot = 0;
  while (slot < layer.slotCount && layer.slots[static_cast<size_t>(slot)]) ++slot;
  if (slot == layer.slotCount) {
    if (layer.slotCount >= kLayerSpriteMax) {
      // Not stored: the sprite is freed. One box for a run of refusals.
      if (!layer.spriteLimitReported) {
        layer.spriteLimitReported = 1;
        const std::string text = "Sprite Out of Limit\n\nGraphicLayerNumber[" + std::to_string(layer.number) + "]";
        // The box waits until the screen lock is released, because the frame thread needs that
        // lock for each frame and would stand still while the box is open. The text is copied into
        // the callback, which can outlive this call.
        gScreenLock.AfterUnlock([text] { MessageBox(0, text, kSpriteLimitCaption, MB_OK | MB_ICONSTOP); });
      }
      return nullptr;
    }
    ++layer.slotCount;
  }
  // The address is read before the move, which leaves the local pointer null.
  Sprite* stored = sprite.get();
  layer.slots[static_cast<size_t>(slot)] = std::move(sprite);
  if (stored->visible) SpriteInvalidate(*stored);
  return stored;
}

bool GraphicLayerSpriteContains(const GraphicLayer& layer, const Sprite* sprite) { return SlotOf(layer, sprite) >= 0; }

// Dropping the returned pointer is what destroys the sprite. The result is true even if the layer
// does not hold it.
bool GraphicLayerSpriteDelete(GraphicLayer& layer, Sprite* sprite) {
  GraphicLayerSpriteRemove(layer, sprite);
  return true;
}

// Hands the sprite to the caller, or null if it is not in this layer. Later sprites move down one
// slot, so slot numbers kept from before no longer hold.
std::unique_ptr<Sprite> GraphicLayerSpriteRemove(GraphicLayer& layer, Sprite* sprite) {
  std::lock_guard lock(gScreenLock);
  const int32_t slot = SlotOf(layer, sprite);
  if (slot < 0) return nullptr;
  std::unique_ptr<Sprite> removed = SlotTake(layer, slot);
  Compact(layer);
  return removed;
}

bool GraphicLayerSpritesClear(GraphicLayer& layer) {
  std::lock_guard lock(gScreenLock);
  const int32_t count = layer.slotCount;
  // The count drops to zero first, so whatever runs while the sprites are taken out finds the
  // layer empty; the saved count drives the loop.
  layer.slotCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (layer.slots[static_cast<size_t>(i)]) SlotTake(layer, i);
  }
  SlotFreed(layer);
  return true;
}

WindowRect SpriteScreenRect(const GraphicLayer& layer, const Sprite& sprite) {
  // Where the composition draws it: the layer position less its origin, plus
  // the sprite's place, truncated.
  const int64_t left = Trunc(layer.x - layer.originX + sprite.x);
  const int64_t top = Trunc(layer.y - layer.originY + sprite.y);
  // The far edges are summed in 64 bits and then clamped, so a sprite near INT32_MAX ends at that
  // limit instead of wrapping to a negative edge.
  return {Clamp32(left), Clamp32(top), Clamp32(left + sprite.width), Clamp32(top + sprite.height)};
}
