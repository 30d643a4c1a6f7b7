// How the timeline joins its days into entries: the day entry, and the list operations that
// turn a page's blocks and its mentions into entries by day.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "json.hpp"

namespace quillmap::tools::explore_timeline::days {

/// The periods entries are grouped into.
enum class GroupBy { Day, Week, Month };
inline constexpr std::array<std::string_view, 3> kGroupByWords = {"day", "week", "month"};

/// {"type":"string","enum":["day","week","month"],"description":"The periods entries are grouped
/// into."}
json::object group_by_schema();

/// The blocks of one journal day with the page they sit on; the one entry without a date holds
/// the blocks whose page has no day.
struct DayEntry {
  std::optional<std::int64_t> date;  // YYYYMMDD
  json::array blocks;                // top-level blocks, each with its nested `children`
  json::value page;                  // the day's page; null for the undated entry
  // A journal day's page is kept as the answer gave it and camelCased only in a window that
  // shows it: renaming a year of pages by copy cost more than reading them.
  bool page_camelized_when_shown = false;
  friend bool operator==(const DayEntry&, const DayEntry&) = default;
};

/// An inclusive range of journal days.
using Period = std::pair<std::int64_t, std::int64_t>;

// The list operations keep the storage of the blocks they are given: what they give back lives in
// it, and blocks are moved in rather than copied.

/// The first block of each `id`; blocks without a readable id share the key 0.
json::array unique_by_id(json::array blocks);

/// The blocks whose page has a non-zero journal day within the period; all of them without one.
json::array in_period(json::array blocks, std::optional<Period> period);

/// The items in a stable order by `less`, each moved once: sorting entries that hold blocks and
/// pages in place moved them about many times over, which cost more than gathering them.
template <class T, class Less>
std::vector<T> stable_sorted(std::vector<T> items, Less less) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order,
                           [&](std::size_t a, std::size_t b) { return less(items[a], items[b]); });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const std::size_t at : order) sorted.push_back(std::move(items[at]));
  return sorted;
}

/// One entry per journal day, oldest first, then the entry of the blocks without a day.
std::vector<DayEntry> entries_by_day(json::array blocks);

/// The journal day of a block's page, when the block is an object with a `page` member and that
/// page has one.
std::optional<std::int64_t> day_of_block(const json::value& block);

}  // namespace quillmap::tools::explore_timeline::days
