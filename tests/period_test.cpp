/*
 * Checks how the date arguments of a call become a range of days written as YYYYMMDD numbers.
 * There are three ways to choose: a start with an end, a count of last days, or a preset; giving
 * none is allowed and yields no range. resolve_period goes straight to the range or an error,
 * while resolve_selection keeps a count as a count. Today is passed in, so the results don't
 * depend on the day the tests run.
 */
#include "period.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::period {
namespace {

using dates::DatePreset;

// A Wednesday, so last_week in the cases below runs from Monday the 10th to Sunday the 16th.
const dates::CalendarDate kToday = *dates::CalendarDate::real(2025, 11, 19);
const std::string kFormat = "Expected: Date in YYYYMMDD format (8 digits, valid year/month/day)";
const std::string kBoth =
    "Expected: Both start_date and end_date when choosing an explicit range\nExample: "
    "start_date: 20251115, end_date: 20251120";
// Unlike the two texts above, this one brings its own blank line, as it is joined directly to the
// list of ways given.
const std::string kSeveral =
    "\n\nExpected: Exactly one of: start_date with end_date, last_n, or preset (not several "
    "together)\nExample: last_n: 7";

struct Case {
  const char* name;
  // The members are, in order, start date, end date, number of last days and preset; an empty pair
  // of braces leaves one out.
  PeriodArgs args;
  // Also empty when nothing was given, which is no error; the error text alone decides which
  // outcome is expected.
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  std::string error;  // the ToolError text; empty when the arguments are good
};

TEST(ResolvePeriod, RangesAndErrors) {
  const auto range = [](std::int64_t a, std::int64_t b) { return std::optional(std::pair(a, b)); };
  // A count includes today, so the last 7 days before the end of the 19th start on the 13th.
  // Explicit dates must be real and lie in the years 1900 to 2100: 29 February passes in 2000 but
  // not in 1900, which was no leap year. A count that reaches too far is not refused but starts at
  // 19000101. Several ways at once are reported before a missing end date.
  const Case cases[] = {
      {"nothing given", {}, std::nullopt, ""},
      {"explicit range", {20251101, 20251115, {}, {}}, range(20251101, 20251115), ""},
      {"one-day range", {20251115, 20251115, {}, {}}, range(20251115, 20251115), ""},
      {"widest range", {19000101, 21001231, {}, {}}, range(19000101, 21001231), ""},
      {"leap day 2000", {20000229, 20000301, {}, {}}, range(20000229, 20000301), ""},
      {"preset", {{}, {}, {}, DatePreset::last_week}, range(20251110, 20251116), ""},
      {"last 1 is today", {{}, {}, 1, {}}, range(20251119, 20251119), ""},
      {"last 7", {{}, {}, 7, {}}, range(20251113, 20251119), ""},
      {"last 60000 reaching before 1900", {{}, {}, 60000, {}}, range(19000101, 20251119), ""},
      {"any larger count is 60000 clamped to 1900",
       {{}, {}, 4294967295u, {}},
       range(19000101, 20251119),
       ""},
      {"a count reaching before 1900", {{}, {}, 50000, {}}, range(19000101, 20251119), ""},
      {"all three ways",
       {20251101, 20251102, 7, DatePreset::today},
       std::nullopt,
       "Invalid parameter 'date selection': start_date/end_date and last_n and preset" + kSeveral},
      {"last_n and preset",
       {{}, {}, 7, DatePreset::today},
       std::nullopt,
       "Invalid parameter 'date selection': last_n and preset" + kSeveral},
      {"several ways before a missing end",
       {20251101, {}, 7, {}},
       std::nullopt,
       "Invalid parameter 'date selection': start_date/end_date and last_n" + kSeveral},
      {"end alone",
       {{}, 20251120, {}, {}},
       std::nullopt,
       "Invalid parameter 'start_date': missing\n\n" + kBoth},
      {"start alone",
       {20251115, {}, {}, {}},
       std::nullopt,
       "Invalid parameter 'end_date': missing\n\n" + kBoth},
      {"30 February",
       {20240230, 20240301, {}, {}},
       std::nullopt,
       "Invalid parameter 'start_date': 20240230\n\n" + kFormat +
           "\nExample: 20251115 for November 15, 2025"},
      {"leap day 1900",
       {19000229, 19000301, {}, {}},
       std::nullopt,
       "Invalid parameter 'start_date': 19000229\n\n" + kFormat +
           "\nExample: 20251115 for November 15, 2025"},
      {"before 1900",
       {18991231, 20250101, {}, {}},
       std::nullopt,
       "Invalid parameter 'start_date': 18991231\n\n" + kFormat +
           "\nExample: 20251115 for November 15, 2025"},
      {"negative start",
       {-20251115, 20250101, {}, {}},
       std::nullopt,
       "Invalid parameter 'start_date': -20251115\n\n" + kFormat +
           "\nExample: 20251115 for November 15, 2025"},
      {"after 2100",
       {20250101, 21010101, {}, {}},
       std::nullopt,
       "Invalid parameter 'end_date': 21010101\n\n" + kFormat +
           "\nExample: 20251120 for November 20, 2025"},
      {"start after end",
       {20251120, 20251115, {}, {}},
       std::nullopt,
       "Invalid parameter 'date_range': 20251120 to 20251115\n\nExpected: start_date must be "
       "before or equal to end_date\nExample: start_date: 20251115, end_date: 20251120"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto outcome = resolve_period(c.args, kToday);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome.ok()) << outcome.error().text();
      EXPECT_EQ(*outcome, c.range);
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error().text(), c.error);
    }
  });
}

TEST(ResolvePeriod, CountsAbove60000ReachNoFurther) {
  // Late enough that 60000 days back stays after 1900; with kToday the clamp to 19000101 would
  // hide the limit on the count.
  const auto today = *dates::CalendarDate::real(2200, 1, 1);
  const auto range = [&](std::uint32_t n) {
    return *resolve_period({{}, {}, n, {}}, today).value();
  };
  EXPECT_EQ(range(59999), std::pair(std::int64_t{20350925}, std::int64_t{22000101}));
  // Today is one of the 60000 days, so the start lies 59999 days back, one day earlier than for
  // 59999.
  EXPECT_EQ(range(60000), std::pair(std::int64_t{20350924}, std::int64_t{22000101}));
  EXPECT_EQ(range(4294967295u), range(60000));
}

// A count is kept with today's date as {7, 20251119}, not worked out to a start on the 13th. A
// preset becomes a plain range, and this_month runs to the 30th, past today.
TEST(ResolveSelection, KeepsTheWayChosen) {
  EXPECT_EQ(resolve_selection({{}, {}, 7, {}}, kToday).value(),
            (Selection{Selection::LastN{7, 20251119}}));
  EXPECT_EQ(resolve_selection({{}, {}, {}, DatePreset::this_month}, kToday).value(),
            (Selection{Selection::Range{20251101, 20251130}}));
}

}  // namespace
}  // namespace quillmap::period
