/*
 * Turns the tallies of a finished walk into the warnings a caller reads: a fixed code, a message
 * built piece by piece and, only where a parameter would bring more pages, a text on how to get
 * them. Both functions work from their arguments alone and share no state. The limits they quote
 * come from the constants kRollUpThreshold and kFanoutCap, so the texts follow when those change.
 */
#include "tools/explore_network/warning.hpp"

#include <vector>

#include "tools/explore_network/selection.hpp"

namespace quillmap::tools::explore_network::warning {

// Expects at least one hub, as the plural wording would otherwise report 0 pages with an empty
// list. `estimate` is read only when `has_estimate` is true; without it the warning carries no
// how-to text.
meta::Warning hub_pages_not_expanded(std::span<const HubPage> hubs, bool has_estimate,
                                     std::uint64_t estimate) {
  const std::size_t n = hubs.size();
  std::string list;
  for (std::size_t i = 0; i < n && i < 5; ++i) {
    if (i > 0) list += ", ";
    list += hubs[i].name + " (" + std::to_string(hubs[i].degree) + " pages)";
  }
  // With 12 hubs the first five are named and the text ends in ", and 7 more"; with exactly five
  // nothing is added.
  if (n > 5) list += ", and " + std::to_string(n - 5) + " more";
  const std::string threshold = std::to_string(selection::kRollUpThreshold);
  std::string message =
      n == 1
          ? "1 page links more than " + threshold +
                " pages, like a roll-up, so it is shown but its links are not followed: " + list +
                ". To see its links, start from it."
          : std::to_string(n) + " pages link more than " + threshold +
                " pages each, like roll-ups, so they are shown but their links are not "
                "followed: " +
                list + ". To see the links of one, start from it.";
  std::optional<std::string> how;
  if (has_estimate) {
    how = "Set expand_journals to true to walk through " + std::string(n == 1 ? "it" : "them") +
          " too. That adds at least " +
          (estimate == 1 ? std::string("1 page") : std::to_string(estimate) + " pages") +
          " and can flood the network.";
  }
  return {"hub_pages_not_expanded", std::move(message), std::move(how)};
}

meta::Warning network_truncated_warning(const Truncation& t) {
  std::string message = "The walk holds " + std::to_string(t.kept) + " pages; at least " +
                        std::to_string(t.dropped) + " more connected pages were dropped.";
  if (t.dropped_by_fanout > 0) {
    message += " max_fanout limits the new pages one page may add (" +
               std::to_string(t.max_fanout) + (t.max_fanout >= kFanoutCap ? ", its maximum" : "") +
               ").";
  }
  if (t.dropped_by_limit > 0) {
    message += " The walk stops at " + std::to_string(t.walk_limit) + " pages.";
  }
  // Raising max_fanout helps only if it dropped pages and is still below the cap. With 15 and 3
  // pages dropped by it, `raise` is true; with 100, or when only the walk limit dropped pages, it
  // is false and the message says that no parameter fetches the rest.
  const bool raise = t.dropped_by_fanout > 0 && t.max_fanout < kFanoutCap;
  if (!raise || t.dropped_by_limit > 0) {
    if (!raise) message += " No parameter fetches the rest.";
    std::vector<std::string> remedies;
    if (t.first_drop_depth >= 2) remedies.emplace_back("lower max_depth");
    if (t.expand_journals && t.hub_followed) {
      remedies.emplace_back("set expand_journals to false so journal pages stay leaves");
    }
    // Neither remedy may apply, and then remedies[0] would not exist. With both, the sentence
    // joins them by " or ".
    if (!remedies.empty()) {
      message += " To narrow the walk instead, " + remedies[0];
      for (std::size_t i = 1; i < remedies.size(); ++i) message += " or " + remedies[i];
      message += ".";
    }
  }
  std::optional<std::string> how;
  if (raise) {
    how = "Set max_fanout higher (max " + std::to_string(kFanoutCap) +
          ") to follow more pages from each page. The walk gets larger, and the cursor reads a "
          "larger one in pages.";
  }
  return {"network_truncated", std::move(message), std::move(how)};
}

}  // namespace quillmap::tools::explore_network::warning
