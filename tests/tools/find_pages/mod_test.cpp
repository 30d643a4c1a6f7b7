#include "tools/find_pages/mod.hpp"

#include <gtest/gtest.h>

#include "cursor.hpp"
#include "support/logseq.hpp"
#include "support/run.hpp"
#include "support/standin.hpp"
#include "tools/find_pages/arguments.hpp"
#include "tools/find_pages/listing.hpp"

namespace quillmap::tools::find_pages {
namespace {

// A call as the server makes it: through the tool's row of the table, its front included.
tool::Outcome run_call(json::object arguments, const client::LogseqClient& client,
                       snapshots::Snapshots& store, bool tips) {
  const tools::Entry row = tools::bind<find_pages>(definition());
  return testing::run(row.run(std::string(kTool), std::move(arguments),
                              tools::Services{client, store, dates::Clock{}, tips}));
}

// SetUp and TearDown both clear the faults, so a page list served by one test can't answer the
// requests of another.
class FindPagesCall : public testing::StandinSuite {
 protected:
  void SetUp() override {
    StandinSuite::SetUp();
    QM_REQUIRE_STANDIN(standin());
    standin().clear_faults();
    // The result is dropped on purpose: reading the requests empties the record, so each test
    // starts counting from zero.
    standin().requests();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp failed or skipped the test, so the kind of server
    // is checked again before its faults are touched.
    if (!standin().is_real_logseq()) standin().clear_faults();
  }

  // getAllPages answers these pages, with files, named "p" and a number.
  void serve(const std::vector<std::string>& names) {
    json::array pages;
    std::int64_t id = 1;
    for (const std::string& name : names) {
      pages.push_back(
          json::object{{"id", id++}, {"name", name}, {"file", json::object{{"id", 1}}}});
    }
    // The whole answer body is replaced. A later serve takes the place of an earlier one, which is
    // how tests change the pages between two calls.
    standin().set_fault(json::object{
        {"method", "logseq.Editor.getAllPages"}, {"answer", "body"}, {"body", std::move(pages)}});
  }

  // One call; its first text parsed, or the error text.
  json::object call(snapshots::Snapshots& store, json::object arguments) {
    // The client is new for each call, so only the store carries a listing from one call to the
    // next.
    const client::LogseqClient client = testing::client_for(standin());
    auto outcome = run_call(std::move(arguments), client, store, false);
    EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text());
    // An ASSERT can't be used in a function that returns a value, so a failed call is recorded
    // above and its error text is handed back as an object.
    if (!outcome.ok()) return json::object{{"error", outcome.error().text()}};
    return json::parse(outcome->content.front().text, 16).value().as_object();
  }

  // Counts the list requests made since the last count, because reading them empties the record: 1
  // after a call that reads the list, then 0 after one served from the store. Requests of several
  // calls add up if none is counted in between.
  std::size_t page_list_requests() {
    std::size_t n = 0;
    for (const json::value& request : standin().requests()) {
      if (request.at("method") == "logseq.Editor.getAllPages") ++n;
    }
    return n;
  }

  static std::vector<std::string> shown(const json::object& result) {
    std::vector<std::string> names;
    for (const json::value& page : result.at("pages").as_array()) {
      names.emplace_back(page.at("name").as_string());
    }
    return names;
  }

  // Names for the half-open range from..to. Adding 1000 gives the numbers below 9000 the same
  // width, so name order is number order: numbered(4, 8) is p1004 to p1007.
  static std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> names;
    for (int i = from; i < to; ++i) names.push_back("p" + std::to_string(1000 + i));
    return names;
  }
};

TEST_F(FindPagesCall, OneLogseqCallForTheFirstPageNoneForTheNext) {
  serve(numbered(0, 1000));
  snapshots::Snapshots store(1);
  json::object page = call(store, {{"limit", 200}});
  EXPECT_EQ(page_list_requests(), 1u);
  std::vector<std::string> seen = shown(page);
  int pages = 1;
  while (page.contains("nextCursor")) {
    // The cursor goes alone; the limit of 200 comes from the arguments it holds, so 1000 pages
    // take 5 calls. The last result has no nextCursor, which ends the loop.
    page = call(store, {{"cursor", page.at("nextCursor")}});
    EXPECT_EQ(page_list_requests(), 0u);
    const auto more = shown(page);
    seen.insert(seen.end(), more.begin(), more.end());
    ++pages;
  }
  EXPECT_EQ(pages, 5);
  EXPECT_EQ(seen, numbered(0, 1000));
  EXPECT_FALSE(page.contains("warnings"));
}

// With a limit of 4 over ten names, the first cursor points at index 4 and its anchor is p1003,
// the last name shown. Each later step sends that same cursor against a different list.
TEST_F(FindPagesCall, ExpiredSnapshotIsReadAgainAndResumedAfterTheAnchor) {
  // A lifetime of zero: every listing has expired by the time a cursor comes back.
  snapshots::Snapshots store(1, snapshots::Settings{.ttl = std::chrono::seconds(0)});
  serve(numbered(0, 10));
  const json::object first = call(store, {{"limit", 4}});
  EXPECT_EQ(page_list_requests(), 1u);

  // Unchanged: the next page starts where the cursor says, without a warning.
  const json::object same = call(store, {{"cursor", first.at("nextCursor")}});
  EXPECT_EQ(page_list_requests(), 1u);
  EXPECT_EQ(shown(same), numbered(4, 8));
  // The one warning is the paging notice, since p1008 and p1009 still follow; a changed list would
  // add cursor_stale.
  EXPECT_EQ(same.at("warnings").as_array().size(), 1u);
  const auto key = [](const json::object& page) {
    return cursor::decode(page.at("nextCursor").as_string(), kTool)->snapshot.n;
  };
  EXPECT_GT(key(same), key(first));  // a fresh read keeps its listing under a new key

  // Two pages added before the anchor: the page resumes right after it, none repeated.
  std::vector<std::string> grown = {"p0990", "p0991"};
  for (const std::string& name : numbered(0, 10)) grown.push_back(name);
  serve(grown);
  // The two new names move p1003 from index 3 to 5, so the page has to start at index 6. Starting
  // at the cursor's own index 4 would show p1002 and p1003 twice.
  const json::object moved = call(store, {{"cursor", first.at("nextCursor")}});
  EXPECT_EQ(shown(moved), numbered(4, 8));
  EXPECT_EQ(moved.at("warnings").as_array()[0].at("code"), "cursor_stale");

  // The anchor page itself is gone: the page resumes where it sorted.
  serve({"p1000", "p1001", "p1002", "p1004", "p1005"});
  // Without p1003, its place in name order is just before p1004, now at index 3. Going by index 4
  // would skip p1004.
  const json::object gone = call(store, {{"cursor", first.at("nextCursor")}});
  EXPECT_EQ(shown(gone), (std::vector<std::string>{"p1004", "p1005"}));
  EXPECT_EQ(
      json::write(gone.at("warnings")),
      R"([{"code":"cursor_stale","message":"The pages changed since the page before was read: the last one it showed is no longer where it was. This page resumes right after it, so none is repeated, but any that came before it since are not shown. Call again without the cursor for a fresh list."}])");
  EXPECT_EQ(gone.at("hasMore"), false);
}

// A listing read again unchanged keeps the one the store holds, which the cursors of both calls
// then read; pages changed in between make a listing of their own.
TEST_F(FindPagesCall, AListingReadAgainIsKeptOnceUntilItsPagesChange) {
  serve(numbered(0, 10));
  snapshots::Snapshots store(1);
  // Looks up the listing a cursor refers to, by its key and arguments. The results are compared as
  // pointers, so equal means the very same listing, not one with equal content.
  const auto kept = [&](const json::object& page) {
    const auto cursor = cursor::decode(page.at("nextCursor").as_string(), kTool).value();
    return store.fetch<Listing>(cursor.snapshot, cursor.args, snapshots::MonotonicClock::now());
  };
  const json::object first = call(store, {{"limit", 4}});
  const json::object again = call(store, {{"limit", 4}});
  // Checked first, because two lookups that both find nothing would compare equal below.
  ASSERT_NE(kept(first), nullptr);
  EXPECT_EQ(kept(again), kept(first));

  std::vector<std::string> renamed = numbered(0, 10);
  // Index 6 lies outside the first page of 4, so the first results look alike before and after;
  // only a comparison of the whole list can tell them apart.
  renamed[6] = "p1006 renamed";
  serve(renamed);
  const json::object changed = call(store, {{"limit", 4}});
  ASSERT_NE(kept(changed), nullptr);
  EXPECT_NE(kept(changed), kept(first));
  EXPECT_EQ(shown(call(store, {{"cursor", changed.at("nextCursor")}})),
            (std::vector<std::string>{"p1004", "p1005", "p1006 renamed", "p1007"}));
  // The older listing is still held beside the changed one, so its cursor goes on showing p1006
  // under its old name.
  EXPECT_EQ(shown(call(store, {{"cursor", again.at("nextCursor")}})), numbered(4, 8));
}

TEST_F(FindPagesCall, ListingOverTheEntryLimitIsNotKept) {
  // 20 000 names of 40 characters: over 8 MiB at 13 times its compact JSON.
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) {
    std::string name = "p" + std::to_string(100000 + i);
    // The number comes first and the padding after it, so names stay distinct and in order.
    name.resize(40, 'x');
    names.push_back(name);
  }
  serve(names);
  snapshots::Snapshots store(1);
  const json::object first = call(store, {{"limit", 1000}});
  EXPECT_EQ(page_list_requests(), 1u);
  EXPECT_EQ(store.lock()->entries.size(), 0u);
  // Its cursor still works: the list is read again and the page starts after the anchor.
  const json::object second = call(store, {{"cursor", first.at("nextCursor")}});
  EXPECT_EQ(page_list_requests(), 1u);
  // The size of the first page is read from the result, not taken as 1000: at 52 characters or
  // more for each entry, the 30000-character budget cuts the page well before the limit.
  EXPECT_EQ(shown(second).front(), names[shown(first).size()]);
  EXPECT_EQ(second.at("warnings").as_array().size(), 1u);  // the paged warning only
}

TEST_F(FindPagesCall, CursorRefusals) {
  snapshots::Snapshots store(1);
  const client::LogseqClient client = testing::client_for(standin());
  const auto error_of = [&](json::object arguments) {
    auto outcome = run_call(std::move(arguments), client, store, true);
    return outcome.ok() ? std::string("ok") : outcome.error().text();
  };
  // A well-formed cursor of this tool, but its arguments give a property without a value, and
  // those two go together. It decodes, and is refused for what it holds.
  const std::string token =
      cursor::encode(cursor::Cursor{1,
                                    std::string(kTool),
                                    json::object{{"property", "type"}, {"limit", 5}},
                                    {cursor::Position::Index{5}},
                                    {std::string("a")},
                                    {1, 1}});
  EXPECT_EQ(error_of({{"cursor", token}}),
            cursor::invalid(token, kTool, "its arguments are not a search this tool makes").text());
  // A null argument counts as left out, so the refusal is still about the cursor itself.
  EXPECT_EQ(error_of({{"cursor", token}, {"text", nullptr}}),
            cursor::invalid(token, kTool, "its arguments are not a search this tool makes").text());
  // An empty string does count as given, unlike null. Text is named here although limit is given
  // as well: one refusal reports one parameter.
  EXPECT_EQ(error_of({{"cursor", token}, {"text", ""}, {"limit", 50}}),
            "Invalid parameter 'text': \"\"\n\nExpected: left out when cursor is given: the cursor "
            "holds the arguments of the call that made it, so text can't change\nExample: cursor: "
            "\"<nextCursor>\"");
  EXPECT_EQ(error_of({{"limit", 50}, {"cursor", token}}),
            "Invalid parameter 'limit': 50\n\nExpected: left out when cursor is given: the cursor "
            "holds the arguments of the call that made it, so limit can't change\nExample: cursor: "
            "\"<nextCursor>\"");
  EXPECT_EQ(
      error_of({{"property", "type"}}),
      "Invalid parameter 'value': missing\n\nExpected: the value to match (property and value "
      "go together)\nExample: value: \"active\"");
  // Every call above was refused before the page list was asked for.
  EXPECT_EQ(page_list_requests(), 0u);
}

}  // namespace
}  // namespace quillmap::tools::find_pages
