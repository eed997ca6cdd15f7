// A graphic layer in a save file: one block holding its header (position,
// motions, text state, the names of its image files), the texts and frame
// items of its sprites and one record per sprite slot. Images are not
// stored: they are loaded again from their files, and text glyphs are
// rendered again from their characters.
//
// Every number is little-endian, and every position in a block is a
// position in the whole save file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graphics/graphic_layer.h"
#include "graphics/save_byte_writer.h"

constexpr size_t kSpriteSaveRecordSize = 120;
// A layer has no more slots than this, so no block has more records.
constexpr int32_t kLayerSaveRecordMax = kLayerSpriteMax;

// Writes the layer's block at the writer's position, under the screen lock,
// leaving the writer after it. The layer's save-header buffer ends up
// holding the header written.
void GraphicLayerSave(GraphicLayer& layer, SaveByteWriter& file);

// A layer block read from a save image and checked: every position and
// length lies inside the image, names and texts end inside their length,
// the records stand inside the image. What is restored from it.
struct SpriteSaveRecordRead {
  std::array<uint8_t, kSpriteSaveRecordSize> bytes{};
  std::optional<std::string> text;  // the sprite's own text, when it had one
  std::vector<FrameItem> items;     // its frame items, when it had some
  bool hasItems = false;
};
struct LayerSaveBlock {
  std::array<uint8_t, kLayerSaveHeaderSize> header{};
  size_t headerBytes = 0;  // how much of the header the block holds; the rest is not stored
  int32_t number = 0;      // the layer's number (0 when the header is too short to hold it)
  uint32_t endPosition = 0;
  std::optional<std::string> fileName;
  std::optional<std::string> maskFileName;
  std::vector<SpriteSaveRecordRead> records;  // records of kind 0 are left out
};

// Reads the block whose header stands at headerPosition of the save image.
// False, and block unusable, when the block is damaged.
bool LayerSaveBlockParse(std::span<const uint8_t> saveImage, uint64_t headerPosition, LayerSaveBlock& block);

// Rebuilds the layer from a checked block: its image loaded again when it
// must be, the header's fields, and every sprite. Call it without holding
// the screen lock: a reload may ask the player in a box.
void GraphicLayerRestore(GraphicLayer& layer, const LayerSaveBlock& block);

// LayerSaveBlockParse, then GraphicLayerRestore; a damaged block leaves the
// layer as it was and gives false.
bool GraphicLayerLoad(GraphicLayer& layer, std::span<const uint8_t> saveImage, uint64_t headerPosition);
