// The outline of a page: its top-level blocks, each as its uuid, a one-line snippet and the
// number of its direct children, so that an assistant sees the shape of a long page cheaply and
// reads single blocks with logseq_get_block. At most 200 blocks a page, fewer when the result
// budget says so; the rest through a cursor, backed by the whole listing in the snapshot store.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "paging.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tools/get_page/outline/wire.hpp"
#include "tree_paging.hpp"

namespace quillmap::tools::get_page::outline {

/// The most top-level blocks one page of the outline shows.
inline constexpr std::uint64_t kPageSize = 200;

/// One top-level block in brief.
struct OutlineBlock {
  std::string uuid;
  std::string snippet;
  std::uint64_t child_count = 0;

  /// {"uuid","snippet","childCount"}, built in `storage`.
  json::object to_json(json::storage_ptr storage = {}) const;
};

/// The top-level blocks of the page `page_id` in page order, with their children counted, from
/// the rows of the outline query. Rows without a parent are left out.
std::vector<OutlineBlock> outline_of(std::int64_t page_id,
                                     std::span<const std::optional<wire::OutlineRow>> rows);

/// What a fresh read produces and the snapshot store keeps; never changed once built.
struct Listing {
  std::string page;                           // the page's display name
  std::optional<json::object> resolved_from;  // how the name was resolved, unless exactly
  std::vector<OutlineBlock> blocks;
  bool unavailable = false;  // Logseq gave no answer to the outline query

  /// 13 times the byte length of the blocks' compact JSON array, saturating.
  std::uint64_t weight() const;
};

/// One page of a listing.
struct View {
  json::object args;  // the call's stored arguments, carried into the next cursor
  snapshots::SnapshotKey key;
  std::shared_ptr<const Listing> listing;
  std::uint64_t start = 0;
  bool first_page = true;     // the call came without a cursor
  bool tips = false;          // the tips switch of the call
  std::optional<bool> stale;  // the listing changed: true when the anchor is gone, false moved
  bool toon = false;          // the result is written as TOON, else as compact JSON

  /// The result object of `count` blocks from `start`: "page", "resolvedFrom" (first page
  /// only), "blocks", then the meta members "hasMore", "nextCursor" (unless the page reaches
  /// the end), "warnings" and "totals". Built in `storage`.
  json::object outline(std::uint64_t count, std::optional<paging::Cut> cut,
                       json::storage_ptr storage = {}) const;
  /// The result texts: the object, then the tips when there are any, both in the view's form.
  Result<std::vector<std::string>, errors::ToolError> texts(std::uint64_t count,
                                                            std::optional<paging::Cut> cut) const;
  /// The characters of those texts together, measured with the cut that `count` gives; 0 when
  /// they cannot be written.
  std::uint64_t size(std::uint64_t count) const;
  /// This page: at most 200 blocks (a `Limit` cut when more follow), fewer when the budget
  /// says so; no cut when it reaches the end of the listing.
  paging::Fit fit() const;
  /// fit() and the texts of its page, those measured for the count that fit taken as they were
  /// written rather than written again.
  std::pair<paging::Fit, Result<std::vector<std::string>, errors::ToolError>> fitted() const;
};

/// The listing of the page `page` names, read from Logseq.
boost::asio::awaitable<Result<Listing, errors::ToolError>> fetch(const client::LogseqClient& client,
                                                                 std::string page);

/// One call of the outline: the page of the listing the cursor points at (read again when its
/// snapshot is gone), or the first page of a fresh read. `now` dates a stored listing and checks
/// the lifetime of a kept one.
boost::asio::awaitable<Result<std::vector<std::string>, errors::ToolError>> read(
    const client::LogseqClient& client, snapshots::Snapshots& store, std::string page,
    std::optional<tree_paging::Resume> resume, json::object stored, bool toon, bool tips,
    snapshots::Instant now = snapshots::MonotonicClock::now());

}  // namespace quillmap::tools::get_page::outline
