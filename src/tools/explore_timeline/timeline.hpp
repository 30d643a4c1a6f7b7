// The gathered timeline that the snapshot store keeps, and the writing of one page of it: its
// entries as days or week and month groups, its warnings, totals and next cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "cursor.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "snapshots.hpp"
#include "tools/explore_timeline/arguments.hpp"
#include "tools/explore_timeline/cap.hpp"
#include "tools/explore_timeline/days.hpp"

namespace quillmap::tools::explore_timeline {

/// The tool's name, which its cursors carry.
inline constexpr std::string_view kTool = "logseq_explore_timeline";

/// The largest page of counted blocks.
inline constexpr std::uint64_t kMostPerPage = 1000;

/// Ordered (key, value) pairs of an object.
using Pairs = std::vector<std::pair<std::string, json::value>>;

/// Everything a page of one answer shows, gathered once.
struct Timeline {
  // The arena the entries are read and built in, released in one piece after them: freeing a
  // year of blocks member by member took longer than building them. First, so that it goes last.
  std::shared_ptr<arena::Arena> memory;
  std::vector<days::DayEntry> entries;  // in timeline order
  // One per counted block: the block in `entries` its anchor is read from (cap::anchor_of).
  std::vector<const json::value*> anchors;
  std::vector<std::uint64_t> counted;  // per entry: its counted blocks, as cap::counted gives
  // The compact JSON bytes of the entries' blocks, or more than count_blocks weighed at most.
  std::optional<std::uint64_t> written;
  std::vector<meta::Warning> warnings;  // of the gathering, on every page
  Pairs head;                           // the keys that open every page
  std::optional<std::string> top_concept;
  json::value summary;
  std::optional<json::value> date_range;

  Timeline() = default;
  // Moved only: `anchors` points into the entries.
  Timeline(Timeline&&) noexcept = default;
  Timeline& operator=(Timeline&&) noexcept = default;
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;
  ~Timeline() = default;

  /// Sets `anchors` and `counted` from the entries, whose blocks are counted nested or not, in
  /// one walk over them, and `written` when told to `weigh` them (which a timeline kept for its
  /// next page needs: weighed in the walk, they cost little more). Once the bytes weighed pass
  /// `most_weighed`, the blocks after are not weighed: `written` then only tells that the
  /// whole is longer, all that a store that keeps no longer listing asks. `each(block, id,
  /// date)` is called on the way for every block, nested or not, with its "id" member (nullptr
  /// without one) and its entry's date, so that another tally shares the walk. The entries must
  /// not change afterwards.
  template <class Each>
  void count_blocks(bool nested, bool weigh, Each&& each,
                    std::uint64_t most_weighed = std::numeric_limits<std::uint64_t>::max()) {
    written.reset();
    if (weigh) written = 0;
    anchor_blocks(nested, [&](const json::value& block, const json::value* id, bool top,
                              std::optional<std::int64_t> date) {
      if (top && weigh && *written <= most_weighed) *written += json::written_size(block);
      each(block, id, date);
    });
  }

  /// Sets `anchors` and `counted` from the entries as count_blocks does, leaving `written` as it
  /// is: for entries built again with the same blocks in the same places. `each(block, id, top,
  /// date)` is called for every block on the way.
  template <class Each>
  void anchor_blocks(bool nested, Each&& each) {
    anchors.clear();
    counted.clear();
    for (const days::DayEntry& entry : entries) {
      const std::size_t before = anchors.size();
      cap::each_block(entry.blocks, [&](const json::value& block, const json::value* id, bool top) {
        if (top || nested) anchors.push_back(&block);
        each(block, id, top, entry.date);
      });
      counted.push_back(anchors.size() - before);
    }
  }

  /// The compact JSON bytes of the entries' blocks: `written`, when weighed (past the most
  /// weighed, a number past it).
  std::uint64_t written_bytes() const;

  /// 13 times written_bytes, saturating.
  std::uint64_t weight() const;
};

/// Why a page ends where it does.
enum class FitState { Cut, Oversized, Full, End };

/// Whether the page after a cursor is where the cursor said.
enum class Stale { None, Moved, Gone };

/// What every writing of one call's page shares.
struct PageContext {
  std::vector<cap::WindowEntry> window;  // the max_blocks window of entries
  std::uint64_t limit = 0;               // counted blocks in the window
  bool nested = true;
  json::object stored;  // the stored arguments
  std::uint64_t start = 0;
  const Timeline* timeline = nullptr;
  snapshots::SnapshotKey key;
  std::vector<meta::Warning> extra_warnings;
  Stale stale = Stale::None;
  std::uint64_t max_blocks = 200;  // as passed, before the cap
  bool newest_first = false;
  std::uint64_t total = 0;
  Args args;
  bool fresh = true;
  bool extra_fetch_all = false;
};

/// The pages of one call's window, measured and written piece by piece: each whole top-level
/// block is written once, in the form its entry shows it, and every page that shows it reuses
/// the text, so trying page sizes against the budget does not write the window again each time.
/// A page is `write_entries` of the window's entries cut to the page (cap::window_entries), as
/// the last member of the page's other members (page_members).
class PageWriter {
 public:
  /// The context must outlive the writer and stay unchanged.
  explicit PageWriter(const PageContext& context);
  PageWriter(PageWriter&&) noexcept;
  ~PageWriter();

  /// Whether the text of the page that shows `shown` counted blocks is at most `budget`
  /// characters long. It is measured only until it passes the budget: the blocks of a page too
  /// long are not all written to tell so.
  bool fits(std::uint64_t shown, FitState state, std::size_t budget);
  /// The JSON text of that page.
  std::string text(std::uint64_t shown, FitState state);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The members of the page that shows `shown` counted blocks, all but "entries": the head, the
/// date range, the paging meta and the summary.
json::object page_members(const PageContext& context, std::uint64_t shown, FitState state);

/// One day entry in its slim, full or counts form.
json::object day_entry(const days::DayEntry& entry, bool slim, bool include_content);

/// The `entries` array: day entries, or week or month groups. The form a PageWriter's text is
/// checked against.
json::array write_entries(const std::vector<days::DayEntry>& entries, const Args& args);

/// "2025-W03" (weeks counted from January 1) or "202511" of a dated entry.
std::optional<std::string> period_key(const days::DayEntry& entry, days::GroupBy by);

/// The first non-blank line of a block's content, at most 80 characters.
std::string snippet_of(const json::value& block);

/// A signed number at the start of a text, after white space and one sign.
std::optional<std::int64_t> parse_signed(std::string_view text);

/// An object of the pairs in order; a repeated key keeps its first place and its last value.
json::object object_of(Pairs pairs);

}  // namespace quillmap::tools::explore_timeline
