// A tool's period arguments (an explicit range of two days, a number of days back from today,
// or a named preset) resolved into an inclusive range of day numbers, with the exact error of
// every bad combination.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "dates.hpp"
#include "errors.hpp"
#include "result.hpp"

namespace quillmap::period {

/// The period arguments as read from a call.
struct PeriodArgs {
  std::optional<std::int64_t> start_date;  // day number
  std::optional<std::int64_t> end_date;    // day number
  std::optional<std::uint32_t> last_n;     // days; larger counts passed as 4294967295
  std::optional<dates::DatePreset> preset;
};

/// The one way a period was chosen.
struct Selection {
  struct Range {
    std::int64_t start;  // inclusive day numbers
    std::int64_t end;
    friend bool operator==(const Range&, const Range&) = default;
  };
  struct LastN {
    std::uint32_t n;
    std::int64_t today;  // day number
    friend bool operator==(const LastN&, const LastN&) = default;
  };
  std::variant<Range, LastN> kind;
  friend bool operator==(const Selection&, const Selection&) = default;
};

/// The way chosen by arguments of which at least one is given, or the invalid-parameter error
/// of several ways at once, of a range missing an end, of a day that does not exist or of a
/// range that ends before it starts.
Result<Selection, errors::ToolError> resolve_selection(const PeriodArgs& args,
                                                       dates::CalendarDate today);

/// The first and last day numbers, both inclusive; nothing when no period argument is given.
/// A count of days reaches back at most 60000 days and never before 1 January 1900.
Result<std::optional<std::pair<std::int64_t, std::int64_t>>, errors::ToolError> resolve_period(
    const PeriodArgs& args, dates::CalendarDate today);

}  // namespace quillmap::period
