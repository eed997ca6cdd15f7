// Decoding of the engine's CP932 texts into the characters a font draws.
// The table is made once from the system converter's "CP932" (not
// "SHIFT_JIS", which differs on 0x5C, 0x7E, 0x8160 and others).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The character of a one-byte code (0x00-0xFF) or a two-byte code
// (lead << 8 | trail); 0 when CP932 has none.
uint32_t Cp932CharDecode(uint32_t code);

// The characters of a text, one per CP932 character: a lead byte takes the
// byte after it; a lead byte at the end of the text stands alone (and has no
// character). Stops at the first NUL.
void Cp932TextDecode(std::string_view text, std::vector<uint32_t>& out);
