// Finding the font file for a face name, as the system's font mapper does for
// the Shift-JIS character set, and listing the faces that hold Japanese
// text. Names of the Windows Japanese faces go through our own alias table to
// the IPA faces (proportional to proportional); every name then goes to the
// font configuration with the Japanese language asked for, so that a face
// that is not installed still gives a Japanese face.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The IPA family that stands in for a Windows Japanese face (UTF-8 name, any
// ASCII letter case), or nullopt for any other name.
std::optional<std::string> FontFaceAlias(std::string_view faceUtf8);

struct FontFaceFile {
  std::string path;
  int32_t index = 0;     // face inside the file
  std::string family;    // the family found (UTF-8)
  bool bold = false;     // the face itself is bold (weight 600 or more)
};

// The face that a request for faceCp932 at this weight (the system's
// 0..1000, 0 = normal) draws with; nullopt when no outline font is installed.
// Any thread.
std::optional<FontFaceFile> FontFaceResolve(std::string_view faceCp932, int32_t weight);

// The families installed that hold Japanese text, as UTF-8 names, each once,
// in byte order. Any thread.
std::vector<std::string> FontFamiliesJapanese();
