// Dates as the settings and log files store them: a day count whose day 0 is 1899-12-30, the
// time of day as its fraction.
#pragma once
#include <cstdint>

// Seconds since 1970-01-01 00:00 as such a day count (1970-01-01 is day 25569).
inline double UnixToDateTime(int64_t seconds) { return static_cast<double>(seconds) / 86400.0 + 25569.0; }
