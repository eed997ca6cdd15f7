/*
 * Converts one history item to and from its 28 stored bytes, field by field, so that the stored
 * form does not depend on the struct's layout in memory. Both directions use the same offsets and
 * must be changed together.
 */
#include "script/text_history.h"

#include <cstring>

#include "shell/little_endian.h"

void TextHistoryItemWrite(const TextHistoryItem& item, uint8_t* bytes) {
  std::memset(bytes, 0, kTextHistoryItemSize);
  LeU32Put(bytes + 0, static_cast<uint32_t>(item.layer));
  LeU32Put(bytes + 4, static_cast<uint32_t>(item.kind));
  LeU32Put(bytes + 8, static_cast<uint32_t>(item.x));
  LeU32Put(bytes + 12, static_cast<uint32_t>(item.y));
  bytes[16] = static_cast<uint8_t>(item.character[0]);
  bytes[17] = static_cast<uint8_t>(item.character[1]);
  bytes[18] = item.unused[0];
  bytes[19] = item.unused[1];
  LeU32Put(bytes + 20, static_cast<uint32_t>(item.fontNumber));
  LeU32Put(bytes + 24, item.textColour);
}

TextHistoryItem TextHistoryItemRead(const uint8_t* bytes) {
  TextHistoryItem item;
  item.layer = static_cast<int32_t>(LeU32Get(bytes + 0));
  item.kind = static_cast<int32_t>(LeU32Get(bytes + 4));
  // The cast restores the sign: an x of -1 is stored as four FF bytes and comes back as -1.
  item.x = static_cast<int32_t>(LeU32Get(bytes + 8));
  item.y = static_cast<int32_t>(LeU32Get(bytes + 12));
  item.character[0] = static_cast<char>(bytes[16]);
  item.character[1] = static_cast<char>(bytes[17]);
  item.unused[0] = bytes[18];
  item.unused[1] = bytes[19];
  item.fontNumber = static_cast<int32_t>(LeU32Get(bytes + 20));
  item.textColour = LeU32Get(bytes + 24);
  return item;
}
