// Guards the stored globals of System.dat that the game thread changes while
// the main thread may be writing the file: the global flags, the global
// strings and the protagonist's name. The game thread takes it for each change
// of them; the System.dat writer takes it while it copies them into the file's
// image, and the reader while it fills them in.
#pragma once

#include <mutex>

extern std::mutex gGlobalDataLock;
