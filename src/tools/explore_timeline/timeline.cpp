#include "tools/explore_timeline/timeline.hpp"

#include <boost/json/serialize.hpp>
#include <limits>

#include "block_budget.hpp"
#include "entity.hpp"
#include "paging.hpp"
#include "slim.hpp"
#include "text.hpp"
#include "tools/explore_timeline/cap.hpp"

namespace quillmap::tools::explore_timeline {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date; a day past its month's end runs on.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::string page_name_of(const json::value& page) {
  return entity::page_display_name(&page);
}

std::string block_page_name(const json::value& block) {
  const json::object* object = block.if_object();
  if (object == nullptr) return {};
  const json::value* page = object->if_contains("page");
  if (page == nullptr || !page->is_object()) return {};
  return entity::page_display_name(page);
}

json::array snippets_of(const json::array& blocks) {
  json::array out;
  for (const json::value& block : blocks) out.emplace_back(snippet_of(block));
  return out;
}

json::value date_value(const days::DayEntry& entry) {
  return entry.date ? json::value(*entry.date) : json::value(nullptr);
}

std::string noun(bool nested, bool newest_first) {
  return std::string("blocks (") + (nested ? "nested ones counted" : "top-level only") + "; " +
         (newest_first ? "newest day first" : "oldest day first") + ")";
}

}  // namespace

std::uint64_t Timeline::weight() const {
  std::uint64_t bytes = 0;
  for (const days::DayEntry& entry : entries) {
    for (const json::value& block : entry.blocks) bytes += json::written_size(block);
  }
  return snapshots::weight_of(bytes);
}

std::optional<std::int64_t> parse_signed(std::string_view text) {
  text = text::trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  const auto signed_value = static_cast<std::int64_t>(value);
  return negative ? -signed_value : signed_value;
}

std::string snippet_of(const json::value& block) {
  const json::object* object = block.if_object();
  if (object == nullptr) return {};
  const json::value* content = object->if_contains("content");
  if (content == nullptr || !content->is_string()) return {};
  std::string_view rest = content->get_string();
  while (true) {
    const std::size_t feed = rest.find('\n');
    const std::string_view line = text::trim(rest.substr(0, feed));
    if (!line.empty()) {
      if (text::count_chars(line) <= 80) return std::string(line);
      return std::string(text::first_chars(line, 77)) + "...";
    }
    if (feed == std::string_view::npos) return {};
    rest.remove_prefix(feed + 1);
  }
}

json::object object_of(Pairs pairs) {
  json::object out;
  for (auto& [key, value] : pairs) out[key] = std::move(value);
  return out;
}

std::optional<std::string> period_key(const days::DayEntry& entry, days::GroupBy by) {
  if (!entry.date) return std::nullopt;
  const std::string digits = std::to_string(*entry.date);
  const auto part = [&](std::size_t from, std::size_t n) {
    return from < digits.size() ? digits.substr(from, n) : std::string();
  };
  if (by == days::GroupBy::Month) return digits.substr(0, std::min<std::size_t>(6, digits.size()));
  const std::string year_text = part(0, 4);
  const auto year = parse_signed(year_text);
  const auto month = parse_signed(part(4, 2));
  const auto day = parse_signed(part(6, 2));
  if (!year || !month || !day) return std::nullopt;
  // Months past December run on into the next year, as the days past a month's end do.
  const std::int64_t y = *year + floor_div(*month - 1, 12);
  const std::int64_t m = *month - 1 - floor_div(*month - 1, 12) * 12 + 1;
  const std::int64_t day_of_year = days_from_civil(y, m, *day) - days_from_civil(*year, 1, 1) + 1;
  const std::int64_t week = floor_div(day_of_year - 1, 7) + 1;
  std::string number = std::to_string(week);
  if (week >= 0 && number.size() < 2) number = "0" + number;
  return year_text + "-W" + number;
}

json::object day_entry(const days::DayEntry& entry, bool slim, bool include_content) {
  json::object out;
  out.emplace("date", date_value(entry));
  if (!include_content) {
    if (entry.date) out.emplace("pageName", page_name_of(entry.page));
    out.emplace("blockCount", block_budget::count_blocks(entry.blocks));
    out.emplace("snippets", snippets_of(entry.blocks));
    return out;
  }
  if (slim) {
    if (entry.date) out.emplace("pageName", page_name_of(entry.page));
    json::array blocks;
    for (const json::value& block : entry.blocks) {
      const json::object* object = block.if_object();
      if (object == nullptr) continue;
      blocks.emplace_back(
          slim::to_slim_block(*object, entry.date ? std::string() : block_page_name(block)));
    }
    out.emplace("blocks", std::move(blocks));
  } else {
    if (entry.date) out.emplace("page", entry.page);
    out.emplace("blocks", entry.blocks);
  }
  return out;
}

json::array write_entries(const std::vector<days::DayEntry>& entries, const Args& args) {
  json::array out;
  if (!args.group_by || *args.group_by == days::GroupBy::Day) {
    for (const days::DayEntry& entry : entries) {
      out.emplace_back(day_entry(entry, args.slim_results, args.include_content));
    }
    return out;
  }
  // A run of entries sharing a key, or one entry without a key.
  struct Group {
    std::optional<std::string> key;
    std::vector<const days::DayEntry*> members;
  };
  std::vector<Group> groups;
  for (const days::DayEntry& entry : entries) {
    std::optional<std::string> key = period_key(entry, *args.group_by);
    if (key && !groups.empty() && groups.back().key == key) {
      groups.back().members.push_back(&entry);
    } else {
      groups.push_back(Group{std::move(key), {&entry}});
    }
  }
  for (const Group& group : groups) {
    if (!group.key) {
      out.emplace_back(day_entry(*group.members.front(), args.slim_results, args.include_content));
      continue;
    }
    json::object object;
    object.emplace("period", *group.key);
    if (args.include_content) {
      json::array blocks;
      for (const days::DayEntry* member : group.members) {
        const std::string day_name = page_name_of(member->page);
        for (const json::value& block : member->blocks) {
          if (!args.slim_results) {
            blocks.push_back(block);
            continue;
          }
          const json::object* b = block.if_object();
          if (b == nullptr) continue;
          blocks.emplace_back(
              slim::to_slim_block(*b, day_name.empty() ? block_page_name(block) : day_name));
        }
      }
      object.emplace("blocks", std::move(blocks));
    } else {
      std::uint64_t count = 0;
      json::array snippets;
      for (const days::DayEntry* member : group.members) {
        count += block_budget::count_blocks(member->blocks);
        for (const json::value& block : member->blocks) snippets.emplace_back(snippet_of(block));
      }
      object.emplace("blockCount", count);
      object.emplace("snippets", std::move(snippets));
    }
    out.emplace_back(std::move(object));
  }
  return out;
}

std::string write(const Timeline& timeline, const Args& args, bool fresh,
                  const std::vector<days::DayEntry>& entries,
                  const std::vector<meta::Warning>& warnings,
                  const std::optional<std::string>& next_cursor, bool extra_fetch_all,
                  std::optional<std::pair<std::uint64_t, std::uint64_t>> totals) {
  Pairs pairs = timeline.head;
  if (timeline.date_range) pairs.emplace_back("dateRange", *timeline.date_range);
  const bool meta = next_cursor || !warnings.empty() || (args.include_content && args.resolve_refs);
  if (meta) {
    pairs.emplace_back("hasMore", next_cursor.has_value() || extra_fetch_all);
    if (next_cursor) pairs.emplace_back("nextCursor", *next_cursor);
    json::array list;
    for (const meta::Warning& warning : warnings) list.emplace_back(warning.to_json());
    pairs.emplace_back("warnings", std::move(list));
    if (totals) {
      json::object counts;
      counts.emplace("blocks", totals->first);
      counts.emplace("days", totals->second);
      pairs.emplace_back("totals", std::move(counts));
    }
  }
  if (fresh) pairs.emplace_back("summary", timeline.summary);
  pairs.emplace_back("entries", write_entries(entries, args));
  return boost::json::serialize(object_of(std::move(pairs)));
}

std::string write_page(const PageContext& context, std::uint64_t shown, FitState state) {
  const Timeline& timeline = *context.timeline;
  const std::vector<days::DayEntry> entries =
      cap::slice_entries(context.window, 0, shown, context.limit, context.nested);
  std::optional<std::string> next_cursor;
  if (state != FitState::End && shown > 0) {
    const cursor::Cursor next{1,
                              std::string(kTool),
                              context.stored,
                              cursor::Position{cursor::Position::Index{context.start + shown}},
                              timeline.anchors[context.start + shown - 1],
                              context.key};
    next_cursor = cursor::encode(next);
  }
  std::vector<meta::Warning> warnings = timeline.warnings;
  warnings.insert(warnings.end(), context.extra_warnings.begin(), context.extra_warnings.end());
  if (context.stale != Stale::None) {
    warnings.push_back(paging::stale_warning(context.stale == Stale::Gone, "blocks"));
  }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> totals;
  if (state != FitState::End) {
    const std::string day_note =
        context.nested
            ? "A day cut between two pages is on both with the same date, a block marked "
              "childrenTruncated lost children that the next page starts with, and a block that "
              "starts a page under another block names it in ancestors."
            : "A day cut between two pages is on both with the same date.";
    std::string note = day_note;
    if (state == FitState::Full) {
      note += context.max_blocks > kMostPerPage
                  ? " max_blocks is the page size, capped at its maximum of 1000, so the rest is "
                    "on the next page."
                  : " max_blocks is the page size (at most 1000).";
    }
    note += " To read less, narrow the period.";
    paging::ListPage page;
    if (shown == 0) page.alternative = "set max_blocks above 0 to read blocks.";
    page.code = "blocks_truncated";
    page.noun = noun(context.nested, context.newest_first);
    page.note = std::move(note);
    page.start = context.start;
    page.listed = shown;
    page.total = context.total;
    page.has_cursor = next_cursor.has_value();
    page.cut = state == FitState::Full  ? paging::Cut::Limit
               : state == FitState::Cut ? paging::Cut::Budget
                                        : paging::Cut::OverBudget;
    warnings.push_back(paging::paged_warning(page));
    std::uint64_t days = 0;
    for (const days::DayEntry& entry : timeline.entries) days += entry.date.has_value();
    totals.emplace(context.total, days);
  }
  return write(timeline, context.args, context.fresh, entries, warnings, next_cursor,
               context.extra_fetch_all, totals);
}

}  // namespace quillmap::tools::explore_timeline
