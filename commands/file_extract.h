// Copying a member of the data archives out to a file: to the target the
// script names, which must lie below the game folder or the save folder, or
// to the file the player picks in the save-file dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 1 when the member was written whole to the target, else 0. A member no
// archive holds is reported in a box; a failed write leaves no partial file.
int32_t ComponentFileExtract(const std::string& name, const std::string& target, bool withDialog);

// Whether a target named by a script stays below the game folder (a relative
// name) or the save folder (a name inside it): no drive, no "..", and an
// absolute name only inside the save folder.
bool ExtractTargetAllowed(std::string_view target);
