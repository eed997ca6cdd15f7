// A save file assembled in memory: bytes appended at the end, fields filled
// in later where the bytes already stand. It knows where its first byte lies
// in the whole file, so that the positions written into the file are the
// file's own. The file's writer puts the bytes on disk in one piece.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class SaveByteWriter {
 public:
  explicit SaveByteWriter(uint64_t base = 0) : base_(base) {}

  // The position in the file of the next byte appended.
  uint64_t Position() const { return base_ + bytes_.size(); }
  // Positions stored in the file are 32-bit: a file grown past them failed.
  bool Failed() const { return Position() > UINT32_MAX; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  void Append(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  void AppendZeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); }
  void AppendU32(uint32_t value) {
    uint8_t field[4];
    for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(value >> (8 * i));
    Append(field);
  }
  // Overwrites bytes already appended at file position `position`; false,
  // and nothing written, when they do not all stand in the writer.
  bool WriteAt(uint64_t position, std::span<const uint8_t> data) {
    if (position < base_ || position - base_ > bytes_.size() || data.size() > bytes_.size() - (position - base_))
      return false;
    std::memcpy(bytes_.data() + (position - base_), data.data(), data.size());
    return true;
  }

 private:
  uint64_t base_;
  std::vector<uint8_t> bytes_;
};
