// Test main for executables that need the window system: the toolkit
// application is made through the platform's own start-up, headless unless a
// platform was chosen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/window.h"

// The font library keeps caches for the life of the process (real boxes load
// fonts), and so do the media framework's plugins (movies) through their
// utility library; they are not leaks of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libglib-2.0.so\n"; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  if (!WindowSystemInit(argc, argv)) return 2;
  return RUN_ALL_TESTS();
}
