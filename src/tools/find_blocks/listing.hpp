// What ties the pages of one block search together: the hits newest first (by block id), the
// listing a call keeps in the snapshot store, and where the next page starts when a cursor comes
// back, also after the list changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json.hpp"
#include "tools/find_blocks/filters.hpp"
#include "tools/find_blocks/wire.hpp"

namespace quillmap::tools::find_blocks {

/// The outcome of one search, kept whole for later pages and never changed once built.
struct Listing {
  scope::Notes notes;
  std::string description;                     // Filters::describe
  std::optional<std::vector<wire::Hit>> hits;  // newest first; none when Logseq gave no answer
  json::WrittenTexts texts;                    // of the hits

  /// 13 times the bytes of the hits' compact JSON, whole whatever is kept of them, saturating;
  /// the notes are not counted.
  std::uint64_t weight() const;
  /// Whether every page of `other` is written as this one's: the same search of unchanged blocks.
  bool same_pages(const Listing& other) const;
};

/// Orders the hits by block id, largest (newest) first; equal ids keep their order.
void sort_newest_first(std::vector<wire::Hit>& hits);

/// Where a page starts in the hits, and whether the list changed since the page before.
struct Start {
  std::uint64_t start = 0;
  bool stale = false;
};

/// On a resumed call: right after the anchor when it still stands at `at` - 1; else right after
/// where its id stands or stood (the first hit with a smaller id), and stale.
Start resume_start(std::span<const wire::Hit> hits, std::uint64_t at, std::int64_t last_id);

}  // namespace quillmap::tools::find_blocks
