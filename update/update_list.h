// The update list "UpDate.lst": one action per line, a kind letter followed
// by up to three words separated by white space.
//
//   P [archive]                  package archive that carries the sources
//   C name                       copy: create or replace install folder + name
//   R name                       replace: install folder + name must exist
//   I archive source [member]    put source into a member of install folder + archive
//   E / N                        destination checks on / off
//
// Other kinds, lower-case letters and lines with too few words are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr char kUpdateListName[] = "UpDate.lst";
// Longest line, without its line end.
constexpr size_t kUpdateListLineMax = 255;

struct UpdateListEntry {
  char kind = 0;
  std::string path;    // first word (CP932)
  std::string source;  // I: the second word
  std::string member;  // I: the third word, else the source
};

struct UpdateList {
  std::vector<UpdateListEntry> entries;
  int count() const { return static_cast<int>(entries.size()); }
};

// Parses list text. False when no line was accepted, when a line is longer
// than kUpdateListLineMax, or when an accepted line names a file outside the
// folder it belongs to (see UpdateListNameIsSafe); the list is then empty.
bool UpdateListParse(std::string_view text, UpdateList& list);

// Reads and parses "UpDate.lst" of the working directory.
bool UpdateListLoad(UpdateList& list);

// A name that stays inside the folder it is joined to: relative, without a
// drive, without empty, "." or ".." components, without wildcards.
bool UpdateListNameIsSafe(std::string_view name);

// The install folder text followed by a name. The folder should end in a
// separator; one is put in between when it does not, so that nothing lands
// beside the folder.
std::string InstallPathJoin(std::string_view folder, std::string_view name);
