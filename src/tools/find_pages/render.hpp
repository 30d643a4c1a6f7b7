// One page of the page search's listing as the tool's result: how many pages fit the page size
// and the result budget, the result object (answers, total, paging state, warnings, pages) as
// compact JSON or TOON, the tip that opens the first match, and the next cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "output_format.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tools/find_pages/listing.hpp"

namespace quillmap::tools::find_pages {

/// How a page ends.
enum class Cut {
  Budget,         // cut to fit the result budget
  OneOverBudget,  // a single entry alone is over the budget
  PageSize,       // cut at the page size (a page size of 0 included)
  End,            // no entry follows
};

/// One result page.
struct FindPagesResult {
  const Listing* listing = nullptr;
  std::uint64_t first = 0;  // the listing's entries shown, from `first` on
  std::uint64_t count = 0;
  std::vector<meta::Warning> warnings;
  const std::vector<Answer>* answers = nullptr;  // on the first page, when names were asked
  std::optional<std::string> next_cursor;
  std::uint64_t total = 0;

  /// "names"?, "total", then "hasMore", "nextCursor"? and "warnings" when there is a warning or
  /// a cursor, then "pages".
  json::object to_value() const;
};

/// One page of a listing as a call sets it up.
struct View {
  json::object stored;  // the call's stored arguments, carried into the next cursor
  snapshots::SnapshotKey key;
  std::shared_ptr<const Listing> listing;
  std::uint64_t start = 0;
  std::uint64_t page_size = 200;
  bool first_page = true;
  bool filters_given = false;  // a text that is not blank, names or a property
  bool tips = false;
  bool stale = false;  // the anchor was no longer where the cursor said
  output_format::ListFormat format = output_format::ListFormat::Json;

  /// The result page of `count` entries from `start`.
  FindPagesResult result(std::uint64_t count, Cut cut) const;
  /// The result's texts: the result object, then the tips object when there is a tip, both in
  /// the view's format; the error of a failed TOON encoding.
  Result<std::vector<std::string>, errors::ToolError> texts(std::uint64_t count, Cut cut) const;
  /// The characters of those texts together, as the result of `count` entries would end; 0
  /// when they fail.
  std::uint64_t size(std::uint64_t count) const;
};

/// How many entries the page shows, and how it ends: the page size and the result budget.
struct PageFit {
  std::uint64_t count = 0;
  Cut cut = Cut::End;
};
PageFit fit(const View& view);

}  // namespace quillmap::tools::find_pages
