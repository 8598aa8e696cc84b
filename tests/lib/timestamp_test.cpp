/*
 * Checks format_utc_timestamp, which turns a count of seconds since the Unix epoch into an ISO
 * 8601 UTC text ending in Z. It is checked first against fixed cases and then against a plain
 * calendar walk over thousands of years.
 */
#include "lib/timestamp.hpp"

#include <gtest/gtest.h>

namespace tessavaron {
namespace {

TEST(FormatUtcTimestamp, MatchesTheCalendarAcrossLeapRulesAndLongYears) {
  struct Case {
    std::uint64_t seconds;
    const char* text;
  };
  // The cases cover the edges of a day and a leap day in a century year divisible by 400. They
  // also cover the leap day a century year not divisible by 400 lacks, the step from four- to
  // five-digit years, and the largest uint64_t value, where the year grows to twelve digits.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {86'399, "1970-01-01T23:59:59Z"},
      {86'400, "1970-01-02T00:00:00Z"},
      {951'782'400, "2000-02-29T00:00:00Z"},
      {951'868'800, "2000-03-01T00:00:00Z"},
      {4'107'542'399, "2100-02-28T23:59:59Z"},
      {4'107'542'400, "2100-03-01T00:00:00Z"},
      {1'709'164'800, "2024-02-29T00:00:00Z"},
      {1'735'689'599, "2024-12-31T23:59:59Z"},
      {1'700'000'000, "2023-11-14T22:13:20Z"},
      {253'402'300'799, "9999-12-31T23:59:59Z"},
      {253'402'300'800, "10000-01-01T00:00:00Z"},
      {68'169'600, "1972-02-29T00:00:00Z"},
      {18'446'744'073'709'551'615ULL, "584554051223-11-09T07:00:15Z"},
  };
  for (const auto& c : cases) {
    // Streaming the seconds labels whichever case fails.
    EXPECT_EQ(format_utc_timestamp(c.seconds), c.text) << c.seconds;
  }
}

// An independent, deliberately naive walk (year by year, month by month) over a wide sample of
// days, so the closed-form conversion is checked against the plain definition.
TEST(FormatUtcTimestamp, AgreesWithTheYearByYearWalk) {
  const auto leap = [](std::uint64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
  const int month_length[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Steps of 997 days up to three million days span about 8,200 years, so years with five digits
  // are reached. The added 7 seconds checks that the time of day is kept apart from the date.
  for (std::uint64_t day = 0; day < 3'000'000; day += 997) {
    std::uint64_t days = day, year = 1970;
    // Whole years are subtracted while the remainder still covers one. For example, day 400 leaves
    // 35 after a 365-day first year, which is February 5 of the next year.
    while (days >= (leap(year) ? 366u : 365u)) {
      days -= leap(year) ? 366 : 365, ++year;
    }
    int month = 0;
    for (;; ++month) {
      // February gains a day only in a leap year. The loop stops at the month the remaining days
      // fall in, leaving a 0-based day of that month.
      const std::uint64_t length = month_length[month] + (month == 1 && leap(year) ? 1 : 0);
      if (days < length) {
        break;
      }
      days -= length;
    }
    char expected[40];
    // %04llu pads years to four digits but lets five-digit years through, as the fixed cases
    // expect.
    std::snprintf(expected, sizeof expected, "%04llu-%02d-%02lluT00:00:07Z",
                  static_cast<unsigned long long>(year), month + 1,
                  static_cast<unsigned long long>(days) + 1);
    ASSERT_EQ(format_utc_timestamp(day * 86'400 + 7), expected) << day;
  }
}

}  // namespace
}  // namespace tessavaron
