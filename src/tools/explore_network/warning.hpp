// The two warnings of a walk that left pages out: roll-up pages shown but not walked through,
// and pages dropped by the fan-out or the walk limit.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "meta.hpp"

namespace quillmap::tools::explore_network {

/// A roll-up page held as a leaf.
struct HubPage {
  std::string name;
  std::int64_t id = 0;
  std::int64_t degree = 0;

  friend bool operator==(const HubPage&, const HubPage&) = default;
};

}  // namespace quillmap::tools::explore_network

namespace quillmap::tools::explore_network::warning {

/// The most new pages one page may add, whatever is asked.
inline constexpr std::uint64_t kFanoutCap = 100;

struct Truncation {
  std::uint64_t kept = 0;
  std::uint64_t dropped = 0;
  std::uint64_t dropped_by_fanout = 0;
  std::uint64_t dropped_by_limit = 0;
  std::uint64_t walk_limit = 500;
  std::uint64_t max_fanout = 15;
  std::int64_t first_drop_depth = 0;
  bool expand_journals = false;
  bool hub_followed = false;
};

/// "hub_pages_not_expanded" for one or more hub pages; the estimate, when given, goes into its
/// how-to-fetch-all.
meta::Warning hub_pages_not_expanded(std::span<const HubPage> hubs, bool has_estimate,
                                     std::uint64_t estimate);

/// "network_truncated".
meta::Warning network_truncated_warning(const Truncation& truncation);

}  // namespace quillmap::tools::explore_network::warning
