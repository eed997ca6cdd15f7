// Graphic files into images: reading a named file, recognising its format
// by its first bytes, and the boxes that report what could not be read.
#include "graphics/image_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "graphics/image_decode.h"
#include "platform/system/system_error.h"
#include "platform/window/message_box.h"
#include "shell/archive.h"
#include "shell/file_load.h"
#include "shell/file_utils.h"
#include "shell/screen_lock.h"

namespace {

constexpr const char* kFileAccessErrorCaption = "File Access Error";
constexpr const char* kDecodeErrorComment = " graphic format decode error(data broken or file read error)";
constexpr int kAbortExitCode = 3;

enum class BoxChoice { kRetry, kIgnore };

BoxChoice FileAccessErrorBox(const std::string& text) {
  const int answer = MessageBox(0, text, kFileAccessErrorCaption, MB_ABORTRETRYIGNORE | MB_ICONSTOP);
  if (answer == IDABORT) std::_Exit(kAbortExitCode);
  return answer == IDRETRY ? BoxChoice::kRetry : BoxChoice::kIgnore;
}

enum class FileType { kUnknown, kBmp, kQzg, kPng };

FileType TypeOf(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return FileType::kBmp;
  if (size >= 3 && std::memcmp(data, "QZG", 3) == 0) return FileType::kQzg;
  if (size >= 4 && std::memcmp(data + 1, "PNG", 3) == 0) return FileType::kPng;
  return FileType::kUnknown;
}

enum class Attempt { kDecoded, kFailed, kGiveUp };

// One read and decode of a colour load.
Attempt ColourAttempt(Image& image, std::string_view name) {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  if (!GraphicFileRead(name, buffer, size)) return Attempt::kGiveUp;
  const bool decoded = ImageDecodeBuffer(image, buffer.get(), size);
  buffer.reset();
  image.fileName = std::string(name);
  return decoded ? Attempt::kDecoded : Attempt::kFailed;
}

// One read and decode of a mask load.
Attempt MaskAttempt(Image& image, std::string_view name) {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  if (!GraphicFileRead(name, buffer, size)) return Attempt::kGiveUp;
  const FileType type = TypeOf(buffer.get(), size);
  // A transparency plane needs the colour plane it belongs to.
  if ((type == FileType::kBmp || type == FileType::kPng) && !image.colourPixels()) return Attempt::kGiveUp;
  bool decoded = false;
  switch (type) {
    case FileType::kBmp:
      decoded = BmpMaskDecode(image, buffer.get(), size);
      break;
    case FileType::kQzg:
      decoded = QzgRead(image, buffer.get(), size);
      break;
    case FileType::kPng:
      decoded = PngMaskDecode(image, buffer.get(), size);
      break;
    case FileType::kUnknown:
      break;
  }
  buffer.reset();
  if (type != FileType::kUnknown) image.maskFileName = std::string(name);
  return decoded ? Attempt::kDecoded : Attempt::kFailed;
}

// Each round is two attempts, the second without a word; a failed round
// brings the decode-error box, whose Retry starts a new round.
template <typename AttemptFunction>
bool LoadWithRetry(Image& image, std::string_view name, uint32_t errorCode, AttemptFunction attempt) {
  for (;;) {
    for (int i = 0; i < 2; ++i) {
      switch (attempt(image, name)) {
        case Attempt::kDecoded:
          return true;
        case Attempt::kGiveUp:
          return false;
        case Attempt::kFailed:
          break;
      }
    }
    const std::string text = FileAccessErrorText(name, errorCode, kDecodeErrorComment);
    if (FileAccessErrorBox(text) == BoxChoice::kIgnore) return false;
  }
}

}  // namespace

bool GraphicFileRead(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
  for (;;) {
    if (ArchiveOrFileLoad(name, buffer, size)) return true;
    const std::string text = FileAccessErrorText(name, SystemLastErrorGet());
    if (FileAccessErrorBox(text) == BoxChoice::kIgnore) return false;
  }
}

bool ImageDecodeBuffer(Image& image, const uint8_t* data, size_t size) {
  ImageClear(image);
  if (!data) return false;
  bool decoded = false;
  switch (TypeOf(data, size)) {
    case FileType::kBmp:
      decoded = BmpDecode(image, data, size);
      break;
    case FileType::kQzg:
      decoded = QzgRead(image, data, size);
      break;
    case FileType::kPng:
      decoded = PngDecode(image, data, size);
      break;
    case FileType::kUnknown:
      break;
  }
  ImageChanged(image);  // the decoder wrote the planes after making them
  return decoded;
}

bool ImageLoadFile(Image& image, std::string_view name) {
  ImageClear(image);
  const bool loaded = LoadWithRetry(image, name, kImageDecodeErrorColour, ColourAttempt);
  ImageChanged(image);
  return loaded;
}

bool ImageLoadMaskFile(Image& image, std::string_view name) {
  if (name.empty()) return false;
  const bool loaded = LoadWithRetry(image, name, kImageDecodeErrorMask, MaskAttempt);
  ImageChanged(image);
  return loaded;
}

bool ImageLoadWithMask(Image& image, std::string_view name, std::string_view maskName) {
  ImageLoadFile(image, name);
  ImageLoadMaskFile(image, maskName);
  return false;
}

namespace {

// Glyph sprites on screen show the font image: the file is loaded aside (its
// boxes are asked outside the lock) and moves in under the screen lock.
void FontImageLoad(Image& font, std::string_view name) {
  Image loaded;
  ImageLoadFile(loaded, name);
  std::lock_guard lock(gScreenLock);
  ImageContentSwap(font, loaded);
}

}  // namespace

bool GraphicFontImageLoad(std::string_view name) {
  FontImageLoad(gGraphicFontImage, name);
  return true;
}

bool OriginalFontImageLoad(std::string_view name) {
  FontImageLoad(gOriginalFontImage, name);
  return true;
}
