/*
 * Checks what a search call finally returns: how many hits fit into 30000 characters, and what the
 * answer then says about the cut, the next page, warnings and tips. Most tests fill in a View with
 * view_of, let fit choose a hit count and the reason the page ends, and pass both to view.texts,
 * which gives the array of hits first and the meta object second. No graph is asked; the remaining
 * tests cover the answer to a failed search and the shape of single hits.
 */
#include "tools/find_blocks/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor.hpp"
#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::tools::find_blocks {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// A view over `total` hits with ids total..1, the window from `start`, each hit `content` long.
View view_of(std::uint64_t total, std::uint64_t start, std::uint64_t page_size,
             std::size_t content = 10) {
  View view;
  view.total = total;
  view.start = start;
  view.page_size = page_size;
  view.stored_arguments = json::object{{"text", "x"}};
  view.snapshot_key = {1, 2};
  view.text = "x";
  // Stops at the page size or at the last hit, whichever comes first: view_of(250, 200, 100) makes
  // 50 hits, with ids 50 down to 1.
  for (std::uint64_t i = start; i < total && i < start + page_size; ++i) {
    const auto id = static_cast<std::int64_t>(total - i);
    view.page_hits.push_back(
        json::object{{"uuid", std::to_string(id)}, {"content", std::string(content, 'a')}});
    // Entry n of ids belongs to entry n of page_hits; the cursor's anchor is checked against these
    // ids.
    view.ids.push_back(id);
  }
  return view;
}

// Count and cut must come from fit on this same view, as the meta text describes exactly that
// page.
json::object meta_of(const View& view, PageFit page) {
  const std::vector<std::string> texts = view.texts(page.count, page.cut);
  return parse(texts[1]).at("meta").as_object();
}

TEST(FindBlocksPage, PagesOfAListLongerThanTheLimit) {
  View first = view_of(250, 0, 100);
  PageFit page = fit(first);
  EXPECT_EQ(page.count, 100u);
  EXPECT_EQ(page.cut, Cut::PageSize);
  json::object meta = meta_of(first, page);
  EXPECT_EQ(
      json::write(meta.at("warnings")),
      R"([{"code":"results_truncated","message":"Showing 1-100 of 250 matching blocks.","howToFetchAll":"Pass nextCursor as cursor, with no other argument, to read the next page. Or set limit to 250 for a larger page (a result holds at most 30000 characters)."}])");
  EXPECT_EQ(meta.at("hasMore"), true);
  auto next = cursor::decode(meta.at("nextCursor").as_string(), kToolName);
  ASSERT_TRUE(next.ok());
  // The position is the index of the next hit to show, and the anchor is the id of the last one
  // shown: index 99 of 250 has id 250 - 99 = 151.
  EXPECT_EQ(next->position, (cursor::Position{cursor::Position::Index{100}}));
  EXPECT_EQ(next->anchor, (cursor::Anchor{std::int64_t{151}}));

  View second = view_of(250, 100, 100);
  // On a later page the advice to raise limit is gone, since a cursor is passed with no other
  // argument, and the name resolution noted on the next line is not repeated.
  second.first_call = false;
  second.notes.resolved_from.push_back({"pa", resolve::MatchKind::Alias, "Project Atlas"});
  meta = meta_of(second, fit(second));
  EXPECT_EQ(meta.at("warnings").at(0).at("message"), "Showing 101-200 of 250 matching blocks.");
  EXPECT_EQ(meta.at("warnings").at(0).at("howToFetchAll"),
            "Pass nextCursor as cursor, with no other argument, to read the next page.");
  EXPECT_FALSE(meta.contains("resolvedFrom"));

  // The last page is shorter than the page size yet ends the list, so it carries neither a cursor
  // nor a warning.
  View third = view_of(250, 200, 100);
  third.first_call = false;
  page = fit(third);
  EXPECT_EQ(page.count, 50u);
  EXPECT_EQ(page.cut, Cut::End);
  EXPECT_EQ(json::write(meta_of(third, page)),
            R"({"hasMore":false,"warnings":[],"totals":{"matches":250}})");
}

// Seven blocks match, but hasMore is false and there is no cursor, because a page of zero hits
// could not advance. Tips are switched on, and still none is given.
TEST(FindBlocksPage, LimitZeroShowsNothingAndSaysHowToSeeMore) {
  View view = view_of(7, 0, 0);
  view.tips_on = true;
  const PageFit page = fit(view);
  EXPECT_EQ(page.count, 0u);
  EXPECT_EQ(page.cut, Cut::PageSize);
  const std::vector<std::string> texts = view.texts(page.count, page.cut);
  EXPECT_EQ(texts[0], "[]");
  EXPECT_EQ(
      texts[1],
      R"({"meta":{"hasMore":false,"warnings":[{"code":"results_truncated","message":"Showing 0 of 7 matching blocks. limit is 0, so no hit is returned.","howToFetchAll":"Set limit to 7 for a larger page (a result holds at most 30000 characters)."}],"totals":{"matches":7}}})");
}

TEST(FindBlocksPage, CutToTheBudget) {
  // All 40 hits are within the page size of 100, so only the budget can cut here. At most 12 could
  // fit: 13 contents alone are 13 * 2400 = 31200 characters.
  View view = view_of(40, 0, 100, 2400);
  view.include_context = true;
  PageFit page = fit(view);
  EXPECT_EQ(page.cut, Cut::Budget);
  EXPECT_GE(view.size(page.count), 1u);
  EXPECT_LE(view.size(page.count), 30000u);
  // Together with the check above, this proves the count is the largest that fits, not merely one
  // that does.
  EXPECT_GT(view.size(page.count + 1), 30000u);
  const std::string message =
      meta_of(view, page).at("warnings").at(0).at("message").as_string().c_str();
  // The count is taken from the page, so the expectation does not depend on the exact length of
  // the meta text. The closing sentence about include_context belongs to the setting made above.
  EXPECT_EQ(message, "Showing 1-" + std::to_string(page.count) +
                         " of 40 matching blocks: the result was cut to fit 30000 characters, "
                         "since a larger one may be saved to a file by the host instead of "
                         "shown. The oldest matches are the ones left out (newest first). Narrow "
                         "the filters to read fewer. include_context: false makes each hit "
                         "smaller.");

  // A first hit larger than the whole budget is still shown, so that the cursor can move past it,
  // to index 1.
  View huge = view_of(3, 0, 100, 40000);
  page = fit(huge);
  EXPECT_EQ(page.count, 1u);
  EXPECT_EQ(page.cut, Cut::OneOverBudget);
  json::object meta = meta_of(huge, page);
  EXPECT_NE(std::string(meta.at("warnings").at(0).at("message").as_string().c_str())
                .find(" Even those are over that size"),
            std::string::npos);
  EXPECT_EQ(cursor::decode(meta.at("nextCursor").as_string(), kToolName)->position,
            (cursor::Position{cursor::Position::Index{1}}));

  // The same oversized hit with nothing after it is the plain end of the list: nothing was left
  // out, so there is no warning.
  View alone = view_of(1, 0, 100, 40000);
  page = fit(alone);
  EXPECT_EQ(page.cut, Cut::End);
  EXPECT_EQ(json::write(meta_of(alone, page).at("warnings")), "[]");
}

TEST(FindBlocksPage, ExactlyTheBudgetFits) {
  // Two hits whose texts together are 30000 characters fit; one more character does not.
  for (const std::uint64_t extra : {0u, 1u}) {
    View view = view_of(2, 0, 100, 10);
    const std::uint64_t base = view.size(2);
    // Each added letter costs one character in JSON, so the size lands on 30000 + extra: with a
    // base of 200, grow would be 29800 or 29801. The base has to stay below 30000, or the unsigned
    // subtraction would wrap.
    const std::size_t grow = 30000 - base + extra;
    // The first hit is the one that grows; when both no longer fit, it is kept by itself.
    view.page_hits[0].as_object()["content"] = std::string(10 + grow, 'a');
    EXPECT_EQ(fit(view).count, extra == 0 ? 2u : 1u) << extra;
  }
}

// The size a page is fitted by is counted without writing the hits: it must be the characters of
// the texts written, whatever the hits hold and however the page ends.
TEST(FindBlocksPage, SizeCountsTheTextsWritten) {
  // Six hits with a window of five leave one over, so even the full window ends in a cut, by page
  // size; smaller counts are written as cut by the budget.
  View view = view_of(6, 0, 5);
  view.tips_on = true;
  // Strings whose JSON form is longer than they are (a quote becomes two characters, the control
  // character six), along with letters that take several bytes in UTF-8.
  view.page_hits[1].as_object()["content"] = "quote \" back \\ tab \t é 😀 \x01";
  // A nested object adds keys, a fraction and a null, whose written lengths must be counted too.
  view.page_hits[2].as_object()["context"] = json::object{{"tags", json::array{"ü", 2.5, nullptr}}};
  for (std::uint64_t n = 0; n <= 5; ++n) {
    SCOPED_TRACE(n);
    // The budget covers both texts together, so their lengths are added up.
    std::uint64_t chars = 0;
    for (const std::string& text : view.texts(n, n == 5 ? Cut::PageSize : Cut::Budget)) {
      chars += text::count_chars(text);
    }
    EXPECT_EQ(view.size(n), chars);
  }
}

TEST(FindBlocksPage, WarningsInTheirOrder) {
  // A page from the middle: hits 3 and 4 of 5 are shown and one remains, which brings in the
  // results_truncated warning.
  View view = view_of(5, 2, 2);
  view.first_call = false;
  view.stale = true;
  view.context_unavailable = true;
  // Unlike resolved names, warnings from the notes also appear on later pages, and they come
  // before the others.
  view.notes.warnings.push_back({"alias_set_truncated", "cut", std::nullopt});
  std::vector<std::string> codes;
  const json::object meta = meta_of(view, fit(view));
  for (const json::value& w : meta.at("warnings").as_array()) {
    codes.emplace_back(w.at("code").as_string());
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"alias_set_truncated", "cursor_stale",
                                             "results_truncated", "context_unavailable"}));
}

TEST(FindBlocksPage, Tips) {
  struct Case {
    const char* name;
    std::vector<std::string_view> hits;
    std::string tip;
  };
  const std::string atlas =
      R"(To read the page most results are on: logseq_explore_context {"page":"Atlas"}.)";
  // The page name stands in both places, but only the context says whether the page is a journal.
  const auto on = [](std::string_view page, bool journal) {
    return std::string(R"({"pageName":")") + std::string(page) +
           R"(","context":{"page":{"name":")" + std::string(page) + R"(","isJournal":)" +
           (journal ? "true" : "false") + "}}}";
  };
  const std::string a = on("Atlas", false), j = on("Jan 1st, 2025", true), b = on("Beta", false);
  // In the first case Atlas wins with 3 hits against 5 on the journal page. In the second Atlas
  // and Beta have 2 each, and Atlas comes first. In the third a single tag "x" outweighs two hits
  // on Atlas.
  const Case cases[] = {
      {"non-journal pages first", {a, j, j, a, j, a, j, j}, atlas},
      {"the first met among equals", {j, a, b, b, a}, atlas},
      {"slim hits without context: the topic wins",
       {R"({"pageName":"Atlas"})", R"({"pageName":"Atlas","tags":["x"]})"},
       R"(To read the topic most results mention: logseq_explore_context {"page":"x"}.)"},
      {"slim hits without context or topics",
       {R"({"pageName":"J"})", R"({"pageName":"Atlas"})", R"({"pageName":"Atlas"})"},
       atlas},
      {"full hits without page names",
       {R"({"page":{"id":3}})"},
       "Results carry page ids only. Repeat with slim_results: true to get page names, then "
       "logseq_explore_context on one."},
  };
  testing::for_each_case(cases, [](const Case& c) {
    View view = view_of(c.hits.size(), 0, 100);
    view.tips_on = true;
    // The made-up hits give way to the case's own. The total already equals their number, so no
    // cut gets in the way.
    view.page_hits.clear();
    for (std::string_view hit : c.hits) view.page_hits.push_back(parse(hit));
    const json::object meta = meta_of(view, fit(view));
    // Comparing the whole array also checks that exactly one tip is given.
    EXPECT_EQ(json::write(meta.at("tips")), json::write(json::array{json::value(c.tip)}));
  });
}

TEST(FindBlocksPage, NoMatchTips) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    FilterFlags flags;
    std::string tip;
  };
  // Flags are given by position: the second is the period and the third the page. Their phrases
  // are joined in a fixed order and end in one shared piece of advice. A text of spaces has no
  // first word, so its tip cannot suggest a page search.
  const Case cases[] = {
      {"a page alone",
       std::nullopt,
       {false, false, true, false},
       "No match. A page covers the blocks written on it and on its aliases: loosen a filter."},
      {"a period and a page",
       std::nullopt,
       {false, true, true, false},
       "No match. A period covers journal blocks only, and a page covers the blocks written on "
       "it and on its aliases: loosen a filter."},
      {"all four",
       std::nullopt,
       {true, true, true, true},
       "No match. A property value must equal the stored text, a period covers journal blocks "
       "only, a page covers the blocks written on it and on its aliases, and a link is a "
       "[[link]] or a #tag, not plain words, and every links_to page is needed: loosen a "
       "filter."},
      {"a text: its first word",
       "  alpha beta ",
       {},
       R"(No match. Search is literal (no synonyms): try a shorter or different word, or logseq_find_pages {"text":"alpha"}.)"},
      {"a text of spaces",
       "   ",
       {},
       "No match. Search is literal (no synonyms): try a shorter or different word."},
  };
  testing::for_each_case(cases, [](const Case& c) {
    View view = view_of(0, 0, 100);
    view.tips_on = true;
    // Replaces the "x" set by view_of; without a text the tip speaks of the filters instead of
    // literal search.
    view.text = c.text;
    view.filter_flags = c.flags;
    // With no hits there is nothing to fit, so the count and the end are given directly.
    const std::vector<std::string> texts = view.texts(0, Cut::End);
    EXPECT_EQ(texts[0], "[]");
    EXPECT_EQ(texts[1],
              R"({"meta":{"hasMore":false,"warnings":[],"totals":{"matches":0},"tips":[)" +
                  json::quote(c.tip) + "]}}");
  });
}

// totals stays empty instead of saying 0 matches, since the number is unknown. The description is
// placed in the middle of the warning's sentence, after "blocks that", so it has to read on from
// there.
TEST(FindBlocksPage, SearchLogseqDidNotAnswer) {
  Listing listing;
  listing.description = "contain \"x\"";
  listing.notes.resolved_from.push_back({"pa", resolve::MatchKind::Alias, "Project Atlas"});
  listing.notes.warnings.push_back({"alias_lookup_unavailable", "w", std::nullopt});
  const std::vector<std::string> texts = unavailable_texts(listing, true);
  EXPECT_EQ(texts[0], "[]");
  EXPECT_EQ(
      texts[1],
      R"({"meta":{"resolvedFrom":[{"name":"pa","matchedBy":"alias","resolvedTo":"Project Atlas"}],"hasMore":false,"warnings":[{"code":"alias_lookup_unavailable","message":"w"},{"code":"search_unavailable","message":"LogSeq returned no answer when looking up blocks that contain \"x\" (possibly no graph open or a re-index in progress), so the empty list may not mean nothing matches. Retry in a moment, or call logseq_get_graph to check which graph is open."}],"totals":{}}})");
}

TEST(FindBlocksHits, PagesAndContexts) {
  // Written text is compared, so the order of keys counts as well. The original-name key stays
  // beside its new spelling, while journal-day and created-at are replaced by theirs.
  EXPECT_EQ(
      json::write(pulled_page_to_entity(
          parse(R"({"id":1,"original-name":"A","journal-day":20250101,"created-at":5,"name":"a"})")
              .as_object())),
      R"({"id":1,"name":"a","originalName":"A","original-name":"A","journalDay":20250101,"createdAt":5})");

  const json::object hit =
      parse(R"({"id":9,"uuid":"u","content":"c","page":{"id":1,"original-name":"A"}})").as_object();
  // A context with a page but no references or tags: the slim form leaves the empty lists out, and
  // the full form writes them as [].
  const HitContext empty{parse(R"({"id":1,"name":"a","originalName":"A"})").as_object(), {}, {}};
  EXPECT_EQ(
      json::write(slim_result(hit, empty)),
      R"({"uuid":"u","content":"c","pageName":"A","context":{"page":{"name":"a","originalName":"A"}}})");
  EXPECT_EQ(
      json::write(full_result(hit, empty)),
      R"({"id":9,"uuid":"u","content":"c","page":{"id":1,"original-name":"A"},"context":{"page":{"id":1,"name":"a","originalName":"A"},"references":[],"tags":[]}})");
  // With no context at all the key is missing, and pageName still comes from the hit's own page.
  EXPECT_EQ(json::write(slim_result(hit, std::nullopt)),
            R"({"uuid":"u","content":"c","pageName":"A"})");
}

}  // namespace
}  // namespace quillmap::tools::find_blocks
