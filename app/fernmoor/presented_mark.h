// For start-up measurements: with FERNMOOR_PRESENTED_MARK=file the program
// writes into that file two times of the system's steady clock, in
// nanoseconds (decimal, one a line): when it presented its first picture in
// the game window, and when it presented the first one that is not a single
// colour (the game's own first picture). Then it plays on. A timing tool
// compares them with the moment it started the program.
#pragma once

constexpr const char* kPresentedMarkVariable = "FERNMOOR_PRESENTED_MARK";

// Installs the presented hook when the variable is set (before the windows).
void PresentedMarkInstallFromEnvironment();
