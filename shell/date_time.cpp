#include "shell/date_time.h"

bool LocalTimeGet(LocalDateTime& out) {
  out = {};
  return SystemLocalTimeGet(out);
}
