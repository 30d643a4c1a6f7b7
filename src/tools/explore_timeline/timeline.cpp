#include "tools/explore_timeline/timeline.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <limits>
#include <span>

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
  return entity::page_display_name(entity::page_of(&block));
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

std::uint64_t Timeline::written_bytes() const {
  if (written) return *written;
  std::uint64_t bytes = 0;
  for (const days::DayEntry& entry : entries) {
    for (const json::value& block : entry.blocks) bytes += json::written_size(block);
  }
  return bytes;
}

std::uint64_t Timeline::weight() const {
  return snapshots::weight_of(written_bytes());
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

namespace {

// The members of a page that differ from one page of the call to another, in their order:
// "hasMore", "nextCursor", "warnings" and "totals", when it has any. Between its head and date
// range and its summary.
Pairs paging_members(const PageContext& context, std::uint64_t shown, FitState state) {
  const Timeline& timeline = *context.timeline;
  const Args& args = context.args;
  std::optional<std::string> next_cursor;
  if (state != FitState::End && shown > 0) {
    const cursor::Cursor next{1,
                              std::string(kTool),
                              context.stored,
                              cursor::Position{cursor::Position::Index{context.start + shown}},
                              cap::anchor_of(*timeline.anchors[context.start + shown - 1]),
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

  Pairs pairs;
  const bool meta = next_cursor || !warnings.empty() || (args.include_content && args.resolve_refs);
  if (meta) {
    pairs.emplace_back("hasMore", next_cursor.has_value() || context.extra_fetch_all);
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
  return pairs;
}

constexpr std::string_view kPagingKeys[] = {"hasMore", "nextCursor", "warnings", "totals"};

// The members before the paging members, alike on every page of the call: the head, then the
// date range when there is one.
Pairs leading_members(const Timeline& timeline) {
  Pairs pairs = timeline.head;
  if (timeline.date_range) pairs.emplace_back("dateRange", *timeline.date_range);
  return pairs;
}

}  // namespace

json::object page_members(const PageContext& context, std::uint64_t shown, FitState state) {
  const Timeline& timeline = *context.timeline;
  Pairs pairs = leading_members(timeline);
  for (auto& pair : paging_members(context, shown, state)) pairs.push_back(std::move(pair));
  if (context.fresh) pairs.emplace_back("summary", timeline.summary);
  return object_of(std::move(pairs));
}

namespace {

// Text and its length in characters. Every piece of a page ends in an ASCII character, so the
// length of pieces put together is the sum of theirs.
struct Piece {
  std::string text;
  std::size_t chars = 0;
};

Piece piece_of(std::string text) {
  const std::size_t chars = text::count_chars(text);
  return Piece{std::move(text), chars};
}

Piece written(const json::value& value) {
  return piece_of(boost::json::serialize(value));
}

// Where a page's text goes: appended to a string, or only counted.
struct Sink {
  std::string* text = nullptr;
  std::size_t chars = 0;
  // Counted only, a page past this is too long however much more it holds: what is left of it
  // is not written to be told so.
  std::size_t cap = std::numeric_limits<std::size_t>::max();

  bool over() const { return chars > cap; }

  void put(std::string_view ascii) {
    chars += ascii.size();
    if (text) text->append(ascii);
  }
  void put(const Piece& piece) {
    chars += piece.chars;
    if (text) text->append(piece.text);
  }
  void put_value(const json::value& value) { put(written(value)); }
};

// What a page shows of one entry of the window: its first `whole` top-level blocks, then the
// cut-off top of the next one when the page ends inside it: its first `partial` counted blocks,
// which start at counted block `partial_from` of the entry. Cut when it is written, not before:
// a page measured past its cap never reaches it.
struct Shown {
  std::size_t entry = 0;
  std::size_t whole = 0;
  std::uint64_t partial_from = 0;
  std::uint64_t partial = 0;
};

}  // namespace

struct PageWriter::State {
  explicit State(const PageContext& page) : context(page) {
    const std::vector<cap::WindowEntry>& window = context.window;
    const std::size_t n = window.size();
    counted.resize(n);
    sizes.resize(n);
    blocks.resize(n);
    snippets.resize(n);
    openings.resize(n);
    grouped = context.args.group_by && *context.args.group_by != days::GroupBy::Day;
    if (grouped) keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const json::array& list = window[i].blocks();
      sizes[i].reserve(list.size());
      for (const json::value& block : list) {
        const std::uint64_t size = context.nested ? block_budget::count_block(block) : 1;
        sizes[i].push_back(size);
        counted[i] += size;
      }
      blocks[i].resize(list.size());
      if (!context.args.include_content) snippets[i].resize(list.size());
      if (grouped) keys[i] = period_key(window[i].entry, *context.args.group_by);
    }
  }

  // The window's entries as cap::window_entries cuts them to the first `shown` counted blocks:
  // every entry that starts before the cut (all of them on the window's last page), the one
  // the cut falls in ending at it.
  std::vector<Shown> shown_of(std::uint64_t shown) const {
    std::vector<Shown> out;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < counted.size(); ++i) {
      if (sum >= shown && shown < context.limit) break;
      Shown entry{i, 0, 0, 0};
      const std::uint64_t left = sum < shown ? shown - sum : 0;
      if (counted[i] <= left) {
        entry.whole = sizes[i].size();
      } else {
        std::uint64_t budget = left;
        while (sizes[i][entry.whole] <= budget) budget -= sizes[i][entry.whole++];
        entry.partial_from = left - budget;
        entry.partial = budget;
      }
      out.push_back(entry);
      sum += counted[i];
    }
    return out;
  }

  // Whether the entry is written inside a week or month group rather than as a day.
  bool in_group(std::size_t i) const { return grouped && keys[i].has_value(); }

  // The page name a slim block of entry i carries: none on a day, whose entry names the page.
  std::string slim_page_name(std::size_t i, const json::value& block) const {
    const days::DayEntry& entry = context.window[i].entry;
    if (!in_group(i)) return entry.date ? std::string() : block_page_name(block);
    std::string day_name = page_name_of(entry.page);
    return day_name.empty() ? block_page_name(block) : day_name;
  }

  // The block in the form entry i shows it; a slim block is an object.
  Piece form_of(std::size_t i, const json::value& block) const {
    if (!context.args.slim_results) return written(block);
    std::string text;
    slim::write_slim_block(text, block.get_object(), slim_page_name(i, block));
    return piece_of(std::move(text));
  }

  // Calls `visit(i, j, block)` for each block the members show, the cut-off one with no j, until
  // the sink is over its cap.
  template <class Visit>
  void each_block(const Sink& sink, std::span<const Shown> members, Visit visit) const {
    for (const Shown& member : members) {
      const json::array& list = context.window[member.entry].blocks();
      for (std::size_t j = 0; j < member.whole; ++j) {
        if (sink.over()) return;
        visit(member.entry, j, list[j]);
      }
      if (member.partial > 0 && !sink.over()) {
        const json::array cut =
            block_budget::slice_blocks(list, member.partial_from, member.partial);
        visit(member.entry, std::optional<std::size_t>(), cut.front());
      }
    }
  }

  // The members of an entry or a group after its first: its blocks, or its count and snippets.
  void put_body(Sink& sink, std::span<const Shown> members) {
    bool first = true;
    const auto comma = [&] {
      if (!first) sink.put(",");
      first = false;
    };
    if (!context.args.include_content) {
      std::uint64_t count = 0;
      const Sink uncapped;
      each_block(uncapped, members,
                 [&](std::size_t, std::optional<std::size_t>, const json::value& block) {
                   count += block_budget::count_block(block);
                 });
      sink.put(",\"blockCount\":");
      sink.put(std::to_string(count));
      sink.put(",\"snippets\":[");
      each_block(sink, members,
                 [&](std::size_t i, std::optional<std::size_t> j, const json::value& block) {
                   comma();
                   if (!j) return sink.put_value(json::value(snippet_of(block)));
                   std::optional<Piece>& snippet = snippets[i][*j];
                   if (!snippet) snippet = written(json::value(snippet_of(block)));
                   sink.put(*snippet);
                 });
    } else {
      sink.put(",\"blocks\":[");
      each_block(sink, members,
                 [&](std::size_t i, std::optional<std::size_t> j, const json::value& block) {
                   if (context.args.slim_results && !block.is_object()) return;
                   comma();
                   if (!j) return sink.put(form_of(i, block));
                   std::optional<Piece>& piece = blocks[i][*j];
                   if (!piece) piece = form_of(i, block);
                   sink.put(*piece);
                 });
    }
    sink.put("]}");
  }

  // A day entry's members before its blocks or snippets.
  const Piece& opening(std::size_t i) {
    std::optional<Piece>& piece = openings[i];
    if (piece) return *piece;
    const days::DayEntry& entry = context.window[i].entry;
    std::string text = "{\"date\":" + boost::json::serialize(date_value(entry));
    if (entry.date && (context.args.slim_results || !context.args.include_content)) {
      text += ",\"pageName\":" + boost::json::serialize(json::value(page_name_of(entry.page)));
    } else if (entry.date) {
      text += ",\"page\":" + boost::json::serialize(entry.page);
    }
    piece = piece_of(std::move(text));
    return *piece;
  }

  void put_entries(Sink& sink, std::uint64_t shown) {
    const std::vector<Shown> page = shown_of(shown);
    sink.put("[");
    for (std::size_t a = 0; a < page.size() && !sink.over();) {
      if (a > 0) sink.put(",");
      const std::size_t i = page[a].entry;
      std::size_t b = a + 1;
      if (in_group(i)) {
        while (b < page.size() && in_group(page[b].entry) && keys[page[b].entry] == keys[i]) ++b;
        sink.put("{\"period\":");
        sink.put_value(json::value(*keys[i]));
      } else {
        sink.put(opening(i));
      }
      put_body(sink, std::span(page).subspan(a, b - a));
      a = b;
    }
    sink.put("]");
  }

  // The members every page of the call has alike, each as `"key":value` and joined: those
  // before the paging members and the summary after them. None when a key is repeated among a
  // page's members, which page_members then joins.
  struct Fixed {
    std::string before;
    std::string after;
  };
  std::optional<Fixed> fixed_members() const {
    const Timeline& timeline = *context.timeline;
    Pairs fixed = leading_members(timeline);
    const std::size_t before = fixed.size();
    if (context.fresh) fixed.emplace_back("summary", timeline.summary);
    std::vector<std::string_view> keys(std::begin(kPagingKeys), std::end(kPagingKeys));
    for (const auto& [key, value] : fixed) keys.push_back(key);
    std::ranges::sort(keys);
    if (std::ranges::adjacent_find(keys) != keys.end()) return std::nullopt;
    Fixed out;
    for (std::size_t k = 0; k < fixed.size(); ++k) {
      put_member(k < before ? out.before : out.after, fixed[k].first, fixed[k].second);
    }
    return out;
  }

  static void put_member(std::string& text, std::string_view key, const json::value& value) {
    if (!text.empty()) text += ',';
    json::append_quoted(text, key);
    text += ':';
    text += boost::json::serialize(value);
  }

  // The page's members but "entries", open for it. Kept for each page measured, one of which is
  // then written: a search for the page size measures a few (one per halving). The members
  // every page has alike are written once for them all.
  const Piece& opened_members(std::uint64_t shown, FitState state) {
    for (const Members& kept : members) {
      if (kept.shown == shown && kept.state == state) return kept.opened;
    }
    if (!fixed) fixed = fixed_members();
    std::string text;
    if (*fixed) {
      std::string paging;
      for (const auto& [key, value] : paging_members(context, shown, state)) {
        put_member(paging, key, value);
      }
      text = "{" + (*fixed)->before;
      for (const std::string* part : {&paging, &(*fixed)->after}) {
        if (part->empty()) continue;
        if (text.size() > 1) text += ',';
        text += *part;
      }
      text += '}';
    } else {
      text = boost::json::serialize(page_members(context, shown, state));
    }
    const bool any = text.size() > 2;
    // "entries" comes last: the members' object is closed after it.
    text.pop_back();
    if (any) text += ',';
    members.push_back(Members{shown, state, piece_of(std::move(text))});
    return members.back().opened;
  }

  void put_page(Sink& sink, std::uint64_t shown, FitState state) {
    if (sink.text == nullptr) {
      // Only counted, the entries, most of a page, go first: a page they take past the cap needs
      // no members written to be told too long.
      put_entries(sink, shown);
      if (!sink.over()) sink.put(opened_members(shown, state));
      sink.put("\"entries\":}");
      return;
    }
    sink.put(opened_members(shown, state));
    sink.put("\"entries\":");
    put_entries(sink, shown);
    sink.put("}");
  }

  const PageContext& context;
  bool grouped = false;
  std::vector<std::uint64_t> counted;             // per entry: its counted blocks
  std::vector<std::vector<std::uint64_t>> sizes;  // per top-level block: the blocks it counts
  std::vector<std::optional<std::string>> keys;   // per entry, when grouped: its period
  std::vector<std::vector<std::optional<Piece>>> blocks;    // written whole blocks
  std::vector<std::vector<std::optional<Piece>>> snippets;  // written snippets
  std::vector<std::optional<Piece>> openings;               // written day entry openings
  struct Members {
    std::uint64_t shown = 0;
    FitState state = FitState::End;
    Piece opened;
  };
  std::vector<Members> members;               // of the pages measured or written
  std::optional<std::optional<Fixed>> fixed;  // once a page's members are written
};

PageWriter::PageWriter(const PageContext& context) : state_(std::make_unique<State>(context)) {}
PageWriter::PageWriter(PageWriter&&) noexcept = default;
PageWriter::~PageWriter() = default;

bool PageWriter::fits(std::uint64_t shown, FitState state, std::size_t budget) {
  Sink sink;
  sink.cap = budget;
  state_->put_page(sink, shown, state);
  return !sink.over();
}

std::string PageWriter::text(std::uint64_t shown, FitState state) {
  std::string text;
  Sink sink{&text};
  state_->put_page(sink, shown, state);
  return text;
}
}  // namespace quillmap::tools::explore_timeline
