/*
 * Prepares the process for a fuzz target and puts its input on disk. FuzzSetUp must come first,
 * because FuzzFileWrite resolves relative names in the folder it enters. Without a folder or an
 * opened file the process aborts.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window/ui_responder.h"

void FuzzSetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  static GiveUpUiResponder responder(false);
  UiResponderSet(&responder);
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/fernmoor-fuzz-XXXXXX";
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) {
    std::perror("fuzz: no working folder");
    std::abort();
  }
}

void FuzzFileWrite(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}
