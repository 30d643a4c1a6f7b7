/*
 * Follows an outline from LogSeq's raw answer to the texts a caller receives. A JSON answer is
 * read into rows by wire::outline_rows, rows become ordered blocks through outline_of, and a View
 * over a shared Listing cuts those blocks into pages by count and by size, with warnings, totals
 * and a cursor for the next page. The reading and ordering tests go through parse and rows_of;
 * most paging tests build their input with view_of and measure it with fit_of, which also checks
 * that the View's ways of measuring agree.
 */
#include "tools/get_page/outline/mod.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cursor.hpp"
#include "json.hpp"
#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::tools::get_page::outline {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// The rows view the answer's texts: it is kept with them.
struct Read {
  // Filled before the rows are read, and has to live as long as they do: uuid and content in a row
  // point into this value's text.
  json::value answer;
  std::vector<std::optional<wire::OutlineRow>> rows;
};

Read rows_of(std::string_view text) {
  Read read{parse(text), {}};
  // Reads from read.answer, not from a separate parsed value, so that the texts the rows point
  // into are returned together with them.
  auto rows = wire::outline_rows(read.answer);
  EXPECT_TRUE(rows.ok());
  // The result wraps an optional list, hence the two checks before the double dereference. With an
  // error or no list, read.rows stays empty, and the callers' own expectations on the rows then
  // fail.
  if (rows.ok() && *rows) read.rows = std::move(**rows);
  return read;
}

TEST(OutlineRows, ReadsEachRowOrNamesItsFirstProblem) {
  struct Case {
    const char* name;
    const char* answer;
    std::string problem;  // "path: problem", empty when the answer reads
  };
  // In a path the first index is the row and the second the cell, so answer[0][0].uuid is a member
  // of the only cell of the first row. Content may be missing but not null. A missing id is
  // reported on the cell itself, since either of two keys would have done, and a bad id inside a
  // parent is reported on the parent, not on a deeper path.
  const Case cases[] = {
      {"null", "null", ""},
      {"rows of blocks and null cells",
       R"([[{"id":2,"uuid":"a","content":"x","left":{"id":1},"parent":{"id":1},"page":{"id":1}}],[null]])",
       ""},
      {"db/id and a bare parent", R"([[{"db/id":2,"uuid":"a","parent":1}]])", ""},
      {"not a list", "{}", "answer: expected a list, got an object"},
      {"a row that is no list", "[5]", "answer[0]: expected a row, got a number"},
      {"an empty row", "[[]]", "answer[0]: the row has fewer cells than this server reads"},
      {"two cells", R"([[null,null]])", "answer[0]: the row has more cells than this server reads"},
      {"a cell that is text", R"([["a"]])", "answer[0][0]: expected an object, got a string"},
      {"no uuid", R"([[{"id":2}]])", "answer[0][0].uuid: required, but missing"},
      {"no id", R"([[{"uuid":"a"}]])",
       "answer[0][0]: a block needs an id or a db/id, and has neither"},
      {"a null content", R"([[{"id":2,"uuid":"a","content":null}]])",
       "answer[0][0].content: expected a string, got null"},
      {"a fraction for an id", R"([[{"id":2.5,"uuid":"a"}]])",
       "answer[0][0].id: expected a whole number, got a number with a fraction"},
      {"a parent that is text", R"([[{"id":2,"uuid":"a","parent":"p"}]])",
       "answer[0][0].parent: expected a whole number or an object, got a string"},
      {"a parent whose id is text", R"([[{"id":2,"uuid":"a","parent":{"id":"1"}}]])",
       "answer[0][0].parent: a parent's id and db/id must each be a whole number"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // The parsed answer is a temporary that is gone after this statement, so the row texts must
    // not be read below. Only the outcome and the error are looked at.
    const auto rows = wire::outline_rows(parse(c.answer));
    if (c.problem.empty()) {
      ASSERT_TRUE(rows.ok()) << rows.error().path << ": " << rows.error().problem;
      return;
    }
    // Fatal on purpose: the next lines read the error, which is there only when reading failed.
    // The return leaves just this lambda, not the whole test.
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().method, "logseq.DB.datascriptQuery");
    EXPECT_EQ(rows.error().path + ": " + rows.error().problem, c.problem);
  });
}

// Most cells are read in one pass and the others member by member: both give the same row.
TEST(OutlineRows, ReadsEachMemberAlikeInEveryForm) {
  struct Case {
    const char* name;
    const char* cell;
    std::string expected;  // the row's members, as `described` writes them
  };
  // Flattens a row into "id db_id uuid content left:id/db_id parent:bare/id/db_id", with "-" for
  // what is absent. A block with only db/id 2 and uuid a gives "- 2 a - left:- parent:-". One
  // string per row lets a single comparison catch a value that landed in the wrong member.
  const auto described = [](const wire::OutlineRow& row) {
    const auto id = [](std::optional<std::int64_t> v) {
      return v ? std::to_string(*v) : std::string("-");
    };
    std::string out = id(row.id) + " " + id(row.db_id) + " " + std::string(row.uuid) + " " +
                      std::string(row.content.value_or("-")) + " left:";
    // A lone "-" means no left at all, while "1/-" means a left that has an id but no db/id. The
    // parent below keeps the same distinction with three parts, because it may also be a bare
    // number.
    out += row.left ? id(row.left->id) + "/" + id(row.left->db_id) : "-";
    out += " parent:";
    out += row.parent
               ? id(row.parent->bare) + "/" + id(row.parent->id) + "/" + id(row.parent->db_id)
               : "-";
    return out;
  };
  // Pins the less obvious readings too: 2.0 counts as the whole number 2, and of a key given twice
  // the last value wins, so uuid a then b reads as b and id 2 then 3 reads as 3. Unlisted members
  // are skipped wherever they stand.
  const Case cases[] = {
      {"plain", R"({"id":2,"content":"x","left":{"id":1},"parent":{"id":1},"uuid":"a"})",
       "2 - a x left:1/- parent:-/1/-"},
      {"db/id, no content, no links", R"({"db/id":2,"uuid":"a"})", "- 2 a - left:- parent:-"},
      {"a bare parent", R"({"id":2,"uuid":"a","parent":7})", "2 - a - left:- parent:7/-/-"},
      {"references by db/id", R"({"id":2,"uuid":"a","left":{"db/id":3},"parent":{"db/id":4}})",
       "2 - a - left:-/3 parent:-/-/4"},
      {"a reference with more members",
       R"({"id":2,"uuid":"a","parent":{"id":4,"db/id":5,"name":"p"}})",
       "2 - a - left:- parent:-/4/5"},
      {"whole floats", R"({"id":2.0,"uuid":"a","left":{"id":1.0}})", "2 - a - left:1/- parent:-"},
      {"a key given twice", R"({"id":2,"uuid":"a","uuid":"b","id":3})", "3 - b - left:- parent:-"},
      {"other members", R"({"page":{"id":9},"id":2,"uuid":"a","refs":[]})",
       "2 - a - left:- parent:-"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    // The brackets make the cell an answer of one row with one cell. Keeping the whole Read in a
    // local keeps the answer alive while described copies the row's texts.
    const Read read = rows_of(std::string("[[") + c.cell + "]]");
    ASSERT_EQ(read.rows.size(), 1u);
    ASSERT_TRUE(read.rows[0].has_value());
    EXPECT_EQ(described(*read.rows[0]), c.expected);
  });
}

TEST(OutlineOf, OrdersTopLevelBlocksAndCountsTheirDirectChildren) {
  // Page 1: blocks 10 and 11 both claim the page as their left (the smaller id goes first), 12
  // follows 11; 10 has three children, one of which has grandchildren the query never returns;
  // 13's parent is {} and 14 has none, so both are left out; 15 has no content.
  const auto rows = rows_of(R"([
    [{"id":12,"uuid":"c","content":"third\nmore","left":{"id":11},"parent":{"db/id":1}}],
    [{"id":11,"uuid":"b","content":"  \nsecond","left":{"id":1},"parent":1}],
    [{"id":20,"uuid":"x1","parent":{"id":10}}],
    [{"id":10,"uuid":"a","content":"first","left":{"id":1},"parent":{"id":1}}],
    [{"id":21,"uuid":"x2","parent":{"id":10}}],
    [null],
    [{"id":22,"uuid":"x3","parent":10}],
    [{"id":13,"uuid":"d","parent":{}}],
    [{"id":14,"uuid":"e"}],
    [{"id":15,"uuid":"f","left":{"id":12},"parent":{"id":1}}]
  ])");
  json::array written;
  for (const OutlineBlock& block : outline_of(1, rows.rows)) written.push_back(block.to_json());
  // A snippet is one line of the content: "third\nmore" gives "third", a blank first line is
  // passed over to reach "second", and missing content gives an empty snippet, not a missing
  // member.
  EXPECT_EQ(json::write(written), R"([{"uuid":"a","snippet":"first","childCount":3},)"
                                  R"({"uuid":"b","snippet":"second","childCount":0},)"
                                  R"({"uuid":"c","snippet":"third","childCount":0},)"
                                  R"({"uuid":"f","snippet":"","childCount":0}])");
}

// A listing of `n` blocks with uuids "u<i>" and short snippets, seen from `start`.
View view_of(std::size_t n, std::uint64_t start = 0, bool tips = false) {
  auto listing = std::make_shared<Listing>();
  listing->page = "Long";
  for (std::size_t i = 0; i < n; ++i) {
    // Child counts run 0, 1, 2 and repeat, so u1 is the first block with children. The test of the
    // tip relies on that.
    listing->blocks.push_back({"u" + std::to_string(i), "block " + std::to_string(i), i % 3});
  }
  // Filled by position, so the values must follow the order of View's members. The arguments and
  // the snapshot key {5, 9} are expected again, unchanged, in the decoded cursor.
  return View{json::object{{"page", "Long"}, {"detail", "outline"}},
              {5, 9},
              listing,
              start,
              start == 0,
              tips,
              std::nullopt,
              false};
}

// The view's fit; the texts it gives with it, some of them those written as it measured, are
// the texts of the page it fitted, written afresh.
paging::Fit fit_of(const View& view) {
  auto [fit, texts] = view.fitted();
  const auto written = view.texts(fit.count, fit.cut);
  EXPECT_EQ(texts.ok(), written.ok());
  if (texts.ok() && written.ok()) {
    EXPECT_EQ(*texts, *written);
  }
  // fit() alone must settle on the same count as fitted(), which also hands back texts.
  EXPECT_EQ(fit.count, view.fit().count);
  return fit;
}

TEST(OutlinePaging, PagesOfTwoHundredThenTheRestWithoutACursor) {
  struct Case {
    const char* name;
    std::size_t total;
    std::uint64_t start;
    std::uint64_t count;
    std::optional<paging::Cut> cut;
  };
  // Counts are per page, totals for the whole listing. From 200 of 450, 250 blocks remain, so 200
  // are shown and the cut is Limit; from 400 only 50 remain and there is no cut. 201 is the
  // smallest total that needs a second page.
  const Case cases[] = {
      {"first of 450", 450, 0, 200, paging::Cut::Limit},
      {"second of 450", 450, 200, 200, paging::Cut::Limit},
      {"last of 450", 450, 400, 50, std::nullopt},
      {"first of 201", 201, 0, 200, paging::Cut::Limit},
      {"the one left of 201", 201, 200, 1, std::nullopt},
      {"no blocks", 0, 0, 0, std::nullopt},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const paging::Fit fit = fit_of(view_of(c.total, c.start));
    EXPECT_EQ(fit.count, c.count);
    EXPECT_EQ(fit.cut, c.cut);
  });
}

TEST(OutlinePaging, APageCutByItsSizeSaysSoAndResumesAfterItsLastBlock) {
  const View view = view_of(450);
  const json::object page = view.outline(200, paging::Cut::Limit);
  const json::array& warnings = page.at("warnings").as_array();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(json::write(warnings[0]),
            R"({"code":"outline_truncated","message":"Showing 1-200 of 450 top-level blocks.",)"
            R"("howToFetchAll":"Pass nextCursor as cursor, with no other argument, to read the )"
            R"(next page."})");
  EXPECT_EQ(json::write(page.at("totals")), R"({"blocks":450})");
  EXPECT_EQ(page.at("hasMore"), true);
  const auto next = cursor::decode(page.at("nextCursor").as_string(), "logseq_get_page");
  ASSERT_TRUE(next.ok());
  // The position is the zero-based index of the next block, start 0 plus 200 shown, while the
  // warning counts from one and says 1-200. The anchor is the uuid of the last block shown, at
  // index 199.
  EXPECT_EQ(next->position, (cursor::Position{cursor::Position::Index{200}}));
  EXPECT_EQ(next->anchor, cursor::Anchor{std::string("u199")});
  EXPECT_EQ(next->snapshot, (snapshots::SnapshotKey{5, 9}));
  EXPECT_EQ(json::write(next->args), R"({"page":"Long","detail":"outline"})");
}

TEST(OutlinePaging, TheBudgetCutsAtTheLargestPageThatFits) {
  // Two blocks whose uuid makes the whole page exactly 30000 characters fit; one more
  // character and the page shows one block, cut to the budget.
  for (const std::uint64_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    View view = view_of(2);
    // Works on a copy, put into the view before it is changed. As view and test then share it, the
    // longer uuid set below is seen by the next call of size.
    auto listing = std::make_shared<Listing>(*view.listing);
    view.listing = listing;
    const std::uint64_t base = view.size(2);
    // Each added letter makes the page one character longer, so the padding is the distance from
    // the base size to 30000, plus extra. The base must be below 30000, as the subtraction is
    // unsigned.
    listing->blocks[1].uuid += std::string(30000 - base + extra, 'x');
    ASSERT_EQ(view.size(2), 30000 + extra);
    const paging::Fit fit = fit_of(view);
    EXPECT_EQ(fit.count, extra == 0 ? 2u : 1u);
    EXPECT_EQ(fit.cut, extra == 0 ? std::nullopt : std::optional(paging::Cut::Budget));
  }
}

TEST(OutlinePaging, OneBlockOverTheBudgetIsShownAloneWithTheSentenceThatSaysSo) {
  View view = view_of(3);
  auto listing = std::make_shared<Listing>(*view.listing);
  // At 31000 characters the uuid alone exceeds the budget of 30000. A page still shows at least
  // one block, so the count stays 1 and the cut becomes OverBudget instead of Budget.
  listing->blocks[0].uuid = std::string(31000, 'u');
  view.listing = listing;
  const paging::Fit fit = fit_of(view);
  EXPECT_EQ(fit.count, 1u);
  EXPECT_EQ(fit.cut, paging::Cut::OverBudget);
  const json::object page = view.outline(fit.count, fit.cut);
  EXPECT_EQ(page.at("warnings").as_array()[0].at("message").as_string(),
            "Showing 1 of 3 top-level blocks: the result was cut to fit 30000 characters, since a "
            "larger one may be saved to a file by the host instead of shown. Even those are over "
            "that size, whether from the entry or from the result around it: an entry is never "
            "cut inside its text. The last top-level blocks are left out. To read less, read a "
            "block with logseq_get_block and its uuid.");
  // The last remaining block is never measured.
  const View last = view_of(1);
  auto alone = std::make_shared<Listing>(*last.listing);
  alone->blocks[0].uuid = std::string(31000, 'u');
  View last_view = last;
  last_view.listing = alone;
  EXPECT_EQ(fit_of(last_view).cut, std::nullopt);
}

TEST(OutlineTexts, TheTipNamesTheFirstShownBlockWithChildrenAndCountsInTheSize) {
  const View view = view_of(5, 0, true);
  const auto texts = view.texts(5, std::nullopt);
  ASSERT_TRUE(texts.ok());
  ASSERT_EQ(texts->size(), 2u);
  EXPECT_EQ((*texts)[1], R"({"meta":{"tips":["To read a block and its children: logseq_get_block )"
                         R"({\"uuid\":\"u1\",\"include_children\":true}."]}})");
  // The budget covers both texts, the page and the tip, and counts characters, not bytes.
  EXPECT_EQ(view.size(5), text::count_chars((*texts)[0]) + text::count_chars((*texts)[1]));
  // No block shown, no tip.
  const auto empty = view_of(0, 0, true).texts(0, std::nullopt);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty,
            std::vector<std::string>{R"({"page":"Long","blocks":[],"hasMore":false,"warnings":[],)"
                                     R"("totals":{"blocks":0}})"});
}

TEST(OutlineTexts, AnUnavailableOutlineCarriesOnlyItsWarning) {
  View view = view_of(0);
  auto listing = std::make_shared<Listing>(*view.listing);
  listing->unavailable = true;
  view.listing = listing;
  // Set together with unavailable to show that the outline_unavailable warning then stands alone
  // in the list.
  view.stale = true;
  const json::object page = view.outline(0, std::nullopt);
  EXPECT_EQ(json::write(page.at("warnings")),
            R"([{"code":"outline_unavailable","message":"LogSeq returned no answer when looking )"
            R"(up the blocks of this page (possibly no graph open or a re-index in progress), so )"
            R"(the empty outline may not mean the page has no blocks. Retry in a moment, or call )"
            R"(logseq_get_graph to check which graph is open."}])");
}

TEST(OutlineListing, WeighsThirteenTimesTheTextOfItsBlocks) {
  Listing listing;
  // An empty listing weighs 13 times the two characters of "[]". The two blocks below are written
  // in 84 characters, brackets and comma included, which makes 13 * 84 = 1092.
  EXPECT_EQ(listing.weight(), 26u);
  listing.blocks.push_back({"a", "b", 2});
  listing.blocks.push_back({"c", "", 0});
  EXPECT_EQ(listing.weight(), 13u * std::string(R"([{"uuid":"a","snippet":"b","childCount":2},)"
                                                R"({"uuid":"c","snippet":"","childCount":0}])")
                                        .size());
}

}  // namespace
}  // namespace quillmap::tools::get_page::outline
