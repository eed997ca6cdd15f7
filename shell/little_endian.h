// Little-endian fields of the program's own files, read and written one by
// one, and a view of a file's bytes in which everything past its end reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline uint32_t LeU32Get(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void LeU32Put(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

inline void LeU32Append(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  LeU32Put(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

class ZeroPaddedBytes {
 public:
  explicit ZeroPaddedBytes(std::span<const uint8_t> data) : data_(data) {}

  uint64_t size() const { return data_.size(); }
  uint8_t At(uint64_t offset) const { return offset < data_.size() ? data_[offset] : 0; }
  uint32_t U32(uint64_t offset) const {
    if (offset <= data_.size() && data_.size() - offset >= 4) return LeU32Get(data_.data() + offset);
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = At(offset + i);
    return LeU32Get(bytes);
  }
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  // Copies count bytes from offset; bytes past the end come out as 0.
  void Copy(uint64_t offset, uint8_t* out, size_t count) const {
    for (size_t i = 0; i < count; ++i) out[i] = At(offset + i);
  }

 private:
  std::span<const uint8_t> data_;
};
