/*
 * Turns a flat list of blocks into dated timeline entries by reading the journal day of the page
 * each block sits on. Duplicate removal, period filtering and grouping are separate passes that
 * take the list by value and move the surviving blocks into a new list in the same storage.
 * Filtering and grouping both treat day 0 as no day.
 */
#include "tools/explore_timeline/days.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "entity.hpp"
#include "tool.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_timeline::days {

json::object group_by_schema() {
  json::object schema = tool::words_schema(kGroupByWords);
  schema.emplace("description", "The periods entries are grouped into.");
  return schema;
}

std::optional<std::int64_t> day_of_block(const json::value& block) {
  return entity::journal_day_of(entity::page_of(&block));
}

json::array unique_by_id(json::array blocks) {
  std::vector<std::int64_t> keys;
  keys.reserve(blocks.size());
  // Keys line up with blocks by index and are read before any block is moved. Of several blocks
  // without an id, only the first survives a list with repeats.
  for (const json::value& block : blocks) keys.push_back(entity::own_id(&block).value_or(0));
  // Most lists repeat no id: told by the ids sorted, they are given back as they are, with no
  // set of the ids kept.
  std::vector<std::int64_t> sorted = keys;
  std::ranges::sort(sorted);
  // Ids 5, 3, 5 sort to 3, 5, 5, so the equal neighbours reveal the repeat; the loop below then
  // keeps positions 0 and 1 in their original order.
  if (std::ranges::adjacent_find(sorted) == sorted.end()) return blocks;
  std::unordered_set<std::int64_t> seen;
  json::array kept(blocks.storage());
  kept.reserve(blocks.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (seen.insert(keys[k]).second) kept.push_back(std::move(blocks[k]));
  }
  return kept;
}

json::array in_period(json::array blocks, std::optional<Period> period) {
  if (!period) return blocks;
  json::array kept(blocks.storage());
  for (json::value& block : blocks) {
    const std::optional<std::int64_t> day = day_of_block(block);
    if (day && *day != 0 && period->first <= *day && *day <= period->second) {
      kept.push_back(std::move(block));
    }
  }
  return kept;
}

std::vector<DayEntry> entries_by_day(json::array blocks) {
  std::vector<DayEntry> entries;
  // Key: the day, or nothing for the undated entry.
  std::unordered_map<std::int64_t, std::size_t> dated;
  std::optional<std::size_t> undated;
  for (json::value& block : blocks) {
    std::optional<std::int64_t> day = day_of_block(block);
    if (day && *day == 0) day.reset();
    std::size_t at = 0;
    if (day) {
      // Entries are remembered by index, since growing the vector may move them.
      const auto [it, added] = dated.try_emplace(*day, entries.size());
      if (added) {
        // The page is copied from the day's first block, which must happen before that block is
        // moved below. A day was found, so "page" exists.
        entries.push_back(DayEntry{day, json::array(blocks.storage()),
                                   json::value(block.as_object().at("page"), blocks.storage())});
      }
      at = it->second;
    } else {
      if (!undated) {
        undated = entries.size();
        entries.push_back(DayEntry{std::nullopt, json::array(blocks.storage()), nullptr});
      }
      at = *undated;
    }
    entries[at].blocks.push_back(std::move(block));
  }
  // Undated, 20240102, 20240101 becomes 20240101, 20240102, undated.
  return stable_sorted(std::move(entries), [](const DayEntry& a, const DayEntry& b) {
    if (a.date && b.date) return *a.date < *b.date;
    return a.date.has_value() && !b.date.has_value();
  });
}

}  // namespace quillmap::tools::explore_timeline::days
