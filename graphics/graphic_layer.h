// Numbered graphic layers and the layer list of a window. A layer holds one
// main image, its position, visibility, transparency, scale, rotation, a
// scroll motion, the text layout state of a text window and up to 1000
// sprites. The list keeps the layers sorted by number (low numbers drawn
// first, at the back) and the dirty rectangle: what the next screen update
// composes again.
//
// Unless said otherwise an operation takes gScreenLock for its whole work.
// Layers are added and removed only on the game thread; other threads read
// them under the lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/image.h"
#include "graphics/sprite.h"
#include "platform/window/messages.h"

struct GraphicLayerList;

constexpr int32_t kLayerSpriteMax = 1000;
constexpr size_t kLayerSaveHeaderSize = 280;
constexpr int32_t kMaskLayerNumber = 0x7FFFFFFF;  // reserved for a transition's mask layer
// Kind words of the main image that make a layer a filter layer.
constexpr int32_t kFilterSepia = 10001;
constexpr int32_t kFilterGrey = 10002;
constexpr int32_t kFilterNegative = 10003;
constexpr int32_t kFilterNone = 10004;
constexpr bool ImageKindIsFilter(int32_t kind) { return kind >= kFilterSepia && kind <= kFilterNone; }
constexpr uint32_t kLayerDefaultTextColour = 0xFFFFFF;

struct GraphicLayer {
  Image image;  // what the layer shows; kind 10001..10004 makes it a filter layer
  GraphicLayer* previous = nullptr;
  GraphicLayer* next = nullptr;
  int32_t number = 0;
  Image workImage;  // screen-size image of the falling-blossom sprites
  uint8_t useWorkImage = 0;
  double x = 0.0;  // main image's top-left corner on the game screen
  double y = 0.0;
  int32_t originX = 0;  // subtracted from the position when drawing
  int32_t originY = 0;
  uint8_t visible = 0;
  // Text style of the text written into the layer.
  int32_t fontNumber = 0;
  uint32_t textColour = kLayerDefaultTextColour;  // 0x00RRGGBB
  int32_t effect = 0;
  uint32_t shadowColour = kSpriteDefaultColour;
  uint32_t borderColour = kSpriteDefaultColour;
  // Text cursor; the previous cursor is where the last character left it.
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  int32_t previousCursorX = 0;
  int32_t previousCursorY = 0;
  WindowRect textArea;  // all 0: no wrapping
  int32_t keyWaitIconPosition = 0;  // key-wait icon placement: type, x, y
  int32_t keyWaitIconX = 0;
  int32_t keyWaitIconY = 0;
  std::array<std::unique_ptr<Sprite>, kLayerSpriteMax> slots;  // null slots may lie inside the used range
  int32_t slotCount = 0;
  uint8_t pageFull = 0;  // the next text line no longer fits
  GraphicLayerList* list = nullptr;
  int32_t scrollState = 0;  // 0 none, 1 move to a bound and stop, 2 move and wrap
  double scrollVelocityX = 0.0;  // pixels per millisecond
  double scrollVelocityY = 0.0;
  int32_t transparencyLevel = 0;  // 0..255, from the transmittance at each composition
  double transmittance = 0.0;     // 0 opaque .. 1000 invisible
  double transmittanceVelocity = 0.0;  // per millisecond; 0 = no motion
  double transmittanceTarget = 0.0;
  int32_t scrollMinX = 0;
  int32_t scrollMinY = 0;
  int32_t scrollMaxX = 0;
  int32_t scrollMaxY = 0;
  uint8_t historyCaptured = 0;  // the layer's text went into the text history
  uint8_t scaleOn = 0;
  double scaleX = 0.0;  // 1.0 = none
  double scaleY = 0.0;
  int32_t scaleCentreX = 0;  // in image pixels
  int32_t scaleCentreY = 0;
  uint8_t scaleMotion = 0;
  double scaleVelocityX = 0.0;
  double scaleVelocityY = 0.0;
  double scaleTargetX = 0.0;
  double scaleTargetY = 0.0;
  Image scaledImage;  // composition cache of the scaled main image, and its key
  uint8_t scaledKeyScaleOn = 0;
  double scaledKeyScaleX = 0.0;
  double scaledKeyScaleY = 0.0;
  int32_t scaledKeyCentreX = 0;
  int32_t scaledKeyCentreY = 0;
  double rotationAngle = 0.0;  // pi/1000 radians (2000 = one turn)
  int32_t rotationCentreX = 0;
  int32_t rotationCentreY = 0;
  int32_t rotationMotion = 0;  // 0 none, 1 turn to the target, other values turn without end
  double rotationVelocity = 0.0;  // angle units per millisecond
  int32_t rotationTarget = 0;
  Image rotatedImage;  // composition cache of the rotated image, and its key
  double rotatedKeyAngle = 0.0;
  int32_t rotatedKeyCentreX = 0;
  int32_t rotatedKeyCentreY = 0;
  double rotatedOffsetX = 0.0;  // where the cached image is drawn, from the layer position
  double rotatedOffsetY = 0.0;
  uint8_t spritesIgnoreTransmittance = 0;
  std::array<uint8_t, kLayerSaveHeaderSize> saveHeader{};  // the layer's save and restore buffer

  // The sprite-limit box was shown and the layer has had no room since.
  uint8_t spriteLimitReported = 0;
};

struct GraphicLayerList {
  GraphicLayerList() = default;
  ~GraphicLayerList();  // clears the list
  GraphicLayerList(const GraphicLayerList&) = delete;
  GraphicLayerList& operator=(const GraphicLayerList&) = delete;

  GraphicLayer* first = nullptr;  // ascending by number
  GraphicLayer* last = nullptr;
  WindowRect dirty;  // empty = nothing to compose
  float viewOffsetX = 0.0f;  // set by the screen shakes
  float viewOffsetY = 0.0f;
  float viewOffsetZ = 0.0f;
  uint8_t captureRequest = 0;  // the next GPU update also copies the frame out
  uint32_t driftTime = 0;      // ms gathered since the particles last drifted
  int32_t driftCountdown = 0;  // frames until they drift again
  std::unique_ptr<Image> snapshot;  // composition of the lowest layers, or none
  int32_t snapshotNumber = 0;       // the snapshot covers the layers numbered up to this
  // A running transition's mask layer: owned by the transition, drawn by the
  // GPU composition above every layer, never one of the list's layers (so
  // never found by number, changed by a script or saved).
  GraphicLayer* maskLayer = nullptr;
};

// Engine code that keeps pointers to layers registers here: every layer is
// announced before it is freed (deleted, or its list cleared), under the lock.
using GraphicLayerDeleteWatcher = void (*)(void* context, GraphicLayer& layer);
void GraphicLayerDeleteWatchAdd(GraphicLayerDeleteWatcher watcher, void* context);
void GraphicLayerDeleteWatchRemove(GraphicLayerDeleteWatcher watcher, void* context);

// ---- the list ----
// A new layer numbered `number`, linked after the layers of its number and
// before the first greater one. It does not look for an existing one. Null
// when it cannot be made (nothing linked).
GraphicLayer* GraphicLayerCreate(GraphicLayerList& list, int32_t number);
// The first layer with the number, or null. Takes no lock: game thread only.
GraphicLayer* GraphicLayerFind(const GraphicLayerList& list, int32_t number);
// Deletes the first layer with the number: every sprite of the list showing
// its image loses its source, watchers are told, the layer is unlinked and freed.
bool GraphicLayerDelete(GraphicLayerList& list, int32_t number);
// Deletes every layer.
void GraphicLayerListClear(GraphicLayerList& list);
bool GraphicLayerListWorkImageInUse(const GraphicLayerList& list);
bool GraphicLayerListSnapshotFree(GraphicLayerList& list);
// The union with the rectangle (an empty one adds nothing). No lock of its
// own: callers hold it.
void DirtyRectAdd(GraphicLayerList& list, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The whole screen. No lock of its own.
void DirtyRectAll(GraphicLayerList& list);
// Deletes, in every layer, every sprite whose choice tag is at least n (no compaction).
bool SpriteDeleteFromNumber(GraphicLayerList& list, int32_t n);

// ---- a layer ----
// Sets the visibility and invalidates the layer; returns the new value.
uint8_t GraphicLayerShow(GraphicLayer& layer, uint8_t visible);
bool GraphicLayerMove(GraphicLayer& layer, int32_t x, int32_t y);
// Marks what the layer covers (the whole screen) and its visible sprites.
bool GraphicLayerInvalidate(GraphicLayer& layer);
// Loads the main image from a file (the load runs outside the lock, the
// picture moves in under it). The load's result.
bool GraphicLayerLoadFile(GraphicLayer& layer, std::string_view name);
bool GraphicLayerLoadFileWithMask(GraphicLayer& layer, std::string_view name, std::string_view maskName);
// Clears the use-work-image flag and keeps a work image of that size, or makes
// one. No lock: the caller holds it.
bool GraphicLayerWorkImagePrepare(GraphicLayer& layer, int32_t width, int32_t height);
// Puts the sprite into the first free slot, else after the last one. At the
// limit of 1000 the sprite is not stored but freed, and the layer shows the
// "Sprite Out of Limit" box once until it has room again. The sprite stored,
// or null.
Sprite* GraphicLayerSpriteAdd(GraphicLayer& layer, std::unique_ptr<Sprite> sprite);
bool GraphicLayerSpriteContains(const GraphicLayer& layer, const Sprite* sprite);
// Takes the sprite out of its slot, marks its place, frees it, compacts the slots.
bool GraphicLayerSpriteDelete(GraphicLayer& layer, Sprite* sprite);
// As delete, but the sprite is handed back; null when it is not in the layer.
std::unique_ptr<Sprite> GraphicLayerSpriteRemove(GraphicLayer& layer, Sprite* sprite);
// Frees every sprite (each marked) and empties the slots.
bool GraphicLayerSpritesClear(GraphicLayer& layer);

// Where a sprite of the layer stands on the screen.
WindowRect SpriteScreenRect(const GraphicLayer& layer, const Sprite& sprite);
