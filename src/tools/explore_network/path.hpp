// Path mode: the shortest chain of links from one page to another within max_depth hops, found
// breadth first from the first page with one link query per hop; each end stands for its alias
// group.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "resolve/alias.hpp"
#include "resolve/mod.hpp"
#include "result.hpp"
#include "tools/explore_network/graph.hpp"
#include "tools/explore_network/wire.hpp"

namespace quillmap::tools::explore_network::path {

/// The most frontier pages one hop asks about.
inline constexpr std::size_t kFrontierCap = 500;

/// Where a page's name lies in the names a search keeps: the pages a hop reaches come by the
/// thousand, and one text holding all their names spares a string, often an allocation, each.
struct NameAt {
  std::size_t at = 0;
  std::size_t size = 0;
};

struct ParentEntry {
  NameAt name;
  std::int64_t parent = 0;
  bool journal = false;
};

struct Reached {
  std::int64_t id = 0;
  NameAt name;
  // The frontier pages it was reached from: as rows are taken a page may come twice (a link each
  // way); the hop's end leaves those of a target each once, ascending. Most pages are reached
  // from one.
  boost::container::small_vector<std::int64_t, 1> sources;
  bool journal = false;
};

struct PathAnswer {
  std::string page;
  std::string to;
  std::vector<graph::Node> nodes;
  std::vector<graph::EdgeCounts> edges;
  std::vector<meta::Warning> warnings;
  std::optional<json::object> resolved_from;
  std::optional<json::object> resolved_aliases;

  json::object to_value() const;
};

struct Found {
  std::vector<graph::Node> nodes;
  std::vector<graph::EdgeCounts> edges;
};

struct Search {
  graph::Node from;
  graph::Node to;
  graph::Links links;
  boost::unordered_flat_set<std::int64_t> start_ids;
  boost::unordered_flat_set<std::int64_t> target_ids;
  boost::unordered_flat_map<std::int64_t, ParentEntry> parents;

  /// One hop's rows taken whole: `take` of each, then `end_hop`.
  std::variant<Found, std::vector<std::int64_t>> hop(const std::vector<wire::ConnectedRow>& rows);
  /// Takes one row of the hop's answer, in answer order, as it is read.
  void take(const wire::ConnectedRowView& row);
  /// Ends the hop whose rows were taken: the path when a target is reached, else the next
  /// frontier (ids ascending).
  std::variant<Found, std::vector<std::int64_t>> end_hop();

  // The pages the hop being taken reached, in their order of first reaching, and each one's place.
  std::vector<Reached> hop_reached;
  boost::unordered_flat_map<std::int64_t, std::size_t> hop_index;
  std::string names;  // of the pages reached, one after the other

  /// Keeps `name` among the names.
  NameAt keep(std::string_view name);
  /// A name kept.
  std::string_view name_at(NameAt name) const;

  /// The answer of a search that ends with `path` (empty when none was found) and `warnings`.
  static PathAnswer answer(std::string_view page, std::string_view to,
                           const std::optional<json::object>& resolved_from,
                           const std::optional<json::object>& resolved_aliases, Found path,
                           std::vector<meta::Warning> warnings);
};

struct NoPath {
  std::string page;
  std::string to;
  std::uint64_t hops_searched = 0;
  std::uint64_t requested_depth = 0;
  bool exhausted = false;
  bool truncated = false;
};

Result<graph::Node, errors::ToolError> page_node(std::string_view name,
                                                 const resolve::ResolvedPage& page);
std::optional<json::object> keyed(std::optional<json::value> a, std::optional<json::value> b);
std::optional<json::value> aliases_value(const resolve::alias::AliasSet& group);
std::int64_t link_between(const graph::Links& links, std::int64_t a, std::int64_t b);

meta::Warning same_page_warning(std::string_view page, std::string_view to);
meta::Warning frontier_truncated(std::uint64_t hop, std::uint64_t size);
meta::Warning path_may_not_be_shortest(std::uint64_t hop, std::uint64_t size, std::uint64_t hops);
meta::Warning links_unavailable(std::uint64_t hop);
meta::Warning no_path_within(const NoPath& no_path);

/// The search between two resolved pages.
boost::asio::awaitable<Result<PathAnswer, errors::ToolError>> search(
    const client::LogseqClient& client, std::string page, std::string to,
    resolve::ResolvedPage first, resolve::ResolvedPage second, std::uint64_t depth,
    std::uint64_t requested_depth);

/// Resolves both ends (together, when they differ) and searches.
boost::asio::awaitable<Result<PathAnswer, errors::ToolError>> find_path(
    const client::LogseqClient& client, std::string page, std::string to, std::uint64_t depth,
    std::uint64_t requested_depth);

}  // namespace quillmap::tools::explore_network::path
