/*
 * Turns a tool's period arguments into a first and last day number. resolve_selection settles
 * which single way was used and checks explicit days, leaving a day count as it was given;
 * resolve_period calls it, then bounds the count and works out its first day. The current day
 * comes in as a parameter, so no clock is read here.
 */
#include "period.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace quillmap::period {
namespace {

// Beyond about 164 years a longer count could only reach before the earliest day anyway.
constexpr std::uint32_t kMostDaysBack = 60000;
constexpr const char* kDateFormat = "Date in YYYYMMDD format (8 digits, valid year/month/day)";
constexpr const char* kRangeExample = "start_date: 20251115, end_date: 20251120";

errors::ToolError invalid(std::string parameter, std::string problem, std::string expected,
                          std::string example) {
  return errors::ToolError::InvalidParameter{std::move(parameter), std::move(problem),
                                             std::move(expected), std::move(example)};
}

}  // namespace

Result<Selection, errors::ToolError> resolve_selection(const PeriodArgs& args,
                                                       dates::CalendarDate today) {
  // One end alone already counts as choosing a range, so start_date with last_n is reported as two
  // ways at once, not as a missing end_date.
  const bool range_given = args.start_date || args.end_date;
  std::vector<std::string> ways;
  if (range_given) ways.emplace_back("start_date/end_date");
  if (args.last_n) ways.emplace_back("last_n");
  if (args.preset) ways.emplace_back("preset");
  if (ways.size() > 1) {
    std::string joined = ways[0];
    for (std::size_t i = 1; i < ways.size(); ++i) joined += " and " + ways[i];
    return err(invalid("date selection", joined,
                       "Exactly one of: start_date with end_date, last_n, or preset (not several "
                       "together)",
                       "last_n: 7"));
  }
  if (args.last_n) return Selection{Selection::LastN{*args.last_n, today.day_number()}};
  if (args.preset) {
    const auto [first, last] = dates::resolve_date_preset(*args.preset, today);
    return Selection{Selection::Range{first, last}};
  }
  // Also reached when no way was chosen; that reports start_date as missing, so resolve_period
  // handles the empty case before calling.
  const char* both = "Both start_date and end_date when choosing an explicit range";
  if (!args.start_date) return err(invalid("start_date", "missing", both, kRangeExample));
  if (!args.end_date) return err(invalid("end_date", "missing", both, kRangeExample));
  const std::int64_t start = *args.start_date;
  const std::int64_t end = *args.end_date;
  if (!dates::is_valid_day(start)) {
    return err(invalid("start_date", std::to_string(start), kDateFormat,
                       "20251115 for November 15, 2025"));
  }
  if (!dates::is_valid_day(end)) {
    return err(
        invalid("end_date", std::to_string(end), kDateFormat, "20251120 for November 20, 2025"));
  }
  // Day numbers are YYYYMMDD, so comparing them as integers follows the calendar. An equal start
  // and end pass as a range of one day.
  if (start > end) {
    return err(invalid("date_range", std::to_string(start) + " to " + std::to_string(end),
                       "start_date must be before or equal to end_date", kRangeExample));
  }
  return Selection{Selection::Range{start, end}};
}

Result<std::optional<std::pair<std::int64_t, std::int64_t>>, errors::ToolError> resolve_period(
    const PeriodArgs& args, dates::CalendarDate today) {
  if (!args.start_date && !args.end_date && !args.last_n && !args.preset) {
    return std::optional<std::pair<std::int64_t, std::int64_t>>();
  }
  QM_TRY(const Selection selection, resolve_selection(args, today));
  if (const auto* range = std::get_if<Selection::Range>(&selection.kind)) {
    return std::optional(std::pair{range->start, range->end});
  }
  // The readers refuse a count below 1; were one to slip through, it means today alone rather
  // than a range that ends before it starts.
  const std::uint32_t days =
      std::clamp(std::get<Selection::LastN>(selection.kind).n, std::uint32_t{1}, kMostDaysBack);
  // Today counts as one of the days, hence days - 1: last_n 7 on 20251120 starts at 20251114. The
  // clamp above keeps days at 1 or more, so the unsigned subtraction can't wrap, and the cast
  // comes before the minus sign so that the negation is signed.
  const std::int64_t first = dates::add_days(today, -std::int64_t(days - 1));
  return std::optional(std::pair{std::max(first, dates::kFirstDay), today.day_number()});
}

}  // namespace quillmap::period
