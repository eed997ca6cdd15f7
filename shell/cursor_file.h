// Cursor files: a still cursor (.cur) or an animated one (.ani, a RIFF "ACON"
// container of .cur frames), read from the archives or the disk and decoded
// in memory into a description that the window system turns into a cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

using CursorHandle = uintptr_t;  // 0 = no cursor

// One picture of a cursor: a .cur file holding this one image (what the
// platform's image reader decodes) and the hotspot from its directory entry.
struct CursorFrame {
  std::vector<uint8_t> picture;
  uint16_t hotspotX = 0;
  uint16_t hotspotY = 0;
  uint32_t width = 0;  // from the directory entry (0 there means 256)
  uint32_t height = 0;
};

// One step of an animation: the frame shown and for how long.
struct CursorStep {
  uint32_t frame = 0;
  uint32_t jiffies = 0;     // 1/60 s, as stored in the file
  uint32_t durationMs = 0;  // jiffies in milliseconds, rounded
};

struct CursorDescription {
  std::vector<CursorFrame> frames;
  std::vector<CursorStep> steps;  // empty for a still cursor
  bool animated() const { return !steps.empty(); }
};

// Picks the image of a .cur file (the one nearest the 32 x 32 cursor size,
// deepest colour first) and returns it as a frame; none for data that is not
// a cursor file or whose directory points outside the data.
std::optional<CursorFrame> CursorStillDecode(const uint8_t* data, size_t size);
// An animated cursor file; none when the container, its header, its rates,
// its sequence or any frame it uses is damaged.
std::optional<CursorDescription> CursorAnimatedDecode(const uint8_t* data, size_t size);
// Either kind, told apart by the "RIFF" mark.
std::optional<CursorDescription> CursorFileDecode(const uint8_t* data, size_t size);

// The cursor of the named file (CP932; from the archives, else from the disk),
// or 0 when it cannot be read or decoded.
CursorHandle CursorLoadFromFile(std::string_view name);

// Reloads the normal and the select cursor of the settings from their current
// names, else from their configured names; a cursor that loads replaces the
// one in use, one that does not leaves it.
void CursorsReload();

// The window system's side: a cursor made from a description, and the
// system arrow.
CursorHandle CursorCreate(const CursorDescription& description);
CursorHandle CursorSystemArrow();
