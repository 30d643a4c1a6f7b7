/*
 * Tests the query that looks up reference targets in two ways. The table test compares the text
 * and inputs that ref_targets builds, with no server involved. The fixture tests send such queries
 * through a client, decode the answer with wire::target_rows and flatten the rows to one sorted
 * string, so a mismatch shows rows or an error text. Tests that change the spelling or inject a
 * fault reset that before they end.
 */
#include "resolve_refs/queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client.hpp"
#include "resolve_refs/wire.hpp"
#include "support/run.hpp"
#include "support/standin.hpp"
#include "support/table.hpp"

namespace quillmap::resolve_refs::queries {
namespace {

// The query's opening bracket is left open here: each expected text appends the rest of the query
// and the final bracket.
constexpr std::string_view kPull =
    "[:find (pull ?e [:db/id :block/uuid :block/content :block/name :block/original-name "
    "{:block/left [:db/id]} {:block/parent [:db/id]} {:block/page [:db/id :block/name "
    ":block/original-name]}])";

constexpr const char* kGoals = "65a00000-0000-4000-8000-000000000001";
constexpr const char* kDataModel = "65a00000-0000-4000-8000-000000000020";
// Well formed, so it parses, but the sample graph has no such block; asking for it must add no
// row.
constexpr const char* kNoSuchBlock = "65a00000-0000-4000-8000-0000000000ff";

std::vector<edn::BlockUuid> uuids(std::initializer_list<std::string_view> texts) {
  std::vector<edn::BlockUuid> out;
  for (const std::string_view text : texts) out.push_back(edn::BlockUuid::parse(text).value());
  return out;
}

std::string inputs_of(const edn::Query& query) {
  std::string out;
  for (const auto& input : query.inputs) out += (out.empty() ? "" : " ") + input.to_edn();
  return out;
}

TEST(RefTargets, WritesOneClausePerListAsked) {
  struct Case {
    const char* name;
    std::vector<edn::BlockUuid> uuids;
    std::vector<edn::BlockUuid> below;
    std::vector<std::string> names;
    std::string text;
    std::string inputs;
  };
  // Uuids are written into the text as ground literals, while names travel as the one input ?n, an
  // array with inner quotes escaped; that is why the first case has neither an :in part nor
  // inputs. The or-join lists ?n only when names are asked for. In the last case the blocks below
  // ?r are matched by three alternatives, with no, one (?m1) or two (?m1, ?m2) blocks in between,
  // hence one to three levels down.
  const Case cases[] = {
      {"uuids only",
       uuids({kGoals, kNoSuchBlock}),
       {},
       {},
       std::string(kPull) +
           " :where (or-join [?e] (and [(ground [#uuid \"65a00000-0000-4000-8000-000000000001\" "
           "#uuid \"65a00000-0000-4000-8000-0000000000ff\"]) [?u ...]] [?e :block/uuid ?u]))]",
       ""},
      {"names only",
       {},
       {},
       {"alice martin", "caf\u00e9 \"cr\u00e8me\""},
       std::string(kPull) +
           " :in $ [?n ...] :where (or-join [?e ?n] [?e :block/name ?n] (and [?pg :block/name ?n] "
           "[?e :block/parent ?pg]))]",
       "[\"alice martin\",\"caf\u00e9 \\\"cr\u00e8me\\\"\"]"},
      {"all three",
       uuids({kGoals}),
       uuids({kGoals}),
       {"tasks"},
       std::string(kPull) +
           " :in $ [?n ...] :where (or-join [?e ?n] (and [(ground [#uuid "
           "\"65a00000-0000-4000-8000-000000000001\"]) [?u ...]] [?e :block/uuid ?u]) (and "
           "[(ground [#uuid \"65a00000-0000-4000-8000-000000000001\"]) [?ru ...]] [?r :block/uuid "
           "?ru] (or-join [?r ?e] [?e :block/parent ?r] (and [?m1 :block/parent ?r] [?e "
           ":block/parent ?m1]) (and [?m1 :block/parent ?r] [?m2 :block/parent ?m1] [?e "
           ":block/parent ?m2]))) [?e :block/name ?n] (and [?pg :block/name ?n] [?e :block/parent "
           "?pg]))]",
       "[\"tasks\"]"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const edn::Query query = ref_targets(c.uuids, c.below, c.names);
    EXPECT_EQ(query.text, c.text);
    EXPECT_EQ(inputs_of(query), c.inputs);
  });
}

// With three empty lists the process must die with this text on stderr; EXPECT_DEATH runs the call
// in a child process, so the other tests go on.
TEST(RefTargetsDeathTest, RefusesToAskForNothing) {
  EXPECT_DEATH(ref_targets({}, {}, {}), "ref_targets needs at least one uuid or page name");
}

// ---------------------------------------------------------------------------------------------
// Against real datascript on the sample graph.

class RefTargetsOnTheGraph : public testing::StandinSuite {
 protected:
  client::LogseqClient client() const {
    return client::LogseqClient(config::Config{standin().url(), standin().token(), 10000, {}});
  }

  Result<json::value, client::LogseqError> ask(const edn::Query& query) const {
    const client::LogseqClient c = client();
    return testing::run(c.datascript_query(query.text, query.inputs));
  }

  // Each row as "block <first line> @<page>" or "page <title>", sorted: datascript answers a
  // set, in no order.
  std::string rows_of(const edn::Query& query) const {
    const auto answer = ask(query);
    if (!answer.ok()) return answer.error().text();
    const auto rows = wire::target_rows(*answer);
    if (!rows.ok()) return rows.error().problem;
    // A null answer decodes to no row list at all and reads as "nothing"; a query that matches no
    // rows gives an empty string, so the two stay distinct.
    if (!rows.value()) return "nothing";
    std::vector<std::string> seen;
    for (const auto& row : **rows) {
      if (!row) {
        seen.emplace_back("-");
      } else if (row->content) {
        const std::string page = row->page && row->page->name ? *row->page->name : "?";
        // Without a line feed, find gives npos and substr keeps the whole content.
        seen.push_back("block " + row->content->substr(0, row->content->find('\n')) + " @" + page);
      } else {
        seen.push_back("page " + row->original_name.value_or(row->name.value_or("?")));
      }
    }
    std::sort(seen.begin(), seen.end());
    std::string out;
    for (const std::string& s : seen) out += (out.empty() ? "" : " | ") + s;
    return out;
  }

  // The uuid of the one block whose content is `content`.
  std::string uuid_of_block(std::string_view content) const {
    const auto answer =
        ask(edn::Query{"[:find ?u . :in $ ?c :where [?b :block/content ?c] "
                       "[?b :block/uuid ?u]]",
                       {edn::DatalogInput{edn::DatalogInput::Text{std::string(content)}}}});
    EXPECT_TRUE(answer.ok() && answer->is_string()) << content;
    return answer.ok() && answer->is_string() ? std::string(answer->get_string()) : "";
  }
};

TEST_F(RefTargetsOnTheGraph, FetchesBlocksByUuidAndTheBlocksBelow) {
  EXPECT_EQ(rows_of(ref_targets(uuids({kGoals, kNoSuchBlock}), {}, {})),
            "block Goals @project atlas");
  // The below list brings in descendants but not the listed block itself, so Goals must also be in
  // the uuid list to appear.
  EXPECT_EQ(rows_of(ref_targets(uuids({kGoals}), uuids({kGoals, kDataModel}), {})),
            "block DONE Collect the sample data @project atlas | block Goals @project atlas | "
            "block Keep the budget under 15000 @project atlas | block Ship the first map by "
            "[[Mar 15th, 2024]] @project atlas | block TODO Review the schema @project atlas");
}

TEST_F(RefTargetsOnTheGraph, StopsThreeLevelsBelowAnEmbeddedBlock) {
  const std::string level1 = uuid_of_block("Level 1");
  // Stops here after a failed lookup, which yields an empty string that is no uuid for uuids() to
  // parse.
  ASSERT_FALSE(level1.empty());
  // Level 1 comes from the uuid clause, Levels 2 to 4 from the three alternatives of the below
  // clause. A deeper block in the answer would be an extra row and fail the comparison.
  EXPECT_EQ(rows_of(ref_targets(uuids({level1}), uuids({level1}), {})),
            "block Level 1 @deep tree | block Level 2 @deep tree | block Level 3 @deep tree | "
            "block Level 4 @deep tree");
}

TEST_F(RefTargetsOnTheGraph, FetchesPagesWithTheirTopLevelBlocksOnly) {
  // An unknown name adds no row. Only blocks whose parent is the page itself match, so "deep tree"
  // brings Level 1 but not Level 2.
  EXPECT_EQ(rows_of(ref_targets({}, {},
                                std::vector<std::string>{"alice martin", "design notes",
                                                         "no such page", "deep tree"})),
            "block Leads the data model of [[Project Atlas]] @alice martin | block Level 1 @deep "
            "tree | block Reads [[Books]] on #design @alice martin | block tags:: person @alice "
            "martin | page Alice Martin | page Deep Tree | page Design Notes");
}

TEST_F(RefTargetsOnTheGraph, ReadsTheAlternativeSpellingOfIds) {
  QM_REQUIRE_STANDIN(standin());
  standin().set_spelling("alt");
  EXPECT_EQ(rows_of(ref_targets(uuids({kGoals}), {}, std::vector<std::string>{"reading"})),
            "block Goals @project atlas | block This page has a file and bears a name that "
            "[[Books]] declares as an alias. @reading | page Reading");
  // EXPECT_EQ does not leave the test on a mismatch, so this reset is still reached; an ASSERT in
  // its place could leave "alt" set.
  standin().set_spelling("logseq");
}

TEST_F(RefTargetsOnTheGraph, GivesNothingForANullAnswer) {
  QM_REQUIRE_STANDIN(standin());
  standin().set_fault(
      json::parse(R"({"method":"logseq.DB.datascriptQuery","answer":"null"})", 8).value());
  EXPECT_EQ(rows_of(ref_targets(uuids({kGoals}), {}, {})), "nothing");
  standin().clear_faults();
}

}  // namespace
}  // namespace quillmap::resolve_refs::queries
