/*
 * Checks how a listing held in memory becomes the text of one result page, without any Logseq
 * server. The steps follow one path: fit decides how many entries from view.start go on the page
 * and why it stops there, then texts writes the result for that count and cut, and size measures
 * it against the 30000-character budget. Most expected results are compared as written JSON, so
 * the order of members and the exact wording of warnings are part of what is tested.
 */
#include "tools/find_pages/render.hpp"

#include <gtest/gtest.h>

#include "cursor.hpp"
#include "support/table.hpp"
#include "text.hpp"
#include "tools/find_pages/arguments.hpp"

namespace quillmap::tools::find_pages {
namespace {

// Names count up from 100000, so adding order is name order and name(199) is 100199. The max keeps
// resize from cutting the six digits when name_chars is smaller, as the default of 4 is; 250 pads
// each name with x.
std::shared_ptr<Listing> listing_of(std::size_t n, std::size_t name_chars = 4) {
  auto listing = std::make_shared<Listing>();
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = std::to_string(100000 + i);
    name.resize(std::max(name_chars, name.size()), 'x');
    listing->add(name, name);
  }
  return listing;
}

// A listing of entries given as display name and Logseq name.
Listing listing_with(std::initializer_list<std::pair<std::string, std::string>> entries) {
  Listing listing;
  for (const auto& [display, name] : entries) listing.add(display, name);
  return listing;
}

// The key and the stored limit are what the tests expect to find again inside nextCursor. The
// listing is shared, not copied, so a test that changes it afterwards changes what the view shows.
View view_of(std::shared_ptr<const Listing> listing, std::uint64_t page_size = 200) {
  View view;
  view.stored = json::object{{"limit", page_size}};
  view.key = {5, 9};
  view.listing = std::move(listing);
  view.page_size = page_size;
  return view;
}

// Takes the real path, fit and then texts with its count and cut, and parses the first text only;
// a tip, if there is one, is a text of its own after it.
json::object first_object(const View& view) {
  const PageFit page = fit(view);
  const auto texts = view.texts(page.count, page.cut);
  EXPECT_TRUE(texts.ok());
  return json::parse(texts->front(), 16).value().as_object();
}

std::string warnings_of(const json::object& result) {
  const json::value* warnings = result.if_contains("warnings");
  return warnings ? json::write(*warnings) : "none";
}

constexpr const char* kNext =
    "Pass nextCursor as cursor, with no other argument, to read the next page.";

TEST(ResultPage, PagesOfThePageSize) {
  auto listing = listing_of(950);
  listing->answers = std::vector<Answer>{Answer{"x", std::nullopt, {}, std::nullopt, {}}};
  View view = view_of(listing);
  json::object first = first_object(view);
  EXPECT_EQ(json::write(first["names"]), R"([{"name":"x","page":null}])");
  EXPECT_EQ(first["total"], 950);
  EXPECT_EQ(first["hasMore"], true);
  EXPECT_EQ(first["pages"].as_array().size(), 200u);
  // On the first page the hint also offers the total, 950, as a limit. The later page below drops
  // that part and keeps only the cursor advice.
  EXPECT_EQ(
      warnings_of(first),
      std::string(
          R"([{"code":"pages_truncated","message":"Showing 1-200 of 950 pages.","howToFetchAll":")") +
          kNext +
          R"( Or set limit to 950 for a larger page (a result holds at most 30000 characters)."}])");
  const auto next = cursor::decode(first["nextCursor"].as_string(), kTool);
  ASSERT_TRUE(next.ok());
  // The position is the zero-based index of the next entry, 200, while the anchor is the name of
  // the last one shown, at 199. The anchor lets a list that was read anew be resumed by name when
  // indexes have moved.
  EXPECT_EQ(next->position, (cursor::Position{cursor::Position::Index{200}}));
  EXPECT_EQ(next->anchor, (cursor::Anchor{std::string(listing->name(199))}));
  EXPECT_EQ(next->snapshot, (snapshots::SnapshotKey{5, 9}));
  EXPECT_EQ(json::write(next->args), R"({"limit":200})");
  // Keys in their order: names, total, the paging state, pages.
  std::vector<std::string> keys;
  for (const auto& member : first) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"names", "total", "hasMore", "nextCursor", "warnings",
                                            "pages"}));

  // Moving start alone is not enough: first_page is what keeps the names answers and the limit
  // hint out of a later page.
  view.start = 200;
  view.first_page = false;
  json::object second = first_object(view);
  EXPECT_FALSE(second.contains("names"));
  EXPECT_EQ(
      warnings_of(second),
      std::string(
          R"([{"code":"pages_truncated","message":"Showing 201-400 of 950 pages.","howToFetchAll":")") +
          kNext + R"("}])");

  view.start = 800;
  // From 800 only 150 entries are left, under the page size of 200, so the list ends here. The
  // first 30 characters show pages straight after total, with no hasMore, nextCursor or warnings
  // in between.
  json::object last = first_object(view);
  EXPECT_EQ(json::write(last).substr(0, 30), R"({"total":950,"pages":[{"name":)");
}

// An entry takes 18 characters with its comma, so 1000 of them need about 18000 and the page size
// does the cutting, not the budget. Even on this first page no larger limit is offered.
TEST(ResultPage, NoHintAtTheLargestPage) {
  View view = view_of(listing_of(2500), 1000);
  EXPECT_EQ(
      warnings_of(first_object(view)),
      std::string(
          R"([{"code":"pages_truncated","message":"Showing 1-1000 of 2500 pages.","howToFetchAll":")") +
          kNext + R"("}])");
}

// Although 40 pages remain, hasMore is false and there is no cursor, since a next page with the
// same limit would be empty too. The names member is there because answers is set, if only to an
// empty list.
TEST(ResultPage, LimitZeroShowsNoPage) {
  auto listing = listing_of(40);
  listing->answers = std::vector<Answer>{};
  const json::object result = first_object(view_of(listing, 0));
  EXPECT_EQ(
      json::write(result),
      R"({"names":[],"total":40,"hasMore":false,"warnings":[{"code":"pages_truncated","message":"Showing 0 of 40 pages. limit is 0, so no page is returned.","howToFetchAll":"Set limit to 40 for a larger page (a result holds at most 30000 characters)."}],"pages":[]})");
}

TEST(ResultPage, EmptyListing) {
  EXPECT_EQ(json::write(first_object(view_of(listing_of(0)))), R"({"total":0,"pages":[]})");
  auto unavailable = listing_of(0);
  unavailable->unavailable = meta::Warning{"pages_unavailable", "none listed", std::nullopt};
  View view = view_of(unavailable);
  // Both conditions for a tip are met, yet a single text is expected below: an empty listing has
  // no first entry to open.
  view.tips = view.filters_given = true;
  const PageFit page = fit(view);
  const auto texts = view.texts(page.count, page.cut);
  ASSERT_EQ(texts->size(), 1u);
  EXPECT_EQ(
      texts->front(),
      R"({"total":0,"hasMore":false,"warnings":[{"code":"pages_unavailable","message":"none listed"}],"pages":[]})");
}

TEST(ResultPage, CutToTheBudget) {
  // 250-character names: about 118 of them fill 30000 characters.
  View view = view_of(listing_of(950, 250));
  const PageFit page = fit(view);
  EXPECT_EQ(page.cut, Cut::Budget);
  // The two checks together pin the count as the largest that fits: this many entries stay within
  // the budget and one more goes over it.
  EXPECT_LE(view.size(page.count), 30000u);
  EXPECT_GT(view.size(page.count + 1), 30000u);
  const json::object result = first_object(view);
  EXPECT_EQ(
      warnings_of(result),
      R"([{"code":"result_size_truncated","message":"Showing 1-)" + std::to_string(page.count) +
          R"( of 950 pages: the result was cut to fit 30000 characters, since a larger one may be saved to a file by the host instead of shown. The last pages in name order are left out. Narrow text, names or property to see the rest.","howToFetchAll":")" +
          kNext + R"("}])");
  // The next page starts at the first entry left out, so the index follows the count that fitted
  // and not the page size of 200.
  EXPECT_EQ(cursor::decode(result.at("nextCursor").as_string(), kTool)->position,
            (cursor::Position{cursor::Position::Index{page.count}}));
}

TEST(ResultPage, ExactlyTheBudgetFits) {
  // Two entries whose result is 30000 characters, then 30001.
  const std::size_t base = text::count_chars(R"({"total":2,"pages":[{"name":"b"},{"name":""}]})");
  // The base text is 46 characters with an empty second name, so a name of 29954 brings the result
  // to exactly 30000 and both entries fit. One character more makes 30001, and only the entry b is
  // kept.
  for (const std::size_t extra : {0, 1}) {
    auto listing = std::make_shared<Listing>(
        listing_with({{"b", "b"}, {std::string(30000 - base + extra, 'c'), "c"}}));
    const View view = view_of(listing);
    const PageFit page = fit(view);
    EXPECT_EQ(view.size(2), 30000 + extra);
    EXPECT_EQ(page.count, extra == 0 ? 2u : 1u);
    EXPECT_EQ(page.cut, extra == 0 ? Cut::End : Cut::Budget);
  }
}

TEST(ResultPage, OneEntryOverTheBudget) {
  auto listing =
      std::make_shared<Listing>(listing_with({{std::string(40000, 'a'), "a"}, {"b", "b"}}));
  View view = view_of(listing);
  PageFit page = fit(view);
  // A page takes one entry even when that entry alone breaks the budget. With a count of 0 the
  // next cursor would point at the same entry again and paging would never move on.
  EXPECT_EQ(page.count, 1u);
  EXPECT_EQ(page.cut, Cut::OneOverBudget);
  const json::object result = first_object(view);
  EXPECT_EQ(
      result.at("warnings").as_array()[0].as_object().at("message"),
      "Showing 1 of 2 pages: the result was cut to fit 30000 characters, since a larger one "
      "may be saved to a file by the host instead of shown. Even those are over that size, "
      "whether from the entry or from the result around it: an entry is never cut inside its "
      "text. The last pages in name order are left out. Narrow text, names or property to see "
      "the rest.");
  // The last entry alone is shown whatever its size, without a warning.
  *listing = listing_with({{"b", "a"}, {std::string(40000, 'a'), "b"}});
  // The view sees the new listing because it shares the object. From index 1 the long entry is the
  // last one, so nothing is left out after it and the cut is End, not OneOverBudget.
  view.start = 1;
  page = fit(view);
  EXPECT_EQ(page.count, 1u);
  EXPECT_EQ(page.cut, Cut::End);
  EXPECT_FALSE(first_object(view).contains("warnings"));
}

TEST(ResultPage, StaleLastPage) {
  View view = view_of(listing_of(10));
  view.start = 5;
  view.first_page = false;
  view.stale = true;
  const json::object result = first_object(view);
  // A last page normally leaves hasMore out; here the stale warning brings it in, as false, while
  // nextCursor stays absent.
  EXPECT_EQ(result.at("hasMore"), false);
  EXPECT_FALSE(result.contains("nextCursor"));
  EXPECT_EQ(
      warnings_of(result),
      R"([{"code":"cursor_stale","message":"The pages changed since the page before was read: the last one it showed is no longer where it was. This page resumes right after it, so none is repeated, but any that came before it since are not shown. Call again without the cursor for a fresh list."}])");
}

TEST(ResultPage, TipOpensTheFirstShownEntry) {
  struct Case {
    const char* name;
    bool tips;
    bool filters;
    std::string first;
    std::optional<std::string> tip;
  };
  // A tip needs tips turned on, filters given and a first name that is not blank. The first row
  // also shows that the name goes into the tip with its spaces, exactly as listed.
  const Case cases[] = {
      {"filters and tips", true, true, " Alpha ",
       R"({"meta":{"tips":["To open the first match: logseq_get_page {\"page\":\" Alpha \",\"detail\":\"full\"}."]}})"},
      {"no filters: plain name order", true, false, "Alpha", std::nullopt},
      {"tips off", false, true, "Alpha", std::nullopt},
      {"a blank first name", true, true, " ", std::nullopt},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto listing = std::make_shared<Listing>(listing_with({{c.first, "alpha"}}));
    // The answer points at another page, Zed, so a tip built from the answers instead of the first
    // listed entry would fail the comparison.
    listing->answers = std::vector<Answer>{Answer{"z", std::string("Zed"), {}, std::nullopt, {}}};
    View view = view_of(listing);
    view.tips = c.tips;
    view.filters_given = c.filters;
    const auto texts = view.texts(1, Cut::End);
    ASSERT_EQ(texts->size(), c.tip ? 2u : 1u);
    if (c.tip) {
      EXPECT_EQ(texts->back(), *c.tip);
    }
    // Each probe measures what is sent, the tip included.
    std::size_t chars = 0;
    for (const std::string& t : *texts) chars += text::count_chars(t);
    EXPECT_EQ(view.size(1), chars);
  });
}

}  // namespace
}  // namespace quillmap::tools::find_pages
