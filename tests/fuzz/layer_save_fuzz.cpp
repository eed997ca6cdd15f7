// Any bytes as a save image whose first bytes are a layer block, restored
// into a layer of a list: the reader must refuse or rebuild, never read
// outside the image. The picture the seeds name is in the working folder.
#include "graphics/graphic_layer_save.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A 1 x 1 24-bit BMP file.
void PictureWrite() {
  uint8_t bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24};
  bmp[54] = 0x20;
  bmp[55] = 0x40;
  bmp[56] = 0x60;
  FuzzFileWrite("a.bmp", bmp, sizeof bmp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    FuzzSetUp();
    PictureWrite();
    return true;
  }();
  (void)ready;
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 1);
  if (layer == nullptr) return 0;
  GraphicLayerLoad(*layer, {data, size}, 0);
  // What was restored is walked as the composition would.
  for (int32_t i = 0; i < layer->slotCount; ++i) {
    const Sprite* sprite = layer->slots[static_cast<size_t>(i)].get();
    if (sprite == nullptr) continue;
    if (sprite->frameIndex != 0 && (sprite->frameIndex < 0 || sprite->frameIndex >= sprite->ItemCount()))
      __builtin_trap();
    if (sprite->text && sprite->text->size() >= size) __builtin_trap();  // a text holds less than the image
  }
  if (layer->image.kind == kImageTransparent && layer->image.secondPixels() == nullptr) __builtin_trap();
  return 0;
}
