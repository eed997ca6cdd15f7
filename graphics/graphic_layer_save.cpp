// Writing a graphic layer into a save file and rebuilding it from one.
#include "graphics/graphic_layer_save.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "graphics/little_endian.h"
#include "shell/screen_lock.h"

namespace {

// Header fields, by position.
enum HeaderField : size_t {
  // Byte offsets into the 280-byte header. A name that stands for several values marks the first
  // of them, and the code adds 4 or 8 for the next: kHeaderTextArea at 60 holds four 32-bit words
  // up to 75, so the key-wait icon starts at 76. HeaderFill and HeaderApply both use these
  // offsets, so moving one changes how existing saves are read.
  kHeaderSize = 0,
  kHeaderEnd = 4,
  kHeaderNumber = 8,
  kHeaderKind = 12,
  kHeaderX = 32,
  kHeaderY = 36,
  kHeaderVisible = 40,
  kHeaderFont = 44,
  kHeaderTextColour = 48,
  kHeaderCursorX = 52,
  kHeaderCursorY = 56,
  kHeaderTextArea = 60,
  kHeaderKeyWaitIcon = 76,
  kHeaderName = 92,
  kHeaderMaskName = 100,
  kHeaderRecords = 108,
  kHeaderRecordCount = 112,
  kHeaderTransmittance = 116,
  kHeaderHistory = 120,
  kHeaderEffect = 124,
  kHeaderShadow = 128,
  kHeaderBorder = 132,
  kHeaderScrollState = 136,
  kHeaderScrollVelocity = 144,
  kHeaderScaleOn = 160,
  kHeaderScale = 168,
  kHeaderScaleCentre = 184,
  kHeaderScaleMotion = 192,
  kHeaderScaleVelocity = 200,
  kHeaderScaleTarget = 216,
  kHeaderAngle = 232,
  kHeaderRotationCentre = 240,
  kHeaderRotationMotion = 248,
  kHeaderRotationVelocity = 256,
  kHeaderRotationTarget = 264,
  kHeaderOrigin = 268,
};

// Sprite record fields, by position.
enum RecordField : size_t {
  // Byte offsets into one sprite record, used by RecordFill when writing and by RecordRead and
  // SpriteRestore when reading. Rectangles take four words, texts and items a position and a
  // length. Bytes the writer does not set stay 0, because GraphicLayerSave starts each record from
  // a zeroed array.
  kRecordSize = 0,
  kRecordKind = 8,
  kRecordVisible = 12,
  kRecordRect = 16,
  kRecordSource = 32,
  kRecordTimeLeft = 48,
  kRecordSourceLayer = 52,
  kRecordMotion = 56,
  kRecordCharacter = 60,
  kRecordFont = 64,
  kRecordTextColour = 68,
  kRecordSequence = 72,
  kRecordFrameIndex = 76,
  kRecordChoiceTag = 80,
  kRecordText = 84,
  kRecordCommandNumber = 92,
  kRecordCommandSprite = 96,
  kRecordEffect = 100,
  kRecordShadow = 104,
  kRecordBorder = 108,
  kRecordItems = 112,
};

// A stored position: the integer part, the nearest i32 for one out of range.
int32_t Truncate(double value) {
  // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
  // where converting it is undefined. For the rest, -3.7 gives -3 and 1e12 gives INT32_MAX.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// Saturates instead of wrapping: 5000000000 becomes 2147483647, where a plain cast would give an
// unrelated smaller number.
int32_t Clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

void PutI32(uint8_t* p, int32_t v) { PutLe32(p, static_cast<uint32_t>(v)); }

// The header fields that come from the layer; positions, lengths and the end
// are left 0.
void HeaderFill(const GraphicLayer& layer, uint8_t* h) {
  // The target is the layer's own reused buffer, so positions left from an earlier save or restore
  // must be cleared. A layer without a file name then keeps position 0 and length 0, which
  // SaveView::Text reads as an absent text.
  std::memset(h, 0, kLayerSaveHeaderSize);
  PutLe32(h + kHeaderSize, kLayerSaveHeaderSize);
  PutI32(h + kHeaderNumber, layer.number);
  PutI32(h + kHeaderKind, layer.image.kind);
  PutI32(h + kHeaderX, Truncate(layer.x));
  PutI32(h + kHeaderY, Truncate(layer.y));
  h[kHeaderVisible] = layer.visible;
  PutI32(h + kHeaderFont, layer.fontNumber);
  PutLe32(h + kHeaderTextColour, layer.textColour);
  PutI32(h + kHeaderCursorX, layer.cursorX);
  PutI32(h + kHeaderCursorY, layer.cursorY);
  PutI32(h + kHeaderTextArea, layer.textArea.left);
  PutI32(h + kHeaderTextArea + 4, layer.textArea.top);
  PutI32(h + kHeaderTextArea + 8, layer.textArea.right);
  PutI32(h + kHeaderTextArea + 12, layer.textArea.bottom);
  PutI32(h + kHeaderKeyWaitIcon, layer.keyWaitIconPosition);
  PutI32(h + kHeaderKeyWaitIcon + 4, layer.keyWaitIconX);
  PutI32(h + kHeaderKeyWaitIcon + 8, layer.keyWaitIconY);
  // While a fade runs, the layer is saved as it will stand at its end.
  PutI32(h + kHeaderTransmittance,
         Truncate(layer.transmittanceVelocity != 0.0 ? layer.transmittanceTarget : layer.transmittance));
  h[kHeaderHistory] = layer.historyCaptured;
  PutI32(h + kHeaderEffect, layer.effect);
  PutLe32(h + kHeaderShadow, layer.shadowColour);
  PutLe32(h + kHeaderBorder, layer.borderColour);
  PutI32(h + kHeaderScrollState, layer.scrollState);
  PutLeF64(h + kHeaderScrollVelocity, layer.scrollVelocityX);
  PutLeF64(h + kHeaderScrollVelocity + 8, layer.scrollVelocityY);
  h[kHeaderScaleOn] = layer.scaleOn;
  PutLeF64(h + kHeaderScale, layer.scaleX);
  PutLeF64(h + kHeaderScale + 8, layer.scaleY);
  PutI32(h + kHeaderScaleCentre, layer.scaleCentreX);
  PutI32(h + kHeaderScaleCentre + 4, layer.scaleCentreY);
  h[kHeaderScaleMotion] = layer.scaleMotion;
  PutLeF64(h + kHeaderScaleVelocity, layer.scaleVelocityX);
  PutLeF64(h + kHeaderScaleVelocity + 8, layer.scaleVelocityY);
  PutLeF64(h + kHeaderScaleTarget, layer.scaleTargetX);
  PutLeF64(h + kHeaderScaleTarget + 8, layer.scaleTargetY);
  PutLeF64(h + kHeaderAngle, layer.rotationAngle);
  PutI32(h + kHeaderRotationCentre, layer.rotationCentreX);
  PutI32(h + kHeaderRotationCentre + 4, layer.rotationCentreY);
  PutI32(h + kHeaderRotationMotion, layer.rotationMotion);
  PutLeF64(h + kHeaderRotationVelocity, layer.rotationVelocity);
  PutI32(h + kHeaderRotationTarget, layer.rotationTarget);
  PutI32(h + kHeaderOrigin, layer.originX);
  PutI32(h + kHeaderOrigin + 4, layer.originY);
}

// Appends the text and its NUL; the position and the length with the NUL.
std::pair<uint32_t, uint32_t> AppendText(SaveByteWriter& file, const std::string& text) {
  // The position is taken before the append so that it points at the first character. "bg.bmp"
  // written at 500 returns 500 and 7, and the next block starts at 507. The NUL counts in the
  // length because the reader looks for it inside that length.
  const auto position = static_cast<uint32_t>(file.Position());
  file.Append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  file.AppendZeros(1);
  return {position, static_cast<uint32_t>(std::min<uint64_t>(text.size() + 1, UINT32_MAX))};
}

// The number of the layer whose main image the sprite shows, or -1.
int32_t SourceLayerNumber(const GraphicLayer& layer, const Sprite& sprite) {
  // A pointer means nothing in a later run, so the link is saved as a layer number. The source is
  // recognised by the address of its main image; an image that belongs to no layer of the list
  // gives -1, and SourceLayerImage turns that back into no source.
  if (sprite.sourceImage == nullptr) return -1;
  // A layer outside a list has no neighbours to search, so the one source it can name is itself.
  if (layer.list == nullptr) return &layer.image == sprite.sourceImage ? layer.number : -1;
  for (const GraphicLayer* other = layer.list->first; other != nullptr; other = other->next)
    if (&other->image == sprite.sourceImage) return other->number;
  return -1;
}

void RecordFill(const GraphicLayer& layer, const Sprite& sprite, uint32_t textPosition, uint32_t textLength,
                uint32_t itemsPosition, uint32_t itemsLength, uint8_t* r) {
  // Fills all but the record's size, which the caller writes for empty slots as well. A position
  // and length of 0 mean that the sprite has no text or no items.
  PutLe32(r + kRecordKind, sprite.kind);
  r[kRecordVisible] = sprite.visible;
  PutI32(r + kRecordRect, sprite.x);
  PutI32(r + kRecordRect + 4, sprite.y);
  PutI32(r + kRecordRect + 8, sprite.width);
  PutI32(r + kRecordRect + 12, sprite.height);
  PutI32(r + kRecordSource, sprite.sourceRect.left);
  PutI32(r + kRecordSource + 4, sprite.sourceRect.top);
  PutI32(r + kRecordSource + 8, sprite.sourceRect.right);
  PutI32(r + kRecordSource + 12, sprite.sourceRect.bottom);
  PutI32(r + kRecordTimeLeft, Clamp32(sprite.timeLeft));
  PutI32(r + kRecordSourceLayer, SourceLayerNumber(layer, sprite));
  PutLe32(r + kRecordMotion, sprite.motionMode);
  // Two bytes of the character are stored without a terminator; SpriteRestore puts the NUL back as
  // the third.
  r[kRecordCharacter] = static_cast<uint8_t>(sprite.character[0]);
  r[kRecordCharacter + 1] = static_cast<uint8_t>(sprite.character[1]);
  PutI32(r + kRecordFont, sprite.fontNumber);
  PutLe32(r + kRecordTextColour, sprite.textColour);
  PutI32(r + kRecordSequence, sprite.sequence);
  PutI32(r + kRecordFrameIndex, sprite.frameIndex);
  PutI32(r + kRecordChoiceTag, sprite.choiceTag);
  PutLe32(r + kRecordText, textPosition);
  PutLe32(r + kRecordText + 4, textLength);
  PutLe32(r + kRecordCommandNumber, sprite.commandNumber);
  r[kRecordCommandSprite] = sprite.commandSprite;
  PutI32(r + kRecordEffect, sprite.effect);
  PutLe32(r + kRecordShadow, sprite.shadowColour);
  PutLe32(r + kRecordBorder, sprite.borderColour);
  PutLe32(r + kRecordItems, itemsPosition);
  PutLe32(r + kRecordItems + 4, itemsLength);
}

void ItemBytes(const FrameItem& item, uint8_t* p) {
  // The order of these eight words is the stored format, and ItemRead must list them in the same
  // order. Word i lies at byte 4 * i, so the duration is at 16 and the item kind at 28.
  const int32_t words[8] = {item.x, item.y, item.w, item.h, item.duration, item.motionMode, item.reserved, item.itemKind};
  for (int i = 0; i < 8; ++i) PutI32(p + 4 * i, words[i]);
}

FrameItem ItemRead(const uint8_t* p) {
  return {LeI32(p), LeI32(p + 4), LeI32(p + 8), LeI32(p + 12), LeI32(p + 16), LeI32(p + 20), LeI32(p + 24),
          LeI32(p + 28)};
}

}  // namespace

void GraphicLayerSave(GraphicLayer& layer, SaveByteWriter& file) {
  // Held to the end because the slots are walked three times, for texts, items and records. A
  // change in between would leave records with positions that belong to other sprites.
  std::lock_guard lock(gScreenLock);
  const uint64_t start = file.Position();
  // Space for the header, whose positions are known only once the rest is written. The block runs:
  // header, file name, mask name, sprite texts, frame items, records. WriteAt fills in the header
  // at the end, and the stored positions count from the start of the whole save rather than of
  // this block.
  file.AppendZeros(kLayerSaveHeaderSize);
  uint8_t* h = layer.saveHeader.data();
  HeaderFill(layer, h);

  const Image& image = layer.image;
  if (image.fileName) {
    const auto [position, length] = AppendText(file, *image.fileName);
    PutLe32(h + kHeaderName, position);
    PutLe32(h + kHeaderName + 4, length);
  }
  if (image.maskFileName) {
    const auto [position, length] = AppendText(file, *image.maskFileName);
    PutLe32(h + kHeaderMaskName, position);
    PutLe32(h + kHeaderMaskName + 4, length);
  }

  struct Pair {
    uint32_t position = 0;
    uint32_t length = 0;
  };
  // The clamp keeps the loops inside the slots array, whatever slotCount holds. Both tables are
  // indexed by slot, so a null slot or a sprite without text keeps its zero pair.
  const auto count = static_cast<size_t>(std::clamp(layer.slotCount, 0, kLayerSpriteMax));
  std::vector<Pair> texts(count), items(count);
  for (size_t i = 0; i < count; ++i) {
    const Sprite* sprite = layer.slots[i].get();
    if (sprite != nullptr && sprite->text) {
      const auto [position, length] = AppendText(file, *sprite->text);
      texts[i] = {position, length};
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const Sprite* sprite = layer.slots[i].get();
    if (sprite == nullptr || sprite->items.empty()) continue;
    // Taken before the first item is appended, so it is where the run begins. The items of one
    // sprite follow each other without gaps, which lets the reader find item i by multiplication.
    items[i] = {static_cast<uint32_t>(file.Position()),
                static_cast<uint32_t>(std::min<uint64_t>(sprite->items.size() * kFrameItemSize, UINT32_MAX))};
    uint8_t item[kFrameItemSize];
    for (const FrameItem& frame : sprite->items) {
      ItemBytes(frame, item);
      file.Append(item);
    }
  }

  // Written even when no slot is used; a count of 0 then tells the parser to read nothing there.
  PutLe32(h + kHeaderRecords, static_cast<uint32_t>(file.Position()));
  PutI32(h + kHeaderRecordCount, static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    // A null slot still gets a record, with only its size set. Its kind stays 0 and the parser
    // skips it, so the record count can equal the slot count: slots A, null, B give three records,
    // of which two come back.
    uint8_t record[kSpriteSaveRecordSize] = {};
    PutLe32(record + kRecordSize, kSpriteSaveRecordSize);
    if (const Sprite* sprite = layer.slots[i].get())
      RecordFill(layer, *sprite, texts[i].position, texts[i].length, items[i].position, items[i].length, record);
    file.Append(record);
  }

  // Both this end and the positions above must be in the buffer before it is copied over the
  // reserved bytes, as nothing is written to the header afterwards.
  PutLe32(h + kHeaderEnd, static_cast<uint32_t>(file.Position()));
  file.WriteAt(start, layer.saveHeader);
}

namespace {

// Bounds checks on the save image, in 64 bits.
struct SaveView {
  std::span<const uint8_t> bytes;

  bool Holds(uint64_t position, uint64_t length) const {
    // Subtracting after the first test avoids a sum that could wrap. In an image of 1000 bytes,
    // position 990 with length 10 fits and length 11 does not; position 1000 fits only with length
    // 0.
    return position <= bytes.size() && length <= bytes.size() - position;
  }
  // A stored text: absent for position or length 0; otherwise it must lie in
  // the image and end with a NUL inside its length. False when damaged.
  bool Text(uint32_t position, uint32_t length, std::optional<std::string>& text) const {
    text.reset();
    if (position == 0 || length == 0) return true;
    if (!Holds(position, length)) return false;
    const uint8_t* start = bytes.data() + position;
    // The search stops at the stored length, so a text without a NUL is refused rather than read
    // on into the next data. The text ends at the first NUL: length 4 over "abc" and its NUL gives
    // three characters.
    const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, length));
    if (end == nullptr) return false;
    text.emplace(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
    return true;
  }
};

bool RecordRead(const SaveView& view, const uint8_t* r, SpriteSaveRecordRead& record) {
  // The raw bytes are copied, as are the text and items, so the parsed block does not depend on
  // the save image once parsing is over. SpriteRestore decodes the single fields later.
  std::memcpy(record.bytes.data(), r, kSpriteSaveRecordSize);
  if (!view.Text(LeU32(r + kRecordText), LeU32(r + kRecordText + 4), record.text)) return false;
  const uint32_t itemsPosition = LeU32(r + kRecordItems);
  const uint32_t itemsLength = LeU32(r + kRecordItems + 4);
  if (itemsPosition == 0) return true;
  if (!view.Holds(itemsPosition, itemsLength)) return false;
  // Set even when the length is 0, so a record can hold an empty list of items.
  record.hasItems = true;
  // A remainder shorter than one item is dropped. The reserve cannot grow beyond what the image
  // holds, because the whole length was checked first.
  const size_t count = itemsLength / kFrameItemSize;
  record.items.reserve(count);
  for (size_t i = 0; i < count; ++i) record.items.push_back(ItemRead(view.bytes.data() + itemsPosition + i * kFrameItemSize));
  return true;
}

// Whether the image has the planes that drawing it by kind needs.
bool KindFits(const Image& image, int32_t kind) {
  // A filter kind needs no pixels of its own here, so it is accepted for an image without planes.
  // Kinds not listed below are refused, and the layer then keeps the kind it has.
  if (ImageKindIsFilter(kind)) return true;
  switch (kind) {
    case kImageEmpty:
      return true;
    case kImageOpaque:
    case kImageColourKey:
      return image.colourPixels() != nullptr;
    case kImageTransparent:
    case kImageAdditive:
    case kImageSubtractive:
      return image.colourPixels() != nullptr && image.secondPixels() != nullptr;
    default:
      return false;
  }
}

// The header of a block, where a field the block does not hold reads as the
// layer's own value.
struct HeaderRead {
  const uint8_t* h;
  size_t stored;
  // A field counts only when all its bytes are stored. With 268 bytes, the rotation target at 264
  // is read (264 + 4 = 268), while the origin at 268 is not and the layer keeps its own.
  bool Has(size_t position, size_t size) const { return position + size <= stored; }
  void I32(size_t position, int32_t& field) const {
    if (Has(position, 4)) field = LeI32(h + position);
  }
  void U32(size_t position, uint32_t& field) const {
    if (Has(position, 4)) field = LeU32(h + position);
  }
  void U8(size_t position, uint8_t& field) const {
    if (Has(position, 1)) field = h[position];
  }
  void F64(size_t position, double& field) const {
    if (Has(position, 8)) field = LeF64(h + position);
  }
};

// The layer moves, scales or turns, now or in the saved state: its picture
// is then always loaded again.
bool Transformed(int32_t scrollState, uint8_t scaleOn, double angle) {
  return scrollState != 0 || scaleOn == 1 || angle != 0.0;
}

void HeaderApply(GraphicLayer& layer, const HeaderRead& read) {
  // The layer holds doubles but the header holds whole numbers, so each goes through a local. The
  // Has test keeps the local's 0 from replacing the position when the header ends before the
  // field.
  int32_t x = 0, y = 0;
  if (read.Has(kHeaderX, 4)) {
    read.I32(kHeaderX, x);
    layer.x = x;
  }
  if (read.Has(kHeaderY, 4)) {
    read.I32(kHeaderY, y);
    layer.y = y;
  }
  read.U8(kHeaderVisible, layer.visible);
  read.I32(kHeaderFont, layer.fontNumber);
  read.U32(kHeaderTextColour, layer.textColour);
  read.I32(kHeaderCursorX, layer.cursorX);
  read.I32(kHeaderCursorY, layer.cursorY);
  read.I32(kHeaderTextArea, layer.textArea.left);
  read.I32(kHeaderTextArea + 4, layer.textArea.top);
  read.I32(kHeaderTextArea + 8, layer.textArea.right);
  read.I32(kHeaderTextArea + 12, layer.textArea.bottom);
  read.I32(kHeaderKeyWaitIcon, layer.keyWaitIconPosition);
  read.I32(kHeaderKeyWaitIcon + 4, layer.keyWaitIconX);
  read.I32(kHeaderKeyWaitIcon + 8, layer.keyWaitIconY);
  if (read.Has(kHeaderTransmittance, 4)) {
    int32_t transmittance = 0;
    read.I32(kHeaderTransmittance, transmittance);
    // The header has no fade velocity, so a restored layer stands still at the stored value. A
    // fade from 0 to 1000 saved halfway comes back at 1000, with target 1000 and no motion.
    layer.transmittance = transmittance;
    layer.transmittanceTarget = transmittance;
    layer.transmittanceVelocity = 0.0;
  }
  read.U8(kHeaderHistory, layer.historyCaptured);
  read.I32(kHeaderEffect, layer.effect);
  read.U32(kHeaderShadow, layer.shadowColour);
  read.U32(kHeaderBorder, layer.borderColour);
  read.I32(kHeaderScrollState, layer.scrollState);
  read.F64(kHeaderScrollVelocity, layer.scrollVelocityX);
  read.F64(kHeaderScrollVelocity + 8, layer.scrollVelocityY);
  read.U8(kHeaderScaleOn, layer.scaleOn);
  read.F64(kHeaderScale, layer.scaleX);
  read.F64(kHeaderScale + 8, layer.scaleY);
  read.I32(kHeaderScaleCentre, layer.scaleCentreX);
  read.I32(kHeaderScaleCentre + 4, layer.scaleCentreY);
  read.U8(kHeaderScaleMotion, layer.scaleMotion);
  read.F64(kHeaderScaleVelocity, layer.scaleVelocityX);
  read.F64(kHeaderScaleVelocity + 8, layer.scaleVelocityY);
  read.F64(kHeaderScaleTarget, layer.scaleTargetX);
  read.F64(kHeaderScaleTarget + 8, layer.scaleTargetY);
  read.F64(kHeaderAngle, layer.rotationAngle);
  read.I32(kHeaderRotationCentre, layer.rotationCentreX);
  read.I32(kHeaderRotationCentre + 4, layer.rotationCentreY);
  read.I32(kHeaderRotationMotion, layer.rotationMotion);
  read.F64(kHeaderRotationVelocity, layer.rotationVelocity);
  read.I32(kHeaderRotationTarget, layer.rotationTarget);
  read.I32(kHeaderOrigin, layer.originX);
  read.I32(kHeaderOrigin + 4, layer.originY);
}

// The image the sprite of a kind-1 record shows: the main image of the layer
// with the stored number, made when the list lacks it; none for -1.
Image* SourceLayerImage(GraphicLayer& layer, int32_t number) {
  if (number == -1) return nullptr;
  if (layer.list == nullptr) return number == layer.number ? &layer.image : nullptr;
  GraphicLayer* source = GraphicLayerFind(*layer.list, number);
  // Create does not look for an existing layer, so the search has to come first or the number
  // would be linked twice. The new layer is in the list at once, so a later search by number can
  // find it and this image pointer stays with it.
  if (source == nullptr) source = GraphicLayerCreate(*layer.list, number);
  return source != nullptr ? &source->image : nullptr;
}

std::unique_ptr<Sprite> SpriteRestore(GraphicLayer& layer, const SpriteSaveRecordRead& record) {
  const uint8_t* r = record.bytes.data();
  auto sprite = std::make_unique<Sprite>();
  const uint32_t kind = LeU32(r + kRecordKind);
  const int32_t x = LeI32(r + kRecordRect);
  const int32_t y = LeI32(r + kRecordRect + 4);
  const int32_t font = LeI32(r + kRecordFont);
  const uint32_t colour = LeU32(r + kRecordTextColour);
  const int32_t effect = LeI32(r + kRecordEffect);
  const uint32_t shadow = LeU32(r + kRecordShadow);
  const uint32_t border = LeU32(r + kRecordBorder);
  const char character[kSpriteCharacterSize] = {static_cast<char>(r[kRecordCharacter]),
                                                static_cast<char>(r[kRecordCharacter + 1]), '\0'};
  // The setters prepare the sprite for its kind, and the plain assignments after the switch then
  // put the stored values over whatever they chose. Moving those assignments before the switch
  // would let the setters overwrite the saved state.
  switch (kind) {
    case kSpriteLayerFrame:
      sprite->sourceImage = SourceLayerImage(layer, LeI32(r + kRecordSourceLayer));
      break;
    case kSpriteTextGlyph:
      // A stored string takes precedence over the two character bytes, which serve only when the
      // record has no text.
      if (record.text) SpriteSetTextString(*sprite, record.text->c_str(), x, y, font, colour, effect, shadow, border);
      else SpriteSetTextChar(*sprite, character, x, y, font, colour, effect, shadow, border);
      break;
    case kSpriteOriginalGlyph:
      SpriteSetOriginalGlyph(*sprite, font, x, y, colour, effect, shadow, border);
      break;
    case kSpriteGraphicGlyph:
      SpriteSetGraphicGlyph(*sprite, font, x, y);
      break;
    default:
      break;  // no source: kept, but not drawn
  }
  // Every field as it stood, so that the animation goes on where it was.
  sprite->kind = kind;
  sprite->visible = r[kRecordVisible];
  sprite->x = x;
  sprite->y = y;
  sprite->width = LeI32(r + kRecordRect + 8);
  sprite->height = LeI32(r + kRecordRect + 12);
  sprite->sourceRect = {LeI32(r + kRecordSource), LeI32(r + kRecordSource + 4), LeI32(r + kRecordSource + 8),
                        LeI32(r + kRecordSource + 12)};
  sprite->timeLeft = LeI32(r + kRecordTimeLeft);
  sprite->motionMode = LeU32(r + kRecordMotion);
  std::memcpy(sprite->character, character, sizeof character);
  sprite->fontNumber = font;
  sprite->textColour = colour;
  sprite->shadowColour = shadow;
  sprite->borderColour = border;
  sprite->effect = effect;
  sprite->sequence = LeI32(r + kRecordSequence);
  sprite->frameIndex = LeI32(r + kRecordFrameIndex);
  sprite->choiceTag = LeI32(r + kRecordChoiceTag);
  sprite->commandNumber = LeU32(r + kRecordCommandNumber);
  sprite->commandSprite = r[kRecordCommandSprite];
  // Items are kept only by a sprite with a source image. A layer-frame record whose source number
  // is -1 comes back without them.
  if (record.hasItems && sprite->sourceImage != nullptr) sprite->items = record.items;
  // A frame index outside the items starts the sequence again; a sequence
  // below -1 (the sprite's own items) names none.
  if (sprite->frameIndex < 0 || sprite->frameIndex >= sprite->ItemCount()) sprite->frameIndex = 0;
  if (sprite->sequence < -1) sprite->sequence = -1;
  return sprite;
}

}  // namespace

// Reads and checks the whole block without touching a layer, so damage shows before anything on
// the screen changes. On false the block may be partly filled and should not be used.
bool LayerSaveBlockParse(std::span<const uint8_t> saveImage, uint64_t headerPosition, LayerSaveBlock& block) {
  const SaveView view{saveImage};
  block = LayerSaveBlock{};
  // Only the size word is checked at first, since the header's length is not known until it is
  // read.
  if (!view.Holds(headerPosition, 4)) return false;
  const uint8_t* h = saveImage.data() + headerPosition;
  // The stored size decides how much is taken, from 4 to 280 bytes: 400 becomes 280 and the
  // surplus is ignored, 0 becomes 4 and leaves each later field at its default.
  block.headerBytes = std::min<uint64_t>(LeU32(h + kHeaderSize), kLayerSaveHeaderSize);
  if (block.headerBytes < 4) block.headerBytes = 4;
  if (!view.Holds(headerPosition, block.headerBytes)) return false;
  std::memcpy(block.header.data(), h, block.headerBytes);
  const HeaderRead read{block.header.data(), block.headerBytes};
  read.I32(kHeaderNumber, block.number);
  read.U32(kHeaderEnd, block.endPosition);

  uint32_t position = 0, length = 0;
  read.U32(kHeaderName, position);
  read.U32(kHeaderName + 4, length);
  if (!view.Text(position, length, block.fileName)) return false;
  // Cleared again because a header that ends before the mask fields leaves these variables alone;
  // the mask would otherwise take the file name's position.
  position = length = 0;
  read.U32(kHeaderMaskName, position);
  read.U32(kHeaderMaskName + 4, length);
  if (!view.Text(position, length, block.maskFileName)) return false;

  uint32_t recordPosition = 0;
  int32_t count = 0;
  read.U32(kHeaderRecords, recordPosition);
  read.I32(kHeaderRecordCount, count);
  // A negative count passes this test and simply reads no records.
  if (count > kLayerSaveRecordMax) return false;
  uint64_t at = recordPosition;
  for (int32_t i = 0; i < count; ++i) {
    if (!view.Holds(at, kSpriteSaveRecordSize)) return false;
    const uint8_t* r = saveImage.data() + at;
    const uint32_t size = LeU32(r + kRecordSize);
    // A record may be longer than the known layout, and the step uses its stored size to reach the
    // next. Refusing shorter ones also means each pass moves forward. The position is 64 bits
    // wide, so adding sizes does not wrap.
    if (size < kSpriteSaveRecordSize) return false;
    at += size;
    if (LeU32(r + kRecordKind) == 0) continue;  // an empty slot
    SpriteSaveRecordRead record;
    if (!RecordRead(view, r, record)) return false;
    block.records.push_back(std::move(record));
  }
  return true;
}

void GraphicLayerRestore(GraphicLayer& layer, const LayerSaveBlock& block) {
  const HeaderRead read{block.header.data(), block.headerBytes};
  // What the layer will have once the header is applied: the current values, replaced where the
  // block holds them. They are kept apart because the reload decision needs the old and the new
  // state together.
  int32_t scrollState = layer.scrollState;
  uint8_t scaleOn = layer.scaleOn;
  double angle = layer.rotationAngle;
  read.I32(kHeaderScrollState, scrollState);
  read.U8(kHeaderScaleOn, scaleOn);
  read.F64(kHeaderAngle, angle);
  {
    std::lock_guard lock(gScreenLock);
    // The buffer holds the stored header; what it lacks comes from the layer.
    HeaderFill(layer, layer.saveHeader.data());
    std::memcpy(layer.saveHeader.data(), block.header.data(), block.headerBytes);
  }

  // The picture, loaded again unless the layer still shows the same still one.
  if (block.fileName) {
    // Both states must be at rest. A layer that is scrolling now, or will be after the restore,
    // loads its picture again even if the names match.
    const bool still = !Transformed(layer.scrollState, layer.scaleOn, layer.rotationAngle) &&
                       !Transformed(scrollState, scaleOn, angle);
    bool same = layer.image.fileName == block.fileName;
    if (block.maskFileName) same = same && layer.image.maskFileName == block.maskFileName;
    if (!same || !still) {
      // The load's result is not looked at here; the KindFits test further down decides by the
      // planes the image really has.
      if (block.maskFileName) GraphicLayerLoadFileWithMask(layer, *block.fileName, *block.maskFileName);
      else GraphicLayerLoadFile(layer, *block.fileName);
    }
  }

  std::lock_guard lock(gScreenLock);
  // Marks the area of the old sprites while they still exist. The second call at the end marks the
  // new ones; without this one, removed content outside the new area could rely only on what the
  // other calls mark. The calls in this part are documented as taking gScreenLock themselves, so
  // the lock must allow the same thread to take it again.
  GraphicLayerInvalidate(layer);
  int32_t kind = layer.image.kind;
  read.I32(kHeaderKind, kind);
  // A kind is taken only where the image has the planes it draws from: a
  // picture that could not be loaded again stays empty.
  if (KindFits(layer.image, kind)) layer.image.kind = kind;
  // Comes after the reload decision, which compares against the layer's scroll, scale and angle as
  // they were before.
  HeaderApply(layer, read);

  // Emptied first so that the records fill the slots from 0 in their saved order; the old sprites
  // would otherwise stay and the new ones land in gaps or behind them.
  GraphicLayerSpritesClear(layer);
  for (const SpriteSaveRecordRead& record : block.records) GraphicLayerSpriteAdd(layer, SpriteRestore(layer, record));
  GraphicLayerInvalidate(layer);
}

// Parsing ends before the first change, so on false the layer is as it was. Restoring can search
// for and create layers, which ties this call to the game thread.
bool GraphicLayerLoad(GraphicLayer& layer, std::span<const uint8_t> saveImage, uint64_t headerPosition) {
  LayerSaveBlock block;
  if (!LayerSaveBlockParse(saveImage, headerPosition, block)) return false;
  GraphicLayerRestore(layer, block);
  return true;
}
