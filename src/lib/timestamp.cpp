#include "lib/timestamp.hpp"

#include <chrono>
#include <cstdio>

namespace tessavaron {

std::string format_utc_timestamp(std::uint64_t seconds_since_epoch) {
  const std::uint64_t seconds = seconds_since_epoch % 60;
  const std::uint64_t minutes = (seconds_since_epoch % 3600) / 60;
  const std::uint64_t hours = (seconds_since_epoch % 86400) / 3600;
  // Days since 1970 fit easily in 64 signed bits (at most about 2.1e14), and so does every year
  // reached from them. The conversion counts 400-year eras from 0000-03-01 so that the leap day
  // falls at the end of each counted year (the well-known days-to-civil method); it gives the
  // same text as walking year by year, without a loop whose length grows with the date.
  const std::int64_t z = static_cast<std::int64_t>(seconds_since_epoch / 86400) + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 = March
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  char buffer[64];
  const int length = std::snprintf(
      buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02llu:%02llu:%02lluZ",
      static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
      static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes),
      static_cast<unsigned long long>(seconds));
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::uint64_t unix_seconds_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace tessavaron
