// Which newly found pages of one depth enter the network: at most max_fanout per page they were
// reached from, the most strongly linked first, and no more than the room the walk has left.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillmap::tools::explore_network::selection {

/// Pages whose blocks link more than this many other pages are roll-ups: shown, not walked.
inline constexpr std::int64_t kRollUpThreshold = 30;

/// A page found at the current depth that is not yet in the network.
struct Candidate {
  std::string name;
  std::map<std::int64_t, std::int64_t> sources;  // frontier page id -> links both ways
  std::int64_t id = 0;
  std::int64_t degree = 0;
  std::int64_t total = 0;
  bool journal = false;

  /// A journal page or a roll-up: held as a leaf unless journals are expanded.
  bool leaf() const { return journal || degree > kRollUpThreshold; }
};

/// The candidates of one depth, each page once, in any order.
using Candidates = std::vector<Candidate>;

struct Selection {
  std::vector<Candidate> chosen;        // in global order
  std::uint64_t dropped_by_fanout = 0;  // never chosen by any frontier page
  std::uint64_t dropped_by_limit = 0;   // chosen, then cut by the room left
};

Selection select_candidates(const Candidates& candidates, const std::vector<std::int64_t>& frontier,
                            std::uint64_t max_fanout, std::int64_t remaining);

}  // namespace quillmap::tools::explore_network::selection
