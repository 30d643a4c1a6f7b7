// Calendar dates on the proleptic Gregorian calendar, today's date in the local time zone, and
// the eight named periods. A day number is year×10000 + month×100 + day (20251115), the form in
// which Logseq stores journal days.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "json.hpp"

namespace quillmap::dates {

/// A year, month and day that name a day that exists.
class CalendarDate {
 public:
  /// The date when the three name a real day (so not 31 April, nor 29 February of a common
  /// year); otherwise nothing.
  static std::optional<CalendarDate> real(std::int32_t year, std::uint32_t month,
                                          std::uint32_t day);

  std::int32_t year() const { return year_; }
  std::uint32_t month() const { return month_; }
  std::uint32_t day() const { return day_; }
  /// YYYYMMDD as one integer.
  std::int64_t day_number() const;

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
  /// Earlier dates first.
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;

 private:
  CalendarDate(std::int32_t year, std::uint32_t month, std::uint32_t day)
      : year_(year), month_(month), day_(day) {}
  std::int32_t year_;
  std::uint32_t month_;
  std::uint32_t day_;
};

/// The local calendar date of a second since the Unix epoch in the process's time zone, or
/// nothing when the platform cannot convert it.
std::optional<CalendarDate> local_date(std::int64_t second);

/// The source of today's date.
class Clock {
 public:
  /// Milliseconds since the Unix epoch (negative before 1970).
  using Now = std::function<std::int64_t()>;
  /// A second since the epoch to a local date, or nothing when that fails.
  using ToLocal = std::function<std::optional<CalendarDate>(std::int64_t second)>;

  /// The system clock in the process's local time zone.
  Clock();
  /// A given instant and time zone, for tests.
  Clock(Now now, ToLocal to_local);

  /// Today's local date; the UTC date when the local conversion fails.
  CalendarDate today() const;

 private:
  Now now_;
  ToLocal to_local_;
};

/// A named period.
enum class DatePreset {
  today,
  yesterday,
  this_week,
  last_week,
  this_month,
  last_month,
  this_year,
  year_to_date,
};

/// The eight presets in their order.
inline constexpr DatePreset kDatePresets[] = {
    DatePreset::today,      DatePreset::yesterday,  DatePreset::this_week, DatePreset::last_week,
    DatePreset::this_month, DatePreset::last_month, DatePreset::this_year, DatePreset::year_to_date,
};

/// The preset's word in tool arguments ("this_week").
std::string_view preset_word(DatePreset preset);

/// {"type":"string","enum":[the eight words],"description":"A named period (`DatePreset`)."}
json::object date_preset_schema();

/// The first and last day numbers of the preset, both inclusive. Weeks run Monday to Sunday;
/// this week, month and year include their days after today.
std::pair<std::int64_t, std::int64_t> resolve_date_preset(DatePreset preset, CalendarDate today);

/// The first and last day a tool takes as a journal day: far beyond any journal on either side,
/// and four-digit years whatever a period adds to them.
inline constexpr std::int64_t kFirstDay = 19000101;
inline constexpr std::int64_t kLastDay = 21001231;

/// Whether a day number names a real day from kFirstDay to kLastDay.
bool is_valid_day(std::int64_t day_number);

/// The day number `days` days after (before, when negative) the date.
std::int64_t add_days(CalendarDate date, std::int64_t days);

/// Days since 1 January 1970 (negative before it): the count that day arithmetic works on.
std::int64_t days_since_epoch(CalendarDate date);

/// The date of a count of days since 1 January 1970; nothing when its year does not fit the
/// 32 bits of a CalendarDate's year.
std::optional<CalendarDate> date_at(std::int64_t days_since_epoch);

/// The Monday on or before a day, both as days since 1 January 1970.
std::int64_t monday_on_or_before(std::int64_t days_since_epoch);

/// The number of days of a month (1 to 12) of a year. The year is wider than a CalendarDate's so
/// that the month before one at the edge of its range still counts.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month);

}  // namespace quillmap::dates
