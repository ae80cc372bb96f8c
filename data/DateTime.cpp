/*
 * Converts between time_t and the fixed-width local text, both ways through the machine's current
 * time zone. The text carries no zone, so one written in one zone and read in another names a
 * different instant.
 */
#include "data/DateTime.h"

#include <cstdio>

namespace DateTime {

std::time_t Now() { return std::time(nullptr); }

std::string Format(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[80];  // room for any int in every field
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<std::time_t> Parse(std::string_view s) {
  // Fixed positions: 0000-00-00T00:00:00
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  auto num = [&](std::size_t at, std::size_t len, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, se))
    return std::nullopt;
  // Hours, minutes and seconds need no lower bound: num takes digits only, so no sign gets
  // through.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  // With -1 mktime works out daylight saving for that date; a 0 would shift summer times by an
  // hour.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  // mktime normalises 31 February into March: such a date is not a real one.
  if (tm.tm_year != y - 1900 || tm.tm_mon != mo - 1 || tm.tm_mday != d) return std::nullopt;
  return t;
}

// Subtracts 24 elapsed hours, so across a clock change the local hour differs.
std::string DayBeforeNow() { return Format(Now() - 24 * 60 * 60); }

}  // namespace DateTime
