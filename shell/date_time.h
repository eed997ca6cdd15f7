// The local date and time split into fields: full year, month 1-12, day 1-31,
// hour, minute, second, millisecond, weekday 0 (Sunday) to 6.
#pragma once

#include "platform/system/file_system.h"

// False when the local time cannot be formed.
bool LocalTimeGet(LocalDateTime& out);
