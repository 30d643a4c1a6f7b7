#include "tools/find_blocks/listing.hpp"

#include <algorithm>

#include "snapshots.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::tools::find_blocks {

std::uint64_t Listing::weight() const {
  if (!hits) return 0;
  std::uint64_t bytes = 0;
  for (const json::value& hit : *hits) bytes += json::written_size(hit);
  return snapshots::weight_of(bytes);
}

std::int64_t block_id(const json::value& hit) {
  const json::object* object = hit.if_object();
  if (object == nullptr) return 0;
  const json::value* id = object->if_contains("id");
  if (id == nullptr) return 0;
  return json::whole_number(*id, wire::deserializer::kWholeNumberBound).value_or(0);
}

void sort_newest_first(std::vector<json::value>& hits) {
  std::vector<std::pair<std::int64_t, std::size_t>> keys;
  keys.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) keys.emplace_back(block_id(hits[i]), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<json::value> sorted;
  sorted.reserve(hits.size());
  for (const auto& [id, i] : keys) sorted.push_back(std::move(hits[i]));
  hits = std::move(sorted);
}

Start resume_start(std::span<const json::value> hits, std::uint64_t at, std::int64_t last_id) {
  if (at >= 1 && at - 1 < hits.size() && block_id(hits[at - 1]) == last_id) return {at, false};
  const auto after = std::partition_point(
      hits.begin(), hits.end(), [&](const json::value& hit) { return block_id(hit) >= last_id; });
  return {static_cast<std::uint64_t>(after - hits.begin()), true};
}

}  // namespace quillmap::tools::find_blocks
