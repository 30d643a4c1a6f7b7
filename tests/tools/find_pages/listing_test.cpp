/*
 * Checks how a page list becomes the sorted listing that find_pages shows. Short JSON answers are
 * turned into pages by `pages_of` and passed to `build_listing` with optional text, names and
 * property filters; the entries and the answers to asked names are then compared as compact text.
 * Other tests fill a `Listing` directly through `add` to check its weight and its comparison with
 * another listing. Nesting, sorting and filtering are checked together, since an alias can decide
 * both where a page appears and whether a filter keeps it.
 */
#include "tools/find_pages/listing.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/table.hpp"
#include "support/varied_json.hpp"
#include "support/whole_answers.hpp"
#include "tools/find_pages/wire.hpp"

namespace quillmap::tools::find_pages {
namespace {

// A getAllPages answer written short: each page as {"id","name","originalName"?,...}.
wire::Pages pages_of(std::string_view answer) {
  const json::value parsed = json::parse(answer, 16).value();
  auto read = testing::whole_answers::all_pages(parsed);
  // `EXPECT_TRUE` is used because a fatal assertion cannot return from a function that gives back
  // a value. The test is marked failed and goes on with no pages. An answer that reads well but
  // holds no list also gives empty pages here; the null case is tested separately with
  // `std::nullopt`.
  EXPECT_TRUE(read.ok()) << errors::ToolError(read.error()).text();
  return read.ok() && *read ? std::move(**read) : wire::Pages{};
}

// The entries as "Name[alias,alias]" joined by "; ".
std::string entries_text(const Listing& listing) {
  std::string out;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (!out.empty()) out += "; ";
    out += listing.display(i);
    if (listing.alias_count(i) > 0) {
      out += '[';
      for (std::size_t k = 0; k < listing.alias_count(i); ++k) {
        out += (k ? "," : "");
        out += listing.alias(i, k);
      }
      out += ']';
    }
  }
  return out;
}

// "none" means that no answers were made, which differs from "[]", an answer list with nothing in
// it.
std::string answers_text(const Listing& listing) {
  if (!listing.answers) return "none";
  json::array list;
  for (const Answer& answer : *listing.answers) list.push_back(answer.to_json());
  return json::write(list);
}

// Spliced into a page to make it one with a file, which decides whether it can take aliases or be
// nested as one. It carries no commas of its own, so the text around it must supply them.
constexpr const char* kFile = R"("file":{"id":900})";

// A page without a file nests under the file pages it is linked with and then loses its own entry.
// Pages of the same kind do not nest: two with files, or two without, stay side by side. Links
// count from either end and repeated ones count once: in the equal-names case p links 3, 2, 3 and
// page 2 links back, giving p[Three,Two].
TEST(Listing, NestsAliasesSortsAndDropsJournals) {
  struct Case {
    const char* name;
    std::string answer;
    const char* entries;
  };
  // A `std::string`, because two character literals cannot be joined with +.
  const std::string f = kFile;
  // In the Unicode case İ sorts before ä although its own bytes (C4 B0) come after those of ä (C3
  // A4): the order looks at the lower-case form first, and that begins with i.
  const Case cases[] = {
      {"only journals", R"([{"id":1,"name":"jan 1st, 2024","journal?":true}])", ""},
      {"journal? wins over journal",
       R"([{"id":1,"name":"a","journal?":true,"journal":false},{"id":2,"name":"b","journal?":false,"journal":true},{"id":3,"name":"c","journal":true}])",
       "b"},
      {"a file page takes its file-less alias",
       R"([{"id":1,"name":"m","originalName":"M",)" + f +
           R"(,"alias":[{"id":2}]},{"id":2,"name":"a","originalName":"A"}])",
       "M[A]"},
      {"two file-less pages aliasing each other are both listed alone",
       R"([{"id":1,"name":"x","alias":[{"id":2}]},{"id":2,"name":"y","alias":[{"id":1}]}])",
       "x; y"},
      {"two file pages aliasing each other are not nested",
       R"([{"id":1,"name":"x",)" + f + R"(,"alias":[{"id":2}]},{"id":2,"name":"y",)" + f + R"(}])",
       "x; y"},
      {"a shared file-less alias nests under both",
       R"([{"id":1,"name":"beta",)" + f + R"(,"alias":[{"id":3}]},{"id":2,"name":"alpha",)" + f +
           R"(,"alias":[{"id":3}]},{"id":3,"name":"squad","originalName":"Squad"}])",
       "alpha[Squad]; beta[Squad]"},
      {"nested aliases by name; links to unlisted ids and to itself ignored",
       R"([{"id":1,"name":"p",)" + f +
           R"(,"alias":[{"id":4},{"id":1},{"id":77},{"id":3},{}]},{"id":3,"name":"Zed"},{"id":4,"name":"b"}])",
       "p[b,Zed]"},
      {"nested aliases of equal names keep the order their links were first made",
       R"([{"id":1,"name":"p",)" + f +
           R"(,"alias":[{"id":3},{"id":2},{"id":3}]},{"id":2,"name":"same","originalName":"Two","alias":[{"id":1}]},{"id":3,"name":"same","originalName":"Three"}])",
       "p[Three,Two]"},
      {"an alias that is a journal is not nested",
       R"([{"id":1,"name":"p",)" + f +
           R"(,"alias":[{"id":2}]},{"id":2,"name":"d","journal?":true}])",
       "p"},
      {"case and Unicode order: lower-case first, then bytes",
       R"([{"id":1,"name":"b"},{"id":2,"name":"İ"},{"id":3,"name":"A"},{"id":4,"name":"a"},{"id":5,"name":"ä"},{"id":6,"name":"i"}])",
       "A; a; b; i; İ; ä"},
      {"equal names keep answer order",
       R"([{"id":1,"name":"same","originalName":"First"},{"id":2,"name":"same","originalName":"Second"}])",
       "First; Second"},
      {"an empty original name shows the name", R"([{"id":1,"name":"plain","originalName":""}])",
       "plain"},
      // The id 1 stands for its last page, y2, which has no file: so x, linked with y2 only, is
      // listed on its own and also nested under y, and shows its name in both places.
      {"a page listed and nested, through pages that share an id",
       R"([{"id":1,"name":"y",)" + f +
           R"(,"alias":[{"id":2}]},{"id":1,"name":"y2"},{"id":2,"name":"x","originalName":"X"}])",
       "X; y[X]; y2"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(entries_text(build_listing(pages_of(c.answer), {}, {}, {})), c.entries);
  });
}

// Eight pages that give five entries: Atlas and Squad have no file and nest under their file
// pages, and the journal is dropped. Squad belongs to both teams, which makes it the ambiguous
// name in the cases below. Café Crème and Two  Spaces have no file and no links, so they are
// listed alone.
const std::string kGraph = std::string(R"([
  {"id":1,"name":"project atlas","originalName":"Project Atlas",)") +
                           kFile +
                           R"(,"alias":[{"id":2}],"properties":{"type":"project","tags":["a","b"]}},
  {"id":2,"name":"atlas","originalName":"Atlas"},
  {"id":3,"name":"alpha team","originalName":"Alpha Team",)" +
                           kFile +
                           R"(,"alias":[{"id":5}],"properties":{"type":"team"}},
  {"id":4,"name":"beta team","originalName":"Beta Team",)" +
                           kFile + R"(,"alias":[{"id":5}]},
  {"id":5,"name":"squad","originalName":"Squad"},
  {"id":6,"name":"café crème","originalName":"Café Crème"},
  {"id":7,"name":"two  spaces","originalName":"Two  Spaces"},
  {"id":8,"name":"jan 1st, 2024","originalName":"Jan 1st, 2024","journal?":true}
])";

// Filters narrow the entries together, but the answers depend on the names alone: with text
// "beta", "café crème" is still answered with its page though that page is not listed, and "squad"
// still has both teams as candidates. Asked names are trimmed and matched in any case, yet echoed
// as given, so " ATLAS " keeps its spaces. The text filter is not trimmed: two spaces match just
// the page that holds two in a row.
TEST(Listing, FiltersAndAnswers) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> names;
    std::optional<std::pair<std::string, std::string>> property;
    const char* entries;
    const char* answers;
  };
  const auto prop = [](std::string key, std::string value) {
    return std::optional(std::pair{std::move(key), std::move(value)});
  };
  using Names = std::vector<std::string>;
  const Case cases[] = {
      {"no filter",
       {},
       {},
       {},
       "Alpha Team[Squad]; Beta Team[Squad]; Café Crème; Project Atlas[Atlas]; Two  Spaces",
       "none"},
      {"an empty text filters nothing",
       "",
       {},
       {},
       "Alpha Team[Squad]; Beta Team[Squad]; Café Crème; Project Atlas[Atlas]; Two  Spaces",
       "none"},
      {"text in the name, any case", "TEAM", {}, {}, "Alpha Team[Squad]; Beta Team[Squad]", "none"},
      {"text only in an alias", "tlas", {}, {}, "Project Atlas[Atlas]", "none"},
      {"text through a nested alias only",
       "squ",
       {},
       {},
       "Alpha Team[Squad]; Beta Team[Squad]",
       "none"},
      {"Unicode case of the text", "CAFÉ", {}, {}, "Café Crème", "none"},
      {"accents are not folded", "cafe", {}, {}, "", "none"},
      {"two spaces are a real filter", "  ", {}, {}, "Two  Spaces", "none"},
      {"journals are never matched", "jan", {}, {}, "", "none"},
      {"a property and value", {}, {}, prop("type", "team"), "Alpha Team[Squad]", "none"},
      {"one value of a multi-value property",
       {},
       {},
       prop("tags", "b"),
       "Project Atlas[Atlas]",
       "none"},
      {"pages without properties are dropped", {}, {}, prop("type", "x"), "", "none"},
      {"names: exact, alias, trimmed and in other case, a miss",
       {},
       Names{"project atlas", " ATLAS ", "Projct Atlas"},
       {},
       "Project Atlas[Atlas]",
       R"([{"name":"project atlas","page":"Project Atlas"},{"name":" ATLAS ","page":"Project Atlas"},{"name":"Projct Atlas","page":null,"suggestions":["Project Atlas"]}])"},
      {"a shared alias answers with candidates in name order",
       {},
       Names{"Squad"},
       {},
       "Alpha Team[Squad]; Beta Team[Squad]",
       R"([{"name":"Squad","page":null,"candidates":["Alpha Team","Beta Team"]}])"},
      {"no name matches: nothing listed, suggestions kept",
       {},
       Names{"Alpha Tm"},
       {},
       "",
       R"([{"name":"Alpha Tm","page":null,"suggestions":["Alpha Team"]}])"},
      {"journals are no answer",
       {},
       Names{"jan 1st, 2024"},
       {},
       "",
       R"([{"name":"jan 1st, 2024","page":null}])"},
      {"filters combine: names and text",
       "beta",
       Names{"squad", "café crème"},
       {},
       "Beta Team[Squad]",
       R"([{"name":"squad","page":null,"candidates":["Alpha Team","Beta Team"]},{"name":"café crème","page":"Café Crème"}])"},
      {"filters combine: text and property",
       "team",
       {},
       prop("type", "team"),
       "Alpha Team[Squad]",
       "none"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // Stays empty unless the case names a property, because an absent filter keeps pages without
    // properties while a present one drops them.
    std::optional<property::PropertyFilter> filter;
    if (c.property) {
      filter = property::property_filter(c.property->first,
                                         args::Scalar{args::Scalar::Text{c.property->second}})
                   .value();
    }
    const Listing listing = build_listing(pages_of(kGraph), c.text, c.names, filter);
    EXPECT_EQ(entries_text(listing), c.entries);
    EXPECT_EQ(answers_text(listing), c.answers);
  });
}

// Candidates are cut to ten, and the full count is given just when something was cut: 11 matches
// give ten names and a count of 11, 10 matches give no count. The listing itself is not cut and
// holds all n pages. The numbers in the names start at 10 so that they have two digits and sort in
// numeric order.
TEST(Listing, ElevenMatchesCountTenDoNot) {
  for (const int n : {10, 11}) {
    std::string answer = R"([{"id":1,"name":"shared"})";
    for (int i = 0; i < n; ++i) {
      answer += R"(,{"id":)" + std::to_string(100 + i) + R"(,"name":"p)" + std::to_string(10 + i) +
                R"(","file":{"id":9},"alias":[{"id":1}]})";
    }
    answer += "]";
    const Listing listing =
        build_listing(pages_of(answer), {}, std::vector<std::string>{"SHARED"}, {});
    ASSERT_TRUE(listing.answers);
    const Answer& a = listing.answers->front();
    EXPECT_EQ(a.candidates.size(), 10u);
    EXPECT_EQ(a.candidates.front(), "p10");
    EXPECT_EQ(a.candidate_count, n == 11 ? std::optional<std::uint64_t>(11) : std::nullopt);
    EXPECT_EQ(listing.size(), static_cast<std::size_t>(n));
  }
}

// A listing larger than one slice of the building: every record listed once, in order, and the
// asked names matched at their sorted positions whichever slice they fall in.
TEST(Listing, ListsAGraphOfManySlicesAsOne) {
  constexpr int kPages = 40000;
  std::string answer = "[";
  // Pages are written from the highest number down, so the expected order can come from sorting
  // alone.
  for (int i = kPages; i > 0; --i) {
    answer += (i == kPages ? "" : ",");
    answer += R"({"id":)" + std::to_string(i) + R"(,"name":"p)" + std::to_string(100000 + i) +
              R"(","file":{"id":9})" +
              (i % 1000 == 0 ? R"(,"alias":[{"id":)" + std::to_string(kPages + i) + "}]"
                             : std::string()) +
              "}";
  }
  // The alias pages follow the pages that link to them, so a link must resolve to an id that
  // appears later in the answer. Their ids run from 41000 to 80000, clear of the ids 1 to 40000.
  for (int i = 1000; i <= kPages; i += 1000) {
    answer += R"(,{"id":)" + std::to_string(kPages + i) + R"(,"name":"alias )" + std::to_string(i) +
              R"("})";
  }
  answer += "]";
  const Listing all = build_listing(pages_of(answer), {}, {}, {});
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kPages));
  // Index i holds page i + 1: index 999 is p101000, the first with an alias. `ASSERT` stops at the
  // first wrong entry instead of reporting thousands.
  for (int i = 0; i < kPages; ++i) {
    const std::string name = "p" + std::to_string(100001 + i);
    ASSERT_EQ(all.display(i), name);
    ASSERT_EQ(all.name(i), name);
    const bool aliased = (i + 1) % 1000 == 0;
    ASSERT_EQ(all.alias_count(i), aliased ? 1u : 0u) << name;
  }
  EXPECT_EQ(all.alias(39999, 0), "alias 40000");

  // The text "1" is in every page name, so that filter runs without dropping a page and the names
  // alone choose. They fall at sorted positions 1, 19999 and 39998, the middle one reached through
  // its alias.
  const Listing named = build_listing(
      pages_of(answer), "1", std::vector<std::string>{"p100002", "alias 20000", "p139999"}, {});
  EXPECT_EQ(entries_text(named), "p100002; p120000[alias 20000]; p139999");
  EXPECT_EQ(
      answers_text(named),
      R"([{"name":"p100002","page":"p100002"},{"name":"alias 20000","page":"p120000"},{"name":"p139999","page":"p139999"}])");
}

// With no page list the asked name gets no answer at all, rather than one saying that no page has
// that name. The warning tells this empty listing from that of an empty graph.
TEST(Listing, NullAnswerIsUnavailable) {
  const Listing listing = build_listing(std::nullopt, {}, std::vector<std::string>{"a"}, {});
  EXPECT_TRUE(listing.empty());
  EXPECT_FALSE(listing.answers);
  ASSERT_TRUE(listing.unavailable);
  EXPECT_EQ(
      listing.unavailable->to_json(),
      json::parse(
          R"({"code":"pages_unavailable","message":"LogSeq returned no page list (possibly no graph open or a re-index in progress), so the empty list may not mean the graph is empty. Retry in a moment, or call logseq_get_graph to check which graph is open."})",
          4)
          .value());
}

// The entries take 84 bytes and the answers 70, so the weight is 13 * 154 = 2002. A listing
// without answers adds nothing for them: an empty one weighs 13 * 2 for the brackets of its
// entries.
TEST(Listing, WeightIsThirteenTimesTheCompactJson) {
  const Listing listing =
      build_listing(pages_of(kGraph), {}, std::vector<std::string>{"squad"}, {});
  const std::string entries =
      R"([{"name":"Alpha Team","aliases":["Squad"]},{"name":"Beta Team","aliases":["Squad"]}])";
  const std::string answers =
      R"([{"name":"squad","page":null,"candidates":["Alpha Team","Beta Team"]}])";
  EXPECT_EQ(listing.weight(), 13 * (entries.size() + answers.size()));
  EXPECT_EQ(build_listing(pages_of("[]"), {}, {}, {}).weight(), 13u * 2);
}

TEST(Listing, WeightCountsEscapedNamesAsWritten) {
  // Every text of the varied values as a name: quotes, backslashes, controls, multi-byte.
  std::vector<std::string> names;
  for (const std::string_view text : testing::kVariedJson) names.emplace_back(text);
  Listing listing;
  // These are views into `names`, which must not grow or change after this line. Page i takes the
  // first i of them, so alias lists from empty to all but one are weighed.
  const std::vector<std::string_view> aliases(names.begin(), names.end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    listing.add(names[i], names[i], std::span(aliases).first(i));
  }
  // The three answers take different shapes: a page found, candidates with a count, and
  // suggestions. The indices reach 8, so the varied values must number at least nine.
  listing.answers.emplace();
  listing.answers->push_back({names[1], names[2], {}, std::nullopt, {}});
  listing.answers->push_back({names[3], std::nullopt, {names[4], names[5]}, 12, {}});
  listing.answers->push_back({names[0], std::nullopt, {}, std::nullopt, {names[6], names[8]}});
  json::array entries;
  for (std::size_t i = 0; i < listing.size(); ++i) entries.emplace_back(listing.entry_json(i));
  json::array answers;
  for (const Answer& answer : *listing.answers) answers.emplace_back(answer.to_json());
  EXPECT_EQ(listing.weight(), 13 * (json::write(json::value(entries)).size() +
                                    json::write(json::value(answers)).size()));
}

// A listing equal to the one kept is kept once: any change to what a page shows, or to how a
// cursor anchors, must tell them apart.
TEST(Listing, EveryPartOfAPageTellsTwoListingsApart) {
  const auto listing = [](const std::function<void(std::vector<std::string>&)>& change) {
    std::vector<std::string> texts = {"alpha", "Alpha", "Al", "beta", "Beta", "squad", "p"};
    // The change is made before a view is taken, since appending to a string can move its
    // characters.
    change(texts);
    Listing out;
    const std::vector<std::string_view> aliases = {texts[2]};
    out.add(texts[1], texts[0], aliases);
    out.add(texts[4], texts[3]);
    out.answers.emplace();
    out.answers->push_back({texts[5], texts[6], {}, std::nullopt, {}});
    return out;
  };
  const Listing kept = listing([](auto&) {});
  EXPECT_TRUE(kept.same_pages(listing([](auto&) {})));
  // The bound must match the number of texts in the helper, or a part would go unchecked. Both
  // directions are compared because the result must not depend on which listing is asked.
  for (std::size_t i = 0; i < 7; ++i) {
    const Listing changed = listing([i](auto& texts) { texts[i] += "x"; });
    EXPECT_FALSE(kept.same_pages(changed)) << "text " << i;
    EXPECT_FALSE(changed.same_pages(kept)) << "text " << i;
  }
  Listing fewer = listing([](auto&) {});
  fewer.answers.reset();
  EXPECT_FALSE(kept.same_pages(fewer));
  Listing unavailable = listing([](auto&) {});
  unavailable.unavailable = meta::Warning{"pages_unavailable", "none", std::nullopt};
  EXPECT_FALSE(kept.same_pages(unavailable));
  // The first page and the answers equal those of `kept` and just the second page is missing, so
  // comparing the pages both have would not be enough.
  Listing shorter;
  shorter.add("Alpha", "alpha", std::vector<std::string_view>{"Al"});
  shorter.answers = kept.answers;
  EXPECT_FALSE(kept.same_pages(shorter));
}

}  // namespace
}  // namespace quillmap::tools::find_pages
