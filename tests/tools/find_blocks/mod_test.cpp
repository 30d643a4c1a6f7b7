#include "tools/find_blocks/mod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cursor.hpp"
#include "support/logseq.hpp"
#include "tools/find_blocks/listing.hpp"

namespace quillmap::tools::find_blocks {
namespace {

using namespace std::chrono_literals;

inline constexpr char kGraph[] = "tests/fixtures/find_blocks";

// A clock stopped at noon UTC of a day.
dates::Clock clock_at(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  const auto date = *dates::CalendarDate::real(static_cast<std::int32_t>(year), month, day);
  return dates::Clock([] { return std::int64_t{0}; }, [date](std::int64_t) { return date; });
}

struct Page {
  json::array hits;
  json::object meta;
};

// The handler called straight, with a store and a clock of the test's choosing.
class FindBlocksCall : public testing::GraphSuite<kGraph> {
 protected:
  Page call(std::string_view arguments, snapshots::Snapshots& store, dates::Clock clock) {
    std::optional<json::object> object = json::parse(arguments, 64).value().as_object();
    auto read = read_call<Args, Resume>(std::move(object), kToolName);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().text());
    if (!read.ok()) return {};
    const auto client = testing::client_for(standin());
    auto outcome = testing::run(
        find_blocks(std::move(read).value(), Services{client, store, std::move(clock), false}));
    EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text());
    if (!outcome.ok()) return {};
    const auto text = [&](std::size_t i) { return outcome->content.at(i).text; };
    return {json::parse(text(0), 64).value().as_array(),
            json::parse(text(1), 64).value().at("meta").as_object()};
  }

  std::string cursor_call(const Page& page) {
    return R"({"cursor":")" + std::string(page.meta.at("nextCursor").as_string()) + R"("})";
  }

  // The questions Logseq was asked since the last look: the query texts' first words.
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    for (const json::value& request : standin().requests()) {
      const std::string_view query = request.at("args").at(0).as_string();
      out.emplace_back(query.substr(0, query.find(" :")));
    }
    return out;
  }
};

TEST_F(FindBlocksCall, AnExpiredListingIsSearchedAgainWithTheStoredPeriod) {
  // Entries live no time at all here, so the cursor always finds its listing gone.
  snapshots::Snapshots store(1, snapshots::Settings{16, 32u << 20, 8u << 20, 0s});
  asked();
  const Page first =
      call(R"({"last_n":3,"limit":2,"page":"Jan 2nd, 2025"})", store, clock_at(2025, 1, 4));
  EXPECT_EQ(first.hits.size(), 2u);
  EXPECT_EQ(first.meta.at("totals").at("matches"), 3);
  ASSERT_TRUE(first.meta.contains("nextCursor"));
  const std::size_t first_questions = asked().size();
  EXPECT_GE(first_questions, 2u);  // the page resolved, then the search

  // A week later the stored days still hold: the same three blocks, the third one next.
  const Page next = call(cursor_call(first), store, clock_at(2025, 1, 11));
  EXPECT_EQ(asked().size(), first_questions);  // everything again, nothing more
  ASSERT_EQ(next.hits.size(), 1u);
  EXPECT_EQ(next.meta.at("totals").at("matches"), 3);
  EXPECT_EQ(json::write(next.meta.at("warnings")), "[]");
  EXPECT_FALSE(next.meta.contains("resolvedFrom"));
  for (const json::value& hit : first.hits) EXPECT_NE(hit.at("uuid"), next.hits[0].at("uuid"));
}

TEST_F(FindBlocksCall, AListingInTheStoreIsReadWithoutAQuestion) {
  snapshots::Snapshots store(1);
  const Page first = call(R"({"text":"e","limit":1})", store, clock_at(2025, 1, 4));
  asked();
  const Page next = call(cursor_call(first), store, clock_at(2025, 1, 4));
  EXPECT_EQ(asked(), std::vector<std::string>{});
  EXPECT_EQ(next.hits.size(), 1u);
  EXPECT_NE(next.hits[0].at("uuid"), first.hits[0].at("uuid"));
}

// A search made again with its blocks unchanged keeps the listing the store holds: both cursors
// read that one. Blocks changed in between make a listing of its own, which a cursor of the
// changed search reads, while a cursor of the first still reads the first.
TEST_F(FindBlocksCall, ASearchMadeAgainIsKeptOnceUntilItsBlocksChange) {
  snapshots::Snapshots store(1);
  const auto kept = [&](const Page& page) {
    const auto cursor = cursor::decode(page.meta.at("nextCursor").as_string(), kToolName).value();
    return store.fetch<Listing>(cursor.snapshot, cursor.args, snapshots::MonotonicClock::now());
  };
  const std::string search = R"({"text":"e","limit":1})";
  const Page first = call(search, store, clock_at(2025, 1, 4));
  const Page again = call(search, store, clock_at(2025, 1, 4));
  ASSERT_NE(kept(first), nullptr);
  EXPECT_EQ(kept(again), kept(first));
  EXPECT_EQ(json::write(call(cursor_call(again), store, clock_at(2025, 1, 4)).hits),
            json::write(call(cursor_call(first), store, clock_at(2025, 1, 4)).hits));

  // The search's own answer, its second newest block now changed.
  asked();
  call(search, store, clock_at(2025, 1, 4));
  const json::array requests = standin().requests();
  ASSERT_EQ(requests.size(), 1u);
  json::object request{{"method", requests[0].at("method")}, {"args", requests[0].at("args")}};
  const auto answer = standin().post("/api", json::write(json::value(std::move(request))));
  ASSERT_TRUE(answer.ok());
  json::array changed = json::parse(answer->body, 64).value().as_array();
  std::ranges::sort(changed, [](const json::value& a, const json::value& b) {
    return a.at(0).at("id").as_int64() > b.at(0).at("id").as_int64();
  });
  changed.at(1).at(0).as_object()["content"] = "e, changed";
  standin().set_fault(json::object{
      {"method", "logseq.DB.datascriptQuery"}, {"answer", "body"}, {"body", std::move(changed)}});
  const Page after_change = call(search, store, clock_at(2025, 1, 4));
  standin().clear_faults();
  ASSERT_NE(kept(after_change), nullptr);
  EXPECT_NE(kept(after_change), kept(first));
  EXPECT_EQ(call(cursor_call(after_change), store, clock_at(2025, 1, 4)).hits.at(0).at("content"),
            "e, changed");
  EXPECT_EQ(json::write(call(cursor_call(first), store, clock_at(2025, 1, 4)).hits),
            json::write(call(cursor_call(again), store, clock_at(2025, 1, 4)).hits));
}

TEST_F(FindBlocksCall, ANameGivenTwiceIsResolvedOnceAndBothGroupsAreNeeded) {
  snapshots::Snapshots store(1);
  asked();
  const Page page = call(R"({"page":"Search Cases","links_to":["search cases ","Bob"]})", store,
                         clock_at(2025, 1, 4));
  // Two names resolved (one query each) and the search; neither page declares an alias, so no
  // alias query is needed.
  const std::vector<std::string> questions = asked();
  EXPECT_EQ(questions.size(), 3u) << json::write(
      json::value(json::array(questions.begin(), questions.end())));
  EXPECT_EQ(json::write(page.hits), "[]");  // no block of the page links to the page itself

  const Page alice =
      call(R"({"links_to":["al","Alice"],"include_context":true})", store, clock_at(2025, 1, 4));
  EXPECT_EQ(json::write(alice.meta.at("resolvedFrom")),
            R"([{"name":"al","matchedBy":"alias","resolvedTo":"Alice"}])");
  EXPECT_EQ(json::write(alice.meta.at("resolvedAliases")), R"({"Alice":["Al","Alice"]})");
  for (const json::value& hit : alice.hits) EXPECT_TRUE(hit.as_object().contains("context"));
}

}  // namespace
}  // namespace quillmap::tools::find_blocks
