/*
 * Orders the hits of a search, weighs and compares listings, and finds where a resumed page
 * starts. `resume_start` relies on the order `sort_newest_first` makes.
 */
#include "tools/find_blocks/listing.hpp"

#include <algorithm>

#include "paging.hpp"
#include "snapshots.hpp"

namespace quillmap::tools::find_blocks {

std::uint64_t Listing::weight() const {
  if (!hits) return 0;
  std::uint64_t bytes = 0;
  for (const wire::Hit& hit : *hits) bytes += hit.written_size;
  return snapshots::weight_of(bytes);
}

bool Listing::same_pages(const Listing& other) const {
  return paging::same_parts(*this, other, &Listing::notes, &Listing::description, &Listing::hits);
}

void sort_newest_first(std::vector<wire::Hit>& hits) {
  std::stable_sort(hits.begin(), hits.end(),
                   [](const wire::Hit& a, const wire::Hit& b) { return a.id > b.id; });
}

Start resume_start(std::span<const wire::Hit> hits, std::uint64_t at, std::int64_t last_id) {
  if (at >= 1 && at - 1 < hits.size() && hits[at - 1].id == last_id) return {at, false};
  // The binary search needs descending ids. Say the page before ended at 70 in 90, 80, 70, 60, so
  // `at` is 3. If 80 has gone, index 2 holds 60, and the first id below 70 is at 2: start there,
  // stale.
  const auto after = std::partition_point(hits.begin(), hits.end(),
                                          [&](const wire::Hit& hit) { return hit.id >= last_id; });
  return {static_cast<std::uint64_t>(after - hits.begin()), true};
}

}  // namespace quillmap::tools::find_blocks
