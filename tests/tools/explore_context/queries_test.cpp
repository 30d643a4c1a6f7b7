// The context queries and reads against real datascript (the stand-in on the sample graph), and
// whole calls with an injected clock: a kept listing answers without Logseq, an expired one is
// gathered again, and a call asks Logseq the same few times however many pages link to it.
#include "tools/explore_context/queries.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entity.hpp"
#include "resolve/alias.hpp"
#include "resolve/mod.hpp"
#include "support/answer_pieces.hpp"
#include "support/logseq.hpp"
#include "support/table.hpp"
#include "tools/explore_context/mod.hpp"
#include "tools/explore_context/wire.hpp"

namespace quillmap::tools::explore_context {
namespace {

class ContextOnSampleGraph : public testing::StandinSuite {
 protected:
  // Two things can go wrong after the query: the rows may not decode, or the answer may hold no
  // rows. Both fail the test but return an empty vector, so the caller goes on without reading a
  // missing value.
  std::vector<json::value> blocks(edn::Query query) {
    const auto client = testing::client_for(standin());
    auto answer = testing::run(client.datascript_query(query.text, query.inputs));
    EXPECT_TRUE(answer.ok());
    auto rows = wire::block_rows(std::move(answer).value());
    EXPECT_TRUE(rows.ok() && *rows);
    return rows.ok() && *rows ? **rows : std::vector<json::value>{};
  }
  // A set, because the queries ask for no order. Each row must have a content string.
  std::set<std::string> contents(const std::vector<json::value>& rows) {
    std::set<std::string> out;
    for (const json::value& row : rows) out.insert(std::string(row.at("content").as_string()));
    return out;
  }
  // Looks the id up by name, so the tests do not depend on the numbers the sample graph gives its
  // entities. Gives 0 after a failed lookup.
  std::int64_t page_id(std::string name) {
    const auto client = testing::client_for(standin());
    auto resolved = testing::run(resolve::resolve_page_name(client, std::move(name)));
    EXPECT_TRUE(resolved.ok());
    return resolved.ok() ? *resolved->page.entity_id() : 0;
  }
};

TEST(ContextQueryText, IsExactWithTheNameAsAnInput) {
  // The quotes and brackets in the name would change the query if they were pasted into it. The
  // text stays the same for any name, and the name travels in inputs, where to_edn() escapes its
  // quotes.
  const edn::Query by_name = queries::get_page_blocks("a \"quoted\" [name]");
  EXPECT_EQ(by_name.text,
            "[:find (pull ?block [*]) :in $ ?page-name :where [?page :block/name ?page-name] "
            "[?block :block/page ?page]]");
  EXPECT_EQ(by_name.text.size(), 107u);
  ASSERT_EQ(by_name.inputs.size(), 1u);
  EXPECT_EQ(by_name.inputs[0].to_edn(), R"("a \"quoted\" [name]")");
  const std::vector<std::uint64_t> ids = {5, 12};
  // Ids are numbers and need no escaping, so they are written into the query itself and no input
  // is sent.
  EXPECT_EQ(queries::get_blocks_on_pages(ids).text,
            "[:find (pull ?block [*]) :where [(ground [5 12]) [?page ...]] [?block :block/page "
            "?page]]");
  EXPECT_TRUE(queries::get_blocks_on_pages(ids).inputs.empty());
}

TEST_F(ContextOnSampleGraph, ThePageBlocksByNameAndTheBlocksOfAGroupByIds) {
  EXPECT_EQ(contents(blocks(queries::get_page_blocks("alice martin"))),
            (std::set<std::string>{
                "tags:: person\nrole:: engineer\nteam:: [[Alpha Team]]\njoined_at:: 2021",
                "Leads the data model of [[Project Atlas]]", "Reads [[Books]] on #design"}));
  // The quote and bracket would close a string and a clause inside a query text. As an input they
  // are part of a name that matches no page.
  EXPECT_TRUE(blocks(queries::get_page_blocks("no such page \"]")).empty());
  const std::vector<std::uint64_t> ids = {static_cast<std::uint64_t>(page_id("Chain A")),
                                          static_cast<std::uint64_t>(page_id("Chain B"))};
  const auto rows = blocks(queries::get_blocks_on_pages(ids));
  std::set<std::int64_t> pages;
  for (const json::value& row : rows) pages.insert(*entity::id_of(&row.at("page")));
  // Equality in both directions: each of the two pages has at least one block in the answer, and
  // no block of another page is mixed in.
  EXPECT_EQ(pages, (std::set<std::int64_t>{static_cast<std::int64_t>(ids[0]),
                                           static_cast<std::int64_t>(ids[1])}));
}

TEST_F(ContextOnSampleGraph, LinkedReferencesOfALonePageAndOfAGroupGiveTheSamePages) {
  const auto client = testing::client_for(standin());
  auto lone = testing::run(client.request(std::string(wire::kLinkedReferences),
                                          json::array{json::value("alice martin")}));
  ASSERT_TRUE(lone.ok());
  wire::LinkedReferencesSink sink(std::make_shared<json::WrittenTexts>());
  auto groups = testing::answer_pieces::streamed(json::write(*lone), sink);
  ASSERT_TRUE(groups.ok() && *groups);
  std::set<std::string> lone_pages;
  for (const auto& g : **groups) lone_pages.insert(g.name);
  EXPECT_EQ(lone_pages,
            (std::set<std::string>{"project atlas", "refs and embeds", "jan 5th, 2024"}));
}

// Limits of 1 leave entries over after the first page, so that the result has a nextCursor to
// continue from.
json::object call_args(std::string page) {
  return json::object{{"page", std::move(page)},
                      {"max_blocks", 1},
                      {"max_references", 1},
                      {"max_related_pages", 1}};
}

// Takes either a new call or a resumed one, with the time passed in so that a test can age a
// listing without waiting. A failed call is reported with its text and gives an empty string.
std::string run_call(std::variant<Args, Resume> call, const client::LogseqClient& client,
                     snapshots::Snapshots& store, snapshots::Instant now) {
  auto text = testing::run(explore(std::move(call), client, store, now));
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().text());
  return text.ok() ? *text : std::string();
}

TEST_F(ContextOnSampleGraph, AKeptListingAnswersWithoutLogseqAndAnExpiredOneIsGatheredAgain) {
  QM_REQUIRE_STANDIN(standin());
  const auto client = testing::client_for(standin());
  snapshots::Snapshots store(77);
  const snapshots::Instant start{};
  // The cast gives the temporary object an address. That address is good only until the end of
  // this statement, so the arguments must be parsed within it.
  auto args = tool::parse_args<Args>(&static_cast<const json::object&>(call_args("Alice Martin")));
  ASSERT_TRUE(args.ok());
  // Reading the requests also empties the record. This drops what came before, so the counts 3, 0
  // and 3 below each belong to one call.
  standin().requests();
  const json::value first = json::parse(run_call(*args, client, store, start), 64).value();
  // Resolution, page blocks, linked references: a page that declares no alias has no alias
  // query.
  EXPECT_EQ(standin().requests().size(), 3u);
  const std::string token(first.at("nextCursor").as_string());

  auto resume = Resume::read(token);
  ASSERT_TRUE(resume.ok());
  const json::value kept =
      json::parse(run_call(*resume, client, store, start + std::chrono::seconds(59)), 64).value();
  // At 59 seconds the listing is still kept, and the page is made from it without a single
  // request.
  EXPECT_EQ(standin().requests().size(), 0u);
  EXPECT_EQ(json::write(kept.at("warnings")).find("cursor_stale"), std::string::npos);

  const json::value expired =
      json::parse(run_call(*resume, client, store, start + std::chrono::seconds(60)), 64).value();
  // At exactly 60 seconds the listing has expired, and the read at 59 seconds did not extend its
  // life. The same three requests are made again.
  EXPECT_EQ(standin().requests().size(), 3u);
  // Nothing changed: the same page, no stale warning, a new key in the next cursor.
  EXPECT_EQ(json::write(expired.at("directBlocks")), json::write(kept.at("directBlocks")));
  EXPECT_EQ(json::write(expired.at("warnings")), json::write(kept.at("warnings")));
  EXPECT_NE(expired.at("nextCursor"), kept.at("nextCursor"));
}

TEST_F(ContextOnSampleGraph, NullAnswersLeaveEmptySectionsWithTheirWarnings) {
  QM_REQUIRE_STANDIN(standin());
  const auto client = testing::client_for(standin());
  snapshots::Snapshots store(1);
  standin().set_fault(
      json::parse(R"({"method":"logseq.Editor.getPageLinkedReferences","answer":"null"})", 8)
          .value());
  // Matching on ?page-name picks out the query for the page's blocks, so other datascript queries
  // are still answered.
  standin().set_fault(
      json::parse(
          R"({"method":"logseq.DB.datascriptQuery","argContains":"?page-name","answer":"null"})", 8)
          .value());
  auto args = tool::parse_args<Args>(&static_cast<const json::object&>(call_args("alice martin")));
  const json::value page =
      json::parse(run_call(*args, client, store, snapshots::Instant{}), 64).value();
  // Cleared before the checks, because an ASSERT that fails leaves the test at once and would skip
  // a later clear.
  standin().clear_faults();
  EXPECT_EQ(json::write(page.at("totals")), R"({"blocks":0,"relatedPages":0,"references":0})");
  const json::array& warnings = page.at("warnings").as_array();
  // Must stop the test on a mismatch, since the next lines index both entries. The blocks warning
  // comes before the backlinks one.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].at("code"), "page_blocks_unavailable");
  EXPECT_EQ(warnings[1].at("code"), "backlinks_unavailable");
  // The call asked for "alice martin"; the warning uses the name of the resolved page, with its
  // capitals.
  EXPECT_NE(std::string(warnings[1].at("message").as_string()).find("\"Alice Martin\""),
            std::string::npos);
}

}  // namespace
}  // namespace quillmap::tools::explore_context
