// Binding sprites to what they show, copying and releasing them.
#include "graphics/sprite.h"

#include <cstring>
#include <utility>

#include "graphics/graphic_layer.h"
#include "graphics/sprite_glyph.h"
#include "platform/system/codepage.h"

namespace {

// The items of one sequence of a frame table, or none when it has no such
// sequence (or the table's bounds for it are broken).
bool SequenceItems(const Image& image, int32_t sequence, std::span<const FrameItem>& out) {
  // The result is a view into the table's own items, so it is good only while the image and its
  // table stay unchanged. A sequence of length 0 that fits is a success with an empty view.
  const FrameTable& table = image.frameTable;
  // The sign test has to come before the cast to size_t, which would turn -1 into a huge index.
  if (sequence < 0 || sequence >= table.sequenceCount) return false;
  const size_t index = static_cast<size_t>(sequence);
  // The count and the two arrays are separate fields that may disagree, so the index is checked
  // against each of them.
  if (index >= table.sequenceStarts.size() || index >= table.sequenceLengths.size()) return false;
  const int64_t start = table.sequenceStarts[index];
  const int64_t length = table.sequenceLengths[index];
  // The sum is made in 64 bits, so it cannot wrap past the test. With 10 items, start 8 and length
  // 2 pass (10), while length 3 gives 11 and is refused.
  if (start < 0 || length < 0 || start + length > static_cast<int64_t>(table.items.size())) return false;
  out = std::span<const FrameItem>(table.items).subspan(static_cast<size_t>(start), static_cast<size_t>(length));
  return true;
}

// The sprite stops showing an image of its own (it is about to show another).
void OwnedImageDrop(Sprite& sprite) {
  if (!sprite.ownedImage) return;
  // Cleared before the image is freed, or sourceImage would be left dangling. A source that
  // belongs to someone else is kept.
  if (sprite.sourceImage == sprite.ownedImage.get()) sprite.sourceImage = nullptr;
  sprite.ownedImage.reset();
}

// Has to run before the glyph is rendered: the rasteriser reads the effect and the colours from
// the sprite, not from arguments.
void TextStyleSet(Sprite& sprite, int32_t x, int32_t y, int32_t fontNumber, uint32_t textColour, int32_t effect,
                  uint32_t shadowColour, uint32_t borderColour) {
  sprite.x = x;
  sprite.y = y;
  sprite.fontNumber = fontNumber;
  sprite.textColour = textColour;
  sprite.effect = effect;
  sprite.shadowColour = shadowColour;
  sprite.borderColour = borderColour;
}

// Shows the items of image from the first one on.
void Bind(Sprite& sprite, Image* image, int32_t sequence, std::vector<FrameItem> items, int32_t x, int32_t y,
          uint32_t motionMode, uint8_t visible) {
  // Binding the sprite to the image it already owns must not free that image. Any other image,
  // null included, replaces it.
  if (image != sprite.ownedImage.get()) OwnedImageDrop(sprite);
  sprite.borrowed = 0;
  sprite.sourceImage = image;
  sprite.x = x;
  sprite.y = y;
  sprite.sequence = sequence;
  sprite.frameIndex = 0;
  sprite.timeLeft = 0;
  // The list arrives by value, so it is complete before the sprite's old items go, even if it was
  // copied from them.
  sprite.items = std::move(items);
  sprite.motionMode = motionMode;
  // Needs the image, items, index and mode set above. Modes 4, 5, 104 and 105 choose their own
  // first index (5 with 4 items starts at 3); the others start from the 0 set here.
  SpriteMotionStart(sprite);
  sprite.visible = visible;
}

}  // namespace

// Unlike the view it is made from, the copy does not depend on the table afterwards. On failure
// the caller's vector is left as it was.
bool SequenceItemsOf(const Image& image, int32_t sequence, std::vector<FrameItem>& items) {
  std::span<const FrameItem> found;
  if (!SequenceItems(image, sequence, found)) return false;
  items.assign(found.begin(), found.end());
  return true;
}

// The layer pointer is cleared too, and SpriteInvalidate does nothing without it, so a shown
// sprite has to be invalidated before this call.
void SpriteInit(Sprite& sprite) { sprite = Sprite(); }

bool SpriteSetImage(Sprite& sprite, Image* image, int32_t sequence, int32_t x, int32_t y, uint32_t motionMode,
                    uint8_t visible) {
  std::span<const FrameItem> items;
  // Every check is made before Bind, which is what keeps a refused call from changing the sprite.
  if (image == nullptr || !SequenceItems(*image, sequence, items)) return false;
  Bind(sprite, image, sequence, std::vector<FrameItem>(items.begin(), items.end()), x, y, motionMode, visible);
  return true;
}

bool SpriteSetFrames(Sprite& sprite, Image* image, int32_t x, int32_t y, uint32_t motionMode, uint8_t visible,
                     std::span<const FrameItem> items) {
  // With a null image the list stays empty, so there is nothing to apply and the motion start ends
  // by holding.
  std::vector<FrameItem> copy;
  if (image != nullptr) copy.assign(items.begin(), items.end());
  Bind(sprite, image, -1, std::move(copy), x, y, motionMode, visible);
  return true;
}

bool SpriteSetTextChar(Sprite& sprite, const char* text, int32_t x, int32_t y, int32_t fontNumber,
                       uint32_t textColour, int32_t effect, uint32_t shadowColour, uint32_t borderColour) {
  if (text == nullptr) return false;
  // Wipes a second byte left by an earlier character and keeps the array ending in NUL, since the
  // renderer reads it as a C string.
  std::memset(sprite.character, 0, sizeof sprite.character);
  sprite.character[0] = text[0];
  // The second byte is taken only after a lead byte and only if the text goes on. "AB" stores just
  // "A", and a lead byte at the very end is stored alone.
  if (CodePageIsLeadByte(text[0]) && text[1] != '\0') sprite.character[1] = text[1];
  TextStyleSet(sprite, x, y, fontNumber, textColour, effect, shadowColour, borderColour);
  SpriteGlyphRenderChar(fontNumber, sprite);
  sprite.kind = kSpriteTextGlyph;
  return true;
}

bool SpriteSetTextString(Sprite& sprite, const char* text, int32_t x, int32_t y, int32_t fontNumber,
                         uint32_t textColour, int32_t effect, uint32_t shadowColour, uint32_t borderColour) {
  // Stored before the render call, which takes the string from this field.
  sprite.text = std::string(text != nullptr ? text : " ");
  TextStyleSet(sprite, x, y, fontNumber, textColour, effect, shadowColour, borderColour);
  SpriteGlyphRenderString(fontNumber, sprite);
  sprite.kind = kSpriteTextGlyph;
  return true;
}

bool SpriteSetGraphicGlyph(Sprite& sprite, int32_t glyph, int32_t x, int32_t y) {
  // The glyph number serves as the sequence number. Mode 0 keeps the glyph still unless its frame
  // item names a mode of its own, which SpriteFrameApply would then take over.
  SpriteSetImage(sprite, &gGraphicFontImage, glyph, x, y, 0, 1);
  sprite.fontNumber = glyph;
  // Set here because binding leaves the kind alone.
  sprite.kind = kSpriteGraphicGlyph;
  return true;
}

bool SpriteSetOriginalGlyph(Sprite& sprite, int32_t glyph, int32_t x, int32_t y, uint32_t textColour,
                            int32_t effect, uint32_t shadowColour, uint32_t borderColour) {
  SpriteSetImage(sprite, &gOriginalFontImage, glyph, x, y, 0, 1);
  sprite.textColour = textColour;
  sprite.effect = effect;
  sprite.shadowColour = shadowColour;
  sprite.borderColour = borderColour;
  sprite.fontNumber = glyph;
  sprite.kind = kSpriteOriginalGlyph;
  return true;
}

void SpriteOwnedImageSet(Sprite& sprite, std::unique_ptr<Image> image) {
  OwnedImageDrop(sprite);
  sprite.borrowed = 0;
  sprite.ownedImage = std::move(image);
  // Read from ownedImage, because the parameter is null once it has been moved from.
  sprite.sourceImage = sprite.ownedImage.get();
  const int32_t width = sprite.ownedImage ? sprite.ownedImage->width : 0;
  const int32_t height = sprite.ownedImage ? sprite.ownedImage->height : 0;
  sprite.width = width;
  sprite.height = height;
  // The whole picture is shown: a 120 x 24 glyph gives {0, 0, 120, 24}, and a null image gives an
  // empty rectangle.
  sprite.sourceRect = {0, 0, width, height};
}

void SpriteCopy(Sprite& destination, const Sprite& source) {
  // Copying a sprite onto itself would free its image, text and items before they could be read.
  if (&destination == &source) return;
  // Comes before the assignments, because the release judges by the destination's old kind and
  // source image. It also leaves ownedImage empty, so the copy owns no picture.
  SpriteRelease(destination);
  destination.visible = source.visible;
  destination.x = source.x;
  destination.y = source.y;
  destination.width = source.width;
  destination.height = source.height;
  destination.sourceRect = source.sourceRect;
  destination.timeLeft = source.timeLeft;
  destination.sourceImage = source.sourceImage;
  destination.motionMode = source.motionMode;
  destination.kind = source.kind;
  // The copy names the source's layer, so invalidating it marks that layer's list until the field
  // is changed.
  destination.layer = source.layer;
  destination.commandNumber = source.commandNumber;
  destination.commandSprite = source.commandSprite;
  destination.choiceTag = source.choiceTag;
  destination.paused = source.paused;
  std::memcpy(destination.character, source.character, sizeof destination.character);
  destination.text = source.text;
  destination.fontNumber = source.fontNumber;
  destination.textColour = source.textColour;
  destination.effect = source.effect;
  destination.shadowColour = source.shadowColour;
  destination.borderColour = source.borderColour;
  destination.velocityX = source.velocityX;
  destination.velocityY = source.velocityY;
  destination.exactX = source.exactX;
  destination.exactY = source.exactY;
  destination.sequence = source.sequence;
  destination.frameIndex = source.frameIndex;
  destination.items = source.items;
  destination.borrowed = 1;
}

// The rectangle comes from the sprite as it stands at the call. To repaint the place a sprite
// leaves, call this before moving it and again afterwards.
void SpriteInvalidate(const Sprite& sprite) {
  const GraphicLayer* layer = sprite.layer;
  if (layer == nullptr || layer->list == nullptr) return;
  const WindowRect rect = SpriteScreenRect(*layer, sprite);
  DirtyRectAdd(*layer->list, rect.left, rect.top, rect.right, rect.bottom);
}

void SpriteRelease(Sprite& sprite) {
  // The two kinds are tested as well as the pointer because a borrowed copy of a glyph has no
  // ownedImage, yet its source belongs to the original and must be let go. Shared images, such as
  // the font images, stay bound.
  if (sprite.kind == kSpriteTextGlyph || sprite.kind == kSpriteOwnImage || sprite.sourceImage == sprite.ownedImage.get())
    sprite.sourceImage = nullptr;
  sprite.ownedImage.reset();
  sprite.text.reset();
  sprite.items.clear();
  // Clearing alone keeps the vector's capacity; this asks for the memory back.
  sprite.items.shrink_to_fit();
}
