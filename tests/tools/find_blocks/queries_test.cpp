/*
 * Checks the search query in two ways: the first two tests compare its text and inputs with fixed
 * strings, and the fixture's tests run it on a prepared graph and compare the blocks that come
 * back. Filters are made by filters_of, which converts call arguments, or filled in by hand where
 * page ids are needed. On the graph, ids_of turns page names into ids, and found runs a query and
 * reduces the hits to a set of first lines, so the order of hits and repeated first lines do not
 * show in these expectations.
 */
#include "tools/find_blocks/queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "resolve/mod.hpp"
#include "resolve/wire.hpp"
#include "support/answer_pieces.hpp"
#include "support/logseq.hpp"
#include "support/table.hpp"
#include "tools/find_blocks/wire.hpp"

namespace quillmap::tools::find_blocks {
namespace {

using Set = std::set<std::string>;

// A fixed day, so that converting arguments does not depend on when the tests run.
const dates::CalendarDate kToday = *dates::CalendarDate::real(2025, 1, 12);

// A failed conversion marks the test as failed but does not stop it: the caller goes on with empty
// Filters, and value() is read only after ok().
Filters filters_of(const Args& args) {
  auto filters = Filters::from_args(args, kToday);
  EXPECT_TRUE(filters.ok()) << (filters.ok() ? "" : filters.error().text());
  return filters.ok() ? std::move(filters).value() : Filters{};
}

// The exact text matters here because the ids are written into it, while dates, property key,
// value and pattern must travel as inputs.
TEST(FindBlocksQuery, TextIsExactWithEveryFilterAndOnlyValuesAsInputs) {
  Args args;
  args.text = "a.b \"q\"";
  args.property = "Status";
  args.value = args::Scalar{args::Scalar::Text{"doing"}};
  args.start_date = 20251115;
  args.end_date = 20251120;
  Filters filters = filters_of(args);
  // Pages are set after the conversion, as ids already resolved. Each link group gets a variable
  // of its own, ?ref0 and ?ref1, so a block must refer to 56 and also to 78 or 90.
  filters.page = scope::NamedIds{"p", {12, 34}};
  filters.links = {{"a", {56}}, {"b", {78, 90}}};
  const edn::Query query = queries::find_blocks(filters);
  EXPECT_EQ(
      query.text,
      "[:find (pull ?b [* {:block/page [:db/id :block/name :block/original-name]}]) :in $ ?start "
      "?end ?key ?value ?pattern :where [(ground [12 34]) [?page ...]] [?page :block/name] [?page "
      ":block/journal-day ?day] [(>= ?day ?start)] [(<= ?day ?end)] [?b :block/page ?page] "
      "[(ground [56]) [?ref0 ...]] [?b :block/refs ?ref0] [(ground [78 90]) [?ref1 ...]] [?b "
      ":block/refs ?ref1] [?b :block/properties ?props] [?b :block/page] [(keyword ?key) ?kw] "
      "[(get ?props ?kw) ?v] (or-join [?v ?value] (and [(str ?v) ?s] [(= ?s ?value)]) "
      "[(contains? ?v ?value)]) [?b :block/content ?c] [(re-pattern ?pattern) ?re] [(re-find ?re "
      "?c)]]");
  // Inputs are bound by position, so their order must be that of the names after :in. The key
  // arrives in lower case ("Status" becomes "status"), and the dot of the text is escaped in the
  // pattern, with its backslash doubled once more by EDN.
  std::vector<std::string> inputs;
  for (const edn::DatalogInput& input : query.inputs) inputs.push_back(input.to_edn());
  EXPECT_EQ(inputs, (std::vector<std::string>{"20251115", "20251120", R"("status")", R"("doing")",
                                              R"("(?i)a\\.b \"q\"")"}));
}

TEST(FindBlocksQuery, EachFilterAloneAddsOnlyItsOwnClauses) {
  struct Case {
    const char* name;
    Filters filters;
    std::string where;
  };
  Filters page;
  page.page = scope::NamedIds{"p", {7}};
  Filters links;
  links.links = {{"a", {5}}};
  Filters page_and_links = page;
  page_and_links.links = links.links;
  Filters period;
  period.period = Period{20250101, 20250102};
  // A link filter by itself needs [?b :block/page] to keep out entities that are not blocks; with
  // a page filter, [?b :block/page ?page] already demands it.
  const Case cases[] = {
      {"page", page, ":in $ :where [(ground [7]) [?page ...]] [?b :block/page ?page]]"},
      {"links keep hits to blocks", links,
       ":in $ :where [(ground [5]) [?ref0 ...]] [?b :block/refs ?ref0] [?b :block/page]]"},
      {"page and links need no block clause", page_and_links,
       ":in $ :where [(ground [7]) [?page ...]] [?b :block/page ?page] [(ground [5]) [?ref0 "
       "...]] [?b :block/refs ?ref0]]"},
      {"period", period,
       ":in $ ?start ?end :where [?page :block/name] [?page :block/journal-day ?day] [(>= ?day "
       "?start)] [(<= ?day ?end)] [?b :block/page ?page]]"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // The :find part is the same for every case, so the comparison starts at ":in ".
    const std::string text = queries::find_blocks(c.filters).text;
    EXPECT_EQ(text.substr(text.find(":in ")), c.where);
  });
}

// A named array, since a string literal cannot be given as a template argument here.
inline constexpr char kGraph[] = "tests/fixtures/find_blocks";

// The queries as real datascript runs them, on a graph made for the filters.
class FindBlocksOnGraph : public testing::GraphSuite<kGraph> {
 protected:
  // A failed query is reported here, and the caller receives a default value that it has to check
  // for itself.
  json::value ask(const edn::Query& query) {
    const auto client = testing::client_for(standin());
    auto answer = testing::run(resolve::query_rows(client, query));
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error().text());
    return answer.ok() ? std::move(answer).value() : json::value();
  }

  // Looks the names up by :block/name, which callers write in lower case. The ids follow the order
  // of the answer's rows, not of the names, so use them as one group. The count check catches a
  // name the graph lacks, which would otherwise quietly narrow a filter.
  std::vector<std::uint64_t> ids_of(const std::vector<std::string>& names) {
    std::vector<std::uint64_t> ids;
    auto rows = resolve::wire::page_rows(
        ask(edn::Query{"[:find (pull ?p [*]) :in $ [?n ...] :where [?p :block/name ?n]]",
                       {{edn::DatalogInput::Texts{names}}}}));
    EXPECT_TRUE(rows.ok() && rows->has_value());
    if (!rows.ok() || !rows->has_value()) return ids;
    for (const auto& row : **rows) ids.push_back(static_cast<std::uint64_t>(*row.entity_id()));
    EXPECT_EQ(ids.size(), names.size());
    return ids;
  }

  // The first line of every hit's content.
  Set found(const Filters& filters) {
    // Hits are kept whole because the content is read back out of each hit's text below.
    wire::HitsSink sink(filters.text.has_value(), wire::Kept::kWhole,
                        std::make_shared<json::WrittenTexts>());
    // The answer is written out as JSON again and streamed into the sink, so the hits are read by
    // wire::HitsSink and not by a shortcut of the test.
    auto hits =
        testing::answer_pieces::streamed(json::write(ask(queries::find_blocks(filters))), sink);
    EXPECT_TRUE(hits.ok() && hits->has_value());
    Set lines;
    if (!hits.ok() || !hits->has_value()) return lines;
    for (const wire::Hit& hit : **hits) {
      const json::value block = json::parse(hit.text, 64).value();
      const std::string_view content = block.at("content").get_string();
      // Without a line break find gives npos, and substr then takes the whole content.
      lines.emplace(content.substr(0, content.find('\n')));
    }
    return lines;
  }

  Set with_text(std::string text) {
    Args args;
    args.text = std::move(text);
    return found(filters_of(args));
  }
};

// The text ends up inside a case-insensitive regular expression, so its special characters must
// lose their meaning. Unescaped, "5.00" would also find "Price is X5Y00 without the dot", and
// "zz(q" would be a broken pattern instead of a search with no hits.
TEST_F(FindBlocksOnGraph, TextMatchesLiterallyInEitherCase) {
  struct Case {
    const char* name;
    std::string text;
    Set expected;
  };
  const std::string price = R"(Price is $5.00 (approx) [draft] a+b? ^caret {x} |pipe| back\slash)";
  const Case cases[] = {
      {"every regex character",
       R"($5.00 (approx) [draft] a+b? ^caret {x} |pipe| back\slash)",
       {price}},
      {"a dot is a dot", "5.00", {price}},
      {"a quote-bearing text", "said \"hello\"", {"She said \"hello\" to [[Alice]]"}},
      {"letters in either case",
       "PRICE",
       {price, "Price is X5Y00 without the dot", "Met [[Al]] about the price", "Later price talk"}},
      {"accented letters in either case", "Café", {"CAFÉ in upper case", "café in lower case"}},
      {"other scripts", "東京", {"東京 tower with [[Bob]]"}},
      {"no block holds it", "zz(q", {}},
  };
  testing::for_each_case(cases, [&](const Case& c) { EXPECT_EQ(with_text(c.text), c.expected); });
}

TEST_F(FindBlocksOnGraph, PagesLinksPropertiesAndPeriods) {
  struct Case {
    const char* name;
    Filters filters;
    Set expected;
  };
  // Built from arguments rather than by hand, so key and value pass through the same conversion as
  // those of a call.
  const auto with_property = [](std::string key, args::Scalar value) {
    Args args;
    args.property = std::move(key);
    args.value = std::move(value);
    return filters_of(args);
  };
  Filters page;
  page.page = scope::NamedIds{"Bob", ids_of({"bob"})};
  Filters alice;  // Alice under both her names: a link to either counts
  // Ids within one group are alternatives, while separate groups must all be met: the second group
  // added below leaves only the block that links to both Alice and Bob.
  alice.links = {{"alice", ids_of({"alice", "al"})}};
  Filters alice_and_bob = alice;
  alice_and_bob.links.push_back({"bob", ids_of({"bob"})});
  Filters period;
  period.period = Period{20250101, 20250105};
  const Case cases[] = {
      {"a page", page, {"Bob writes here."}},
      {"links through an alias",
       alice,
       {"alias:: Al", "She said \"hello\" to [[Alice]]", "Met [[Al]] about the price",
        "Met #Bob and [[Alice]] together", "Later with [[Alice]]"}},
      {"every link group is needed; a tag is a link",
       alice_and_bob,
       {"Met #Bob and [[Alice]] together"}},
      {"a property with a text value",
       with_property("status", {args::Scalar::Text{"doing"}}),
       {"Task one", "Met #Bob and [[Alice]] together"}},
      {"a value within a multi-value property",
       with_property("labels", {args::Scalar::Text{"Alpha"}}),
       {"Labelled block"}},
      {"a number value", with_property("count", {args::Scalar::Number{3}}), {"Counted block"}},
      {"a value no block has", with_property("status", {args::Scalar::Text{"Doing"}}), {}},
      {"a period",
       period,
       {"Met [[Al]] about the price", "Met #Bob and [[Alice]] together",
        "Plain note mentioning Alice without a link"}},
  };
  testing::for_each_case(cases, [&](const Case& c) { EXPECT_EQ(found(c.filters), c.expected); });
}

// Every combination of the five filters runs (none can leave the query without a data pattern,
// which datascript refuses) and finds exactly the blocks that every filter alone finds.
TEST_F(FindBlocksOnGraph, EveryCombinationIsTheIntersectionOfItsFilters) {
  Args args;
  args.text = "e";
  args.property = "status";
  args.value = args::Scalar{args::Scalar::Text{"doing"}};
  args.start_date = 20250101;
  args.end_date = 20250105;
  const Filters all_but_names = filters_of(args);
  // The journal page lies inside the period 20250101 to 20250105, so the page and period filters
  // can share blocks.
  const scope::NamedIds journal{"2025-01-02", ids_of({"jan 2nd, 2025"})};
  const std::vector<scope::NamedIds> links = {{"alice", ids_of({"alice", "al"})}};

  std::vector<Set> alone;
  // Bit n of the mask switches on filter n: mask 5 (1 + 4) is the text with the links.
  const auto pick = [&](unsigned mask) {
    Filters f;
    if (mask & 1) f.text = all_but_names.text;
    if (mask & 2) f.page = journal;
    if (mask & 4) f.links = links;
    if (mask & 8) f.property = all_but_names.property;
    if (mask & 16) f.period = all_but_names.period;
    return f;
  };
  // The index in alone is the bit number, which the loop below relies on.
  for (unsigned bit = 0; bit < 5; ++bit) alone.push_back(found(pick(1u << bit)));
  // Starts at 1, because 0 would pick no filter. The sets hold first lines, so this compares
  // blocks only while the matching blocks of the fixture differ in their first lines.
  for (unsigned mask = 1; mask < 32; ++mask) {
    SCOPED_TRACE(mask);
    Set expected;
    bool first = true;
    for (unsigned bit = 0; bit < 5; ++bit) {
      if (!(mask & (1u << bit))) continue;
      // The first chosen filter seeds the result, since intersecting with the initial empty set
      // would leave nothing.
      if (first) {
        expected = alone[bit];
        first = false;
        continue;
      }
      // set_intersection needs sorted ranges, which std::set gives, and its output must not
      // overlap its inputs, hence the separate set.
      Set both;
      std::set_intersection(expected.begin(), expected.end(), alone[bit].begin(), alone[bit].end(),
                            std::inserter(both, both.end()));
      expected = std::move(both);
    }
    EXPECT_EQ(found(pick(mask)), expected);
  }
  // Naming the one block left by all five filters shows that the comparisons above are not met by
  // empty sets alone.
  EXPECT_EQ(found(pick(31)), Set{"Met #Bob and [[Alice]] together"});
}

}  // namespace
}  // namespace quillmap::tools::find_blocks
