/*
 * Assembles the warnings, counts and paging state of a tool result and writes them as JSON. A
 * ResultMeta is built first, then append_to adds its block to a result object; to_json runs the
 * same code on an empty object, so both forms agree. The ambiguous-name result puts its own
 * members in first and the block after them.
 */
#include "meta.hpp"

#include <algorithm>

#include "errors.hpp"
#include "resolve/candidate.hpp"

namespace quillmap::meta {

Warning unavailable(std::string code, std::string message) {
  return Warning{std::move(code),
                 std::move(message) +
                     "Retry in a moment, or call logseq_get_graph to check which graph is open.",
                 std::nullopt};
}

json::object Warning::to_json() const {
  json::object out{{"code", code}, {"message", message}};
  if (how_to_fetch_all) out["howToFetchAll"] = *how_to_fetch_all;
  return out;
}

ResultMeta::ResultMeta(std::vector<Warning> warnings_in, const std::vector<Count>& counts)
    : warnings(std::move(warnings_in)) {
  // Reads the member, as the parameter has been moved from. This runs once: warnings added later
  // do not update has_more.
  for (const Warning& w : warnings) has_more = has_more || w.how_to_fetch_all.has_value();
  for (const Count& count : counts) {
    // Counts a=1, b=2, a=3 end as a=3, b=2.
    auto same = std::find_if(totals.begin(), totals.end(),
                             [&](const Count& kept) { return kept.first == count.first; });
    if (same == totals.end()) {
      totals.push_back(count);
    } else {
      same->second = count.second;
    }
  }
}

void ResultMeta::append_to(json::object& result) const {
  result["hasMore"] = has_more;
  // The constructor leaves the cursor unset, so a caller that pages must set it before this call.
  if (next_cursor) result["nextCursor"] = *next_cursor;
  json::array warning_list;
  warning_list.reserve(warnings.size());
  for (const Warning& w : warnings) warning_list.push_back(w.to_json());
  result["warnings"] = std::move(warning_list);
  json::object counts;
  for (const auto& [name, count] : totals) counts[name] = count;
  result["totals"] = std::move(counts);
}

json::object ResultMeta::to_json() const {
  json::object out;
  append_to(out);
  return out;
}

json::object candidate(const resolve::Candidate& c) {
  return json::object{{"name", c.name},
                      {"originalName", c.original_name},
                      {"matchedBy", resolve::matched_by(c.match_kind)},
                      {"reason", c.reason}};
}

std::string ambiguous_page_result(const errors::AmbiguousPage& page) {
  const std::uint64_t listed = page.candidates.size();
  std::vector<Warning> warnings{{"ambiguous_page", page.text(), std::nullopt}};
  // With 20 candidates listed of 35, a second warning reports the cut; with 20 of 20 only the
  // first remains.
  if (listed < page.total) {
    warnings.push_back({"candidates_truncated", errors::candidates_cut_sentence(listed, page.total),
                        std::nullopt});
  }
  json::array candidates;
  candidates.reserve(page.candidates.size());
  for (const resolve::Candidate& c : page.candidates) candidates.push_back(candidate(c));

  json::object result{{"ambiguous", true},
                      {"pageName", page.name},
                      {"candidates", std::move(candidates)},
                      {"totalCandidates", page.total}};
  // Neither warning says how to fetch the rest, so "hasMore" is false here even when the list was
  // cut.
  ResultMeta(std::move(warnings), {{"candidates", page.total}}).append_to(result);
  return json::write(result);
}

}  // namespace quillmap::meta
