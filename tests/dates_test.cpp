/*
 * Checks calendar dates, the named periods, the range of accepted day numbers and the clock that
 * says what today is. Days appear in three forms: a CalendarDate, a day number such as 20251105,
 * and a count of days since 1970-01-01 for arithmetic. Most tests are tables of literal dates
 * around leap years, year ends and the limits of a 32-bit year. Apart from the last test, which
 * sets the TZ variable, nothing depends on the machine's time or zone, because the clock is given
 * both as functions.
 */
#include "dates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/table.hpp"

namespace quillmap::dates {
namespace {

// For days that exist only: real() gives no value for any other, and there would be nothing to
// take.
CalendarDate date(std::int32_t y, std::uint32_t m, std::uint32_t d) {
  return CalendarDate::real(y, m, d).value();
}

// February has 29 days in years divisible by 4, except centuries not divisible by 400: 2000 has a
// leap day, 1900 and 2100 don't. Every 32-bit year is accepted, negative ones included.
TEST(CalendarDate, RealOnlyForDaysThatExist) {
  struct Case {
    const char* name;
    std::int32_t year;
    std::uint32_t month;
    std::uint32_t day;
    bool real;
  };
  const Case cases[] = {
      {"ordinary", 2025, 11, 15, true},
      {"31 April", 2025, 4, 31, false},
      {"30 February", 2024, 2, 30, false},
      {"29 February of a leap year", 2024, 2, 29, true},
      {"29 February 2000, divisible by 400", 2000, 2, 29, true},
      {"29 February 1900, a century", 1900, 2, 29, false},
      {"29 February 2100, a century", 2100, 2, 29, false},
      {"month 0", 2025, 0, 1, false},
      {"month 13", 2025, 13, 1, false},
      {"day 0", 2025, 1, 0, false},
      {"day 32", 2025, 1, 32, false},
      {"largest day", 2025, 1, 4294967295u, false},
      {"year before the era", -44, 3, 15, true},
      {"smallest year", INT32_MIN, 1, 1, true},
      {"largest year", INT32_MAX, 12, 31, true},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto d = CalendarDate::real(c.year, c.month, c.day);
    ASSERT_EQ(d.has_value(), c.real);
    if (d) {
      EXPECT_EQ(std::tuple(d->year(), d->month(), d->day()), std::tuple(c.year, c.month, c.day));
    }
  });
  // The digits are year * 10000 + month * 100 + day: 20250000 + 1100 + 5.
  EXPECT_EQ(date(2025, 11, 5).day_number(), 20251105);
}

// Both ends of a period belong to it, so a single day has the same first and last. Weeks run from
// Monday to Sunday, and "this" periods reach past today to their end, while year_to_date stops at
// today.
TEST(Presets, PeriodsAroundToday) {
  struct Case {
    const char* name;
    CalendarDate today;
    DatePreset preset;
    std::int64_t first;
    std::int64_t last;
  };
  const CalendarDate wednesday = date(2025, 11, 19);
  const CalendarDate sunday = date(2025, 11, 23);
  // A Wednesday, so its week begins on 30 December of the year before.
  const CalendarDate new_year = date(2025, 1, 1);
  const CalendarDate leap_march = date(2024, 3, 1);
  // The smallest-year case expects a year one below INT32_MIN, which no CalendarDate can hold; the
  // result is a 64-bit day number, here -21474836490000 + 1231 = -21474836488769. The expected
  // value is widened before the subtraction for the same reason.
  const Case cases[] = {
      {"today", wednesday, DatePreset::today, 20251119, 20251119},
      {"yesterday", wednesday, DatePreset::yesterday, 20251118, 20251118},
      {"this week", wednesday, DatePreset::this_week, 20251117, 20251123},
      {"last week", wednesday, DatePreset::last_week, 20251110, 20251116},
      {"this month", wednesday, DatePreset::this_month, 20251101, 20251130},
      {"last month", wednesday, DatePreset::last_month, 20251001, 20251031},
      {"this year", wednesday, DatePreset::this_year, 20250101, 20251231},
      {"year to date", wednesday, DatePreset::year_to_date, 20250101, 20251119},
      {"sunday ends its week", sunday, DatePreset::this_week, 20251117, 20251123},
      {"yesterday of new year", new_year, DatePreset::yesterday, 20241231, 20241231},
      {"week across the year", new_year, DatePreset::this_week, 20241230, 20250105},
      {"last month of january", new_year, DatePreset::last_month, 20241201, 20241231},
      {"leap february", leap_march, DatePreset::last_month, 20240201, 20240229},
      {"leap day yesterday", leap_march, DatePreset::yesterday, 20240229, 20240229},
      {"monday starts its week", date(2025, 11, 17), DatePreset::this_week, 20251117, 20251123},
      {"before 1970", date(1969, 12, 31), DatePreset::this_week, 19691229, 19700104},
      {"december", date(2025, 12, 10), DatePreset::this_month, 20251201, 20251231},
      {"the day before the smallest year does not overflow", date(INT32_MIN, 1, 1),
       DatePreset::yesterday, (std::int64_t(INT32_MIN) - 1) * 10000 + 1231,
       (std::int64_t(INT32_MIN) - 1) * 10000 + 1231},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(resolve_date_preset(c.preset, c.today), std::pair(c.first, c.last));
  });
}

TEST(Presets, SchemaListsTheWordsInOrder) {
  // Compares the whole text, so a preset added, renamed or moved has to be changed here as well.
  EXPECT_EQ(json::write(date_preset_schema()),
            R"({"type":"string","enum":["today","yesterday","this_week","last_week",)"
            R"("this_month","last_month","this_year","year_to_date"],)"
            R"("description":"A named period (`DatePreset`)."})");
}

// A day has to lie in the range and also exist: 19000229 is between the limits but is refused, as
// 1900 has no leap day.
TEST(IsValidDay, FromNineteenHundredToTwentyOneHundred) {
  struct Case {
    const char* name;
    std::int64_t day;
    bool valid;
  };
  const Case cases[] = {
      {"first", 19000101, true},          {"last", 21001231, true},
      {"day before", 18991231, false},    {"day after", 21010101, false},
      {"30 February", 20240230, false},   {"leap day 2000", 20000229, true},
      {"leap day 1900", 19000229, false}, {"leap day 2100", 21000229, false},
      {"month 0", 20250015, false},       {"negative", -20251115, false},
      {"seven digits", 2025111, false},   {"huge", 9007199254740991, false},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(is_valid_day(c.day), c.valid); });
}

TEST(Clock, TodayFromTheInjectedInstantAndZone) {
  struct Case {
    const char* name;
    std::int64_t ms;
    bool zone_works;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"local date ahead of UTC", 1763553600000, true, 20251120},  // 2025-11-19T12:00Z
      {"UTC when the zone fails", 1763553600000, false, 20251119},
      {"before 1970 in UTC rounds down", -1, false, 19691231},
      {"epoch in UTC", 0, false, 19700101},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // The clock takes two functions: one gives the instant in milliseconds, the other the local
    // date for a second, or nothing if the zone can't be used. In the latter case today() falls
    // back to the UTC date.
    const Clock clock([&] { return c.ms; },
                      [&](std::int64_t second) -> std::optional<CalendarDate> {
                        if (!c.zone_works) return std::nullopt;
                        // Plain division is enough only because the cases with a working zone are
                        // after 1970; for -1 ms it would give 0, where the clock has to give -1.
                        EXPECT_EQ(second, c.ms / 1000);
                        return date(2025, 11, 20);  // a zone far east of UTC
                      });
    EXPECT_EQ(clock.today().day_number(), c.expected);
  });
}

// -1500 ms lies within second -2, which runs from -2000 to -1001. Division that cuts towards zero
// would give -1, and just before midnight such an error could yield the wrong day.
TEST(Clock, SecondsRoundTowardsMinusInfinity) {
  std::int64_t seen = 0;
  const Clock clock([] { return std::int64_t{-1500}; },
                    [&](std::int64_t second) -> std::optional<CalendarDate> {
                      seen = second;
                      return std::nullopt;
                    });
  clock.today();
  EXPECT_EQ(seen, -2);
}

TEST(DayArithmetic, DaysSinceTheEpochBackToDatesWeekStartsAndMonthLengths) {
  struct Case {
    const char* name;
    CalendarDate day;
    // For year 0 the leading zeros vanish: 31 January is 0 * 10000 + 100 + 31 = 131.
    std::int64_t monday;  // the Monday on or before, as a day number
    std::uint32_t month_days;
  };
  const Case cases[] = {
      {"a Thursday, the epoch", date(1970, 1, 1), 19691229, 31},
      {"a Monday is its own", date(2025, 1, 6), 20250106, 31},
      {"a Sunday", date(2025, 1, 12), 20250106, 31},
      {"New Year's Day in a week of the year before", date(2026, 1, 1), 20251229, 31},
      {"a leap February", date(2024, 2, 29), 20240226, 29},
      {"no leap day in 1900", date(1900, 2, 1), 19000129, 28},
      {"but in 2000", date(2000, 2, 1), 20000131, 29},
      {"year 0 is a leap year", date(0, 2, 1), 131, 29},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // The count needs 64 bits: the largest year is some 784 billion days from the epoch.
    const std::int64_t days = days_since_epoch(c.day);
    EXPECT_EQ(date_at(days), c.day);
    EXPECT_EQ(date_at(monday_on_or_before(days))->day_number(), c.monday);
    EXPECT_EQ(days_in_month(c.day.year(), c.day.month()), c.month_days);
  });
  // Converting there and back would work from any starting day, so day 0 is fixed here.
  EXPECT_EQ(days_since_epoch(date(1970, 1, 1)), 0);
  // The year is a 64-bit number, so the month before January of the smallest year still has a
  // length.
  EXPECT_EQ(days_in_month(std::int64_t{INT32_MIN} - 1, 12), 31u);
  // Past the 32 bits of a CalendarDate's year there is no date to give.
  EXPECT_EQ(date_at(days_since_epoch(*CalendarDate::real(INT32_MAX, 12, 31)) + 1), std::nullopt);
  EXPECT_EQ(date_at(days_since_epoch(*CalendarDate::real(INT32_MIN, 1, 1)) - 1), std::nullopt);
}

TEST(LocalDate, UsesTheProcessTimeZone) {
  // A POSIX zone rule needs no time-zone database; this test program runs alone.
  ::setenv("TZ", "XYZ-14", 1);
  ::tzset();
  // The sign of a POSIX zone is reversed: XYZ-14 is 14 hours ahead of UTC. Noon UTC on the 19th is
  // thus 02:00 on the 20th.
  EXPECT_EQ(local_date(1763553600)->day_number(), 20251120);
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(local_date(1763553600)->day_number(), 20251119);
  // One second before the epoch is still 31 December 1969.
  EXPECT_EQ(local_date(-1)->day_number(), 19691231);
}

}  // namespace
}  // namespace quillmap::dates
