// Tree paging: a block tree (a page with its blocks, or a block with the blocks below it) cut
// into pages of whole blocks in document order, each as large as fits the result budget once
// the calling tool has rendered it. The tree is kept in the snapshot store while pages remain;
// a cursor names the depth-first index of the next block and the last block shown, so that a
// tree read again after the store forgot it resumes right after that block, with a warning
// when the tree has changed.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cursor.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "paging.hpp"
#include "result.hpp"
#include "snapshots.hpp"

namespace quillmap::tree_paging {

/// The kept listing: a tree without its meta members, and its blocks in depth-first order.
struct Tree {
  /// The tree of an input object: "hasMore" and then "warnings" taken out of it (each removal
  /// moves the object's last member into the hole), the warnings kept apart when they were an
  /// array. An input that is not an object gives an empty tree.
  Tree(json::value input, bool root_is_block);

  /// 13 times the byte length of the root's compact JSON, saturating: its snapshot weight.
  std::uint64_t weight() const;

  json::object root;
  std::vector<json::value> warnings;  // the input's "warnings" elements
  /// One anchor per block, depth-first (a block before its children, children before the next
  /// sibling), the root first when it is a block: its "uuid" text, else its whole "id", else
  /// the empty text. A block's position here is its depth-first index.
  std::vector<cursor::Anchor> nodes;
  bool root_is_block = false;
  bool had_meta = false;  // the input had "hasMore", or at least one warning
};

/// What the calling tool tells tree paging about itself.
struct Caller {
  std::string tool;       // written into next cursors
  bool block = false;     // the root is the block that was asked for
  bool markdown = false;  // the result is rendered as Markdown
};

/// A cursor of a tree-paged tool, read back.
struct Resume {
  /// The cursor's content, or the invalid-parameter error of a bad token or of a cursor whose
  /// position is not one index.
  static Result<Resume, errors::ToolError> read(std::string_view token, std::string_view tool);

  cursor::Cursor cursor;
  std::string token;  // as the client sent it
  std::uint64_t at = 0;
};

/// One page to write.
struct View {
  /// The page of `count` blocks from `start` as a JSON object: the window of blocks in the
  /// tree's body, and, when the tree had meta, a next cursor was made or there are warnings,
  /// "hasMore", "nextCursor" and "warnings". `cut` is absent when the page shows all that is
  /// left; `count` is at most the number of blocks from `start` on.
  json::object result(std::uint64_t count, std::optional<paging::Cut> cut) const;

  snapshots::SnapshotKey key;
  std::uint64_t start = 0;
  Caller caller;
  std::shared_ptr<const Tree> tree;
  json::object args;          // the call's stored arguments
  std::optional<bool> stale;  // the tree changed since the page before: true when the anchor
                              // block is gone, false when it moved
  bool first_page = false;    // the call came without a cursor
};

/// Reads the input object from Logseq, or fails with the error that ends the call.
using Reader = std::function<boost::asio::awaitable<Result<json::value, errors::ToolError>>()>;

/// The characters (Unicode scalar values) of the tool's final rendering of a page object, all
/// its text contents together.
using SizeProbe = std::function<std::uint64_t(const json::object& page)>;

/// One call's page: the kept tree when the cursor's snapshot is still there, else the tree read
/// afresh (resumed after the cursor's anchor block); fitted to the result budget by the probe,
/// kept in the store when more pages remain. `now` dates the kept tree and checks its lifetime.
boost::asio::awaitable<Result<json::object, errors::ToolError>> read_page(
    snapshots::Snapshots& store, std::optional<Resume> resume, json::object args, Caller caller,
    bool root_is_block, Reader reader, SizeProbe probe,
    snapshots::Instant now = snapshots::MonotonicClock::now());

}  // namespace quillmap::tree_paging
