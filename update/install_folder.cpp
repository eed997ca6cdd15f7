/*
 * Picks the folder the update is proposed for, from the recorded setting or the default, as text
 * to which names can be joined directly.
 */
#include "update/install_folder.h"

#include "platform/system/codepage.h"
#include "platform/system/registry.h"

std::string FolderTextWithSeparator(std::string_view folder) {
  std::string text(folder);
  if (text.empty()) return text;
  // Walks by character because a double-byte trail byte can equal '\\': 0x83 0x5C is one
  // character, so a '/' is still added.
  size_t last = 0;
  for (size_t i = 0; i < folder.size(); i += CodePageCharLength(folder, i)) last = i;
  const bool endsInSeparator = last + 1 == folder.size() && (folder[last] == '/' || folder[last] == '\\');
  if (!endsInSeparator) text += '/';
  return text;
}

std::string InstallFolderResolve() {
  if (std::optional<std::string> recorded = RegistryStringRead(kInstallRegistryKey, kInstallRegistryValue);
      recorded && !recorded->empty()) {
    return FolderTextWithSeparator(*recorded);
  }
  // The sub-path with this system's separator.
  std::string subPath = kProgramFilesSubPath;
  for (char& c : subPath)
    if (c == '\\') c = '/';
  return ProgramFilesFolderGet() + subPath;
}
