/*
 * Converts between calendar dates, YYYYMMDD day numbers and counts of days since 1970-01-01.
 * Arithmetic is done on the counts, where stepping over a month or year end is plain addition, and
 * results are turned back into day numbers or dates at the end. A named period is resolved this
 * way: today becomes a count, the first and last counts are found from it, and both are converted
 * back. CalendarDate::real checks a date by sending it to a count and back, so the two conversions
 * must stay exact inverses.
 */
#include "dates.hpp"

#include <chrono>
#include <ctime>

namespace quillmap::dates {
namespace {

// Years are kept in 64 bits inside: the day before 1 January of the smallest 32-bit year, or a
// week around the largest, must not overflow.
struct Civil {
  // Year, month, day must stay in this order: civil_from_days and CalendarDate::day_number fill
  // the struct by position.
  std::int64_t year;
  std::uint32_t month;
  std::uint32_t day;
};

// C++ division drops the fraction toward zero, which would put days before an epoch into the wrong
// block. Here -1 / 400 has quotient 0 and remainder -1 with differing signs, so the result is -1.
// The divisor must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, months counted from March so that the
// leap day is the last day of the counted year (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // January and February belong to the counted year that began the March before, so 1 January 1970
  // is counted in 1969.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  // Runs from 0 to 399 for negative years too, because the era was rounded down; the truncating
  // divisions below depend on that.
  const std::int64_t year_of_era = year - era * 400;
  // (153 * m + 2) / 5 is the number of days before counted month m: 0 for March, 31 for April, 61
  // for May. The day is not checked, so 31 April gives the same count as 1 May, which
  // CalendarDate::real relies on.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 146097 is the days in 400 years and 719468 the days from 1 March of year 0 to 1 January 1970.
  // That January day gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

Civil civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t day_of_era = days - era * 146097;
  // The leap days are taken out before dividing by 365. Day 1460 of an era is a 29 February: 1460
  // / 365 would say year 4, while (1460 - 1) / 365 gives the right year, 3.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Undoes the month formula of days_from_civil: day 305 gives 9, December, and day 306 gives 10,
  // January.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<std::uint32_t>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month =
      static_cast<std::uint32_t>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  return Civil{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t day_number_of(const Civil& c) {
  return c.year * 10000 + std::int64_t(c.month) * 100 + c.day;
}

std::int64_t day_number_at(std::int64_t days) {
  return day_number_of(civil_from_days(days));
}

std::int64_t days_of(CalendarDate date) {
  return days_from_civil(date.year(), date.month(), date.day());
}

// 1 January 1970 was a Thursday: Monday is 0, Thursday 3.
std::int64_t weekday_from_monday(std::int64_t days) {
  // The remainder takes the sign of the dividend, so 7 is added before the second one. Day -4
  // gives -1, then 6: a Sunday.
  return ((days + 3) % 7 + 7) % 7;
}

std::int64_t first_of_month(std::int64_t year, std::int64_t month) {
  return days_from_civil(year, month, 1);
}

// The day before the next month's first, so leap years need no case of their own.
std::int64_t last_of_month(std::int64_t year, std::int64_t month) {
  return month == 12 ? days_from_civil(year + 1, 1, 1) - 1
                     : days_from_civil(year, month + 1, 1) - 1;
}

}  // namespace

std::optional<CalendarDate> CalendarDate::real(std::int32_t year, std::uint32_t month,
                                               std::uint32_t day) {
  if (month < 1 || month > 12 || day == 0) return std::nullopt;
  // A day past the month's end slides into the next month: 29 February 2025 comes back as 1 March
  // 2025 and is refused.
  const Civil back = civil_from_days(days_from_civil(year, month, day));
  if (back.year != year || back.month != month || back.day != day) return std::nullopt;
  return CalendarDate(year, month, day);
}

std::int64_t CalendarDate::day_number() const {
  return day_number_of({year_, month_, day_});
}

std::optional<CalendarDate> local_date(std::int64_t second) {
  const auto t = static_cast<std::time_t>(second);
  // A time_t narrower than 64 bits would change the value; casting back reveals it.
  if (static_cast<std::int64_t>(t) != second) return std::nullopt;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  // tm_year counts from 1900 and is widened before the addition, which could overflow an int.
  // tm_mon counts from 0, hence the 1 added below.
  const std::int64_t year = std::int64_t(local.tm_year) + 1900;
  if (year < INT32_MIN || year > INT32_MAX) return std::nullopt;
  return CalendarDate::real(static_cast<std::int32_t>(year),
                            static_cast<std::uint32_t>(local.tm_mon + 1),
                            static_cast<std::uint32_t>(local.tm_mday));
}

Clock::Clock()
    : Clock(
          [] {
            const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
            return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
          },
          local_date) {}

Clock::Clock(Now now, ToLocal to_local) : now_(std::move(now)), to_local_(std::move(to_local)) {}

CalendarDate Clock::today() const {
  const std::int64_t ms = now_();
  // Rounded down, not toward zero: 1 ms before 1970 must be second -1, still in 1969 in UTC, and
  // not second 0.
  if (auto local = to_local_(floor_div(ms, 1000))) return *local;
  // Any 64-bit count of milliseconds is within a few hundred million years of 1970, so its UTC
  // date always has a 32-bit year.
  const Civil utc = civil_from_days(floor_div(ms, 86400000));
  return *CalendarDate::real(static_cast<std::int32_t>(utc.year), utc.month, utc.day);
}

// A preset added to the enum needs a case here and in resolve_date_preset, and an entry in
// kDatePresets, or it would pass for today and be missing from the schema.
std::string_view preset_word(DatePreset preset) {
  switch (preset) {
    case DatePreset::today:
      return "today";
    case DatePreset::yesterday:
      return "yesterday";
    case DatePreset::this_week:
      return "this_week";
    case DatePreset::last_week:
      return "last_week";
    case DatePreset::this_month:
      return "this_month";
    case DatePreset::last_month:
      return "last_month";
    case DatePreset::this_year:
      return "this_year";
    case DatePreset::year_to_date:
      return "year_to_date";
  }
  return "today";  // unreachable: the switch covers every preset
}

json::object date_preset_schema() {
  json::array words;
  for (DatePreset preset : kDatePresets) words.emplace_back(preset_word(preset));
  return json::object{{"type", "string"},
                      {"enum", std::move(words)},
                      {"description", "A named period (`DatePreset`)."}};
}

std::pair<std::int64_t, std::int64_t> resolve_date_preset(DatePreset preset, CalendarDate today) {
  const std::int64_t t = days_of(today);
  const std::int64_t year = today.year();
  const std::int64_t month = today.month();
  // For Saturday 15 November 2025 the weekday is 5, so this is the 10th: this week runs 20251110
  // to 20251116, last week 20251103 to 20251109.
  const std::int64_t monday = t - weekday_from_monday(t);
  const auto range = [](std::int64_t first, std::int64_t last) {
    return std::pair{day_number_at(first), day_number_at(last)};
  };
  switch (preset) {
    case DatePreset::today:
      return range(t, t);
    case DatePreset::yesterday:
      return range(t - 1, t - 1);
    case DatePreset::this_week:
      return range(monday, monday + 6);
    case DatePreset::last_week:
      return range(monday - 7, monday - 1);
    case DatePreset::this_month:
      return range(first_of_month(year, month), last_of_month(year, month));
    case DatePreset::last_month: {
      // In January the month before is December of the previous year: any day of January 2026
      // gives 20251201 to 20251231.
      const std::int64_t y = month == 1 ? year - 1 : year;
      const std::int64_t m = month == 1 ? 12 : month - 1;
      return range(first_of_month(y, m), last_of_month(y, m));
    }
    case DatePreset::this_year:
      return range(days_from_civil(year, 1, 1), days_from_civil(year, 12, 31));
    case DatePreset::year_to_date:
      return range(days_from_civil(year, 1, 1), t);
  }
  return range(t, t);  // unreachable: the switch covers every preset
}

bool is_valid_day(std::int64_t v) {
  // Must come before the split: it keeps the value positive and eight digits long, so 20251115
  // parts cleanly into 2025, 11 and 15 and the casts lose nothing.
  if (v < kFirstDay || v > kLastDay) return false;
  return CalendarDate::real(static_cast<std::int32_t>(v / 10000),
                            static_cast<std::uint32_t>((v / 100) % 100),
                            static_cast<std::uint32_t>(v % 100))
      .has_value();
}

std::int64_t add_days(CalendarDate date, std::int64_t days) {
  return day_number_at(days_of(date) + days);
}

std::int64_t days_since_epoch(CalendarDate date) {
  return days_of(date);
}

std::optional<CalendarDate> date_at(std::int64_t days) {
  const Civil c = civil_from_days(days);
  // Tested before the cast, which would otherwise wrap a large year into a different one.
  if (c.year < INT32_MIN || c.year > INT32_MAX) return std::nullopt;
  return CalendarDate::real(static_cast<std::int32_t>(c.year), c.month, c.day);
}

std::int64_t monday_on_or_before(std::int64_t days) {
  return days - weekday_from_monday(days);
}

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  // Both ends belong to the month, hence the 1 added.
  return static_cast<std::uint32_t>(last_of_month(year, month) - first_of_month(year, month) + 1);
}

}  // namespace quillmap::dates
