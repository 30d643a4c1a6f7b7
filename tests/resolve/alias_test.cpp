#include "resolve/alias.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolve/mod.hpp"
#include "support/logseq.hpp"
#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::resolve::alias {
namespace {

// The name is the display text in lower case, so members built here differ in name only where they
// differ by more than case.
AliasMember member(std::int64_t id, std::string display) {
  return AliasMember{text::to_lower(display), display, id};
}

// The members as "name#id", then " (cut)" and " (unavailable: display)" as they apply.
std::string describe(const AliasSet& set) {
  std::string out;
  for (const AliasMember& m : set.members) {
    out += (out.empty() ? "" : ", ") + m.display + "#" + std::to_string(m.id);
  }
  if (set.truncated) out += " (cut)";
  if (set.unavailable) out += " (unavailable: " + *set.unavailable + ")";
  return out;
}

// Gives ids first_id + 1 to first_id + count, highest first, so that build_set has sorting to do.
// The zero in front of single digits makes a09 come before a10 when names are compared as text.
std::vector<AliasMember> numbered(std::int64_t first_id, int count) {
  std::vector<AliasMember> out;
  for (int i = count; i >= 1; --i) {
    out.push_back(member(first_id + i, "a" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
  }
  return out;
}

// The page stays first whatever its name, and an alias with the page's id is dropped. Two aliases
// with the same id leave one member, the later: c and a-renamed both have id 3, and a-renamed is
// kept. The others are sorted by name without regard to case, then by id, so tea#4, TEA#7 and
// Tea#9 keep that order.
TEST(BuildSet, DropsThePageAndRepeatsSortsAndCuts) {
  struct Case {
    const char* name;
    std::vector<AliasMember> aliases;
    std::string expected;
  };
  const Case cases[] = {
      {"the page itself is dropped", {member(1, "page"), member(2, "b")}, "page#1, b#2"},
      {"a repeat takes the earlier one's place",
       {member(3, "c"), member(2, "b"), member(3, "a-renamed")},
       "page#1, a-renamed#3, b#2"},
      {"equal names by id",
       {member(9, "Tea"), member(4, "tea"), member(7, "TEA")},
       "page#1, tea#4, TEA#7, Tea#9"},
      {"order::by_name, not bytes", {member(5, "b"), member(6, "A")}, "page#1, A#6, b#5"},
      {"no aliases", {}, "page#1"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(describe(build_set(member(1, "page"), c.aliases)), c.expected);
  });

  // 49 aliases and the page make exactly 50 members, which still fits.
  const AliasSet kept = build_set(member(1, "page"), numbered(100, 49));
  EXPECT_FALSE(kept.truncated);
  EXPECT_EQ(kept.members.size(), 50u);
  // One alias more makes 51, so one has to go. a50 comes first in the input yet is the one left
  // out, which shows that the cut is made after sorting.
  const AliasSet cut = build_set(member(1, "page"), numbered(100, 50));
  EXPECT_TRUE(cut.truncated);
  ASSERT_EQ(cut.members.size(), 50u);
  EXPECT_EQ(cut.members[1].name, "a01");
  EXPECT_EQ(cut.members.back().name, "a49");
}

TEST(AliasSet, MembersIdsAndResolvedAliases) {
  wire::PageRow page;
  // A row with no fields filled in yields no member, so the set built from it is empty but still
  // usable: its id list is a success with nothing in it.
  EXPECT_EQ(AliasMember::of(page), std::nullopt);
  const AliasSet nobody = AliasSet::single(page);
  EXPECT_TRUE(nobody.members.empty());
  EXPECT_TRUE(nobody.ids().value().empty());
  EXPECT_EQ(nobody.resolved_aliases(), std::nullopt);

  page.db_id = 4;
  page.name = "T\u00e9";
  // With an empty original_name the display text falls back to name, and the member's own name is
  // its lower-case form, accented letters included.
  page.original_name = "";
  EXPECT_EQ(AliasMember::of(page), (AliasMember{"t\u00e9", "T\u00e9", 4}));
  const AliasSet alone = AliasSet::single(page);
  EXPECT_EQ(describe(alone), "T\u00e9#4");
  EXPECT_EQ(alone.resolved_aliases(), std::nullopt);

  const AliasSet pair{{member(4, "zeta"), member(9, "Alpha")}, std::nullopt, false};
  // The names are sorted for display, Alpha before zeta, while the ids below keep the order of the
  // members. A set with a single member gives nullopt here, not a list of one.
  EXPECT_EQ(pair.resolved_aliases(), (std::vector<std::string>{"Alpha", "zeta"}));
  EXPECT_EQ(pair.ids().value(), (std::vector<std::uint64_t>{4, 9}));

  // One id that is not positive makes the whole list fail, and the error names the first such id,
  // 0, not the later -2.
  const AliasSet bad{{member(4, "a"), member(0, "b"), member(-2, "c")}, std::nullopt, false};
  ASSERT_FALSE(bad.ids().ok());
  EXPECT_EQ(bad.ids().error().text(), "Invalid entity id: 0 (expected a positive integer)");
}

// The warnings follow the order of the sets, and a plain set adds none. unavailable carries the
// display name to report; its quotes go into the message unescaped.
TEST(AliasSetWarnings, OnePerSetThatWentUnansweredOrWasCut) {
  const AliasSet plain{{member(1, "Plain")}, std::nullopt, false};
  const AliasSet unanswered{{member(2, "Tea \"Time\"")}, "Tea \"Time\"", false};
  const AliasSet cut{{member(3, "Hub")}, std::nullopt, true};
  const std::vector<AliasSet> sets = {plain, unanswered, cut, plain};
  EXPECT_EQ(alias_set_warnings(sets),
            (std::vector<meta::Warning>{
                {"alias_lookup_unavailable",
                 "LogSeq returned no answer when looking up the aliases of \"Tea \"Time\"\" "
                 "(possibly no graph open or a re-index in progress), so references written under "
                 "its other names may be missing. This does not mean it has no aliases. Retry in a "
                 "moment, or call logseq_get_graph to check which graph is open.",
                 std::nullopt},
                {"alias_set_truncated",
                 "The alias group of \"Hub\" has more than 50 pages; only the page itself and 49 "
                 "aliases were used, so references written under the other names are missing. The "
                 "maximum cannot be raised.",
                 std::nullopt},
            }));
}

// The display names of a set: ids differ between graphs.
std::string names_of(const AliasSet& set) {
  std::string out;
  for (const AliasMember& m : set.members) out += (out.empty() ? "" : ", ") + m.display;
  if (set.truncated) out += " (cut)";
  if (set.unavailable) out += " (unavailable: " + *set.unavailable + ")";
  return out;
}

template <class Suite>
class AliasSetsOn : public Suite {
 protected:
  // The resolved pages of the names, then their alias sets, as names_of gives them.
  std::vector<std::string> sets_of(const std::vector<std::string>& names) {
    const auto client = testing::client_for(this->standin());
    std::vector<ResolvedPage> pages;
    for (const std::string& name : names) {
      auto found = testing::run(resolve_page_name(client, name));
      // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A name that
      // can't be resolved is skipped, so the sets after it move up one place.
      EXPECT_TRUE(found.ok()) << name;
      if (found.ok()) pages.push_back(std::move(found).value());
    }
    std::vector<wire::PageRow> rows;
    for (const ResolvedPage& p : pages) rows.push_back(p.page);
    // The result is dropped on purpose: the call clears the requests recorded while names were
    // resolved, so that lookups counts the alias lookup alone.
    if (!this->standin().is_real_logseq()) this->standin().requests();
    auto sets = testing::run(alias_sets(client, rows));
    EXPECT_TRUE(sets.ok()) << (sets.ok() ? "" : sets.error().text());
    std::vector<std::string> out;
    if (!sets.ok()) return out;
    for (const AliasSet& set : sets.value()) out.push_back(names_of(set));
    // The names were copied out before this move. It is reached only on success, so after a failed
    // lookup last_sets_ still holds the sets of an earlier call.
    last_sets_ = std::move(sets).value();
    return out;
  }

  // How many requests the alias lookup made.
  std::size_t lookups() { return this->standin().requests().size(); }

  std::vector<AliasSet> last_sets_;
};

class AliasSetsOnSampleGraph : public AliasSetsOn<testing::StandinSuite> {
 protected:
  void TearDown() override {
    if (standin().is_real_logseq()) return;
    standin().clear_faults();
    standin().set_spelling("logseq");
  }
};

// Alias links are followed in both directions and up to two deep: Chain A reaches Chain B and
// through it Chain C. Each set begins with the page that was asked for, so Chain A and Chain B
// have the same members in a different order.
TEST_F(AliasSetsOnSampleGraph, GroupsTwoLinksEitherWayInOneQuery) {
  const std::vector<std::string> expected = {
      "Chain A, Chain B, Chain C",
      "Chain B, Chain A, Chain C",
      "Project Atlas, Atlas, PA",
      "Reading",  // Books lists it, but it declares no alias itself
      "Alpha Team, Beta Team, Squad",
      "Chain A, Chain B, Chain C",
      "Chain B, Chain A, Chain C",  // Chain C resolves to Chain B, which declares it
  };
  const std::vector<std::string> names = {"Chain A",    "chain b", "Project Atlas", "Reading",
                                          "Alpha Team", "CHAIN A", "Chain C"};
  EXPECT_EQ(sets_of(names), expected);
  QM_REQUIRE_STANDIN(standin());
  EXPECT_EQ(lookups(), 1u);
  standin().set_spelling("alt");
  EXPECT_EQ(sets_of(names), expected);
}

TEST_F(AliasSetsOnSampleGraph, AsksNothingWhenNoPageDeclaresAnAlias) {
  QM_REQUIRE_STANDIN(standin());
  EXPECT_EQ(sets_of({"Reading", "Design Notes"}),
            (std::vector<std::string>{"Reading", "Design Notes"}));
  // Has to come before the next sets_of, which clears the recorded requests.
  EXPECT_EQ(lookups(), 0u);
  EXPECT_EQ(sets_of({}), std::vector<std::string>{});
}

TEST_F(AliasSetsOnSampleGraph, ANullAnswerMarksTheAskedSetsUnavailable) {
  QM_REQUIRE_STANDIN(standin());
  // The fault matches on ":find ?start", so it hits the alias query and leaves the queries that
  // resolve the names alone. Reading declares no alias and is not part of that query, so its set
  // stays unmarked.
  standin().set_fault(json::parse(R"({"method":"logseq.DB.datascriptQuery","argContains":")"
                                  R"(:find ?start","answer":"null"})",
                                  8)
                          .value());
  EXPECT_EQ(sets_of({"Atlas", "Reading"}),
            (std::vector<std::string>{"Project Atlas (unavailable: Project Atlas)", "Reading"}));
  ASSERT_EQ(alias_set_warnings(last_sets_).size(), 1u);
  EXPECT_EQ(alias_set_warnings(last_sets_)[0].code, "alias_lookup_unavailable");
}

TEST_F(AliasSetsOnSampleGraph, FailuresOfTheLookup) {
  QM_REQUIRE_STANDIN(standin());
  const auto client = testing::client_for(standin());
  // Resolved before a fault is set, because the faults below match the datascriptQuery method as a
  // whole and could break name resolution as well.
  auto atlas = testing::run(resolve_page_name(client, "Project Atlas"));
  ASSERT_TRUE(atlas.ok());
  struct Case {
    const char* name;
    std::string fault;
    std::string expected;
  };
  const Case cases[] = {
      {"a refused query", R"({"method":"logseq.DB.datascriptQuery","answer":"error","error":"no"})",
       "LogSeq API error: no"},
      {"an answer of another shape",
       R"({"method":"logseq.DB.datascriptQuery","answer":"body","body":[[1]]})",
       "LogSeq answered logseq.DB.datascriptQuery in a shape this server can't read: answer[0]: "
       "the "
       "row has fewer cells than this server reads"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    standin().set_fault(json::parse(c.fault, 8).value());
    auto set = testing::run(alias_set(client, atlas->page));
    ASSERT_FALSE(set.ok());
    // Compares only the start of the message, as long as the expected text, so whatever follows it
    // is left open.
    EXPECT_EQ(set.error().text().substr(0, c.expected.size()), c.expected);
    standin().clear_faults();
  });

  // An id that cannot be a page is refused before Logseq is asked.
  wire::PageRow broken = atlas->page;
  broken.id = -3;
  // Empties the record of earlier requests; without this the count of zero below would include
  // those of the cases above.
  standin().requests();
  auto set = testing::run(alias_set(client, broken));
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().text(), "Invalid entity id: -3 (expected a positive integer)");
  EXPECT_EQ(lookups(), 0u);
}

constexpr char kNamesGraph[] = "tests/fixtures/names";
class AliasSetsOnNamesGraph : public AliasSetsOn<testing::GraphSuite<kNamesGraph>> {};

// Link 1 reaches Link 2 and Link 3 and stops there. Hub 49 fills a set of 50 with its page and is
// not marked as cut, while Hub 50 loses its last alias in name order and ends at h50-49.
TEST_F(AliasSetsOnNamesGraph, StopsAtTwoLinksAndAtFortyNineAliases) {
  QM_REQUIRE_STANDIN(standin());
  const std::vector<std::string> sets = sets_of({"Link 1", "Hub 49", "Hub 50"});
  EXPECT_EQ(sets[0], "Link 1, Link 2, Link 3");
  ASSERT_EQ(last_sets_.size(), 3u);
  EXPECT_EQ(last_sets_[1].members.size(), 50u);
  EXPECT_FALSE(last_sets_[1].truncated);
  EXPECT_EQ(last_sets_[2].members.size(), 50u);
  EXPECT_TRUE(last_sets_[2].truncated);
  EXPECT_EQ(last_sets_[2].members[1].display, "h50-01");
  EXPECT_EQ(last_sets_[2].members.back().display, "h50-49");
  const auto warnings = alias_set_warnings(last_sets_);
  ASSERT_EQ(warnings.size(), 1u);
  // 54 is the length of the expected text, which is why it breaks off in the middle of a word.
  EXPECT_EQ(warnings[0].message.substr(0, 54),
            "The alias group of \"Hub 50\" has more than 50 pages; on");
}

}  // namespace
}  // namespace quillmap::resolve::alias
