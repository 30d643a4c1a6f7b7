/*
 * Pins the exact text and inputs of each lookup query, then runs some of them on the sample graph
 * and on a graph of awkward names. Queries go out through query_rows, and the answers are decoded
 * by the same wire readers that the resolver's rows come from or by reading the blocks directly.
 * Page ids are looked up first where a query takes ids instead of names. Since row order is up to
 * datascript, results are sorted or put into sets before they are compared.
 */
#include "resolve/queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entity.hpp"
#include "resolve/mod.hpp"
#include "resolve/wire.hpp"
#include "support/logseq.hpp"
#include "support/table.hpp"
#include "wire/answers.hpp"

namespace quillmap::resolve::queries {
namespace {

// A built query next to the text and inputs it must consist of. An empty list of inputs means that
// the query carries its values, which are then ids, in its text.
struct TextCase {
  const char* name;
  edn::Query query;
  std::string text;
  std::vector<std::string> inputs;  // each input's EDN text
};

// Takes real dates only, as value() needs the conversion to have succeeded.
edn::JournalDay day(std::uint32_t y, std::uint32_t m, std::uint32_t d) {
  return edn::JournalDay::from_ymd(y, m, d).value();
}

// Names may hold any character and therefore travel as inputs, while ids are plain numbers and are
// written into the text, as in (ground [5 12]).
TEST(QueryText, IsExactAndCarriesNamesOnlyAsInputs) {
  const std::vector<std::uint64_t> one_id = {5};
  const std::vector<std::uint64_t> two_ids = {5, 12};
  const std::vector<std::string> names = {"tea", "green \"tea\""};
  // The inputs follow the order of :in after $, which stands for the database and has no entry
  // here. Without a day, ?day disappears from :in, from the or-join and from the branches
  // together, so the number of inputs still fits. The namespace query gets "/leaf" with its slash,
  // which keeps a name like "cloverleaf" from matching. Alias sets reach one or two steps away,
  // each step in either direction, so ?start can itself come back as ?m.
  const TextCase cases[] = {
      {"resolution with a journal day",
       resolve_page("tea", day(2024, 2, 29)),
       R"([:find (pull ?page [*]) ?via :in $ ?n ?day :where (or-join [?n ?day ?page ?via] (and [?page :block/name ?n] [(ground "name") ?via]) (and [?stub :block/name ?n] [?page :block/alias ?stub] [(ground "alias") ?via]) (and [?page :block/name] [?page :block/journal-day ?day] [(ground "journal-date") ?via]))])",
       {R"("tea")", "20240229"}},
      {"resolution without a journal day",
       resolve_page("a\"] [?p :block/name ?x] \\", std::nullopt),
       R"([:find (pull ?page [*]) ?via :in $ ?n :where (or-join [?n ?page ?via] (and [?page :block/name ?n] [(ground "name") ?via]) (and [?stub :block/name ?n] [?page :block/alias ?stub] [(ground "alias") ?via]))])",
       {R"("a\"] [?p :block/name ?x] \\")"}},
      {"namespace leaf",
       namespace_leaf_pages("leaf"),
       R"([:find (pull ?page [*]) :in $ ?suffix :where [?page :block/name ?n] [?page :block/namespace] [(clojure.string/ends-with? ?n ?suffix)]])",
       {R"("/leaf")"}},
      {"alias sets",
       alias_sets(two_ids),
       "[:find ?start (pull ?m [:db/id :block/name :block/original-name]) :where [(ground [5 12]) "
       "[?start ...]] (or-join [?start ?m] (or-join [?start ?m] [?start :block/alias ?m] [?m "
       ":block/alias ?start]) (and (or-join [?start ?alias-mid] [?start :block/alias ?alias-mid] "
       "[?alias-mid :block/alias ?start]) (or-join [?alias-mid ?m] [?alias-mid :block/alias ?m] "
       "[?m :block/alias ?alias-mid])))]",
       {}},
      {"link targets, the names in their order",
       link_targets(names),
       R"([:find (pull ?page [:db/id :block/name :block/original-name :block/file]) ?via ?n :in $ [?n ...] :where (or-join [?n ?page ?via] (and [?page :block/name ?n] [(ground "name") ?via]) (and [?stub :block/name ?n] [?page :block/alias ?stub] [(ground "alias") ?via]))])",
       {R"(["tea","green \"tea\""])"}},
      {"linked references, the same list in both clauses",
       linked_references_of_pages(one_id),
       "[:find (pull ?block [* {:block/page [:db/id :block/name :block/original-name "
       ":block/journal-day]}]) :where [(ground [5]) [?p ...]] [?block :block/path-refs ?p] "
       "[?block :block/page ?source] (not [(ground [5]) [?source ...]])]",
       {}},
  };
  testing::for_each_case(cases, [](const TextCase& c) {
    EXPECT_EQ(c.query.text, c.text);
    std::vector<std::string> inputs;
    // Compares the inputs in their EDN form, where quotes and backslashes in a name are escaped.
    for (const edn::DatalogInput& input : c.query.inputs) inputs.push_back(input.to_edn());
    EXPECT_EQ(inputs, c.inputs);
  });
}

// The queries as real datascript runs them on the sample graph.
class QueryOnSampleGraph : public testing::StandinSuite {
 protected:
  void TearDown() override {
    if (!standin().is_real_logseq()) standin().set_spelling("logseq");
  }

  // Records a failure and returns a null value instead of stopping, because ASSERT can't be used
  // in a function that returns a value. Callers need their own checks on what they decode.
  json::value ask(const edn::Query& query) {
    const auto client = testing::client_for(standin());
    auto answer = testing::run(query_rows(client, query));
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error().text());
    return answer.ok() ? std::move(answer).value() : json::value();
  }

  // The entity ids of pages, looked up by their lower-case names.
  std::vector<std::uint64_t> ids_of(const std::vector<std::string>& names) {
    std::vector<std::uint64_t> ids;
    // [?n ...] binds ?n to each element of the one input, so a single query serves all names.
    const json::value answer =
        ask(edn::Query{"[:find (pull ?p [*]) :in $ [?n ...] :where [?p :block/name ?n]]",
                       {{edn::DatalogInput::Texts{names}}}});
    auto rows = wire::page_rows(answer);
    EXPECT_TRUE(rows.ok() && rows->has_value());
    if (!rows.ok() || !rows->has_value()) return ids;
    // A pull of [*] includes :db/id, which the dereference relies on.
    for (const wire::PageRow& row : **rows)
      ids.push_back(static_cast<std::uint64_t>(*row.entity_id()));
    // The binary search in the linked-references test needs this order.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

// Per name, the pages it matched as "original name (via)", sorted: the answer's row order is
// datascript's.
std::map<std::string, std::vector<std::string>> matches_by_name(
    const std::vector<wire::LinkTargetRow>& rows) {
  std::map<std::string, std::vector<std::string>> out;
  for (const wire::LinkTargetRow& row : rows) {
    // A row lacking either part fails the test but is skipped, so the dereferences below stay
    // valid and the other rows are still compared.
    EXPECT_TRUE(row.page && row.name);
    if (!row.page || !row.name) continue;
    // Makes entries such as "Project Atlas (alias, file)". A key comes into being with its first
    // match, so a name without matches is absent from the map.
    out[*row.name].push_back(row.page->display_name() + " (" + row.via +
                             (row.page->has_file ? ", file)" : ")"));
  }
  for (auto& [name, matches] : out) std::sort(matches.begin(), matches.end());
  return out;
}

// The query returns every match and leaves the choice to its caller: "atlas" yields both the
// unfiled page Atlas and Project Atlas, which declares it as an alias. "no such page" is asked for
// but has no entry in the expected map.
TEST_F(QueryOnSampleGraph, LinkTargetsMatchEachNameByNameAndByAlias) {
  const std::vector<std::string> names = {"project atlas", "atlas",   "squad",
                                          "reading",       "chain c", "no such page"};
  const std::map<std::string, std::vector<std::string>> expected = {
      {"project atlas", {"Project Atlas (name, file)"}},
      {"atlas", {"Atlas (name)", "Project Atlas (alias, file)"}},
      {"squad", {"Alpha Team (alias, file)", "Beta Team (alias, file)", "Squad (name)"}},
      {"reading", {"Books (alias, file)", "Reading (name, file)"}},
      {"chain c", {"Chain B (alias, file)", "Chain C (name)"}},
  };
  for (const char* spelling : {"logseq", "alt"}) {
    SCOPED_TRACE(spelling);
    if (std::string(spelling) == "alt") {
      QM_REQUIRE_STANDIN(standin());
      standin().set_spelling(spelling);
    }
    auto rows = wire::link_target_rows(ask(link_targets(names)));
    // The outer check means the answer had a readable shape, the inner one that it wasn't null.
    ASSERT_TRUE(rows.ok() && rows->has_value());
    EXPECT_EQ(matches_by_name(**rows), expected);
    // The compared texts don't show ids, so an id lost through the other spelling would go
    // unnoticed without this.
    for (const wire::LinkTargetRow& row : **rows) EXPECT_TRUE(row.page->entity_id());
  }
}

// Asks for a page together with the pages of its two aliases, as a block may refer to any of the
// three. Blocks that sit on one of these pages are left out, even if they refer to another of
// them.
TEST_F(QueryOnSampleGraph, LinkedReferencesAreTheBlocksOffThePagesThatReferToThem) {
  const std::vector<std::uint64_t> ids = ids_of({"project atlas", "atlas", "pa"});
  // With an id missing, the checks below would cover fewer pages than intended.
  ASSERT_EQ(ids.size(), 3u);
  for (const char* spelling : {"logseq", "alt"}) {
    SCOPED_TRACE(spelling);
    if (std::string(spelling) == "alt") {
      QM_REQUIRE_STANDIN(standin());
      standin().set_spelling(spelling);
    }
    const json::value answer = ask(linked_references_of_pages(ids));
    std::set<std::string> contents;
    // The query finds a single value per row, so the first cell is the whole block.
    for (const json::value& block : quillmap::wire::first_cells(answer.as_array())) {
      const auto page_id = entity::id_of(block.as_object().if_contains("page"));
      ASSERT_TRUE(page_id);
      // The page must lie outside the three asked for; the ids are sorted, as binary_search
      // requires.
      EXPECT_FALSE(std::binary_search(ids.begin(), ids.end(), static_cast<std::uint64_t>(*page_id)))
          << json::write(block);
      contents.insert(std::string(block.at("content").as_string()));
    }
    // Under the page and each alias; a child through its parent's reference (path refs).
    for (const char* content : {"Kick-off of [[Atlas]] with [[Alice Martin]] #meeting",
                                "Agreed on the goals: ((65a00000-0000-4000-8000-000000000001))",
                                "Month-end review of [[PA]] and [[Squad]]",
                                "Leads the data model of [[Project Atlas]]"}) {
      EXPECT_EQ(contents.count(content), 1u) << content;
    }
    // This is the block that the (( )) reference in the list above points to. Being referred to
    // doesn't make it a reference to the page.
    EXPECT_EQ(contents.count("Goals\nid:: 65a00000-0000-4000-8000-000000000001"), 0u);
  }
}

// Names built to close the string they travel in, or to read as Datalog, EDN or a regular
// expression: each finds only the page of exactly that name, and the others find nothing.
constexpr char kNamesGraph[] = "tests/fixtures/names";
class QueryOnNamesGraph : public testing::GraphSuite<kNamesGraph> {};

TEST_F(QueryOnNamesGraph, LinkTargetsTakeEveryNameAsAName) {
  // Keys are the lower-cased names sent in the query, values show the original spelling.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"close \"] [?page :block/name ?any] ;comment",
       {"Close \"] [?page :block/name ?any] ;comment (name, file)"}},
      {"back\\\"slash \\\\ end\\", {"Back\\\"slash \\\\ end\\ (name, file)"}},
      {"#{:find ?p} #\"re\" (or-join) nil", {"#{:find ?p} #\"re\" (or-join) nil (name, file)"}},
      {"^(a|b)+ .* [x-z]{2,} \\d $", {"^(a|b)+ .* [x-z]{2,} \\d $ (name, file)"}},
  };
  // The four expected names and ten strangers go out in one query. A stranger that matched a page
  // would add a key, or an entry under an existing key, so comparing the whole map at the end also
  // proves that the strangers found nothing.
  std::vector<std::string> names;
  for (const auto& [name, matches] : expected) names.push_back(name);
  for (const char* stranger : {"\"] [?page :block/name ?any] [\"", "?any", "*", ".*", "[*]", "nil",
                               "\\", "\"", "close \"]", "^(a|b)+"}) {
    names.emplace_back(stranger);
  }
  const auto client = testing::client_for(standin());
  auto answer = testing::run(query_rows(client, link_targets(names)));
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  auto rows = wire::link_target_rows(answer.value());
  ASSERT_TRUE(rows.ok() && rows->has_value());
  EXPECT_EQ(matches_by_name(**rows), expected);
}

}  // namespace
}  // namespace quillmap::resolve::queries
