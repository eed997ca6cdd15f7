/*
 * Builds the card of one save slot as a graphic layer with a thumbnail, a date and up to two
 * comments, placed and styled by gSaveDataDisplay. SaveCardBuild works out the texts, replaces any
 * layer of the same number, adds the parts that the settings ask for and shows the layer last. The
 * date passes through SaveCardDateText, which turns token codes into numbers, and SaveCardFormat,
 * which writes them by a printf-like format. Text may hold double-byte characters, so cutting and
 * wrapping go by whole characters.
 */
#include "commands/save_card.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "commands/save_data_display.h"
#include "commands/text_output.h"
#include "graphics/font_record.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "graphics/image_decode.h"
#include "graphics/pixel_ops.h"
#include "platform/system/codepage.h"
#include "shell/app_settings.h"
#include "shell/date_time.h"
#include "shell/screen_lock.h"

namespace {

constexpr char kEllipsis[] = "\x81\x63";  // …

// The text cut to at most `size` bytes without splitting a double-byte character.
void CutAtCharacter(std::string& text, size_t size) {
  if (text.size() <= size) return;
  size_t end = 0;
  while (end < size) {
    const size_t length = CodePageCharLength(text, end);
    // With size 5 and three double-byte characters, end goes to 2 and 4; the third would reach 6,
    // so 4 bytes are kept.
    if (end + length > size) break;
    end += length;
  }
  text.resize(end);
}

// A count of digits, kept small enough for the output's limit.
int32_t DigitsRead(std::string_view format, size_t& i) {
  // Leaves i on the first character that is not a digit; no digits at all give 0.
  int32_t value = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    // Limiting at each digit, not at the end, keeps a long run of digits from overflowing. One
    // above the limit is enough to show that the output will be cut.
    value = std::min<int32_t>(value * 10 + (format[i] - '0'), static_cast<int32_t>(kSaveCardDateTextMax) + 1);
    ++i;
  }
  return value;
}

int32_t TokenValue(int32_t code, const LocalDateTime& time) {
  switch (code) {
    case 1: return time.year;
    // The year 1998 gives 98 and 2005 gives 5, so leading zeros are up to the format.
    case 2: return time.year % 100;
    case 3: return time.month;
    case 4: return time.day;
    // Noon and midnight both give 0 here, and hour 15 gives 3.
    case 11: return time.hour % 12;
    case 12: return time.hour;
    case 13: return time.minute;
    case 14: return time.second;
    default: return 0;  // a code without a value still takes its place
  }
}

// Puts back the default font effect at the end of the card.
class DefaultEffectSwap {
 public:
  explicit DefaultEffectSwap(int32_t effect) : saved_(gAppSettings->gDefaultFontEffect) {
    gAppSettings->gDefaultFontEffect = static_cast<uint32_t>(effect);
  }
  // Runs on every return from the build, including the early one when no layer could be created.
  ~DefaultEffectSwap() { gAppSettings->gDefaultFontEffect = saved_; }
  // A copy would put the saved effect back a second time, perhaps too early.
  DefaultEffectSwap(const DefaultEffectSwap&) = delete;
  DefaultEffectSwap& operator=(const DefaultEffectSwap&) = delete;

 private:
  uint32_t saved_;
};

struct TextStyle {
  int32_t font;
  uint32_t colour;
  int32_t effect;
};

// A comment's own font, colour and effect, each -1 standing for the card's.
TextStyle CommentStyle(int32_t font, int32_t colour, int32_t effect) {
  const SaveDataDisplaySettings& s = gSaveDataDisplay;
  return {font == -1 ? s.font : font, static_cast<uint32_t>(colour == -1 ? s.colour : colour),
          effect == -1 ? s.effect : effect};
}

// The thumbnail picture at the card's thumbnail size; an empty image when
// the slot has none or it cannot be decoded.
std::unique_ptr<Image> ThumbnailImage(const std::vector<uint8_t>& block) {
  auto image = std::make_unique<Image>();
  // A picture that decodes but has no colour plane counts as none, since the stretch below reads
  // that plane.
  if (block.empty() || !ImageDecodeBuffer(*image, block.data(), block.size()) || !image->colourPixels()) {
    ImageClear(*image);
    return image;
  }
  const SaveThumbnailSize size = SaveDataThumbnailSize();
  if (image->width == size.width && image->height == size.height) return image;
  // Stretched from the colour plane whatever the picture's kind.
  auto stretched = std::make_unique<Image>();
  if (!ImageCreate(*stretched, size.width, size.height, 32)) return std::make_unique<Image>();
  PlaneStretchBlit(stretched->colourPixels(), size.width, size.height, 0, 0, size.width, size.height,
                   image->colourPixels(), image->width, image->height, 0, 0, image->width, image->height);
  ImageChanged(*stretched);
  return stretched;
}

void ThumbnailPut(GraphicLayer& layer, const std::vector<uint8_t>& block) {
  const SaveDataDisplaySettings& s = gSaveDataDisplay;
  auto sprite = std::make_unique<Sprite>();
  // The sprite takes over the image, so the pointer used below is fetched back from the sprite.
  SpriteOwnedImageSet(*sprite, ThumbnailImage(block));
  Image* image = sprite->ownedImage.get();
  sprite->x = s.thumbnailX;
  sprite->y = s.thumbnailY;
  // An empty image gets no frame, but its sprite still joins the layer.
  if (image->width > 0 && image->height > 0) {
    FrameItem frame;
    frame.w = image->width;
    frame.h = image->height;
    SpriteSetFrames(*sprite, image, s.thumbnailX, s.thumbnailY, 0, 1, std::span<const FrameItem>(&frame, 1));
  }
  sprite->kind = kSpriteOwnImage;
  // Decoding and stretching are finished by now, so the lock is held just while the sprite joins
  // the layer.
  std::lock_guard lock(gScreenLock);
  GraphicLayerSpriteAdd(layer, std::move(sprite));
}

void StringPut(GraphicLayer& layer, const std::string& text, const TextStyle& style, int32_t x, int32_t y) {
  Sprite* sprite = GraphicLayerTextPutString(layer, text.c_str(), style.font, style.colour, x, y, style.effect,
                                             kTextColourDefault, kTextColourDefault);
  if (sprite == nullptr) return;
  std::lock_guard lock(gScreenLock);
  sprite->visible = 1;
}

// The comment laid out character by character in the wrap rectangle; a
// closing mark that a wrap would put at the start of a line stays at the end
// of the line before, and a comment that does not fit ends in "…".
void WrappedPut(GraphicLayer& layer, std::string_view text, const TextStyle& style, const WindowRect& wrap) {
  // The layout borrows the layer's own text area, cursors and page-full flag. They are saved here
  // and put back at the end, so a new way out of this function must restore them too.
  const WindowRect savedArea = layer.textArea;
  const int32_t savedX = layer.cursorX, savedY = layer.cursorY;
  const int32_t savedPreviousX = layer.previousCursorX, savedPreviousY = layer.previousCursorY;
  const uint8_t savedPageFull = layer.pageFull;
  layer.textArea = wrap;
  GraphicLayerTextCursorReset(layer);
  layer.pageFull = 0;

  auto put = [&](const char* character) {
    GraphicLayerTextPutChar(layer, character, style.font, style.colour, style.effect, kTextColourDefault,
                            kTextColourDefault);
  };
  size_t i = 0;
  bool full = false;
  while (i < text.size()) {
    const char* character = text.data() + i;
    const size_t length = CodePageCharLength(text, i);
    if (TextIsNoLineStartChar(character) && !TextIsNoLineStartChar(character + length)) {
      // The previous cursor is the place before a wrap moved the text on, so the mark lands on the
      // line above.
      layer.cursorX = layer.previousCursorX;
      layer.cursorY = layer.previousCursorY;
      layer.pageFull = 0;
    }
    put(character);
    // Counted before the page-full test, so after the loop i below the size means that characters
    // are left over.
    i += length;
    if (layer.pageFull != 0) {
      full = true;
      break;
    }
  }
  // Only a comment cut short gets the mark: one that just fills the rectangle is whole.
  if (full && i < text.size()) {
    // The page is already full, so the mark goes to the previous cursor and not to the current
    // one.
    layer.cursorX = layer.previousCursorX;
    layer.cursorY = layer.previousCursorY;
    put(kEllipsis);
  }

  layer.textArea = savedArea;
  layer.cursorX = savedX;
  layer.cursorY = savedY;
  layer.previousCursorX = savedPreviousX;
  layer.previousCursorY = savedPreviousY;
  layer.pageFull = savedPageFull;
}

}  // namespace

// Reads the format once and hands each integer conversion, rebuilt from its checked parts, to
// snprintf with the next value. "%04d/%02d" with 5 and 7 gives "0005/07". Values left over are
// ignored.
std::string SaveCardFormat(std::string_view format, std::span<const int32_t> values) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  // One piece may still carry the text past the limit; the cut at the end deals with that.
  while (i < format.size() && out.size() <= kSaveCardDateTextMax) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    const size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // strchr also finds the closing NUL of its list, so a NUL inside the format needs the extra
    // test to not pass as a flag.
    std::string flags;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr && format[i] != '\0') flags += format[i++];
    const bool hasWidth = i < format.size() && format[i] >= '0' && format[i] <= '9';
    const int32_t width = DigitsRead(format, i);
    bool hasPrecision = false;
    int32_t precision = 0;
    if (i < format.size() && format[i] == '.') {
      ++i;
      hasPrecision = true;
      // A point without digits means precision 0, as in C.
      precision = DigitsRead(format, i);
    }
    while (i < format.size() && std::strchr("hlLqjzt", format[i]) != nullptr && format[i] != '\0') ++i;
    // Length letters have been passed over and are not carried into the rebuilt conversion,
    // because the values are plain 32-bit integers: "%ld" becomes "%d".
    const char conversion = i < format.size() ? format[i] : '\0';
    if (conversion == '\0' || std::strchr("diuxXoc", conversion) == nullptr) {
      // Not an integer conversion: written as it stands.
      i = std::min(i + 1, format.size());
      // No value is used up: "%s%d" with 5 gives "%s5".
      out.append(format.substr(start, i - start));
      continue;
    }
    ++i;
    // The flags, width and precision that the conversion defines, and no others.
    std::string conversionText = "%";
    for (char flag : flags) {
      if (flag == '#' && std::strchr("xXo", conversion) == nullptr) continue;
      if (flag == '0' && conversion == 'c') continue;
      conversionText += flag;
    }
    if (hasWidth) conversionText += std::to_string(width);
    if (hasPrecision && conversion != 'c') conversionText += '.' + std::to_string(precision);
    conversionText += conversion;
    // A conversion beyond the last value prints 0.
    const int32_t value = next < values.size() ? values[next] : 0;
    ++next;
    // Width and precision are at most one above the limit, so a piece fits with room for a sign or
    // prefix.
    std::array<char, 2 * kSaveCardDateTextMax + 16> piece{};
    int written = 0;
    if (conversion == 'd' || conversion == 'i' || conversion == 'c') {
      // The cast must match the conversion: signed for d, i and c, unsigned for the others.
      written = std::snprintf(piece.data(), piece.size(), conversionText.c_str(), static_cast<int>(value));
    } else {
      written = std::snprintf(piece.data(), piece.size(), conversionText.c_str(), static_cast<unsigned>(value));
    }
    // snprintf answers the length it wanted, which can exceed the buffer, hence the minimum; a
    // negative answer is an error and adds nothing.
    if (written > 0) out.append(piece.data(), std::min<size_t>(static_cast<size_t>(written), piece.size() - 1));
  }
  // The text ends at a NUL a %c may have put in, as a C text would.
  out.resize(std::strlen(out.c_str()));
  CutAtCharacter(out, kSaveCardDateTextMax);
  return out;
}

std::string SaveCardDateText(uint64_t lastWrite) {
  SaveDataDisplaySettings& s = gSaveDataDisplay;
  // The default is stored in the settings, so it stays there for later cards.
  if (!s.dateFormat) s.dateFormat = kSaveCardDefaultDateFormat;
  LocalDateTime time;
  // A time that cannot be split gives an empty text, and the card then leaves the date out.
  if (!LocalFileTimeSplit(lastWrite, time)) return {};
  std::vector<int32_t> values;
  for (int32_t code : s.dateTokens) {
    // Code 0 ends the token list; an unknown code is passed on as 0, so the values after it keep
    // their places.
    if (code == 0) break;
    values.push_back(TokenValue(code, time));
  }
  return SaveCardFormat(*s.dateFormat, values);
}

bool SaveCardBuild(GraphicLayerList& list, int32_t number, int32_t x, int32_t y, const SaveCardContent& content) {
  const SaveDataDisplaySettings& s = gSaveDataDisplay;
  const DefaultEffectSwap effect(s.effect);
  const std::string date = SaveCardDateText(content.lastWrite);
  // substr throws when the start lies past the end, so the start is held within the line. On a
  // line of 10 bytes a start of 4 leaves 6, and a start of 12 leaves nothing.
  const size_t start = static_cast<size_t>(
      std::clamp<int64_t>(gAppSettings->SaveDataIndexCommentStartLength, 0, content.secondLine.size()));
  const std::string comment1 = content.secondLine.substr(start);

  // The old card goes first so that the new one starts empty; if creation then fails, the slot has
  // no card.
  if (GraphicLayerFind(list, number) != nullptr) GraphicLayerDelete(list, number);
  GraphicLayer* layer = GraphicLayerCreate(list, number);
  if (layer == nullptr) return false;

  if ((s.parts & kSaveCardThumbnail) != 0) ThumbnailPut(*layer, content.thumbnail);
  if ((s.parts & kSaveCardDate) != 0 && !date.empty())
    StringPut(*layer, date, {s.font, static_cast<uint32_t>(s.colour), s.effect}, s.dateX, s.dateY);
  if ((s.parts & kSaveCardComment1) != 0 && !comment1.empty())
    StringPut(*layer, comment1, CommentStyle(s.comment1Font, s.comment1Colour, s.comment1Effect), s.comment1X,
              s.comment1Y);
  if ((s.parts & kSaveCardComment2) != 0 && !content.comment.empty()) {
    const TextStyle style = CommentStyle(s.comment2Font, s.comment2Colour, s.comment2Effect);
    // An empty wrap rectangle asks for the comment as one string at its own position.
    if (s.comment2Wrap.Empty()) {
      StringPut(*layer, content.comment, style, s.comment2X, s.comment2Y);
    } else {
      // Passing c_str() ends the view at the first NUL, which the look-ahead past the last
      // character can then read.
      WrappedPut(*layer, content.comment.c_str(), style, s.comment2Wrap);
    }
  }
  // Moved and shown once all parts are in, so the card does not appear half built or in the wrong
  // place.
  GraphicLayerMove(*layer, x, y);
  GraphicLayerShow(*layer, 1);
  return true;
}
