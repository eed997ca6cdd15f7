#include "platform/system/system_error.h"

#include <cerrno>
#include <cstring>

#include "platform/system/codepage.h"

namespace {
thread_local uint32_t gLastError = 0;
}

uint32_t SystemLastErrorGet() { return gLastError; }

void SystemLastErrorSet(uint32_t code) { gLastError = code; }

void SystemLastErrorFromErrno() { gLastError = static_cast<uint32_t>(errno); }

std::string SystemErrorText(uint32_t code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return Utf8ToCp932Lossy(text);
}
