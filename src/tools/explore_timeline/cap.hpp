// Pages of a timeline count blocks across days, not days: one anchor per counted block, and the
// entries cut to a window of counted blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_budget.hpp"
#include "cursor.hpp"
#include "json.hpp"
#include "tools/explore_timeline/days.hpp"

namespace quillmap::tools::explore_timeline::cap {

/// The anchor of a block: its uuid, else its id, else the empty text.
cursor::Anchor anchor_of(const json::value& block);

/// Calls `visit(block, id, top)` for each of the blocks and, below them, of their children, each
/// block before its children: `id` is its "id" member (nullptr without one, or when it is no
/// object) and `top` whether it is one of `blocks`. One walk that every tally of a timeline's
/// blocks shares: walking a year of blocks costs more in memory read than in what is done with
/// each. Its "id" is looked for from a block's first member and its children from its last,
/// where the answers and the built trees give them, rather than every member compared with both.
template <class Visit>
void each_block(const json::array& blocks, Visit&& visit, bool top = true) {
  for (const json::value& block : blocks) {
    const json::object* object = block.if_object();
    visit(block, object != nullptr ? json::member_in_place(*object, "id") : nullptr, top);
    if (const json::array* list =
            object != nullptr ? block_budget::children_of(*object) : nullptr) {
      each_block(*list, visit, false);
    }
  }
}

/// The name of the entry's page as a page shows it: entity::page_display_name of the page as the
/// window copies it, found without the copy.
std::string shown_page_name(const days::DayEntry& entry);

/// An entry of a page's window: its date and page as the page shows them, and its blocks, which
/// are the cut entry's own when the window takes them all.
struct WindowEntry {
  days::DayEntry entry;                // its blocks only when cut from the entry's, else none
  const json::array* whole = nullptr;  // the entry's blocks, when the window takes them all
  const json::array& blocks() const { return whole != nullptr ? *whole : entry.blocks; }
};

/// A page as the one member its name is read from ({"name": name}), built in `storage`:
/// entity::page_display_name gives the name back.
json::value named_page(std::string_view name, const json::storage_ptr& storage);

/// How much of each day's page a window's pages show: all of it, or only its name.
enum class PageShown { Whole, Name };

/// The entries cut to the counted blocks [start, start + count) of `total`, each page as it is
/// shown (see days::DayEntry), or as named_page of its shown_page_name when only its name is
/// (copying a day's page whole cost more than writing its name). An entry without blocks is kept on
/// the page whose window holds its place, or on the last page. The blocks of an entry the window
/// takes all of are referred to where they lie, in `entries`, which must outlive the window
/// unchanged: copying a window's blocks cost more than writing its page. What the window cuts or
/// copies is built in `storage` (the default memory unless named: a copy made in the arena of a
/// kept timeline would stay there, growing it with every page read from it). `known` gives each
/// entry's `counted` blocks when they are known (one per entry); they are counted here otherwise.
std::vector<WindowEntry> window_entries(const std::vector<days::DayEntry>& entries,
                                        std::uint64_t start, std::uint64_t count,
                                        std::uint64_t total, bool nested,
                                        const json::storage_ptr& storage = {},
                                        std::span<const std::uint64_t> known = {},
                                        PageShown page_shown = PageShown::Whole);

/// The counted blocks of one entry's blocks.
std::uint64_t counted(const json::array& blocks, bool nested);

}  // namespace quillmap::tools::explore_timeline::cap
