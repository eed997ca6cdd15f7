#include "update/update_list.h"

#include <cstdint>

#include "platform/system/codepage.h"
#include "update/archive_patch.h"

namespace {

// The white space that separates the words of a line.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Splits one line the way the list format reads it: the first byte is the
// kind (whatever it is), then up to three words of non-space bytes. Returns
// the number of items read, the kind included.
int LineScan(std::string_view line, char& kind, std::string (&words)[3]) {
  if (line.empty()) return 0;
  kind = line[0];
  int items = 1;
  size_t i = 1;
  for (std::string& word : words) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i == line.size()) break;
    size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    word.assign(line.substr(start, i - start));
    ++items;
  }
  return items;
}

// Which words of an accepted entry are file names that must stay inside their folder.
bool EntryNamesSafe(const UpdateListEntry& entry) {
  switch (entry.kind) {
    case 'P':
      return entry.path.empty() || UpdateListNameIsSafe(entry.path);
    case 'C':
    case 'R':
      return UpdateListNameIsSafe(entry.path);
    case 'I':
      return UpdateListNameIsSafe(entry.path) && UpdateListNameIsSafe(entry.source);
    default:
      return true;
  }
}

}  // namespace

bool UpdateListNameIsSafe(std::string_view name) {
  if (name.empty()) return false;
  std::string_view component;
  size_t start = 0;
  for (size_t i = 0; i <= name.size();) {
    size_t len = i < name.size() ? CodePageCharLength(name, i) : 1;
    char c = i < name.size() ? name[i] : '\\';
    if (len == 1) {
      if (c == '*' || c == '?' || c == ':' || c == '\0') return false;
      if (c == '\\' || c == '/') {
        component = name.substr(start, i - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = i + 1;
      }
    }
    i += len;
  }
  return true;
}

bool UpdateListParse(std::string_view text, UpdateList& list) {
  list.entries.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A longer line would be read in pieces, each taken for a line of its own.
    if (line.size() > kUpdateListLineMax) {
      list.entries.clear();
      return false;
    }
    // The scan of a line stops at a NUL byte.
    line = line.substr(0, line.find('\0'));

    char kind = 0;
    std::string words[3];
    int items = LineScan(line, kind, words);
    UpdateListEntry entry;
    entry.kind = kind;
    switch (kind) {
      case 'E':
      case 'N':
        if (items < 1) continue;
        break;
      case 'I':
        if (items < 3) continue;
        entry.path = words[0];
        entry.source = words[1];
        entry.member = items >= 4 ? words[2] : words[1];
        break;
      case 'P':
        if (items < 1) continue;
        if (items >= 2) entry.path = words[0];
        break;
      case 'C':
      case 'R':
        if (items < 2) continue;
        entry.path = words[0];
        break;
      default:
        continue;
    }
    if (!EntryNamesSafe(entry)) {
      list.entries.clear();
      return false;
    }
    list.entries.push_back(std::move(entry));
  }
  return !list.entries.empty();
}

bool UpdateListLoad(UpdateList& list) {
  list.entries.clear();
  std::vector<uint8_t> bytes;
  if (!LooseFileRead(kUpdateListName, bytes)) return false;
  return UpdateListParse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), list);
}

std::string InstallPathJoin(std::string_view folder, std::string_view name) {
  std::string path(folder);
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < folder.size(); i += CodePageCharLength(folder, i)) last = i;
  if (last != std::string_view::npos && !(last + 1 == folder.size() && (folder[last] == '\\' || folder[last] == '/'))) {
    path += '\\';
  }
  path.append(name);
  return path;
}
