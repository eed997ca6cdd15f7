/*
 * Fetches the current local time from the platform and splits a 100-ns count since 1601 into
 * calendar fields by integer arithmetic.
 */
#include "shell/date_time.h"

bool LocalTimeGet(LocalDateTime& out) {
  out = {};
  return SystemLocalTimeGet(out);
}

// The fields are zeroed first, so a time with the top bit set leaves them all 0. A year past 30827
// also returns false, but with the fields filled.
bool LocalFileTimeSplit(uint64_t time, LocalDateTime& out) {
  out = {};
  if (time >= 0x8000000000000000ull) return false;
  const uint64_t seconds = time / 10000000ull;
  int64_t days = static_cast<int64_t>(seconds / 86400);
  const uint64_t rest = seconds % 86400;
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest % 3600 / 60);
  out.second = static_cast<int>(rest % 60);
  out.millisecond = static_cast<int>(time / 10000ull % 1000);
  out.weekday = static_cast<int>((days + 1) % 7);  // 1601-01-01 was a Monday
  // Days since 1601-01-01 to a civil date (proleptic Gregorian).
  days += 719468 - 134774;  // days since 1970-01-01 (134774 from 1601), counted from 0000-03-01
  // An era is 400 years, 146097 days. Years are counted from 1 March, which puts the leap day
  // last. Time 0 gives day 584694, era 4, day 306 of year 0 and mp 10, hence 1 January 1601.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  out.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
  return out.year <= 30827;
}
