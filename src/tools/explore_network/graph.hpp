// The small graph model of the network tool: directed link counts between pages, the pages of a
// network with their depths, depths made exact by a breadth-first search once a walk is over,
// and one undirected edge per linked pair with its counts both ways.
#pragma once

#include <array>
#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json.hpp"

namespace quillmap::tools::explore_network::graph {

using PageId = std::int64_t;
using Pair = std::pair<PageId, PageId>;

/// The pages a hop's records make room for before its rows are read. A hop commonly finds
/// hundreds of pages and often over a thousand: the room spares the rounds of growing, each of
/// which moves every record so far.
inline constexpr std::size_t kHopRoom = 2048;

struct PairHash {
  std::size_t operator()(const Pair& pair) const noexcept {
    const auto a = static_cast<std::uint64_t>(pair.first);
    const auto b = static_cast<std::uint64_t>(pair.second);
    return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ULL ^ (b + (a << 6) + (a >> 2)));
  }
};

/// Directed link counts: (a, b) is the number of blocks on page a that reference page b. The
/// pair list keeps the order each pair was first set, so results never depend on hashing.
class Links {
 public:
  /// Makes room for `more` pairs beyond those set.
  void reserve(std::size_t more);
  /// Records the count of the pair, replacing an earlier one in place.
  void set(PageId from, PageId to, std::int64_t count);
  /// The count of the pair, none when it was never set.
  std::optional<std::int64_t> get(PageId from, PageId to) const;
  const std::vector<Pair>& pairs() const { return pairs_; }

 private:
  std::vector<Pair> pairs_;
  boost::unordered_flat_map<Pair, std::int64_t, PairHash> counts_;
};

struct Node {
  std::string name;
  PageId id = 0;
  std::int64_t depth = 0;

  friend bool operator==(const Node&, const Node&) = default;
};

/// The pages of a network in the order they first entered it.
class Nodes {
 public:
  /// Appends the page, or replaces the page with the same id where it stands.
  void insert(Node node);
  const Node* get(PageId id) const;
  const std::vector<Node>& items() const { return items_; }
  std::vector<Node>& items() { return items_; }
  std::size_t size() const { return items_.size(); }
  bool contains(PageId id) const {
    const std::size_t bit = bit_of(id);
    return (seen_[bit / 64] >> (bit % 64) & 1) != 0 && index_.contains(id);
  }

 private:
  // A page's place among the bits, from its id's top bits once mixed.
  static std::size_t bit_of(PageId id) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - 12));
  }

  std::vector<Node> items_;
  boost::unordered_flat_map<PageId, std::size_t> index_;
  // The bit of each page inserted: most pages asked about are not in a network of at most a few
  // hundred, and a clear bit tells so without a look-up.
  std::array<std::uint64_t, (std::size_t{1} << 12) / 64> seen_{};
};

/// One built edge, running from the end nearer the root.
struct EdgeCounts {
  PageId from = 0;
  PageId to = 0;
  std::int64_t outbound = 0;
  std::int64_t inbound = 0;

  friend bool operator==(const EdgeCounts&, const EdgeCounts&) = default;
};

/// Sets each page's depth to its distance from the root over links either way; a page the
/// search does not reach keeps its depth.
void relabel_depths(Nodes& nodes, PageId root, const Links& links);

/// One edge per unordered pair of linked pages of the network, sorted by from, then to.
std::vector<EdgeCounts> build_edges(const Nodes& nodes, const Links& links);

/// {"id","name","depth"}.
json::object node_value(const Node& node);
/// {"from","to","type","count","outbound","inbound"} and "snippet" only when given.
json::object edge_value(const EdgeCounts& edge, const std::string* snippet);

/// json::write's text of `node_value(node)`, appended to `out`.
void write_node(std::string& out, const Node& node);
/// json::write's text of `edge_value(edge, snippet)`, appended to `out`.
void write_edge(std::string& out, const EdgeCounts& edge, const std::string* snippet);

}  // namespace quillmap::tools::explore_network::graph
