/*
 * Turns CP932 names into UTF-8 paths that exist on a case-sensitive disk. PathSplit cuts a name
 * into components, ResolveFolders walks through all but the last, and ResolveComponent maps one
 * component to a real directory entry. The public functions differ mainly in how they treat the
 * last component: it must exist, may be new, or may hold wildcards. PathIsInside stands apart and
 * compares UTF-8 paths after following links.
 */
#include "platform/system/path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/system/codepage.h"
#include "platform/system/system_error.h"

namespace {

std::string Join(const std::string& base, const std::string& name) {
  // An empty base is the working directory, so the name must stay relative and not become "/name".
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

bool HasWildcard(std::string_view component) {
  for (size_t i = 0; i < component.size(); i += CodePageCharLength(component, i)) {
    if (component[i] == '*' || component[i] == '?') return true;
  }
  return false;
}

// Finds component inside directory base ("" = working directory).
std::optional<std::string> ResolveComponent(const std::string& base, const std::string& component,
                                            bool wantDirectory) {
  // A component on the way must be a folder, while the last one may be of any kind that exists.
  auto acceptable = [&](FileKind kind) {
    return wantDirectory ? kind == FileKind::Directory : kind != FileKind::None;
  };
  if (component == "..") {
    std::string path = Join(base, "..");
    if (acceptable(FileSystemKind(path))) return path;
    return std::nullopt;
  }
  // The exact spelling is tried first: where both "Data" and "data" exist, asking for "data" gives
  // the second.
  if (auto utf8 = Cp932ToUtf8(component)) {
    std::string path = Join(base, *utf8);
    if (acceptable(FileSystemKind(path))) return path;
  }
  // The first fitting entry in listing order wins. With wantDirectory, a plain file "DATA" is
  // passed over in favour of a folder "data". Entries whose names have no CP932 form cannot match.
  for (const DirectoryEntry& entry : FileSystemListDirectory(base)) {
    auto name = Utf8ToCp932(entry.name);
    if (name && CodePageCompareNoCase(*name, component) == 0 && acceptable(entry.kind)) {
      return Join(base, entry.name);
    }
  }
  SystemLastErrorSet(ENOENT);
  return std::nullopt;
}

// Resolves every component but the last from base ("" = working directory).
std::optional<std::string> ResolveFolders(const PathName& name, const std::string& start) {
  std::string base = name.absolute ? std::string("/") : start;
  // Writing i + 1 < size keeps an empty list from wrapping below zero. For "\a\b\c" the base goes
  // from "/" to "/a" to "/a/b", and "c" is left to the caller.
  for (size_t i = 0; i + 1 < name.components.size(); ++i) {
    auto next = ResolveComponent(base, name.components[i], true);
    if (!next) return std::nullopt;
    base = *next;
  }
  return base;
}

// One character of a CP932 text compared without regard to ASCII case.
bool CharEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CodePageCompareNoCase(a, b) == 0;
}

// Greedy matching that goes back only to the last '*'. For "a*c" and "abcc", the star first takes
// nothing, then "b"; "c" then matches the first 'c', but the pattern ends too early, so the star
// takes "bc" and the last 'c' completes the match.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    size_t nLen = CodePageCharLength(name, n);
    if (p < pattern.size()) {
      size_t pLen = CodePageCharLength(pattern, p);
      if (pLen == 1 && pattern[p] == '*') {
        // Remembers the pattern position after the star and the name position where its run
        // starts, so that a later mismatch can resume from there.
        starP = ++p;
        starN = n;
        continue;
      }
      if ((pLen == 1 && pattern[p] == '?') || CharEqual(pattern.substr(p, pLen), name.substr(n, nLen))) {
        p += pLen;
        n += nLen;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    // Let the last '*' take one more character.
    p = starP;
    starN += CodePageCharLength(name, starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

// "\data\.\\bgm\" gives absolute with the components "data" and "bgm". A lone "\" gives absolute
// with no components, so callers must check for that before they use the last one.
std::optional<PathName> PathSplit(std::string_view cp932Name) {
  PathName result;
  std::string current;
  auto flush = [&] {
    if (!current.empty() && current != ".") result.components.push_back(current);
    current.clear();
  };
  for (size_t i = 0; i < cp932Name.size();) {
    // The bytes 0x83 0x5C are one character of length 2, so the 0x5C in it does not split the
    // name.
    size_t len = CodePageCharLength(cp932Name, i);
    char c = cp932Name[i];
    if (len == 1 && c == '\0') break;
    if (len == 1 && (c == '\\' || c == '/')) {
      if (i == 0) result.absolute = true;
      flush();
    } else {
      current.append(cp932Name.substr(i, len));
    }
    i += len;
  }
  flush();
  if (result.components.empty() && !result.absolute) return std::nullopt;
  if (!result.components.empty()) {
    const std::string& first = result.components.front();
    // Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63), so one range test covers both cases.
    if (first.size() == 2 && first[1] == ':' && ((first[0] | 0x20) >= 'a' && (first[0] | 0x20) <= 'z')) {
      return std::nullopt;
    }
  }
  return result;
}

std::optional<std::string> PathResolve(std::string_view cp932Name) {
  auto name = PathSplit(cp932Name);
  if (!name) {
    SystemLastErrorSet(ENOENT);
    return std::nullopt;
  }
  if (name->components.empty()) return std::string("/");
  auto base = ResolveFolders(*name, "");
  if (!base) return std::nullopt;
  return ResolveComponent(*base, name->components.back(), false);
}

std::optional<std::string> PathResolveIn(const std::string& utf8Base, std::string_view cp932Name) {
  auto name = PathSplit(cp932Name);
  // An empty base has to be refused, because ResolveComponent would take it as the working
  // directory.
  if (!name || name->absolute || name->components.empty() || utf8Base.empty()) {
    SystemLastErrorSet(ENOENT);
    return std::nullopt;
  }
  auto base = ResolveFolders(*name, utf8Base);
  if (!base) return std::nullopt;
  return ResolveComponent(*base, name->components.back(), false);
}

std::optional<std::string> PathResolveForCreate(std::string_view cp932Name) {
  auto name = PathSplit(cp932Name);
  if (!name || name->components.empty()) {
    SystemLastErrorSet(ENOENT);
    return std::nullopt;
  }
  auto base = ResolveFolders(*name, "");
  if (!base) return std::nullopt;
  const std::string& last = name->components.back();
  // When this lookup fails it leaves ENOENT as the last error even if a path is returned below, so
  // the error has meaning only after nullopt.
  if (auto existing = ResolveComponent(*base, last, false)) return existing;
  auto utf8 = Cp932ToUtf8(last);
  if (!utf8) {
    SystemLastErrorSet(EILSEQ);
    return std::nullopt;
  }
  return Join(*base, *utf8);
}

bool PathWildcardMatch(std::string_view pattern, std::string_view name) {
  if (WildcardMatch(pattern, name)) return true;
  // "*.*" needs a dot and fails on "readme"; the second try with "*" matches it. In the same way
  // "save.*" matches "save".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

std::vector<PathMatch> PathFindMatches(std::string_view cp932Pattern) {
  std::vector<PathMatch> matches;
  auto name = PathSplit(cp932Pattern);
  if (!name || name->components.empty()) {
    SystemLastErrorSet(ENOENT);
    return matches;
  }
  auto base = ResolveFolders(*name, "");
  if (!base) return matches;
  const std::string& last = name->components.back();
  if (!HasWildcard(last)) {
    if (auto path = ResolveComponent(*base, last, false)) {
      size_t slash = path->rfind('/');
      // Reports the name as stored on disk: a request for "DATA" that resolves to "data" gives
      // "data".
      std::string stored = slash == std::string::npos ? *path : path->substr(slash + 1);
      matches.push_back({stored == ".." ? last : Utf8ToCp932Lossy(stored), *path, FileSystemKind(*path)});
    }
    return matches;
  }
  for (const DirectoryEntry& entry : FileSystemListDirectory(*base)) {
    // An entry without an exact CP932 form is left out, as the caller could not name it
    // afterwards.
    auto entryName = Utf8ToCp932(entry.name);
    if (entryName && PathWildcardMatch(last, *entryName)) {
      matches.push_back({*entryName, Join(*base, entry.name), entry.kind});
    }
  }
  if (matches.empty()) SystemLastErrorSet(ENOENT);
  return matches;
}

namespace {

std::optional<std::string> RealPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to be freed here.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string result = real;
  std::free(real);
  return result;
}

}  // namespace

bool PathIsInside(const std::string& utf8Folder, const std::string& utf8Path) {
  const std::optional<std::string> folder = RealPath(utf8Folder);
  if (!folder) return false;
  // The longest part of the path that exists (a dangling link counts as
  // existing, and then cannot be followed).
  std::string existing = utf8Path;
  struct stat st {};
  // Cuts parts off the end until something exists: "/a/b/new/x" becomes "/a/b" when "new" is
  // missing. lstat does not follow a final link, so a dangling one stops the loop and RealPath
  // then fails on it.
  while (!existing.empty() && lstat(existing.c_str(), &st) != 0) {
    size_t slash = existing.find_last_of('/');
    existing = slash == std::string::npos ? std::string() : existing.substr(0, slash);
  }
  const std::optional<std::string> real = RealPath(existing.empty() ? "." : existing);
  if (!real) return false;
  // The root needs its own case, since adding a slash to it would give the prefix "//".
  if (*folder == "/") return true;
  // The added slash keeps "/a/bc" from counting as inside "/a/b".
  return *real == *folder || real->rfind(*folder + "/", 0) == 0;
}
