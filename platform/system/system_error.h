// Stands in for the system's last-error code and its message text. Every
// platform call that fails records the OS error (an errno value) here for the
// calling thread; the engine's "File Access Error" boxes show it.
#pragma once

#include <cstdint>
#include <string>

uint32_t SystemLastErrorGet();
void SystemLastErrorSet(uint32_t code);
// Records the current errno as the last error.
void SystemLastErrorFromErrno();

// The system's message text for an error code, as a CP932 text.
std::string SystemErrorText(uint32_t code);
