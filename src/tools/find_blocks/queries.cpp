/*
 * Turns block filters into one Datalog query text with its inputs, and hands page ids on to the
 * shared page query. Period, property and text add variables and inputs as well as clauses, and
 * these must stay in step, because `:in` binds them by position. The text is therefore assembled
 * last.
 */
#include "tools/find_blocks/queries.hpp"

#include <string>
#include <vector>

#include "escape.hpp"
#include "pages_by_ids.hpp"

namespace quillmap::tools::find_blocks::queries {

edn::Query find_blocks(const Filters& filters) {
  std::string variables = "$";
  std::vector<edn::DatalogInput> inputs;
  std::vector<std::string> clauses;
  if (filters.page) clauses.push_back(edn::ground_ids(filters.page->ids, "?page"));
  if (filters.period) {
    variables += " ?start ?end";
    inputs.push_back({edn::DatalogInput::Integer{filters.period->first}});
    inputs.push_back({edn::DatalogInput::Integer{filters.period->second}});
    // Ties ?b to ?page too, so the page branch is skipped; with a page filter as well, ?page must
    // satisfy both.
    clauses.push_back(
        "[?page :block/name] [?page :block/journal-day ?day] [(>= ?day ?start)] [(<= ?day ?end)] "
        "[?b :block/page ?page]");
  } else if (filters.page) {
    clauses.push_back("[?b :block/page ?page]");
  }
  // Each link has its own variable, so a block must refer to one id of every group: both ?ref0 and
  // ?ref1 for two links.
  for (std::size_t i = 0; i < filters.links.size(); ++i) {
    const std::string ref = "?ref" + std::to_string(i);
    clauses.push_back(edn::ground_ids(filters.links[i].ids, ref) + " [?b :block/refs " + ref + "]");
  }
  // Without a page or a period nothing yet says ?b is a block rather than a page.
  if (!filters.links.empty() && !filters.page && !filters.period) {
    clauses.push_back("[?b :block/page]");
  }
  if (filters.property) {
    variables += " ?key ?value";
    inputs.push_back({edn::DatalogInput::Text{filters.property->key.normalized()}});
    inputs.push_back({edn::DatalogInput::Text{filters.property->value}});
    // The property matches if its string form equals the value or if it is a set containing it.
    clauses.push_back(
        "[?b :block/properties ?props] [?b :block/page] [(keyword ?key) ?kw] [(get ?props ?kw) "
        "?v] (or-join [?v ?value] (and [(str ?v) ?s] [(= ?s ?value)]) [(contains? ?v ?value)])");
  }
  if (filters.text) {
    variables += " ?pattern";
    inputs.push_back({edn::DatalogInput::Text{"(?i)" + escape::escape_regex(*filters.text)}});
    clauses.push_back("[?b :block/content ?c] [(re-pattern ?pattern) ?re] [(re-find ?re ?c)]");
  }
  std::string text =
      "[:find (pull ?b [* {:block/page [:db/id :block/name :block/original-name]}]) :in " +
      variables + " :where";
  for (const std::string& clause : clauses) {
    text += ' ';
    text += clause;
  }
  text += ']';
  return edn::Query{std::move(text), std::move(inputs)};
}

edn::Query pages(std::span<const std::uint64_t> ids) {
  return pages_by_ids::pages_by_ids(ids);
}

}  // namespace quillmap::tools::find_blocks::queries
