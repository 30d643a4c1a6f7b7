#include "tools/explore_network/selection.hpp"

#include <algorithm>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <tuple>

namespace quillmap::tools::explore_network::selection {

void Candidate::add_links(std::int64_t source, std::int64_t count) {
  for (auto& [page, links] : sources) {
    if (page == source) {
      links += count;
      return;
    }
  }
  sources.emplace_back(source, count);
}

Selection select_candidates(const Candidates& candidates, const std::vector<std::int64_t>& frontier,
                            std::uint64_t max_fanout, std::int64_t remaining) {
  // Each frontier page lists its candidates once; the lists together hold each candidate once
  // per page it is linked with, so the work stays linear in the rows read. Each entry holds its
  // rank with its page, as the sort compares it many times.
  struct Ranked {
    bool leaf = false;
    std::int64_t links = 0;  // with the page whose list holds the entry
    std::int64_t id = 0;
    const Candidate* candidate = nullptr;
  };
  boost::unordered_flat_map<std::int64_t, std::vector<Ranked>> by_source;
  // Candidates found one after the other mostly share their page: its list is looked up again
  // only when the page changes (a look-up of another may move it).
  std::int64_t listed_source = 0;
  std::vector<Ranked>* list = nullptr;
  std::size_t linked = 0;
  for (const Candidate& candidate : candidates) {
    if (!candidate.linked()) continue;
    ++linked;
    for (const auto& [source, count] : candidate.sources) {
      if (list == nullptr || source != listed_source) {
        list = &by_source[source];
        listed_source = source;
      }
      list->push_back({candidate.leaf(), count, candidate.id, &candidate});
    }
  }
  boost::unordered_flat_set<std::int64_t> chosen_ids;
  std::vector<const Candidate*> chosen;
  for (const std::int64_t source : frontier) {
    const auto at = by_source.find(source);
    if (at == by_source.end()) continue;
    std::vector<Ranked>& list = at->second;
    const auto key = [](const Ranked& r) { return std::tuple(r.leaf, -r.links, r.id); };
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(max_fanout, list.size()));
    std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(take), list.end(),
                      [&](const Ranked& a, const Ranked& b) { return key(a) < key(b); });
    for (std::size_t i = 0; i < take; ++i) {
      if (chosen_ids.insert(list[i].id).second) chosen.push_back(list[i].candidate);
    }
    // A frontier page's list is used once; dropping it keeps memory to one depth's rows.
    by_source.erase(at);
  }
  std::sort(chosen.begin(), chosen.end(), [](const Candidate* a, const Candidate* b) {
    return std::tuple(a->leaf(), -a->total, a->id) < std::tuple(b->leaf(), -b->total, b->id);
  });
  const std::size_t keep =
      remaining <= 0 ? 0
                     : std::min<std::size_t>(chosen.size(), static_cast<std::size_t>(remaining));
  Selection out;
  out.dropped_by_fanout = linked - chosen.size();
  out.dropped_by_limit = chosen.size() - keep;
  chosen.resize(keep);
  out.chosen = std::move(chosen);
  return out;
}

}  // namespace quillmap::tools::explore_network::selection
