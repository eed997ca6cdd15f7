// Whole-file reads of game data: a loose file named as the game names it
// (CP932, '\' separators, any ASCII case), or a member of the data archives
// with the loose file as the fallback.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

// On true, buffer holds size + 1 bytes: the file's bytes and a NUL. False for
// a name that does not resolve, a directory, a file of 4 GiB or more, or a
// failed read (the system error is then the last error); buffer and size are
// then left as they were.
bool FileLoadWhole(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);

// The member of the first archive that holds the name, else the loose file.
bool ArchiveOrFileLoad(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);
