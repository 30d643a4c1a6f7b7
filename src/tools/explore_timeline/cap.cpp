/*
 * Cuts a window of blocks out of a list of day entries, as if the blocks of all days stood in one
 * row numbered from 0. window_entries walks the days with a running sum of their counts and gives
 * each day shown its page and its share of the blocks. A day that falls wholly inside is not
 * copied but pointed to, so the entries must outlive the window. anchor_of separately gives the
 * identity of a single block for a cursor.
 */
#include "tools/explore_timeline/cap.hpp"

#include <algorithm>
#include <limits>

#include "block_budget.hpp"
#include "block_tree.hpp"
#include "entity.hpp"

namespace quillmap::tools::explore_timeline::cap {

// Prefers a string uuid, then an integer id. A block that is no object, or has neither, gives an
// anchor holding an empty string.
cursor::Anchor anchor_of(const json::value& block) {
  cursor::Anchor anchor{std::string()};
  const json::object* object = block.if_object();
  if (object == nullptr) return anchor;
  // The members are found in one pass over the block's: an object's keys are distinct.
  const json::value* uuid = nullptr;
  const json::value* id = nullptr;
  for (const auto& member : *object) {
    const std::string_view key = member.key();
    if (key == "uuid") {
      uuid = &member.value();
    } else if (key == "id") {
      id = &member.value();
    }
  }
  if (uuid != nullptr && uuid->is_string()) {
    anchor.kind = std::string(uuid->get_string());
  } else if (id != nullptr && id->is_int64()) {
    anchor.kind = id->get_int64();
  } else if (id != nullptr && id->is_uint64() &&
             id->get_uint64() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    // The cast keeps the value because the condition has refused ids above the int64 maximum; such
    // an id leaves the anchor empty.
    anchor.kind = static_cast<std::int64_t>(id->get_uint64());
  }
  return anchor;
}

namespace {

// The entry's page as a window shows it, in the window's memory.
json::value page_copy(const days::DayEntry& entry, const json::storage_ptr& storage,
                      PageShown page_shown) {
  // Only a dated entry is reduced to its name; one without a date keeps its full page whatever
  // `page_shown` says.
  if (page_shown == PageShown::Name && entry.date) {
    return named_page(shown_page_name(entry), storage);
  }
  json::value copy(entry.page, storage);
  if (!entry.page_camelized_when_shown || !copy.is_object()) return copy;
  return block_tree::camelize_keys(std::move(copy.get_object()));
}

}  // namespace

json::value named_page(std::string_view name, const json::storage_ptr& storage) {
  json::object page(storage);
  page.emplace("name", name);
  return page;
}

// Finds the name without copying and renaming the whole page. For a page with "original-name" A,
// then "originalName" B, the result is B, the later of the two.
std::string shown_page_name(const days::DayEntry& entry) {
  const json::object* page = entry.page.if_object();
  if (!entry.page_camelized_when_shown || page == nullptr) {
    return entity::page_display_name(&entry.page);
  }
  // Only these two keys camelCase to "originalName", and block_tree::camelize_keys keeps the
  // last of them; none other comes to "name".
  const json::value* original = nullptr;
  const json::value* name = nullptr;
  for (const auto& member : *page) {
    const std::string_view key = member.key();
    if (key == "originalName" || key == "original-name") {
      original = &member.value();
    } else if (key == "name") {
      name = &member.value();
    }
  }
  // An original name that is empty or no string falls back to "name", and without a usable one the
  // result is an empty string.
  if (original != nullptr && original->is_string() && !original->get_string().empty()) {
    return std::string(original->get_string());
  }
  return name != nullptr && name->is_string() ? std::string(name->get_string()) : std::string();
}

std::uint64_t counted(const json::array& blocks, bool nested) {
  return nested ? block_budget::count_blocks(blocks) : blocks.size();
}

// Takes the window from `start` up to, not including, `start + count`. For days of 3, 4 and 2
// blocks with start 2 and count 4, the end is 6: the first day gives its last block, the second
// its first 3, and the third, which begins at 7, none.
std::vector<WindowEntry> window_entries(const std::vector<days::DayEntry>& entries,
                                        std::uint64_t start, std::uint64_t count,
                                        std::uint64_t total, bool nested,
                                        const json::storage_ptr& storage,
                                        std::span<const std::uint64_t> known,
                                        PageShown page_shown) {
  // A huge `count` would wrap the sum round to a small end and lose blocks, so the end stops at
  // the largest value.
  const std::uint64_t end = count > std::numeric_limits<std::uint64_t>::max() - start
                                ? std::numeric_limits<std::uint64_t>::max()
                                : start + count;
  std::uint64_t sum = 0;
  std::vector<WindowEntry> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const days::DayEntry& entry = entries[i];
    // `known` may be shorter than the entries; the days past its end are counted here. Its numbers
    // must be counted with the same `nested`, or the cuts below fall in the wrong place.
    const std::uint64_t c = i < known.size() ? known[i] : counted(entry.blocks, nested);
    if (c > 0) {
      if (sum + c > start && sum < end) {
        const std::uint64_t from = start > sum ? start - sum : 0;
        const std::uint64_t n = std::min(sum + c, end) - std::max(sum, start);
        WindowEntry shown{days::DayEntry{entry.date, json::array(storage),
                                         page_copy(entry, storage, page_shown)}};
        if (from == 0 && n == c) {
          shown.whole = &entry.blocks;
        } else if (nested) {
          shown.entry.blocks = block_budget::slice_blocks(entry.blocks, from, n, storage);
        } else {
          shown.entry.blocks.reserve(n);
          for (std::uint64_t k = from; k < from + n; ++k) {
            shown.entry.blocks.push_back(entry.blocks[k]);
          }
        }
        out.push_back(std::move(shown));
      }
    } else if (start <= sum && (sum < end || end >= total)) {
      // A day without blocks belongs to the window its position falls in. For counts 3, 0, 2 and
      // windows of 3, it appears in the second only; for counts 3, 0 the first window reaches the
      // total and takes it, as no later one would.
      out.push_back(WindowEntry{
          days::DayEntry{entry.date, json::array(storage), page_copy(entry, storage, page_shown)}});
    }
    sum += c;
  }
  return out;
}

}  // namespace quillmap::tools::explore_timeline::cap
