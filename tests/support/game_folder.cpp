#include "tests/support/game_folder.h"

std::string SystemFileWithDrawingMode(uint32_t mode) {
  std::string header(104, '\0');
  auto put = [&header](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(16, 104);  // header size
  put(44, 30);   // the first start's text speed, ms a character
  put(48, 2);    // and transition mode
  put(92, mode);
  return header;
}
