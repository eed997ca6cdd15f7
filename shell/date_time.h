// The local date and time split into fields: full year, month 1-12, day 1-31,
// hour, minute, second, millisecond, weekday 0 (Sunday) to 6.
#pragma once

#include <cstdint>

#include "platform/system/file_system.h"

// False when the local time cannot be formed.
bool LocalTimeGet(LocalDateTime& out);

// A local file time (100-ns steps since 1601-01-01) split into fields; false
// for a time past the year 30827.
bool LocalFileTimeSplit(uint64_t time, LocalDateTime& out);
