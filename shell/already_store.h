// The already-read store: named byte arrays that remember, across runs and
// across save files, what the player has seen (a script's read marks, the
// options taken at a choice). An array is identified by its name (compared
// without regard to ASCII case) and its size; asking for one that does not
// exist creates it zero-filled. Records are never removed and never change
// size. The store is kept in "Already.dat" in the save directory.
//
// "Already.dat" (little-endian, offsets absolute): the magic "QZALREADY01" and
// a NUL, u32 row count, u32 index offset, then per record its name (with two
// NULs) and its data, then the index rows {name offset, name length, data
// size, data offset}. Records of size 0 are not stored.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr char kAlreadyFileName[] = "Already.dat";
constexpr char kAlreadyMagic[] = "QZALREADY01";  // compared on its 11 bytes; stored with a NUL
constexpr uint32_t kAlreadyMagicCompared = 11;
constexpr uint32_t kAlreadyHeaderSize = 20;
constexpr uint32_t kAlreadyIndexRowSize = 16;

struct AlreadyRecord {
  std::unique_ptr<uint8_t[]> data;  // size bytes; stays where it is for the life of the store
  std::string name;                 // CP932
  uint32_t size = 0;
  // Where the name and the data were last written in the file.
  uint32_t nameOffset = 0;
  uint32_t dataOffset = 0;
};

struct AlreadyStore {
  std::vector<std::unique_ptr<AlreadyRecord>> records;  // in creation order
  // Set from "FileWriteFalseContinue" before the first read: give up at the
  // first failure, without retries or boxes.
  bool quiet = false;
  bool unread = false;  // the file existed but could not be read: the next write keeps it
  std::optional<std::string> directory;  // the save directory; none = the working directory
  // Held while writing the file and while looking up or adding a record.
  // Recursive, since a box shown during a write lets the main thread serve
  // another write request.
  std::recursive_mutex lock;
};

// The store of the program; none before AlreadyStoreInit.
extern AlreadyStore* gAlreadyStore;

// Built (empty) and released by main at start-up and at the end.
void AlreadyStoreInit();
void AlreadyStoreRelease();

// The CP932 name of the file: the directory prefix followed by "Already.dat".
std::string AlreadyFilePath(const AlreadyStore& store);

// The data of the first record of that name and size; a new zero-filled record
// is added when there is none. The caller reads and writes the bytes in place.
// Always true.
bool AlreadyRecordGet(AlreadyStore& store, std::string_view name, uint32_t size, uint8_t*& data);

// Reads the file into an empty store (a store that holds records is left as it
// is: true). False when there is no file, it cannot be opened, or it is not an
// already-read file. A file that is there but could not be opened is kept as
// "Already.dat.unread" by the next write.
bool AlreadyFileRead(AlreadyStore& store);

// Writes the file (the previous one is kept whole when it fails); with no
// records the file is left as it is. False when the write was given up.
bool AlreadyFileWrite(AlreadyStore& store);
