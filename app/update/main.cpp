// Update: patches an installed copy of the game from the update list in the
// working directory, through one dialog.
#include <cstdio>
#include <string>

#include "platform/system/atomic_file.h"
#include "platform/window/toolkit_ui_responder.h"
#include "platform/window/window.h"
#include "update/update_dialog.h"

int main(int argc, char** argv) {
  FileSizeLimitSignalIgnore();
  if (!WindowSystemInit(argc, argv)) {
    std::fprintf(stderr, "Update: no display can be opened\n");
    return 1;
  }
  std::string error;
  if (!UiResponderInstallFromEnvironment(&error)) {
    std::fprintf(stderr, "Update: %s\n", error.c_str());
    return 1;
  }
  return UpdateAppInitInstance();
}
