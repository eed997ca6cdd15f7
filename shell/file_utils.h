// File and directory tests on CP932 names (resolved as the path resolution
// does: '\' separators, ASCII case ignored), and the text of the
// "File Access Error" boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Opens the file for reading and takes its times as local file times (100-ns
// intervals since 1601). Each given out time is zeroed first. False when the
// file cannot be opened.
bool FileTimesGet(std::string_view path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite);

// True when at least one match of path (wildcards allowed) is not a directory.
bool FileExists(std::string_view path);

// True when at least one match of path is a directory; one final '\' (a real
// separator, not the trail byte of a double-byte character) is removed first.
bool DirectoryExists(std::string_view path);

// Creates the directory path, which ends in '\', and every missing parent.
// True when the directory exists afterwards.
bool DirectoryCreatePath(std::string_view path);

// "filename:<name>\nerrorcode:<code in hex>\n\nerrorcomment:<system text>".
std::string FileAccessErrorText(std::string_view name, uint32_t code);
// The same with a comment of the caller's own in place of the system text.
std::string FileAccessErrorText(std::string_view name, uint32_t code, std::string_view comment);
