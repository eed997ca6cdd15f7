// Stands in for the two machine-wide settings the updater reads from the
// system's registry.
//
// String values of a key live in a settings file under the XDG config folder
// ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config). The file of
// a key is the key's path without its leading "SOFTWARE\", with its
// backslashes as folders and ".conf" added:
//
//     "SOFTWARE\Morlo\FernmoorTovan"  ->  $XDG_CONFIG_HOME/Morlo/FernmoorTovan.conf
//
// The file is UTF-8 text, one value per line, "Name=Value"; empty lines and
// lines starting with '#' or ';' are skipped, a CR before the line end is
// dropped, names are compared without regard to ASCII case (the first line of
// a name wins) and the value is everything after the first '=', of any length:
//
//     # written by the installer
//     Directory=/home/player/Games/FernmoorTovan/
//
// The system's program folder ("ProgramFilesDir") is, for a program installed
// per player, the XDG data folder: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The UTF-8 path of the settings file of a key; nullopt for a key that names
// no file ("." or ".." components, an empty key).
std::optional<std::string> RegistryKeyFilePath(std::string_view key);

// A string value (CP932). nullopt when the key's file cannot be read, the
// value is absent, or it cannot be written in CP932.
std::optional<std::string> RegistryStringRead(std::string_view key, std::string_view valueName);

// The program folder (CP932 of the UTF-8 path, without a final separator).
std::string ProgramFilesFolderGet();
