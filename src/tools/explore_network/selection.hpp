// Which newly found pages of one depth enter the network: at most max_fanout per page they were
// reached from, the most strongly linked first, and no more than the room the walk has left.
#pragma once

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmap::tools::explore_network::selection {

/// Pages whose blocks link more than this many other pages are roll-ups: shown, not walked.
inline constexpr std::int64_t kRollUpThreshold = 30;

/// A page found at the current depth that is not yet in the network.
struct Candidate {
  /// Frontier page id and links both ways with it, each frontier page once. Most pages found are
  /// linked with one frontier page, which is kept in place: a hop finds thousands of them.
  using Sources = boost::container::small_vector<std::pair<std::int64_t, std::int64_t>, 1>;

  /// A page known by its id alone, as its first row finds it; thousands are made a hop, each
  /// setting only what it must rather than being cleared whole first.
  explicit Candidate(std::int64_t id) : id(id) {}

  std::string_view name;  // kept by whoever gathered the candidates, for as long as they are used
  Sources sources;
  std::int64_t id = 0;
  std::int64_t degree = 0;
  std::int64_t total = 0;
  bool journal = false;

  /// A journal page or a roll-up: held as a leaf unless journals are expanded.
  bool leaf() const { return journal || degree > kRollUpThreshold; }
  /// Whether any link with a frontier page was counted: a page known from its degree alone is not.
  bool linked() const { return !sources.empty(); }
  /// Counts `count` more links with the frontier page `source`.
  void add_links(std::int64_t source, std::int64_t count);
};

/// The candidates of one depth, each page once, in any order. Those with no link counted (known
/// from their degree alone) are no candidates and are passed over by the selection.
using Candidates = std::vector<Candidate>;

/// The pages chosen point into the candidates they were chosen from, which must outlive them: a
/// copy of each, its list of sources with it, would be made only to be read once.
struct Selection {
  std::vector<const Candidate*> chosen;  // in global order
  std::uint64_t dropped_by_fanout = 0;   // never chosen by any frontier page
  std::uint64_t dropped_by_limit = 0;    // chosen, then cut by the room left
};

Selection select_candidates(const Candidates& candidates, const std::vector<std::int64_t>& frontier,
                            std::uint64_t max_fanout, std::int64_t remaining);

}  // namespace quillmap::tools::explore_network::selection
