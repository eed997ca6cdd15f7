// The install folder the update dialog proposes: the folder the installer
// recorded (the value "Directory" of the key "SOFTWARE\Morlo\FernmoorTovan",
// kept in a settings file, see platform/system/registry.h), else the
// product's folder under the program folder.
#pragma once

#include <string>
#include <string_view>

constexpr char kInstallRegistryKey[] = "SOFTWARE\\Morlo\\FernmoorTovan";
constexpr char kInstallRegistryValue[] = "Directory";
// The product's folder below the program folder.
constexpr char kProgramFilesSubPath[] = "\\Morlo\\FernmoorTovan\\";

// CP932, always ending in a separator. An empty or unusable recorded value
// gives the default; a recorded value of any length is taken whole.
std::string InstallFolderResolve();

// The folder text with a '/' added unless it is empty or already ends in a
// separator ('/' or a single-byte '\').
std::string FolderTextWithSeparator(std::string_view folder);
