#include "tools/get_page/mod.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cursor.hpp"
#include "json.hpp"
#include "support/logseq.hpp"
#include "support/run.hpp"
#include "support/standin.hpp"
#include "support/table.hpp"
#include "text.hpp"
#include "tools/get_page/fetch.hpp"

namespace quillmap::tools::get_page {
namespace {

class GetPageOnSampleGraph : public testing::StandinSuite {
 protected:
  // One call: the result's first text read back as JSON.
  json::object call(snapshots::Snapshots& store, const std::string& arguments) {
    const client::LogseqClient client = testing::client_for(standin());
    auto call = read_call(json::parse(arguments, 64).value().as_object());
    EXPECT_TRUE(call.ok());
    if (!call.ok()) return {};
    auto texts = testing::run(read_page(std::move(call).value(), client, store, false));
    EXPECT_TRUE(texts.ok()) << (texts.ok() ? "" : texts.error().text());
    if (!texts.ok()) return {};
    std::uint64_t chars = 0;
    // The budget covers the texts of a result together, so their lengths are summed, although only
    // the first text is parsed and returned.
    for (const std::string& text : *texts) chars += text::count_chars(text);
    EXPECT_LE(chars, 30000u);
    return json::parse(texts->front(), 256).value().as_object();
  }

  // The methods of the API requests since the last look.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const json::value& request : standin().requests()) {
      out.emplace_back(request.at("method").as_string());
    }
    return out;
  }

  // The answer of a method, straight from the stand-in.
  json::value answer(const std::string& method, const std::string& args) {
    const auto posted =
        standin().post("/api", R"({"method":")" + method + R"(","args":)" + args + "}");
    EXPECT_TRUE(posted.ok());
    return json::parse(posted->body, 256).value();
  }

  // The cursor goes alone, since read_call refuses a page or a detail beside it.
  static std::string next_call(const json::object& page) {
    return R"({"cursor":)" + json::write(page.at("nextCursor")) + "}";
  }
};

// The uuids of the blocks of a page of the full read, depth first.
void collect(const json::value& blocks, std::vector<std::string>& out) {
  if (!blocks.is_array()) return;
  for (const json::value& block : blocks.as_array()) {
    // A block is added before its children, so an index in this list can be compared with a count
    // of blocks shown. Children that are not a list, null for example, add nothing.
    out.emplace_back(block.at("uuid").as_string());
    if (const json::value* children = block.as_object().if_contains("children")) {
      collect(*children, out);
    }
  }
}

std::vector<std::string> uuids_of(const json::object& page) {
  std::vector<std::string> out;
  if (const json::value* children = page.if_contains("children")) collect(*children, out);
  return out;
}

// A result with no warnings member and one with an empty list both give an empty list here.
std::vector<std::string> codes_of(const json::object& page) {
  std::vector<std::string> out;
  if (const json::value* warnings = page.if_contains("warnings")) {
    for (const json::value& w : warnings->as_array()) out.emplace_back(w.at("code").as_string());
  }
  return out;
}

constexpr auto kNoLife = std::chrono::seconds(0);

TEST_F(GetPageOnSampleGraph, AnExpiredSnapshotIsReadAgainAndTheReadGoesOnWhereItWas) {
  QM_REQUIRE_STANDIN(standin());
  // Nothing lives in this store: every cursor finds its snapshot expired.
  snapshots::Snapshots store(1, snapshots::Settings{16, 32u << 20, 8u << 20, kNoLife});
  const json::object first = call(store, R"({"page":"Big Page","detail":"full"})");
  const std::vector<std::string> shown = uuids_of(first);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(methods(),
            (std::vector<std::string>{"logseq.Editor.getPage", "logseq.Editor.getPageBlocksTree"}));
  const json::object second = call(store, next_call(first));
  // The same two requests appear again: with no life left in the snapshot, the second call fetches
  // the page and its tree anew.
  EXPECT_EQ(methods(),
            (std::vector<std::string>{"logseq.Editor.getPage", "logseq.Editor.getPageBlocksTree"}));
  // There is no cursor_stale, because the tree read again is the same and the last block shown is
  // still in its place. The one warning is about this page's own cut.
  EXPECT_EQ(codes_of(second), std::vector<std::string>{"result_size_truncated"});

  std::vector<std::string> all;
  collect(answer("logseq.Editor.getPageBlocksTree", R"(["Big Page"])"), all);
  const std::vector<std::string> next = uuids_of(second);
  ASSERT_FALSE(next.empty());
  // With n blocks shown, at indices 0 to n-1, the next page must open with index n, neither
  // repeating the last block nor skipping one.
  EXPECT_EQ(next.front(), all[shown.size()]);
}

TEST_F(GetPageOnSampleGraph, APageThatChangedBetweenTwoCallsIsReadOnWithTheWarning) {
  QM_REQUIRE_STANDIN(standin());
  const json::value tree = answer("logseq.Editor.getPageBlocksTree", R"(["Big Page"])");
  struct Case {
    const char* name;
    bool remove_anchor;  // else the first section goes, and the anchor moves up
    const char* message_part;
  };
  const Case cases[] = {
      {"the last block shown is gone", true, "the last one it showed is gone."},
      {"the last block shown moved", false, "the last one it showed is no longer where it was."},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    snapshots::Snapshots store(1, snapshots::Settings{16, 32u << 20, 8u << 20, kNoLife});
    const json::object first = call(store, R"({"page":"Big Page","detail":"full"})");
    const std::vector<std::string> shown = uuids_of(first);
    ASSERT_GE(shown.size(), 20u);

    // The tree without the section of the last block shown, or without the first section.
    json::array changed = tree.as_array();
    // Index 0 stays when the anchor only has to move, so the first section is removed. Otherwise
    // the loop searches one section at a time, nested blocks included, for the last uuid shown.
    // That uuid came from this same tree, so the search stops before the end of the list and erase
    // gets a valid position.
    std::size_t drop = 0;
    if (c.remove_anchor) {
      while (drop < changed.size()) {
        std::vector<std::string> section;
        collect(json::array{changed[drop]}, section);
        if (std::find(section.begin(), section.end(), shown.back()) != section.end()) break;
        ++drop;
      }
    }
    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(drop));
    standin().set_fault(json::object{
        {"method", "logseq.Editor.getPageBlocksTree"}, {"answer", "body"}, {"body", changed}});
    const json::object second = call(store, next_call(first));
    // Cleared before the checks on the second result and before the next case, whose first call
    // needs the unchanged tree.
    standin().clear_faults();

    EXPECT_EQ(codes_of(second),
              (std::vector<std::string>{"cursor_stale", "result_size_truncated"}));
    EXPECT_NE(json::write(second.at("warnings")).find(c.message_part), std::string::npos);
    std::vector<std::string> now;
    collect(changed, now);
    const std::vector<std::string> next = uuids_of(second);
    ASSERT_FALSE(next.empty());
    // Gone: the same place in the list; moved: right after the anchor, wherever it is now.
    const std::size_t at =
        c.remove_anchor ? shown.size()
                        : static_cast<std::size_t>(std::find(now.begin(), now.end(), shown.back()) -
                                                   now.begin()) +
                              1;
    EXPECT_EQ(next.front(), now[at]);
  });
}

TEST_F(GetPageOnSampleGraph, AnOutlineReadAgainFindsItsPlaceByTheLastBlockShown) {
  QM_REQUIRE_STANDIN(standin());
  snapshots::Snapshots store(1, snapshots::Settings{16, 32u << 20, 8u << 20, kNoLife});
  const json::object first = call(store, R"({"page":"Big Page","detail":"outline"})");
  const json::array& blocks = first.at("blocks").as_array();
  ASSERT_EQ(blocks.size(), 200u);
  EXPECT_EQ(json::write(first.at("warnings").as_array()[0].at("code")), R"("outline_truncated")");
  // Empties the log, so that the queries counted below come from the second call alone.
  standin().requests();

  // Unchanged: the second page follows on, read again from Logseq.
  const json::object second = call(store, next_call(first));
  const auto outline_queries = [&] {
    std::size_t n = 0;
    for (const std::string& method : methods()) n += method == "logseq.DB.datascriptQuery";
    return n;
  };
  EXPECT_GE(outline_queries(), 2u);  // the resolution and the outline
  // The first page ended at entry 200 of 300, so 100 are left, starting with the 201st. Being the
  // last page, it carries no warning and no cursor.
  EXPECT_EQ(second.at("blocks").as_array().size(), 100u);
  EXPECT_EQ(json::write(second.at("blocks").as_array()[0].at("snippet")),
            R"("Section 201 of the big page")");
  EXPECT_EQ(json::write(second.at("warnings")), "[]");
  EXPECT_FALSE(second.contains("nextCursor"));
}

TEST_F(GetPageOnSampleGraph, AKeptSnapshotAnswersLaterPagesWithoutAskingLogseq) {
  QM_REQUIRE_STANDIN(standin());
  // With the default settings the snapshot outlives the calls of this test, unlike in the stores
  // made with kNoLife.
  snapshots::Snapshots store(1);
  standin().requests();
  const json::object first = call(store, R"({"page":"Big Page","detail":"outline"})");
  // This look also empties the log, so an empty list after the next call means that call sent
  // nothing.
  EXPECT_FALSE(methods().empty());
  const json::object second = call(store, next_call(first));
  EXPECT_TRUE(methods().empty());
  EXPECT_EQ(second.at("blocks").as_array().size(), 100u);
  // The snapshot kept for the outline does not serve a full read of the same page, so Logseq is
  // asked once more.
  const json::object full = call(store, R"({"page":"Big Page","detail":"full"})");
  EXPECT_FALSE(methods().empty());
  call(store, next_call(full));
  EXPECT_TRUE(methods().empty());
}

TEST_F(GetPageOnSampleGraph, AnOutlineCursorMustEndOnABlockUuid) {
  const std::string token =
      cursor::encode(cursor::Cursor{1,
                                    "logseq_get_page",
                                    json::object{{"page", "Big Page"}, {"detail", "outline"}},
                                    {cursor::Position::Index{200}},
                                    {cursor::Anchor::Id{5}},
                                    {1, 1}});
  snapshots::Snapshots store(1);
  const client::LogseqClient client = testing::client_for(standin());
  // The stored arguments make a valid outline read, so read_call accepts the token. The refusal
  // comes from read_page, because the anchor is a numeric id and an outline finds its place again
  // by the uuid of the last block.
  auto call = read_call(json::object{{"cursor", token}});
  ASSERT_TRUE(call.ok());
  const auto texts = testing::run(read_page(std::move(call).value(), client, store, false));
  ASSERT_FALSE(texts.ok());
  EXPECT_EQ(texts.error().text(),
            "Invalid parameter 'cursor': " + json::quote(token.substr(0, 24) + "...") +
                "\n\nExpected: the nextCursor of a result of logseq_get_page, as it was sent (this "
                "is not a cursor of the outline: its last block is not a uuid)\nExample: cursor: "
                "\"<nextCursor>\"");
}

TEST_F(GetPageOnSampleGraph, PagesAreMeasuredBlockByBlockAsTheyAreWritten) {
  QM_REQUIRE_STANDIN(standin());
  const client::LogseqClient client = testing::client_for(standin());
  struct Case {
    const char* name;
    const char* page;
    bool markdown;
    bool tips;
  };
  const Case cases[] = {
      {"JSON of a long page with tips", "Big Page", false, true},
      {"JSON of a page with properties", "Project Atlas", false, false},
      {"JSON of refs resolved", "Refs and Embeds", false, true},
      {"Markdown of a long page", "Big Page", true, true},
      {"Markdown of a deep page", "Deep Tree", true, false},
      {"Markdown of refs and embeds", "Refs and Embeds", true, true},
      {"Markdown of a page whose pre-block holds its properties", "Project Atlas", true, true},
      {"Markdown of a page whose pre-block holds its properties, without tips", "Project Atlas",
       true, false},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    auto page = testing::run(fetch_full_page(client, c.page, true, false));
    ASSERT_TRUE(page.ok());
    const auto tree = std::make_shared<const tree_paging::Tree>(json::value(page->page), false);
    // The same options go to the writer and to the sizer. If the two had different tips or
    // formats, their sizes could not be expected to agree.
    const RenderOptions options{c.tips, c.page, true, c.markdown};
    const std::uint64_t total = tree->nodes.size();
    // Start 0 sets the last member of the view and start 3 leaves it false, so both forms of a
    // page are measured.
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{3}}) {
      for (const std::uint64_t count : {1, 2, 5, 17, 400}) {
        if (start + 1 > total) continue;
        const std::uint64_t shown = std::min(count, total - start);
        tree_paging::View view{{1, 1},
                               start,
                               tree_paging::Caller{"logseq_get_page", false, c.markdown},
                               tree,
                               json::object{{"page", c.page}, {"detail", "full"}},
                               std::nullopt,
                               start == 0};
        const std::optional<paging::Cut> cut =
            start + shown < total ? std::optional(paging::Cut::Budget) : std::nullopt;
        const std::uint64_t written = rendered_size(options, view.result(shown, cut));
        tree_paging::PageSizes sizes(view, page_sizer(options));
        const std::uint64_t measured = sizes.of(shown);
        SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(shown));
        EXPECT_EQ(measured, written);
      }
    }
  });
}

}  // namespace
}  // namespace quillmap::tools::get_page
