/*
 * Checks the JSON that tells a caller how complete a result is and which pages a name could mean.
 * ResultMeta derives hasMore from its warnings and merges its counts into totals, then is either
 * written alone or appended to a result object. The ambiguous page result puts these together:
 * candidates written one by one, warnings about them, and the totals. Comparisons are mostly on
 * written text, so member order is part of what is checked.
 */
#include "meta.hpp"

#include <gtest/gtest.h>

#include "errors.hpp"
#include "resolve/candidate.hpp"
#include "support/table.hpp"

namespace quillmap::meta {
namespace {

using resolve::Candidate;
using resolve::MatchKind;

TEST(ResultMeta, WritesItsMembersInOrder) {
  struct Case {
    const char* name;
    std::vector<Warning> warnings;
    std::vector<Count> counts;
    std::string expected;
  };
  // The rule for hasMore is that some warning has its third member present, whatever the text: ""
  // sets it, nullopt does not. Counts go in by name, so blocks 1, pages 2, blocks 7 gives blocks 7
  // in first place, then pages 2.
  const Case cases[] = {
      {"empty", {}, {}, R"({"hasMore":false,"warnings":[],"totals":{}})"},
      {"a warning that can fetch the rest makes hasMore",
       {{"a", "first", "fetch it"}, {"b", "second", std::nullopt}},
       {{"pages", 3}},
       R"({"hasMore":true,"warnings":[{"code":"a","message":"first","howToFetchAll":"fetch it"},)"
       R"({"code":"b","message":"second"}],"totals":{"pages":3}})"},
      {"no howToFetchAll, no hasMore",
       {{"b", "m", std::nullopt}},
       {},
       R"({"hasMore":false,"warnings":[{"code":"b","message":"m"}],"totals":{}})"},
      {"a name given twice keeps its first place and last count",
       {},
       {{"blocks", 1}, {"pages", 2}, {"blocks", 7}},
       R"({"hasMore":false,"warnings":[],"totals":{"blocks":7,"pages":2}})"},
      {"an empty howToFetchAll still counts",
       {{"c", "m", ""}},
       {},
       R"({"hasMore":true,"warnings":[{"code":"c","message":"m","howToFetchAll":""}],"totals":{}})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(json::write(ResultMeta(c.warnings, c.counts).to_json()), c.expected);
  });
}

// Setting the fields after construction overrides what was derived: there are no warnings here, so
// hasMore would be false if it were not set by hand. The cursor is written only when set, and
// members already in the result stay in front.
TEST(ResultMeta, NextCursorStandsAfterHasMoreAndAppendsToAResult) {
  ResultMeta meta({}, {{"pages", 40}});
  meta.next_cursor = "abc";
  meta.has_more = true;
  json::object result{{"pages", json::array{}}};
  meta.append_to(result);
  EXPECT_EQ(
      json::write(result),
      R"({"pages":[],"hasMore":true,"nextCursor":"abc","warnings":[],"totals":{"pages":40}})");
}

TEST(Candidate, WritesHowItMatched) {
  struct Case {
    const char* name;
    MatchKind kind;
    std::string matched_by;
  };
  const Case cases[] = {{"exact", MatchKind::Exact, "name"},
                        {"alias", MatchKind::Alias, "alias"},
                        {"journal", MatchKind::JournalDate, "journal-date"},
                        {"leaf", MatchKind::NamespaceLeaf, "namespace-leaf"}};
  testing::for_each_case(cases, [](const Case& c) {
    // The initializer gives the reason before the kind, while the JSON has matchedBy before
    // reason.
    EXPECT_EQ(
        json::write(candidate({"n", "N", "why", c.kind})),
        R"({"name":"n","originalName":"N","matchedBy":")" + c.matched_by + R"(","reason":"why"})");
  });
}

// The last member of the page is the total number of matches. It equals the two candidates listed,
// so there is only the ambiguous_page warning.
TEST(AmbiguousPageResult, AllCandidatesListed) {
  const errors::AmbiguousPage page{
      "Tea",
      {{"green tea", "Green Tea", "declares alias \"tea\"", MatchKind::Alias},
       {"2025-01-01", "Jan 1st, 2025", "journal page for 2025-01-01", MatchKind::JournalDate}},
      2};
  EXPECT_EQ(
      ambiguous_page_result(page),
      R"({"ambiguous":true,"pageName":"Tea","candidates":[)"
      R"({"name":"green tea","originalName":"Green Tea","matchedBy":"alias","reason":"declares alias \"tea\""},)"
      R"({"name":"2025-01-01","originalName":"Jan 1st, 2025","matchedBy":"journal-date","reason":"journal page for 2025-01-01"}],)"
      R"("totalCandidates":2,"hasMore":false,"warnings":[{"code":"ambiguous_page","message":)"
      R"("\"Tea\" matches 2 pages: \"Green Tea\" (declares alias \"tea\"); \"Jan 1st, 2025\" (journal page for 2025-01-01). )"
      R"(Repeat the call with the exact name of one of them."}],"totals":{"candidates":2}})");
}

TEST(AmbiguousPageResult, FewerListedThanTotalAddsTheTruncatedWarning) {
  std::vector<Candidate> candidates;
  // Ten listed against a total of 14 is what brings in the second warning; that the ten are
  // identical makes no difference, as nothing merges them.
  for (int i = 0; i < 10; ++i) candidates.push_back({"p", "P", "r", MatchKind::Alias});
  const errors::AmbiguousPage page{"x", candidates, 14};
  const json::value result = json::parse(ambiguous_page_result(page), 64).value();
  const json::array& warnings = result.at("warnings").as_array();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].at("code").as_string(), "ambiguous_page");
  EXPECT_EQ(warnings[0].at("message").as_string(), page.text());
  EXPECT_EQ(
      json::write(warnings[1]),
      R"({"code":"candidates_truncated","message":"Showing 10 of 14, the most this lists; )"
      R"(the rest can't be fetched in one call. To narrow it down, call logseq_find_pages )"
      R"(with text set to part of the page name you mean, or use its full namespaced name."})");
  // Both totals give the 14 matches, not the 10 listed. hasMore stays false although four are left
  // out, because neither warning offers a way to fetch the rest.
  EXPECT_EQ(json::write(result.at("totalCandidates")), "14");
  EXPECT_EQ(json::write(result.at("totals")), R"({"candidates":14})");
  EXPECT_EQ(result.at("candidates").as_array().size(), 10u);
  EXPECT_EQ(json::write(result.at("hasMore")), "false");
}

}  // namespace
}  // namespace quillmap::meta
