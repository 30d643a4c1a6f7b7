// The link query and whole calls against real datascript (the stand-in on the sample graph):
// the rows of a page and of an alias group, one query per depth and per hop, a kept network
// answered without Logseq and an expired one walked again (an injected clock), null answers
// that stop a walk or a search with their warnings, and which failure of two ends is reported.
#include "tools/explore_network/queries.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "resolve/alias.hpp"
#include "resolve/mod.hpp"
#include "support/answer_pieces.hpp"
#include "support/logseq.hpp"
#include "tools/explore_network/mod.hpp"
#include "tools/explore_network/pages.hpp"
#include "tools/explore_network/path.hpp"
#include "tools/explore_network/wire.hpp"

namespace quillmap::tools::explore_network {
namespace {

// Every helper makes its own client, runs the call to its end and turns a failure into a recorded
// expectation plus a harmless value (0, no rows, an empty text or object), so a test goes on after
// a failed helper and may then report further failures that follow from the first.
class NetworkOnSampleGraph : public testing::StandinSuite {
 protected:
  std::int64_t page_id(std::string name) {
    const auto client = testing::client_for(standin());
    auto resolved = testing::run(resolve::resolve_page_name(client, std::move(name)));
    EXPECT_TRUE(resolved.ok());
    return resolved.ok() ? *resolved->page.entity_id() : 0;
  }
  // The answer is written back to JSON text and read by the streamed row reader, so the query and
  // that reader are checked together. The tests pass with_key as true for a query built with its
  // flags true, and as false for one built with them false.
  std::vector<wire::ConnectedRow> rows(edn::Query query, bool with_key) {
    const auto client = testing::client_for(standin(), 120000);
    auto answer = testing::run(client.datascript_query(query.text, query.inputs));
    EXPECT_TRUE(answer.ok());
    auto read = testing::answer_pieces::streamed_network_rows(json::write(*answer), with_key);
    EXPECT_TRUE(read.ok() && *read) << (read.ok() ? "null" : read.error().problem);
    // Two layers are unwrapped: the reader may fail, or succeed with a null answer. Both give an
    // empty list here.
    return read.ok() && *read ? **read : std::vector<wire::ConnectedRow>{};
  }
  // The stand-in's datascript is interpreted: a depth's query takes seconds on a busy machine.
  std::string call_text(json::object args, snapshots::Snapshots& store, snapshots::Instant now) {
    const auto client = testing::client_for(standin(), 120000);
    // Store and clock come from the caller, so a test decides whether two calls share kept
    // networks and how much time lies between them.
    auto text = testing::run(call(std::move(args), client, store, now));
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().text());
    return text.ok() ? *text : std::string();
  }
  static json::value parsed(const std::string& text) {
    auto value = json::parse(text, 64);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : json::value(json::object{});
  }
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const json::value& r : standin().requests()) out.emplace_back(r.at("method").as_string());
    return out;
  }
};

TEST_F(NetworkOnSampleGraph, RowsOfAPageAndOfItsAliasGroup) {
  QM_REQUIRE_STANDIN(standin());
  const std::int64_t alice = page_id("Alice Martin");
  const std::int64_t team = page_id("Alpha Team");
  const std::vector<std::uint64_t> ids{static_cast<std::uint64_t>(alice)};
  bool team_out = false;
  for (const wire::ConnectedRow& r : rows(queries::connected_pages(ids, true, true), true)) {
    EXPECT_EQ(r.source, alice);
    // A page must not be listed as connected to itself.
    EXPECT_NE(r.connected, alice);
    if (r.connected == team && r.type == wire::RowType::Outbound) {
      team_out = true;
      EXPECT_EQ(r.original_name, "Alpha Team");
      EXPECT_GE(r.count, 1);
      EXPECT_TRUE(r.content.has_value());
    }
  }
  // The checks inside the loop pass when no row matches, so the flag proves that the outbound row
  // to Alpha Team was really there.
  EXPECT_TRUE(team_out);
  // The group of Alpha Team and its alias Squad answers as Alpha Team alone.
  const auto client = testing::client_for(standin());
  auto resolved = testing::run(resolve::resolve_page_name(client, "Alpha Team"));
  ASSERT_TRUE(resolved.ok());
  auto group = testing::run(resolve::alias::alias_set(client, resolved->page));
  ASSERT_TRUE(group.ok());
  // With a single member the grouped query would have nothing to fold together and the checks
  // below would prove little.
  ASSERT_GE(group->members.size(), 2u);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  const auto member_ids = group->ids();
  ASSERT_TRUE(member_ids.ok());
  // Each member's id is paired with the id its rows are reported under. For a group of T and its
  // alias S, the pairs are (T,T) and (S,T).
  for (const std::uint64_t id : *member_ids) pairs.emplace_back(id, team);
  std::set<std::int64_t> sources;
  for (const wire::ConnectedRow& r :
       rows(queries::connected_pages_grouped(pairs, false, false), false)) {
    sources.insert(r.source);
    EXPECT_NE(r.type, wire::RowType::Degree);
    // A link between two members becomes a link from the team to itself once both are folded, so
    // such rows must be dropped.
    EXPECT_NE(r.connected, team);
  }
  // Equality of sets fails in both directions: when an alias appears as a source of its own, and
  // when no row came back at all.
  EXPECT_EQ(sources, (std::set<std::int64_t>{team}));
}

TEST_F(NetworkOnSampleGraph, OneQueryPerDepthAKeptNetworkAnswersAloneAndAnExpiredOneIsWalkedAgain) {
  QM_REQUIRE_STANDIN(standin());
  snapshots::Snapshots store(5);
  const snapshots::Instant start{};
  // Throws away whatever was logged earlier, so that the next read holds the requests of the first
  // call alone.
  standin().requests();
  const json::value first =
      parsed(call_text(json::object{{"page", "Alice Martin"}, {"max_nodes", 2}}, store, start));
  std::vector<std::string> asked = methods();
  // Only datascript queries are counted. With at most four requests in all and at least two of
  // these, no more than two are left for other methods.
  const auto links = std::count_if(asked.begin(), asked.end(), [](const std::string& m) {
    return m == "logseq.DB.datascriptQuery";
  });
  // Resolution, then one link query per depth (Alice Martin declares no alias: no alias query).
  EXPECT_LE(asked.size(), 4u) << asked.size();
  EXPECT_GE(links, 2);
  // This has to be an assertion that ends the test, since the token read next needs the cursor to
  // exist.
  ASSERT_TRUE(first.is_object() && first.as_object().contains("nextCursor"));
  const std::string token(first.at("nextCursor").as_string());

  // The two reads stand on either side of the lifetime: at 59 seconds the network is still kept,
  // at 60 it is gone. The read at 59 seconds therefore must not prolong it.
  const json::value kept =
      parsed(call_text(json::object{{"cursor", token}}, store, start + std::chrono::seconds(59)));
  // Besides proving that Logseq was not asked, this read leaves the log empty for the count after
  // the expired call.
  EXPECT_TRUE(methods().empty());
  const json::value expired =
      parsed(call_text(json::object{{"cursor", token}}, store, start + std::chrono::seconds(60)));
  // The walk done again costs as many requests as the first one, the resolution of the page
  // included.
  EXPECT_EQ(methods().size(), asked.size());
  EXPECT_EQ(json::write(expired.at("nodes")), json::write(kept.at("nodes")));
  EXPECT_EQ(json::write(expired.at("warnings")), json::write(kept.at("warnings")));
  // The page is the same but its token is not, so tokens cannot be compared to tell whether two
  // pages agree.
  EXPECT_NE(expired.at("nextCursor"), kept.at("nextCursor"));
}

TEST_F(NetworkOnSampleGraph, NullLinkAnswersStopTheWalkAndTheSearchWithTheirWarnings) {
  QM_REQUIRE_STANDIN(standin());
  snapshots::Snapshots store(5);
  // The fault applies only to datascript queries whose arguments contain ?rel-type. Other requests
  // are answered as usual, so both calls get past resolving their pages and meet the null at the
  // links.
  standin().set_fault(
      json::parse(
          R"({"method":"logseq.DB.datascriptQuery","argContains":"?rel-type","answer":"null"})", 8)
          .value());
  const json::value net = parsed(call_text(json::object{{"page", "Alice Martin"}}, store, {}));
  const json::value path =
      parsed(call_text(json::object{{"page", "Alice Martin"}, {"to", "Books"}}, store, {}));
  standin().clear_faults();
  // Only the starting page is left, because the walk stopped at depth 1 before it could add a
  // neighbour.
  EXPECT_EQ(net.at("nodes").as_array().size(), 1u);
  EXPECT_EQ(
      json::write(net.at("warnings")),
      R"([{"code":"links_unavailable","message":"LogSeq returned no answer when looking up the pages linked at depth 1 of the network (possibly no graph open or a re-index in progress), so the walk stopped there and the network may be missing pages. This does not mean those pages link to nothing. Retry in a moment, or call logseq_get_graph to check which graph is open."}])");
  EXPECT_EQ(path.at("warnings").at(0).at("code"), "links_unavailable");
  // The search warns once, and the warning about missing links is the only one it gives.
  EXPECT_EQ(path.at("warnings").as_array().size(), 1u);
  EXPECT_EQ(path.at("hasMore"), false);
}

TEST_F(NetworkOnSampleGraph, OfTwoFailedEndsTheOneThatCannotReachLogseqIsReported) {
  QM_REQUIRE_STANDIN(standin());
  snapshots::Snapshots store(5);
  // The client gives up after 300 ms, well before the 1500 ms delay set below, so the lookup of
  // the second end is certain to time out.
  const auto client = testing::client_for(standin(), 300);
  // The page is not found; the second end's lookup times out.
  standin().set_fault(json::parse(R"({"argContains":"zz-slow","delayMs":1500})", 8).value());
  auto result = testing::run(
      call(json::object{{"page", "No Such Page Here"}, {"to", "zz-slow"}}, client, store, {}));
  // Cleared before the assertions, because a failed ASSERT leaves the test at once and would leave
  // the fault set.
  standin().clear_faults();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(std::holds_alternative<client::LogseqError>(result.error().kind))
      << result.error().text();
  // The same first end with a second that answers now reports the missing page. This shows that
  // the first call had that failure too and put the unreachable Logseq ahead of it.
  auto missing = testing::run(
      call(json::object{{"page", "No Such Page Here"}, {"to", "Books"}}, client, store, {}));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(std::holds_alternative<errors::PageNotFound>(missing.error().kind));
}

}  // namespace
}  // namespace quillmap::tools::explore_network
