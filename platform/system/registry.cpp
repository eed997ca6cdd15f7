/*
 * Reads settings from text files under the XDG folders in place of registry keys.
 * RegistryKeyFilePath maps a key to a file, and RegistryStringRead opens that file anew for each
 * value, so edits are seen at the next read. Keys and results are CP932, while paths and file
 * contents are UTF-8.
 */
#include "platform/system/registry.h"

#include <cstdlib>
#include <fstream>

#include "platform/system/codepage.h"

namespace {

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string XdgFolder(const char* variable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  std::string folder = home && home[0] == '/' ? home : "";
  return folder + "/" + homeRelative;
}

std::string WithoutFinalSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> RegistryKeyFilePath(std::string_view key) {
  constexpr std::string_view kSoftware = "SOFTWARE\\";
  if (key.size() >= kSoftware.size() && AsciiEqualNoCase(key.substr(0, kSoftware.size()), kSoftware))
    key.remove_prefix(kSoftware.size());
  std::string relative;
  // "SOFTWARE\A\B" has lost its prefix by now and becomes "A/B". One final backslash is accepted,
  // but an empty part in the middle refuses the key, as do dot parts and '/', which would change
  // the folder level.
  while (!key.empty()) {
    const size_t end = key.find('\\');
    const std::string_view part = key.substr(0, end);
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos) return std::nullopt;
    if (!relative.empty()) relative += '/';
    relative.append(part);
    if (end == std::string_view::npos) break;
    key.remove_prefix(end + 1);
  }
  if (relative.empty()) return std::nullopt;
  std::optional<std::string> utf8 = Cp932ToUtf8(relative);
  if (!utf8) return std::nullopt;
  return WithoutFinalSlashes(XdgFolder("XDG_CONFIG_HOME", ".config")) + "/" + *utf8 + ".conf";
}

std::optional<std::string> RegistryStringRead(std::string_view key, std::string_view valueName) {
  const std::optional<std::string> path = RegistryKeyFilePath(key);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The name is compared without trimming, so "Name =x" does not match "Name".
    if (!AsciiEqualNoCase(std::string_view(line).substr(0, equals), valueName)) continue;
    // The first matching line decides: if its value has no CP932 form the result is nullopt, and
    // later lines are not tried.
    return Utf8ToCp932(std::string_view(line).substr(equals + 1));
  }
  return std::nullopt;
}

std::string ProgramFilesFolderGet() {
  // The lossy conversion always gives a text, but characters outside CP932 do not survive it.
  return Utf8ToCp932Lossy(WithoutFinalSlashes(XdgFolder("XDG_DATA_HOME", ".local/share")));
}
