#pragma once

#include <cstdint>
#include <string>

namespace tessavaron {

// UTC date and time as YYYY-MM-DDTHH:MM:SSZ for whole seconds since 1970-01-01T00:00:00Z, on the
// proleptic Gregorian calendar without leap seconds. Years past 9999 keep all their digits.
std::string format_utc_timestamp(std::uint64_t seconds_since_epoch);

// The current time as whole seconds since 1970.
std::uint64_t unix_seconds_now();

}  // namespace tessavaron
