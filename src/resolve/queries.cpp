/*
 * Assembles Datalog text in which an or-join gathers the different ways to reach a page, and a
 * ground string tags a branch where the reader must know which one matched. Values bound through
 * `:in` are matched by position, so the inputs must follow the order of its variables. Queries
 * over entity ids take no inputs; ground_ids writes the ids into their text.
 */
#include "resolve/queries.hpp"

#include <cassert>
#include <utility>

namespace quillmap::resolve::queries {
namespace {

// One alias link between two variables: either page lists the other among its aliases.
std::string alias_link(std::string_view a, std::string_view b) {
  // With "?start" and "?m" this gives (or-join [?start ?m] [?start :block/alias ?m] [?m
  // :block/alias ?start]).
  std::string out = "(or-join [";
  out += a;
  out += ' ';
  out += b;
  out += "] [";
  out += a;
  out += " :block/alias ";
  out += b;
  out += "] [";
  out += b;
  out += " :block/alias ";
  out += a;
  out += "])";
  return out;
}

}  // namespace

edn::Query resolve_page(std::string_view lowered_name, std::optional<edn::JournalDay> day) {
  edn::Query query;
  // Each input is made in its place: g++ 12 at -O3 takes the move of a temporary input for a
  // read of the variant's other alternatives and warns (maybe-uninitialized).
  query.inputs.reserve(2);
  // ?n is the first input and ?day the second, as `:in` lists them.
  query.inputs.emplace_back().kind = edn::DatalogInput::Name{std::string(lowered_name)};
  if (day) {
    // A page that fits two branches comes back as two rows, one for each ?via. ?stub is the entity
    // bearing the name, so an alias is found only through a page entity of that name.
    query.text =
        "[:find (pull ?page [*]) ?via :in $ ?n ?day :where (or-join [?n ?day ?page ?via] (and "
        "[?page :block/name ?n] [(ground \"name\") ?via]) (and [?stub :block/name ?n] [?page "
        ":block/alias ?stub] [(ground \"alias\") ?via]) (and [?page :block/name] [?page "
        ":block/journal-day ?day] [(ground \"journal-date\") ?via]))]";
    query.inputs.emplace_back().kind = edn::DatalogInput::JournalDay{*day};
  } else {
    query.text =
        "[:find (pull ?page [*]) ?via :in $ ?n :where (or-join [?n ?page ?via] (and [?page "
        ":block/name ?n] [(ground \"name\") ?via]) (and [?stub :block/name ?n] [?page "
        ":block/alias ?stub] [(ground \"alias\") ?via]))]";
  }
  return query;
}

edn::Query namespace_leaf_pages(std::string_view lowered_name) {
  // The clause compares endings only, so the slash has to be part of the input; without it "foo"
  // would also match "bar/xfoo".
  return {
      "[:find (pull ?page [*]) :in $ ?suffix :where [?page :block/name ?n] [?page "
      ":block/namespace] [(clojure.string/ends-with? ?n ?suffix)]]",
      {{edn::DatalogInput::NamespaceLeaf{std::string(lowered_name)}}},
  };
}

edn::Query alias_sets(std::span<const std::uint64_t> page_ids) {
  assert(!page_ids.empty() && "aliasSets needs at least one page id");
  std::string text = "[:find ?start (pull ?m [:db/id :block/name :block/original-name]) :where ";
  text += edn::ground_ids(page_ids, "?start");
  text += " (or-join [?start ?m] ";
  text += alias_link("?start", "?m");
  // The second branch goes over a middle page. It also leads one link out and back, so the rows of
  // a page with an alias include the page itself.
  text += " (and ";
  text += alias_link("?start", "?alias-mid");
  text += ' ';
  text += alias_link("?alias-mid", "?m");
  text += "))]";
  return {std::move(text), {}};
}

edn::Query link_targets(std::span<const std::string> names) {
  assert(!names.empty() && "linkTargets needs at least one page name");
  // `[?n ...]` binds ?n to each name of the single list input, and returning ?n tells which name a
  // row answers.
  return {
      "[:find (pull ?page [:db/id :block/name :block/original-name :block/file]) ?via ?n :in $ "
      "[?n ...] :where (or-join [?n ?page ?via] (and [?page :block/name ?n] [(ground \"name\") "
      "?via]) (and [?stub :block/name ?n] [?page :block/alias ?stub] [(ground \"alias\") ?via]))]",
      {{edn::DatalogInput::Texts{std::vector<std::string>(names.begin(), names.end())}}},
  };
}

edn::Query linked_references_of_pages(std::span<const std::uint64_t> page_ids) {
  assert(!page_ids.empty() && "linkedReferencesOfPages needs at least one page id");
  std::string text =
      "[:find (pull ?block [* {:block/page [:db/id :block/name :block/original-name "
      ":block/journal-day]}]) :where ";
  text += edn::ground_ids(page_ids, "?p");
  // The `not` drops blocks whose own page is in the list: for ids 1 and 2, a block on page 2 that
  // refers to page 1 is left out.
  text += " [?block :block/path-refs ?p] [?block :block/page ?source] (not ";
  text += edn::ground_ids(page_ids, "?source");
  text += ")]";
  return {std::move(text), {}};
}

}  // namespace quillmap::resolve::queries
