// The page-by-page view of a walked network: what a cursor of this tool holds and how it is read
// back, where the next page starts, and the text of one slice of the network with its warnings
// and next cursor, in JSON or Markdown.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tools/explore_network/arguments.hpp"
#include "tools/explore_network/mod.hpp"

namespace quillmap::tools::explore_network::pages {

/// The stored arguments of a fresh call: what its cursors carry and its snapshot is matched by.
json::object stored_arguments(const Args& args, const std::string& page);

/// A cursor read back.
struct Resume {
  Args arguments;
  std::uint64_t position = 0;
  std::int64_t anchor = 0;
  snapshots::SnapshotKey key;
  json::object stored;

  static Result<Resume, errors::ToolError> read(std::string_view token);
};

enum class Stale { None, Moved, Gone };
enum class State { End, Full, Cut, Alone };

struct Start {
  std::uint64_t index = 0;
  Stale stale = Stale::None;
};

/// Where a continued answer starts in the network's pages.
Start start_of(const Network& network, std::uint64_t position, std::int64_t anchor);

struct PagingBase {
  json::object stored;
  snapshots::SnapshotKey key;
};

class View {
 public:
  View(std::shared_ptr<const Network> network, std::uint64_t start, std::uint64_t page_size,
       Stale stale, bool fresh, bool markdown, std::optional<PagingBase> base);

  /// The text of `count` pages from the start, in the given state: the one the last `size` wrote
  /// when it measured the same, which the fitting of a page that is not cut always did.
  std::string text(std::uint64_t count, State state) const;
  /// The length in code points of the text of `count` pages, in the state the count implies.
  std::uint64_t size(std::uint64_t count) const;
  /// The edges shown with `count` pages: those whose later end is among them.
  std::vector<graph::EdgeCounts> edges(std::uint64_t count) const;
  /// The network page object.
  json::object value(std::uint64_t count, State state) const;
  /// The network page object but for its nodes and edges, which come last.
  json::object head(std::uint64_t count, State state) const;

  std::uint64_t pages_left() const;

 private:
  std::shared_ptr<const Network> network_;
  boost::unordered_flat_map<std::int64_t, std::uint64_t> position_;
  std::uint64_t start_;
  std::uint64_t page_size_;
  Stale stale_;
  bool fresh_;
  bool markdown_;
  std::optional<PagingBase> base_;
  struct Measured {
    std::uint64_t count = 0;
    State state = State::End;
    std::string text;
  };
  mutable std::optional<Measured> measured_;  // the text the last `size` wrote
};

}  // namespace quillmap::tools::explore_network::pages

namespace quillmap::tools::explore_network {

/// The stored arguments of a network call, under which its snapshot is kept and which each of
/// its cursors carries: the cursor's own, unchanged, when the call continues one.
json::object stored_arguments_of(const std::optional<pages::Resume>& resume, const Args& args,
                                 const std::string& page);

}  // namespace quillmap::tools::explore_network
