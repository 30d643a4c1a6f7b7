#include "tools/check_links/mod.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "json.hpp"
#include "support/logseq.hpp"
#include "support/table.hpp"
#include "text.hpp"
#include "tools/check_links/text.hpp"

namespace quillmap::tools::check_links {
namespace {

namespace unicode = quillmap::text;

using resolve::wire::LinkTargetRow;
using resolve::wire::PageRow;

// The lower-cased name is taken before original is moved from; the other way round it would be
// made from a string whose content is no longer known.
PageRow page(std::int64_t id, std::string original, bool file = true) {
  PageRow row;
  row.id = id;
  row.name = unicode::to_lower(original);
  row.original_name = std::move(original);
  row.has_file = file;
  return row;
}

// Each such page has id 1. That does no harm here, because these outcomes go straight into
// answer() and never pass through the grouping of rows by page.
resolve::ResolvedPage found(std::string display, resolve::MatchKind kind) {
  return resolve::ResolvedPage{page(1, display), display, unicode::to_lower(display), kind};
}

// The number listed and the total are separate so that a shortened list can be built:
// ambiguous("Squad", 10, 12) holds Team 1 to Team 10 but reports 12 pages.
errors::AmbiguousPage ambiguous(std::string name, std::size_t listed, std::uint64_t total) {
  errors::AmbiguousPage out{std::move(name), {}, total};
  for (std::size_t i = 0; i < listed; ++i) {
    const std::string display = "Team " + std::to_string(i + 1);
    out.candidates.push_back(
        {unicode::to_lower(display), display, "declares alias", resolve::MatchKind::Alias});
  }
  return out;
}

// Measures the written JSON in characters, not bytes, because the budget is stated in characters:
// an é adds 1 here although it takes two bytes in UTF-8.
std::uint64_t size_of(const json::object& answer) {
  return unicode::count_chars(json::write(answer));
}

// names holds the distinct spellings in byte order, and term_of[i] is the index in terms of the
// key that names[i] folds to. Terms are numbered as the sorted names first reach them, not as the
// text does: "[[beta]] [[Alpha]] [[alpha]]" gives term 0 to both spellings of alpha and term 1 to
// beta.
TEST(TermsOf, SortsNamesByBytesAndGroupsThemByKey) {
  struct Case {
    const char* name;
    std::string after;
    std::vector<std::string> names;
    std::vector<std::size_t> term_of;
    std::vector<std::string> terms;
  };
  // In the second case four links leave three names, since Foo is written twice. The blank (0x20)
  // sorts before F (0x46) and f (0x66), which puts " FOO " first. In the fourth case été comes
  // last because its first byte is 0xC3, above the ASCII letters.
  const Case cases[] = {
      {"no links", "plain text", {}, {}, {}},
      {"case and blanks share a term",
       "[[foo]] [[Foo]] [[ FOO ]] [[Foo]]",
       {" FOO ", "Foo", "foo"},
       {0, 0, 0},
       {"foo"}},
      {"terms follow the sorted names",
       "[[beta]] [[Alpha]] [[alpha]]",
       {"Alpha", "alpha", "beta"},
       {0, 0, 1},
       {"alpha", "beta"}},
      {"bytes, not letters: upper case and ASCII first",
       "[[\u00e9t\u00e9]] [[Zoo]] [[zoo]]",
       {"Zoo", "zoo", "\u00e9t\u00e9"},
       {0, 0, 1},
       {"zoo", "\u00e9t\u00e9"}},
      {"nested references are names too",
       "[[a [[b]]]]",
       {"a [[b]]", "b"},
       {0, 1},
       {"a [[b]]", "b"}},
      {"a tag is no term unless written with brackets",
       "#tag #[[two words]] ((65a00000))",
       {"two words"},
       {0},
       {"two words"}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const Terms terms = terms_of(c.after);
    EXPECT_EQ(terms.names, c.names);
    EXPECT_EQ(terms.term_of, c.term_of);
    EXPECT_EQ(terms.terms, c.terms);
    // In these cases the names to ask for are the terms themselves, in the same order.
    EXPECT_EQ(terms.lookups, c.terms);
  });
}

// A row is tied to its term by the name it answers, its third member, so rows may come in any
// order while the outcomes keep the order of the terms.
TEST(ResolveTerms, GroupsRowsByTheNameTheyAnswerAndPicksOnePagePerTerm) {
  const Terms terms = terms_of("[[Tea]] [[Squad]] [[Gone]] [[Reading]]");
  // The indexes 0 to 3 used below stand for gone, reading, squad and tea, so the test must stop
  // here if that order changes.
  ASSERT_EQ(terms.lookups, (std::vector<std::string>{"gone", "reading", "squad", "tea"}));
  const std::vector<LinkTargetRow> rows = {
      {page(1, "Tea House"), "alias", "tea"},
      {page(2, "Alpha Team"), "alias", "squad"},
      {page(3, "Beta Team"), "alias", "squad"},
      {page(4, "Books"), "alias", "reading"},
      {page(5, "Reading"), "name", "reading"},
      {std::nullopt, "name", "gone"},          // no page: not used
      {page(6, "Gone Page"), "name", {}},      // no name: not used
      {page(7, "Elsewhere"), "name", "tea2"},  // a name nobody asked for
  };
  const std::vector<resolve::Resolution> outcomes = resolve_terms(terms, rows);
  ASSERT_EQ(outcomes.size(), 4u);
  // Both rows meant for "gone" are incomplete, one without a page and one without the name it
  // answers, so the term ends with no match rather than with half a page.
  EXPECT_TRUE(std::holds_alternative<resolve::NoMatch>(outcomes[0]));
  // Books claims "reading" as an alias and comes first in the rows, yet the page that bears the
  // name wins. The kind of match decides, not the order, and the alias doesn't make the term
  // ambiguous.
  const auto& reading = std::get<resolve::ResolvedPage>(outcomes[1]);
  EXPECT_EQ(reading.display_name, "Reading");
  EXPECT_EQ(reading.match_kind, resolve::MatchKind::Exact);
  // Two different pages declare the alias and none has the name, so neither is picked. std::get
  // throws on another outcome, which fails the test at this point.
  const auto& squad = std::get<errors::AmbiguousPage>(outcomes[2]);
  EXPECT_EQ(squad.total, 2u);
  const auto& tea = std::get<resolve::ResolvedPage>(outcomes[3]);
  EXPECT_EQ(tea.display_name, "Tea House");
  EXPECT_EQ(tea.match_kind, resolve::MatchKind::Alias);
}

// The answer is compared as one written string, so the order of the JSON members is part of what
// is checked. In these cases the outer ok is true only when prose, brackets, refs and
// refsPreserved are all ok.
TEST(Answer, ClassifiesEveryNameByTheOutcomeOfItsTerm) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    // std::nullopt means the query gave no answer, which must not be mixed up with an empty list,
    // the right value for a text without terms.
    Lookup lookup;  // per term, in the order of terms_of(after).terms
    std::string expected;
  };
  // Four outcomes serve five names: "Rust" and "rust" fold to one term and both take the third
  // outcome. totals.terms still says 5, since it counts spellings and not keys.
  std::vector<resolve::Resolution> mixed;
  mixed.emplace_back(found("Project Atlas", resolve::MatchKind::Alias));  // atlas
  mixed.emplace_back(resolve::NoMatch{});                                 // gone
  mixed.emplace_back(found("Rust", resolve::MatchKind::Exact));           // rust
  mixed.emplace_back(ambiguous("Squad", 2, 2));                           // squad
  // Only ten of the twelve are listed, and that gap is what calls for the candidates_truncated
  // warning. The term is ambiguous but was there just as often before, so the answer stays ok.
  std::vector<resolve::Resolution> twelve;
  twelve.emplace_back(ambiguous("Squad", 10, 12));
  // Whether an ambiguous term counts as preexisting is judged by its key. Crew stands once in both
  // texts and is tolerated. The key squad goes from 1 to 2, so "Squad" and "squad" are both
  // reported as new, although "Squad" itself is written once in each text.
  std::vector<resolve::Resolution> old_and_new;
  old_and_new.emplace_back(ambiguous("Crew", 2, 2));
  old_and_new.emplace_back(ambiguous("Squad", 2, 2));
  // refsAfter follows the opening brackets, not the finished links: in the unanswered case "[[a]]
  // [[b]] [[B]] [[c" gives 4, with only 3 terms. There refs.ok is false although its three lists
  // are empty, so empty lists alone don't mean that the links were checked.
  const Case cases[] = {
      {"no links at all", "plain", "plain", std::vector<resolve::Resolution>{},
       R"({"hasMore":false,"warnings":[],"totals":{"refsBefore":0,"refsAfter":0,"terms":0},"ok":true,"prose":{"ok":true},"brackets":{"ok":true,"opens":0,"closes":0},"refs":{"ok":true,"resolved":[],"unresolved":[],"ambiguous":[]},"refsPreserved":{"ok":true,"removed":[]}})"},
      {"every outcome, names of one term side by side", "Atlas, rust, Rust, Gone and the Squad",
       "[[Atlas]], [[rust]], [[Rust]], [[Gone]] and the [[Squad]]", mixed,
       R"({"hasMore":false,"warnings":[],"totals":{"refsBefore":0,"refsAfter":5,"terms":5},"ok":false,"prose":{"ok":true},"brackets":{"ok":true,"opens":5,"closes":5},"refs":{"ok":false,"resolved":[{"term":"Atlas","page":"Project Atlas","matchedBy":"alias"},{"term":"Rust","page":"Rust","matchedBy":"name"},{"term":"rust","page":"Rust","matchedBy":"name"}],"unresolved":["Gone"],"ambiguous":[{"term":"Squad","candidates":["Team 1","Team 2"],"totalCandidates":2,"preexisting":false}]},"refsPreserved":{"ok":true,"removed":[]}})"},
      {"an ambiguous term before held as often is tolerated; a new one is not",
       "[[Crew]] and [[Squad]]", "[[Crew]] and [[Squad]] [[squad]]", old_and_new,
       R"({"hasMore":false,"warnings":[],"totals":{"refsBefore":2,"refsAfter":3,"terms":3},"ok":false,"prose":{"ok":false,"firstDifference":{"line":1,"column":15,"before":"Crew and Squad","after":"Crew and Squad squad"}},"brackets":{"ok":true,"opens":3,"closes":3},"refs":{"ok":false,"resolved":[],"unresolved":[],"ambiguous":[{"term":"Crew","candidates":["Team 1","Team 2"],"totalCandidates":2,"preexisting":true},{"term":"Squad","candidates":["Team 1","Team 2"],"totalCandidates":2,"preexisting":false},{"term":"squad","candidates":["Team 1","Team 2"],"totalCandidates":2,"preexisting":false}]},"refsPreserved":{"ok":true,"removed":[]}})"},
      {"twelve candidates: ten listed and a warning naming the term", "[[Squad]]", "[[Squad]]",
       twelve,
       R"({"hasMore":false,"warnings":[{"code":"candidates_truncated","message":"[[Squad]] is an alias of 12 pages. Showing 10, the most this lists; the rest can't be fetched in one call."}],"totals":{"refsBefore":1,"refsAfter":1,"terms":1},"ok":true,"prose":{"ok":true},"brackets":{"ok":true,"opens":1,"closes":1},"refs":{"ok":true,"resolved":[],"unresolved":[],"ambiguous":[{"term":"Squad","candidates":["Team 1","Team 2","Team 3","Team 4","Team 5","Team 6","Team 7","Team 8","Team 9","Team 10"],"totalCandidates":12,"preexisting":true}]},"refsPreserved":{"ok":true,"removed":[]}})"},
      {"no answer: nothing checked, not ok, the text checks still reported", "[[a]] b",
       "[[a]] [[b]] [[B]] [[c", std::nullopt,
       R"({"hasMore":false,"warnings":[{"code":"refs_unchecked","message":"LogSeq returned no answer for the 3 [[terms]], so none could be checked. This is not the same as missing pages: check that a graph is open and call again."}],"totals":{"refsBefore":1,"refsAfter":4,"terms":3},"ok":false,"prose":{"ok":false,"firstDifference":{"line":1,"column":4,"before":"a b","after":"a b B [[c"}},"brackets":{"ok":false,"opens":4,"closes":3},"refs":{"ok":false,"resolved":[],"unresolved":[],"ambiguous":[]},"refsPreserved":{"ok":true,"removed":[]}})"},
      {"all resolved but unbalanced and a reference dropped", "[[Rust]] [[Atlas]]",
       "Rust [[Atlas]] [[Atlas",
       std::vector<resolve::Resolution>{found("Project Atlas", resolve::MatchKind::Alias)},
       R"({"hasMore":false,"warnings":[],"totals":{"refsBefore":2,"refsAfter":2,"terms":1},"ok":false,"prose":{"ok":false,"firstDifference":{"line":1,"column":11,"before":"Rust Atlas","after":"Rust Atlas [[Atlas"}},"brackets":{"ok":false,"opens":2,"closes":1},"refs":{"ok":true,"resolved":[{"term":"Atlas","page":"Project Atlas","matchedBy":"alias"}],"unresolved":[],"ambiguous":[]},"refsPreserved":{"ok":false,"removed":[{"term":"Rust","before":1,"after":0}]}})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(json::write(answer(c.before, c.after, terms_of(c.after), c.lookup)), c.expected);
  });
}

// An answer whose names all resolve, `count` of them, each `name_chars` characters long.
json::object resolved_answer(std::size_t count, std::size_t name_chars,
                             std::string unresolved = "") {
  // The same text is used as before and after, so prose and refsPreserved hold, and the size
  // depends on the names alone.
  std::string after;
  std::vector<resolve::Resolution> outcomes;
  for (std::size_t i = 0; i < count; ++i) {
    // Starting at 100000 gives each number six digits for the counts used here, so byte order is
    // numeric order and the outcomes pushed in this loop line up with the sorted terms.
    std::string digits = std::to_string(100000 + i);
    // name_chars must be at least 6, the length of the digits; a smaller value would wrap around
    // in the unsigned subtraction and ask for a huge string.
    std::string name = digits + std::string(name_chars - digits.size(), 'x');
    after += "[[" + name + "]] ";
    outcomes.emplace_back(found(name, resolve::MatchKind::Exact));
  }
  // Unresolved names sort after the digits: their outcomes come last.
  if (!unresolved.empty()) {
    after += "[[" + unresolved + "]]";
    outcomes.emplace_back(resolve::NoMatch{});
  }
  return answer(after, after, terms_of(after), outcomes);
}

// rendered_size has to agree with really cutting and writing the answer for each number of kept
// entries, because a probe that is off by one character would make the cut keep too many or too
// few.
TEST(Budget, EverySizeProbeIsTheSizeOfTheAnswerItStandsFor) {
  const json::object whole = resolved_answer(40, 30);
  const std::uint64_t total = 40;
  // Each value is tried since the size doesn't grow evenly: the warning prints the number kept,
  // which gains a digit from 9 to 10. The last value, 40, stands for the uncut answer without a
  // warning, so 39 kept entries can take more room than all 40.
  for (std::uint64_t kept = 0; kept <= total; ++kept) {
    SCOPED_TRACE(kept);
    const std::uint64_t expected =
        kept < total ? size_of(cut_resolved(whole, kept, total, false)) : size_of(whole);
    EXPECT_EQ(rendered_size(whole, kept), expected);
  }
}

TEST(Budget, KeepsTheMostResolvedEntriesThatFit) {
  // Answers of exactly the budget and one character over, tuned by the length of one unresolved
  // name.
  const auto with_size = [](std::uint64_t wanted) {
    // Each z adds exactly one character to the answer, as the name is listed once, under
    // unresolved. One measurement with a single z therefore gives the length needed: the missing
    // characters are added to pad and the answer is built again. The size with one z must not
    // exceed the wanted size, or the unsigned difference wraps.
    std::size_t pad = 1;
    json::object a = resolved_answer(250, 30, std::string(pad, 'z'));
    pad += wanted - size_of(a);
    return resolved_answer(250, 30, std::string(pad, 'z'));
  };
  const json::object exactly = with_size(30000);
  // The limit is inclusive: an answer of exactly 30000 characters comes back unchanged and without
  // a warning, while 30001 is cut.
  ASSERT_EQ(size_of(exactly), 30000u);
  EXPECT_EQ(fit_to_budget(exactly), exactly);

  const json::object over = with_size(30001);
  ASSERT_EQ(size_of(over), 30001u);
  const json::object cut = fit_to_budget(over);
  const json::array& kept = cut.at("refs").at("resolved").as_array();
  ASSERT_LT(kept.size(), 250u);
  EXPECT_LE(size_of(cut), 30000u);
  // Together with the line above, this shows that the cut keeps as many entries as possible: one
  // more entry, with its warning, would be over the limit.
  EXPECT_GT(rendered_size(over, kept.size() + 1), 30000u);
  // The kept entries are the front of the full list, so the last one kept must be the entry at the
  // same index in the uncut answer.
  EXPECT_EQ(kept.back(), over.at("refs").at("resolved").as_array()[kept.size() - 1]);
  EXPECT_EQ(json::write(cut.at("warnings")),
            "[{\"code\":\"result_size_truncated\",\"message\":\"Showing " +
                std::to_string(kept.size()) +
                " of 250 resolved refs: the result was cut to fit 30000 characters, since a larger "
                "one may be saved to a file by the host instead of shown. Only refs that resolved "
                "to one page are left out, last terms first: ok, the unresolved and ambiguous refs "
                "and refsPreserved are never cut. Check the text in parts to see every resolved "
                "ref. No parameter raises this limit.\"}]");
  // hasMore stays false although entries were left out, in line with the warning, which sends the
  // caller to smaller parts of the text and not to a next page.
  EXPECT_EQ(cut.at("hasMore"), false);
  // Everything but the list and the warnings is as it was.
  json::object rest = cut;
  // Puts the two changed members back, so that the comparison below covers the rest of the answer
  // at once, ok and the totals included.
  rest["warnings"] = over.at("warnings");
  rest.at("refs").as_object()["resolved"] = over.at("refs").at("resolved");
  EXPECT_EQ(rest, over);
}

TEST(Budget, WhenEvenNoResolvedEntryFitsNoneIsKeptAndTheWarningSaysSo) {
  // The unresolved name alone fills the 30000 characters, and unresolved names are never
  // shortened. Dropping all three resolved entries therefore still leaves the answer over the
  // limit, which is what the added sentence in the warning tells the reader.
  const json::object over = resolved_answer(3, 30, std::string(30000, 'z'));
  const json::object cut = fit_to_budget(over);
  EXPECT_TRUE(cut.at("refs").at("resolved").as_array().empty());
  EXPECT_EQ(cut.at("refs").at("unresolved"), over.at("refs").at("unresolved"));
  EXPECT_EQ(cut.at("warnings").as_array()[0].at("message"),
            "Showing 0 of 3 resolved refs: the result was cut to fit 30000 characters, since a "
            "larger one may be saved to a file by the host instead of shown. Even those are over "
            "that size, whether from the entry or from the result around it: an entry is never "
            "cut inside its text. Only refs that resolved to one page are left out, last terms "
            "first: ok, the unresolved and ambiguous refs and refsPreserved are never cut. Check "
            "the text in parts to see every resolved ref. No parameter raises this limit.");
}

// The name stands in the entry twice, as term and as page, so the entry takes more than 60000
// characters. Once it is gone the answer fits, and saying that it is still too large would be
// false.
TEST(Budget, OneResolvedEntryOverTheBudgetIsDroppedWithoutTheEvenThoseSentence) {
  const json::object over = resolved_answer(1, 30001);
  const json::object cut = fit_to_budget(over);
  EXPECT_TRUE(cut.at("refs").at("resolved").as_array().empty());
  const std::string message(cut.at("warnings").as_array()[0].at("message").as_string());
  EXPECT_TRUE(message.starts_with("Showing 0 of 1 resolved refs: ")) << message;
  EXPECT_EQ(message.find("Even those"), std::string::npos);
}

// Only resolved entries may be left out. With none there is nothing to cut, so the answer comes
// back as it was, over the limit and without a truncation warning.
TEST(Budget, AnAnswerWithoutResolvedEntriesIsNeverCut) {
  const json::object over = resolved_answer(0, 30, std::string(40000, 'z'));
  EXPECT_EQ(fit_to_budget(over), over);
}

// ------------------------------------------------------------ against the stand-in

class CheckLinksOnSampleGraph : public testing::StandinSuite {
 protected:
  // Faults are removed here and not at the end of a test body, because a failed ASSERT leaves the
  // body early while TearDown still runs. A real Logseq has no faults to clear.
  void TearDown() override {
    if (!standin().is_real_logseq()) standin().clear_faults();
  }

  // Returns the answer before any cut to the budget; a test that wants the cut calls fit_to_budget
  // itself. The client is a local that stays alive until run() has finished the call.
  Result<json::object, errors::ToolError> check(std::string before, std::string after) {
    const auto client = testing::client_for(standin());
    return testing::run(check_links(Args{std::move(before), std::move(after)}, client));
  }

  // The requests since the last call, as their method names.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const json::value& request : standin().requests()) {
      out.emplace_back(request.at("method").as_string());
    }
    return out;
  }
};

TEST_F(CheckLinksOnSampleGraph, EveryTermIsResolvedInOneQueryByNameOrAlias) {
  QM_REQUIRE_STANDIN(standin());
  // Throws away whatever was recorded earlier, so that the first case counts only its own request.
  methods();
  struct Case {
    const char* name;
    std::string after;
    std::string refs;  // the "refs" member of the answer
  };
  // Names are lower-cased, not case-folded: STRASSE becomes strasse and doesn't meet Straße.
  // Within each list the terms stand in byte order, so " alice martin " comes before "Alice
  // Martin". The last case holds quotes, backslashes and query punctuation, which must reach the
  // query as plain data: the names that exist are found, the others are unresolved, and nothing
  // fails.
  const Case cases[] = {
      {"by name, any case and blanks", "[[Alice Martin]] [[ alice martin ]]",
       R"({"ok":true,"resolved":[{"term":" alice martin ","page":"Alice Martin","matchedBy":"name"},{"term":"Alice Martin","page":"Alice Martin","matchedBy":"name"}],"unresolved":[],"ambiguous":[]})"},
      {"by alias, to the display name of the aliased page", "[[Atlas]] [[pa]]",
       R"({"ok":true,"resolved":[{"term":"Atlas","page":"Project Atlas","matchedBy":"alias"},{"term":"pa","page":"Project Atlas","matchedBy":"alias"}],"unresolved":[],"ambiguous":[]})"},
      {"a page of the name wins over a page declaring it as alias", "[[Reading]]",
       R"({"ok":true,"resolved":[{"term":"Reading","page":"Reading","matchedBy":"name"}],"unresolved":[],"ambiguous":[]})"},
      {"an alias of two pages is ambiguous", "[[Squad]]",
       R"({"ok":false,"resolved":[],"unresolved":[],"ambiguous":[{"term":"Squad","candidates":["Alpha Team","Beta Team"],"totalCandidates":2,"preexisting":false}]})"},
      {"a journal page by its name; an ISO date names no page here",
       "[[Jan 5th, 2024]] [[2024-01-05]]",
       R"({"ok":false,"resolved":[{"term":"Jan 5th, 2024","page":"Jan 5th, 2024","matchedBy":"name"}],"unresolved":["2024-01-05"],"ambiguous":[]})"},
      {"a namespaced page by its whole name; its last segment alone names none",
       "[[Tech/Languages/Rust]] [[Rust]] [[tech/languages]]",
       R"({"ok":false,"resolved":[{"term":"Tech/Languages/Rust","page":"Tech/Languages/Rust","matchedBy":"name"},{"term":"tech/languages","page":"Tech/Languages","matchedBy":"name"}],"unresolved":["Rust"],"ambiguous":[]})"},
      {"Unicode names lower-cased as Logseq does",
       "[[\u0130stanbul]] [[STRASSE]] [[Stra\u00dfe]] [[\u6771\u4eac]] [[caf\u00e9 cr\u00e8me]]",
       R"({"ok":false,"resolved":[{"term":"Straße","page":"Straße","matchedBy":"name"},{"term":"café crème","page":"Café Crème","matchedBy":"name"},{"term":"İstanbul","page":"İstanbul","matchedBy":"name"},{"term":"東京","page":"東京","matchedBy":"name"}],"unresolved":["STRASSE"],"ambiguous":[]})"},
      {"a decomposed accent is another name", "[[Cafe\u0301 Cre\u0300me]]",
       "{\"ok\":false,\"resolved\":[],\"unresolved\":[\"Cafe\u0301 "
       "Cre\u0300me\"],\"ambiguous\":[]}"},
      {"hostile names are names",
       "[[Quote \"Marks\"]] [[Back\\slash]] [[C++ (regex?) $1.*]] [[\" ?n) (or ?x ;comment \\]] "
       "[[*]]",
       R"({"ok":false,"resolved":[{"term":"Back\\slash","page":"Back\\slash","matchedBy":"name"},{"term":"C++ (regex?) $1.*","page":"C++ (regex?) $1.*","matchedBy":"name"},{"term":"Quote \"Marks\"","page":"Quote \"Marks\"","matchedBy":"name"}],"unresolved":["\" ?n) (or ?x ;comment \\","*"],"ambiguous":[]})"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    // Taking before from after with its link brackets stripped keeps the prose equal, so a case
    // needs to give only the linked text.
    const auto checked = check(std::string(text::strip_refs(c.after)), c.after);
    ASSERT_TRUE(checked.ok()) << checked.error().text();
    EXPECT_EQ(json::write(checked->at("refs")), c.refs);
    // Exactly one request is expected however many names the text holds. Reading the list also
    // empties it for the next case.
    EXPECT_EQ(methods(), std::vector<std::string>{"logseq.DB.datascriptQuery"});
  });
}

TEST_F(CheckLinksOnSampleGraph, AsksNothingWithoutTermsAndRefusesMoreThan500) {
  QM_REQUIRE_STANDIN(standin());
  methods();
  const auto plain = check("Nothing linked", "Nothing linked");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->at("ok"), true);
  // Without terms there is nothing to look up, so the call succeeds without sending a request.
  EXPECT_TRUE(methods().empty());

  // Each round adds two spellings of one key, so the text holds 1000 names but 500 terms. The
  // limit counts keys and this text is just within it, while totals.terms and the unresolved list
  // count the 1000 spellings.
  std::string after;
  for (int i = 0; i < 500; ++i)
    after += "[[Term " + std::to_string(i) + "]] [[term " + std::to_string(i) + "]] ";
  const auto five_hundred = check("", after);
  ASSERT_TRUE(five_hundred.ok()) << five_hundred.error().text();
  EXPECT_EQ(five_hundred->at("totals").at("terms"), 1000);
  EXPECT_EQ(five_hundred->at("refs").at("unresolved").as_array().size(), 1000u);
  EXPECT_EQ(methods(), std::vector<std::string>{"logseq.DB.datascriptQuery"});

  // One new key makes 501, and the whole call is refused rather than the first 500 being checked.
  const auto too_many = check("", after + "[[one more]]");
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().text(),
            "Invalid parameter 'after': 501 distinct [[terms]]\n\nExpected: at most 500 distinct "
            "[[terms]]. Check the text in parts");
  // The refusal comes before the query: the check of the 500 terms emptied the record, and nothing
  // was added since.
  EXPECT_TRUE(methods().empty());
}

// An answer of null is told apart from a broken one. With null the call still succeeds and reports
// the text checks, but a shape that can't be read or an error from the API becomes the error of
// the whole call.
TEST_F(CheckLinksOnSampleGraph, ANullAnswerLeavesTermsUncheckedAndAFailureEndsTheCall) {
  QM_REQUIRE_STANDIN(standin());
  standin().set_fault(json::object{{"method", "logseq.DB.datascriptQuery"}, {"answer", "null"}});
  const auto unchecked = check("Atlas", "[[Atlas]]");
  ASSERT_TRUE(unchecked.ok());
  // Terms that were not checked can't be reported as fine, so ok is false even though no link is
  // known to be wrong.
  EXPECT_EQ(unchecked->at("ok"), false);
  EXPECT_EQ(unchecked->at("warnings").as_array()[0].at("code"), "refs_unchecked");
  EXPECT_EQ(unchecked->at("prose"), json::parse(R"({"ok":true})", 2).value());

  // The body is the array [1]: a number stands where a row is expected, and the message must point
  // at it as answer[0].
  standin().set_fault(json::object{
      {"method", "logseq.DB.datascriptQuery"}, {"answer", "body"}, {"body", json::array{1}}});
  const auto shape = check("Atlas", "[[Atlas]]");
  ASSERT_FALSE(shape.ok());
  EXPECT_TRUE(shape.error().text().starts_with(
      "LogSeq answered logseq.DB.datascriptQuery in a shape this "
      "server can't read: answer[0]: expected a row, got a number"))
      << shape.error().text();

  // This fault takes over from the one set before for the same method, so the three parts of the
  // test must stay in this order with their checks.
  standin().set_fault(json::object{
      {"method", "logseq.DB.datascriptQuery"}, {"answer", "error"}, {"error", "no graph"}});
  const auto failed = check("Atlas", "[[Atlas]]");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "LogSeq API error: no graph");
}

// A pass over a text of 50000 characters with 2000 links, every one naming a page in letter
// cases of its own: still one query, and the answer cut to the budget.
TEST_F(CheckLinksOnSampleGraph, ALongTextWithThousandsOfLinksIsOneQueryAndFitsTheBudget) {
  QM_REQUIRE_STANDIN(standin());
  methods();
  // Each has at least nine letters to flip.
  const std::vector<std::string> pages = {"Project Atlas",   "Alice Martin", "Alpha Team",
                                          "Refs and Embeds", "Work/Notes",   "Tech/Languages/Rust"};
  std::string after;
  std::size_t links = 0;
  // Each variant gives one name per page, so 333 full rounds make 1998 links and two more come
  // from variant 333. Nine bits allow 512 variants, so no spelling comes twice.
  for (std::size_t variant = 0; links < 2000; ++variant) {
    for (const std::string& page : pages) {
      if (links == 2000) break;
      std::string name = page;
      // Flip the case of the first letters as the bits of the variant say: each name is new.
      for (std::size_t bit = 0, at = 0; at < name.size() && bit < 9; ++at) {
        // Blanks and slashes are passed over without using up a bit. The cast is needed because
        // isalpha is undefined for negative char values.
        if (!std::isalpha(static_cast<unsigned char>(name[at]))) continue;
        // 0x20 is the one bit in which upper and lower case differ in ASCII. Variant 5, binary
        // 101, flips the first and third letters: "Project Atlas" becomes "prOject Atlas".
        if (variant >> bit & 1) name[at] = static_cast<char>(name[at] ^ 0x20);
        ++bit;
      }
      after += "[[" + name + "]] and ";
      ++links;
    }
  }
  // The links and the words between them take 44332 characters, so 5668 dots fill the text up.
  // Longer page names or more links must keep this below 50000, or the subtraction wraps.
  const std::size_t linked_chars = unicode::count_chars(after);
  after += std::string(50000 - linked_chars, '.');
  ASSERT_EQ(unicode::count_chars(after), 50000u);
  const std::string before = text::strip_refs(after);

  const auto checked = check(before, after);
  ASSERT_TRUE(checked.ok()) << checked.error().text();
  EXPECT_EQ(methods(), std::vector<std::string>{"logseq.DB.datascriptQuery"});
  EXPECT_EQ(checked->at("ok"), true);
  // The 2000 spellings fold to only six keys, far below the limit of 500 terms, so the call is
  // accepted.
  EXPECT_EQ(checked->at("totals").at("terms"), 2000);
  EXPECT_EQ(checked->at("refs").at("resolved").as_array().size(), 2000u);

  const json::object fitted = fit_to_budget(*checked);
  EXPECT_LE(size_of(fitted), 30000u);
  // The only warning is the one about the cut, and leaving out resolved entries must not change
  // the verdict checked next.
  EXPECT_EQ(fitted.at("warnings").as_array().size(), 1u);
  EXPECT_EQ(fitted.at("ok"), true);
}

}  // namespace
}  // namespace quillmap::tools::check_links
