// A sprite: one item shown inside a graphic layer. A frame of an image with
// its own animation, a rasterised text glyph, a glyph of the graphic or of
// the original font, an image of its own, or an empty line marker of the text
// layout. The record, the operations that bind it to what it shows, and the
// frame animation by sequences of frame items.
//
// None of these operations takes the screen lock: callers that touch sprites
// of a shown layer hold gScreenLock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "platform/window/messages.h"

struct GraphicLayer;

enum SpriteKind : uint32_t {
  kSpriteImageFrame = 0,   // a frame of any image (particles, state sprites, icons)
  kSpriteLayerFrame = 1,   // a frame of a layer's main image (sprite commands, mode icons)
  kSpriteTextGlyph = 3,    // a rasterised glyph of one character or of a string; owns it
  kSpriteOriginalGlyph = 4,  // glyph n of the original font, tinted with the text colour
  kSpriteGraphicGlyph = 5,   // glyph n of the graphic font
  kSpriteOwnImage = 6,     // an image made for this sprite (a save-slot thumbnail); owns it
  kSpriteLineMarker = 7,   // where the text layout broke a line: no image, never drawn
};

// Motion modes: 0 and 1 still; 2 and 6 loop forward; 3 and 7 loop backward;
// 4 once forward; 5 once backward; 102 to 107 as 2 to 7 but carrying the
// lateness into the next frame's time. Any other value is still.
constexpr int64_t kSpriteHold = 0x7FFFFFFF;  // time left of a sprite that holds its frame
constexpr int32_t kSpriteCharacterSize = 3;
constexpr uint32_t kSpriteDefaultColour = 0xFFFFFFFFu;  // shadow and border: the global default

struct Sprite {
  uint8_t visible = 0;  // 1 = drawn and counted in dirty rectangles
  int32_t x = 0;        // top-left corner in the layer
  int32_t y = 0;
  int32_t width = 0;  // size of the shown frame
  int32_t height = 0;
  WindowRect sourceRect;  // the part of the source image shown
  // Milliseconds until the next frame, kSpriteHold when holding. Counted in
  // 64 bits: it runs down while a sprite holds and must never wrap.
  int64_t timeLeft = 0;
  // What is drawn. Owned by someone else unless it is ownedImage.
  Image* sourceImage = nullptr;
  uint32_t motionMode = 0;
  uint32_t kind = kSpriteImageFrame;
  GraphicLayer* layer = nullptr;  // the layer whose slot holds the sprite
  uint32_t commandNumber = 0;     // number given by the sprite commands
  uint8_t commandSprite = 0;      // 1 when made by the sprite commands
  int32_t choiceTag = 0;          // 0, or 1 and 2 on the sprites of the choice engine
  uint8_t paused = 0;             // non-zero stops the time-driven animation
  char character[kSpriteCharacterSize] = {};  // a text glyph's one character (one or two bytes, NUL)
  std::optional<std::string> text;            // a string glyph's whole text (CP932)
  int32_t fontNumber = 0;  // font slot of a text glyph; glyph number of a font glyph
  uint32_t textColour = 0;  // 0x00RRGGBB
  int32_t effect = 0;       // below 1: the default effect
  uint32_t shadowColour = 0;  // 0x00RRGGBB; kSpriteDefaultColour = the default
  uint32_t borderColour = 0;
  double velocityX = 0.0;  // drift in pixels per millisecond (particles)
  double velocityY = 0.0;
  double exactX = 0.0;  // unrounded position while drifting
  double exactY = 0.0;
  int32_t sequence = 0;  // sequence of the source's frame table; -1 for explicit items
  int32_t frameIndex = 0;
  std::vector<FrameItem> items;  // the sprite's own copy of its frame sequence

  // The glyph or picture the sprite owns (kinds 3 and 6); sourceImage then
  // points at it.
  std::unique_ptr<Image> ownedImage;
  // 1 on a copy made by SpriteCopy: it shows its original's image and must
  // not outlive the original.
  uint8_t borrowed = 0;

  int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
};

// Every field back to zero; what the sprite owned is freed.
void SpriteInit(Sprite& sprite);

// Binds the sprite to sequence `sequence` of the image's frame table. False,
// and nothing changed, for a null image or a sequence the table lacks. The
// kind is left to the caller.
bool SpriteSetImage(Sprite& sprite, Image* image, int32_t sequence, int32_t x, int32_t y, uint32_t motionMode,
                    uint8_t visible);
// The same with explicit items (sequence -1); the items are copied only when
// the image is not null.
bool SpriteSetFrames(Sprite& sprite, Image* image, int32_t x, int32_t y, uint32_t motionMode, uint8_t visible,
                     std::span<const FrameItem> items);
// A glyph of the first character of text (two bytes for a double-byte
// character), rendered by the font; kind 3. False for a null text.
bool SpriteSetTextChar(Sprite& sprite, const char* text, int32_t x, int32_t y, int32_t fontNumber,
                       uint32_t textColour, int32_t effect, uint32_t shadowColour, uint32_t borderColour);
// A glyph of the whole text (a single space for a null text); kind 3.
bool SpriteSetTextString(Sprite& sprite, const char* text, int32_t x, int32_t y, int32_t fontNumber,
                         uint32_t textColour, int32_t effect, uint32_t shadowColour, uint32_t borderColour);
// Glyph n of the graphic font (sequence n of gGraphicFontImage); kind 5.
bool SpriteSetGraphicGlyph(Sprite& sprite, int32_t glyph, int32_t x, int32_t y);
// Glyph n of the original font, tinted with the text colour; kind 4.
bool SpriteSetOriginalGlyph(Sprite& sprite, int32_t glyph, int32_t x, int32_t y, uint32_t textColour,
                            int32_t effect, uint32_t shadowColour, uint32_t borderColour);
// Gives the sprite an image of its own (a glyph, a thumbnail): the old one is
// freed, the sprite shows the whole new image. A null image leaves it showing
// nothing.
void SpriteOwnedImageSet(Sprite& sprite, std::unique_ptr<Image> image);

// Copies every field into destination (whose own things are freed first).
// The items are copied; the image is not: the copy shows the original's and
// is marked borrowed, so it must be dropped before the original is.
void SpriteCopy(Sprite& destination, const Sprite& source);
// Adds the sprite's rectangle on screen to its layer list's dirty rectangle.
void SpriteInvalidate(const Sprite& sprite);
// Frees what the sprite owns: its own image, the text, the items.
void SpriteRelease(Sprite& sprite);

// The items of sequence n of the image's frame table; false when it has none.
bool SequenceItemsOf(const Image& image, int32_t sequence, std::vector<FrameItem>& items);

// Frame animation.
// Applies the current item: a frame shows, a jump or a switch of sequence is
// followed until a frame is reached. A jump out of range or a chain of jumps
// and switches that never reaches a frame holds the frame shown. False when
// there are no items.
bool SpriteFrameApply(Sprite& sprite);
// Steps the index by the motion mode; false when it cannot step (still, fewer
// than two items, the end of a once mode, which then holds).
bool SpriteFrameNext(Sprite& sprite);
// Starts the motion: the first (or, backwards once, the last) item, passing
// over items without time. Always true.
bool SpriteMotionStart(Sprite& sprite);
// After the time ran out: steps on until an item with time. False for a still
// sprite or one with fewer than two items; true otherwise.
bool SpriteAnimationAdvance(Sprite& sprite);
// One frame's time for the sprite: the time left runs down by elapsedMs and,
// once it has run out, the animation advances. True when the shown frame may
// have changed (the caller invalidates the sprite). Still or paused sprites
// keep their time.
bool SpriteFrameTimeStep(Sprite& sprite, uint32_t elapsedMs);
