// Stands in for the system's file naming: the engine names files with CP932
// texts, '\' as separator (only as a single byte, never a trail byte) and
// without regard to ASCII case. These functions turn such a name into a UTF-8
// path of this machine. Relative names are taken from the working directory.
// Every loose-file access of the engine goes through them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/file_system.h"

struct PathName {
  bool absolute = false;                // began with a separator
  std::vector<std::string> components;  // CP932, without "." and empty parts
};

// Splits at '\' and '/' outside double-byte characters. nullopt for an empty
// name and for a drive prefix ("C:"), which has no meaning here.
std::optional<PathName> PathSplit(std::string_view cp932Name);

// The UTF-8 path of an existing file or directory. Each component is taken as
// written when it exists, else as the entry that equals it without regard to
// ASCII case. nullopt when the name does not exist or cannot be converted.
std::optional<std::string> PathResolve(std::string_view cp932Name);

// As PathResolve for a relative name below the UTF-8 folder utf8Base (a drive's
// root, for example); nullopt for an absolute name.
std::optional<std::string> PathResolveIn(const std::string& utf8Base, std::string_view cp932Name);

// As PathResolve for every folder of the name; the last component is matched
// the same way when it exists and taken as written when it does not.
std::optional<std::string> PathResolveForCreate(std::string_view cp932Name);

// True when the UTF-8 path, with every symbolic link on its way followed, lies
// inside the UTF-8 folder (or is it). The part of the path that does not exist
// yet is taken as written. False when a link cannot be followed.
bool PathIsInside(const std::string& utf8Folder, const std::string& utf8Path);

// Wildcard match of one CP932 name: '*' any run of characters, '?' one
// character (a double-byte character counts as one), ASCII case ignored; a
// pattern ending in ".*" also matches the name without an extension.
bool PathWildcardMatch(std::string_view pattern, std::string_view name);

struct PathMatch {
  std::string name;  // CP932 name of the entry
  std::string path;  // UTF-8 path
  FileKind kind;
};
// Entries matching a name whose last component may hold wildcards.
std::vector<PathMatch> PathFindMatches(std::string_view cp932Pattern);
