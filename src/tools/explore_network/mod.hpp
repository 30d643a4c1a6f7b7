// logseq_explore_network: the links around a page, walked breadth first and served page by page
// from a kept snapshot of the walk, or the shortest chain of links between two pages.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client.hpp"
#include "edn.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "page_argument.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tool.hpp"
#include "tools/explore_network/arguments.hpp"
#include "tools/explore_network/graph.hpp"
#include "tools/explore_network/warning.hpp"
#include "tools/table.hpp"

namespace quillmap::tools::explore_network {

inline constexpr std::string_view kToolName = "logseq_explore_network";
/// The most pages one walk holds.
inline constexpr std::uint64_t kWalkLimit = 500;
/// The most pages one answer shows.
inline constexpr std::uint64_t kPageSizeCap = 500;
/// The deepest walk or path, whatever is asked.
inline constexpr std::uint64_t kDepthCap = 3;

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// The error of a call with neither page nor cursor: the same as the page tool's.
using page_argument::needs_page;

/// The refusal of an argument that sizes the network in a call that asks for a path.
Result<void, errors::ToolError> check_combination(const json::object* arguments);

/// The frontier's ids as entity ids, or the invalid-id error of the first that is not positive.
Result<std::vector<std::uint64_t>, errors::ToolError> page_ids(
    std::span<const std::int64_t> frontier);

/// The links query of one hop, for the walk and the path search alike. On a grouped hop (the
/// first hop from a page with aliases) each of `member_ids` is asked for on behalf of `root`;
/// otherwise the frontier's pages are. An id that is not positive gives the invalid-id error.
Result<edn::Query, errors::ToolError> hop_query(std::span<const std::int64_t> frontier,
                                                std::span<const std::uint64_t> member_ids,
                                                std::int64_t root, bool grouped_hop,
                                                bool degree_rows, bool snippet_key);

/// A walked network; never changed once made, so the snapshot store and every page share it.
struct Network {
  std::string page;  // as the caller wrote it
  std::vector<graph::Node> nodes;
  std::vector<graph::EdgeCounts> edges;
  std::vector<meta::Warning> warnings;
  std::vector<HubPage> hub_pages;
  std::optional<std::vector<std::string>> resolved_aliases;
  std::optional<json::object> resolved_from;
  std::map<graph::Pair, std::string> snippets;
  std::uint64_t hub_estimate = 0;
  bool truncated = false;
  bool with_snippets = false;

  /// What the snapshot store charges for keeping it, estimated from its texts.
  std::uint64_t weight() const;
  /// Whether every page of `other` is written as this one's: the same walk of unchanged pages.
  bool same_pages(const Network& other) const;
};

struct WalkParams {
  std::uint64_t max_depth = 2;
  std::uint64_t walk_limit = kWalkLimit;
  std::uint64_t max_fanout = 15;
  bool expand_journals = false;
  bool with_snippets = false;
};

/// The breadth-first walk from the page named: one link query per depth.
boost::asio::awaitable<Result<Network, errors::ToolError>> walk(const client::LogseqClient& client,
                                                                std::string page,
                                                                WalkParams params);

/// One call, with the instant it started (to judge and stamp snapshots): the answer text.
boost::asio::awaitable<Result<std::string, errors::ToolError>> call(
    std::optional<json::object> arguments, const client::LogseqClient& client,
    snapshots::Snapshots& store, snapshots::Instant now);

/// The tool table's row runs this.
boost::asio::awaitable<tool::Outcome> run(std::string name, std::optional<json::object> arguments,
                                          Services services);

}  // namespace quillmap::tools::explore_network
