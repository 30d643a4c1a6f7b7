/*
 * Exercises the paging of a block tree under a 30000-character budget, from the Tree built out of
 * a reader's JSON to the pages read_page returns. Tool plays one tool: its call decodes a cursor
 * into a Resume, hands its tree over through a Reader, runs read_page against its own snapshot
 * store and counts the reads, so a test can tell a page served from the store from one read anew.
 * Blocks of fixed weight give windows that can be worked out by hand. Seeded random trees then
 * compare sizes added up block by block with whole renderings, in JSON, in the tools' Markdown and
 * in a small stateful format. A sizer may carry state from block to block, so the comparisons make
 * a fresh one for each measure.
 */
#include "tree_paging.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block_budget.hpp"
#include "markdown_measure.hpp"
#include "support/run.hpp"
#include "support/table.hpp"
#include "text.hpp"
#include "tools/get_block/mod.hpp"
#include "tools/get_page/mod.hpp"

namespace quillmap::tree_paging {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The start given to each Tool's store. It is the first half of the snapshot keys the tests
// expect, such as {kStarted, 1} for the first tree kept.
constexpr std::uint64_t kStarted = 1700000000000;
// A fixed clock: calls take their time as an argument, so a test moves on by adding seconds. A
// kept tree is still served at 59 s and has expired at 60 s.
const snapshots::Instant kT0 = snapshots::Instant{} + 1000s;

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// A block whose rendering weighs `w` characters to the sizer below.
json::object block(std::string uuid, std::uint64_t w = 150, json::array children = {}) {
  json::object b{{"uuid", std::move(uuid)}, {"content", "text"}, {"w", w}};
  if (!children.empty()) b["children"] = std::move(children);
  return b;
}

// A page of n top-level blocks b0, b1, ... of 150 characters each: 200 of them fill the budget.
json::object page_of(std::uint64_t n, std::uint64_t w = 150) {
  json::array blocks;
  for (std::uint64_t i = 0; i < n; ++i) blocks.push_back(block("b" + std::to_string(i), w));
  return json::object{
      {"id", 1}, {"originalName", "P"}, {"resolvedFrom", "alias"}, {"children", std::move(blocks)}};
}

// The size of a tool's rendering: the sum of the "w" of every block on the page.
std::uint64_t weight_of(const json::value& v) {
  std::uint64_t sum = 0;
  if (const json::object* o = v.if_object()) {
    if (const json::value* w = o->if_contains("w")) sum += w->to_number<std::uint64_t>();
    if (const json::value* children = o->if_contains("children")) sum += weight_of(*children);
  } else if (const json::array* a = v.if_array()) {
    for (const json::value& item : *a) sum += weight_of(item);
  }
  return sum;
}
// Both measures use the same weights: the first for the page as a whole, the second for what one
// more block adds. Because the weights simply add up, 30000 / 150 = 200 blocks is a full page.
const Sizer kWeights{
    [](const json::object& frame) { return weight_of(frame); },
    [](const PlacedBlock& block) { return static_cast<std::int64_t>(weight_of(block.shell)); },
    {}};

// After the tool's name come two flags: whether the root is itself a block, and whether the result
// is written as Markdown.
const Caller kPageCaller{"logseq_get_page", false, false};
const Caller kBlockCaller{"logseq_get_block", true, false};

// One tool's calls against one store, with the tree its reader gives and how often it read.
struct Tool {
  Caller caller;
  json::value tree;
  snapshots::Snapshots store{kStarted};
  // Raised each time the reader runs. A value of 1 after several pages means the later ones came
  // from the store.
  int reads = 0;
  // Given to read_page as the call's arguments and expected back inside the cursor, which is how a
  // later call can go on with no other argument.
  json::object args = json::object{{"page", "P"}};
  // Made afresh for each call: a sizer may carry state from block to block within one.
  std::function<Sizer()> sizer = [] { return kWeights; };
  // The memory pages are built in, when named: the tree is then read into it and its blocks
  // moved out of it into the page.
  arena::Arena* page_memory = nullptr;
  // How many top-level blocks the reader builds; the rest it gives as texts.
  std::size_t built = std::numeric_limits<std::size_t>::max();
  // Or, when set, the tools' bound decides it (build_bound), as their readers weigh the texts.
  bool bounded = false;

  // How many top-level blocks the reader should build. With a bound, blocks are taken from the
  // front until their weights reach the limit, and the block that reaches it is still counted: for
  // a limit of 100 and weights 60, 50, 10 the sum goes 60, 110 and the answer is 2. Without a
  // bound it is `built`, whose default is more than any list holds.
  std::size_t built_of(const json::array& blocks, bool first_page) const {
    if (!bounded) return built;
    const BuildBound bound = build_bound(first_page, caller.markdown, caller.block);
    std::size_t count = 0;
    for (std::uint64_t read = 0; count < blocks.size() && read < bound.limit; ++count) {
      // The largest value means no limit, so every block is built and none has to be written out
      // just to be weighed.
      if (bound.limit == std::numeric_limits<std::uint64_t>::max()) return blocks.size();
      const std::string text = json::write(blocks[count]);
      // Without a weigher, the block's JSON text counts by its characters, not its bytes.
      read += bound.weigh != nullptr ? bound.weigh(text) : text::count_chars(text);
    }
    return count;
  }

  Result<json::object, errors::ToolError> call(std::optional<std::string> cursor,
                                               snapshots::Instant now = kT0) {
    std::optional<Resume> resume;
    // A cursor that can't be read for this tool ends the call here, before the reader exists, so
    // `reads` stays as it was.
    if (cursor) {
      auto read = Resume::read(*cursor, caller.tool);
      if (!read.ok()) return err(std::move(read).error());
      resume = std::move(read).value();
    }
    // Taken before resume is moved into read_page and captured by value, so the reader doesn't
    // look at a moved-from object.
    const bool first_page = !resume;
    // A coroutine lambda keeps its captures in the closure and not in the coroutine's frame, so
    // the closure must outlast the read. As a named local it lives until run has returned.
    const Reader reader =
        [this, first_page](
            boost::json::storage_ptr storage) -> asio::awaitable<Result<Input, errors::ToolError>> {
      ++reads;
      // A tree that is a string plays a failing reader: its text becomes the error message.
      if (tree.is_string())
        co_return err(errors::ToolError::Message{std::string(tree.as_string())});
      // A copy, made in the memory the caller of the reader chose. The tool's own tree stays
      // untouched for the next call and for tests that compare against it.
      json::value read(tree, std::move(storage));
      Input input{std::move(read), {}, {}};
      // Points into input.tree, so the resize below shortens the very list that is returned. It is
      // null when the tree isn't an object or children_of finds no list, and then nothing is split
      // off.
      json::array* blocks =
          input.tree.is_object() ? block_budget::children_of(input.tree.get_object()) : nullptr;
      const std::size_t built = blocks != nullptr ? built_of(*blocks, first_page) : 0;
      // When all the blocks are built, no texts are handed over and the tree is kept by writing
      // its blocks out.
      if (blocks != nullptr && built < blocks->size()) {
        // The blocks past the first `built` come as texts only; those built, with their texts.
        auto texts = std::make_shared<json::WrittenTexts>();
        for (std::size_t i = 0; i < built; ++i)
          input.children.items.push_back(texts->add((*blocks)[i]));
        // This must come before the resize: both the text and the count are taken from blocks that
        // the resize destroys.
        for (std::size_t i = built; i < blocks->size(); ++i) {
          input.unbuilt.push_back(
              {texts->add((*blocks)[i]), block_budget::count_block((*blocks)[i])});
        }
        blocks->resize(built);
        // The items refer to text held by this store, so the store travels with them. It is moved
        // last because the loops above still add to it.
        input.children.store = std::move(texts);
      }
      co_return input;
    };
    // An empty storage_ptr stands for the default memory resource, so without an arena the page is
    // built on the ordinary heap.
    const json::storage_ptr memory = page_memory ? page_memory->storage() : json::storage_ptr();
    auto page = testing::run(read_page(store, std::move(resume), args, caller, caller.block, reader,
                                       sizer, now, memory));
    if (!page.ok()) return err(std::move(page).error());
    // The blocks whose texts are copied are written exactly so.
    EXPECT_EQ(write(page.value().result, page.value().children), json::write(page.value().result));
    return std::move(page).value().result;
  }

  // The number of trees in the store at this moment. Two calls that read the same unchanged tree
  // still make two entries, though they share the data.
  std::size_t kept() { return store.lock()->entries.size(); }
};

// The uuids of the top-level window, "first..last (count)".
std::string window_of(const json::object& page) {
  const json::array& children = page.at("children").as_array();
  if (children.empty()) return "(none)";
  return std::string(children.front().at("uuid").as_string()) + ".." +
         std::string(children.back().at("uuid").as_string()) + " (" +
         std::to_string(children.size()) + ")";
}

// The codes in order, with one space between them. An absent "warnings" member gives a text of its
// own, so it can't be mistaken for an empty list, which gives "".
std::string codes_of(const json::object& page) {
  std::string out;
  if (!page.contains("warnings")) return "(no warnings member)";
  for (const json::value& w : page.at("warnings").as_array()) {
    out += (out.empty() ? "" : " ") + std::string(w.at("code").as_string());
  }
  return out;
}

// `at` throws when the page has no nextCursor, so a test that expected a further page fails here.
cursor::Cursor cursor_of(const json::object& page, std::string_view tool) {
  return cursor::decode(page.at("nextCursor").as_string(), tool).value();
}

// The closing advice of a cut page written as JSON. It is spelled out here rather than taken from
// the code under test, so a change of wording shows up as a failure.
const std::string kPageNote =
    " The last blocks are left out, and a block marked childrenTruncated lost some of its "
    "children. The next page starts with them: its blocks that sit under another block name it "
    "in ancestors. To read less, list the top-level blocks with detail \"outline\" and read one "
    "with logseq_get_block and include_children.";
const std::string kBudget =
    ": the result was cut to fit 30000 characters, since a larger one may be saved to a file by "
    "the host instead of shown.";

// The anchor of every block, depth-first.
std::vector<cursor::Anchor> anchors(const Tree& tree) {
  std::vector<cursor::Anchor> all;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) all.push_back(tree.anchor(i));
  return all;
}

TEST(TreeNew, TakesTheMetaOutAndListsTheBlocksDepthFirst) {
  const Tree page(parse(R"({"hasMore":true,"a":1,"warnings":[{"code":"x"}],"b":2,)"
                        R"("children":[{"uuid":"u1","children":[{"id":7},5]},{"id":-3},)"
                        R"({"id":9223372036854775808},{"id":1.0}],"c":3})"),
                  false);
  // Taking "hasMore" out moves "c" into its place; taking "warnings" out then moves "children".
  EXPECT_EQ(json::write(json::value(page.root)),
            R"({"c":3,"a":1,"children":[{"uuid":"u1","children":[{"id":7},5]},{"id":-3},)"
            R"({"id":9223372036854775808},{"id":1.0}],"b":2})");
  ASSERT_EQ(page.warnings.size(), 1u);
  EXPECT_TRUE(page.had_meta);
  // An anchor is the uuid, or else an id that fits a signed 64-bit integer. The rest are empty: 5
  // isn't an object, 9223372036854775808 is one more than the largest such integer, and 1.0 is
  // parsed as a double.
  const std::vector<cursor::Anchor> nodes = {{"u1"}, {7}, {""}, {-3}, {""}, {""}};
  EXPECT_EQ(anchors(page), nodes);
  // A kept tree weighs 13 for each byte of its text without the meta. An empty root is written as
  // {} and so weighs 2 * 13 = 26, as checked at the end of this test.
  EXPECT_EQ(Kept(page).weight(), 13 * json::write(json::value(page.root)).size());

  // When the root is a block it takes index 0 and its children follow. A "warnings" member that is
  // no list yields no warnings and doesn't count as meta.
  const Tree block(parse(R"({"id":4,"warnings":"no list","children":[{"uuid":"c"}]})"), true);
  EXPECT_EQ(anchors(block), (std::vector<cursor::Anchor>{{4}, {"c"}}));
  EXPECT_TRUE(block.warnings.empty());
  EXPECT_FALSE(block.had_meta);
  EXPECT_TRUE(Tree(parse(R"({"warnings":[]})"), false).root.empty());
  // It is the member's presence that counts: "hasMore" makes the tree one with meta even when it
  // is false.
  EXPECT_TRUE(Tree(parse(R"({"hasMore":false})"), false).had_meta);

  // A root that is no object gives an empty tree, and even with the block flag set there is no
  // node for it.
  const Tree none(parse("[1,2]"), true);
  EXPECT_TRUE(none.root.empty());
  EXPECT_TRUE(none.nodes.empty());
  EXPECT_EQ(Kept(none).weight(), 26u);
}

// A kept tree takes each top-level block's text as read when the tree has one for every block,
// and writes the block otherwise. The texts given here differ from the blocks, to show which
// one is kept.
TEST(Kept, KeepsTheTopLevelTextsAsReadWhenGiven) {
  struct Case {
    const char* name;
    std::vector<std::string_view> texts;
    const char* expected;  // the kept tree read back whole
  };
  // Capital letters mark the text handed over and small ones the block itself, so the expected
  // JSON tells which was kept. One empty text costs only its own block, while a list that is too
  // short is passed over as a whole.
  const Case cases[] = {
      {"none given", {}, R"({"children":[{"uuid":"a"},{"uuid":"b"}],"id":1})"},
      {"one for each block",
       {R"({"uuid":"A"})", R"({"uuid":"B"})"},
       R"({"children":[{"uuid":"A"},{"uuid":"B"}],"id":1})"},
      {"one not at hand",
       {"", R"({"uuid":"B"})"},
       R"({"children":[{"uuid":"a"},{"uuid":"B"}],"id":1})"},
      {"fewer than the blocks",
       {R"({"uuid":"A"})"},
       R"({"children":[{"uuid":"a"},{"uuid":"b"}],"id":1})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // A page's top-level blocks, or the children of a block read with them.
    for (const bool root_is_block : {false, true}) {
      SCOPED_TRACE(root_is_block ? "block" : "page");
      Tree tree(parse(R"({"children":[{"uuid":"a"},{"uuid":"b"}],"id":1})"), root_is_block);
      auto store = std::make_shared<json::WrittenTexts>();
      for (const std::string_view text : c.texts) {
        // An empty view means that this block's text isn't at hand. The others are put in the
        // store, and the items refer to what the store holds.
        tree.written.items.push_back(text.empty() ? text : store->keep(text));
      }
      tree.written.store = std::move(store);
      const Kept kept(tree);
      // Assigning over the tree drops its hold on the texts, so reading `kept` back afterwards
      // works only if Kept holds on to them itself.
      tree = Tree(parse("{}"), false);  // the texts outlive the tree they were read with
      const Tree back = kept.tree_from(0);
      EXPECT_EQ(json::write(json::value(back.root)), c.expected);
      EXPECT_EQ(kept.weight(), 13 * std::string_view(c.expected).size());
    }
  });
}

TEST(ResumeRead, TakesOnlyCursorsOfOneBlockPosition) {
  // The position is the next block to show and the anchor the last one shown, so index 7 goes with
  // b6. In an unchanged tree the anchor sits right before the index.
  const cursor::Cursor index{1,      "logseq_get_page", {}, {cursor::Position::Index{7}},
                             {"b6"}, {kStarted, 1}};
  const auto resume = Resume::read(cursor::encode(index), "logseq_get_page");
  ASSERT_TRUE(resume.ok());
  EXPECT_EQ(resume->at, 7u);
  EXPECT_EQ(resume->cursor, index);

  const std::string expected_start = "Invalid parameter 'cursor': ";
  const auto other_tool = Resume::read(cursor::encode(index), "logseq_get_block");
  // Searches for the reason within the message, since the rest of the text isn't the concern of
  // this check.
  EXPECT_NE(other_tool.error().text().find("this cursor was made by another tool; pass it to the "
                                           "tool that returned it"),
            std::string::npos);
  // The same cursor with another kind of position. It decodes without trouble for this tool, and
  // it is Resume::read that turns it down, because a tree page starts at one block.
  cursor::Cursor sections = index;
  sections.position = {cursor::Position::Sections{1, 2, 3}};
  const std::string token = cursor::encode(sections);
  EXPECT_EQ(Resume::read(token, "logseq_get_page").error().text(),
            cursor::invalid(token, "logseq_get_page",
                            "this is not a cursor of this tool: its position is not one block")
                .text());
}

TEST(ReadPage, GivesASmallTreeWholeAndKeepsNothing) {
  struct Case {
    const char* name;
    std::string tree;
    std::string expected;
  };
  // Meta members go to the end of the page, hasMore before warnings, and appear only if the tree
  // brought some or the page was cut. The last case weighs 99999, far over the budget, yet is no
  // cut page: nothing comes after its one block.
  const Case cases[] = {
      {"no meta", R"({"id":1,"children":[{"uuid":"a","w":10}]})",
       R"({"id":1,"children":[{"uuid":"a","w":10}]})"},
      {"a warning of its own", R"({"id":1,"warnings":[{"code":"x","message":"m"}],"children":[]})",
       R"({"id":1,"children":[],"hasMore":false,"warnings":[{"code":"x","message":"m"}]})"},
      {"a warning that can fetch the rest",
       R"({"hasMore":true,"id":1,"warnings":[{"code":"x","howToFetchAll":"h"}]})",
       R"({"id":1,"hasMore":true,"warnings":[{"code":"x","howToFetchAll":"h"}]})"},
      {"hasMore alone", R"({"id":1,"hasMore":false})", R"({"id":1,"hasMore":false,"warnings":[]})"},
      {"no blocks", R"({"id":1})", R"({"id":1})"},
      {"not an object", "[1]", "{}"},
      {"a single block over the budget is shown whole",
       R"({"resolvedFrom":"x","children":[{"uuid":"a","w":99999}]})",
       R"({"resolvedFrom":"x","children":[{"uuid":"a","w":99999}]})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Tool tool{kPageCaller, parse(c.tree)};
    const auto page = tool.call(std::nullopt);
    ASSERT_TRUE(page.ok()) << page.error().text();
    EXPECT_EQ(json::write(json::value(*page)), c.expected);
    // No page follows, so no cursor needs the tree and none is stored.
    EXPECT_EQ(tool.kept(), 0u);
  });
}

TEST(ReadPage, PagesThroughALargeTreeFromTheStore) {
  Tool tool{kPageCaller, page_of(500)};
  const auto first = tool.call(std::nullopt);
  ASSERT_TRUE(first.ok());
  // 200 * 150 = 30000, exactly the budget; block 201 would go over.
  EXPECT_EQ(window_of(*first), "b0..b199 (200)");
  EXPECT_EQ(first->at("hasMore"), true);
  EXPECT_EQ(first->at("resolvedFrom"), "alias");
  const cursor::Cursor next = cursor_of(*first, "logseq_get_page");
  // The cursor holds the arguments of the call, the index of the next block, the uuid of the last
  // one shown and the key of the kept tree. The next call needs no other argument.
  EXPECT_EQ(next, (cursor::Cursor{1,
                                  "logseq_get_page",
                                  tool.args,
                                  {cursor::Position::Index{200}},
                                  {"b199"},
                                  {kStarted, 1}}));
  // Compared as a whole text, so the list holds this one warning and nothing else. Its numbers
  // count from 1 and include both ends: indexes 0 to 199 are shown as 1-200.
  EXPECT_EQ(json::write(first->at("warnings")),
            json::write(json::array{
                meta::Warning{"result_size_truncated",
                              "Showing 1-200 of 500 blocks of the page (nested ones counted, in "
                              "page order)" +
                                  kBudget + kPageNote,
                              "Pass nextCursor as cursor, with no other argument, to read the next "
                              "page."}
                    .to_json()}));
  EXPECT_EQ(tool.kept(), 1u);

  // One second before the kept tree expires. The key in the new cursor stays {kStarted, 1} and the
  // read count stays 1, so the page came from the store and nothing was stored again.
  const auto second = tool.call(first->at("nextCursor").as_string().c_str(), kT0 + 59s);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(window_of(*second), "b200..b399 (200)");
  EXPECT_FALSE(second->contains("resolvedFrom"));
  EXPECT_EQ(codes_of(*second), "result_size_truncated");
  EXPECT_EQ(cursor_of(*second, "logseq_get_page").snapshot, (snapshots::SnapshotKey{kStarted, 1}));
  EXPECT_EQ(tool.reads, 1);
  EXPECT_EQ(tool.kept(), 1u);

  const auto last = tool.call(second->at("nextCursor").as_string().c_str(), kT0 + 59s);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(window_of(*last), "b400..b499 (100)");
  // Nothing left, no warning, and no meta in the tree: no meta members at all.
  EXPECT_FALSE(last->contains("hasMore") || last->contains("nextCursor") ||
               last->contains("warnings"));
}

TEST(ReadPage, KeepsATreeReadAgainUnchangedOnce) {
  struct Case {
    const char* name;
    std::function<void(json::object&)> change;
    bool shared;
  };
  // Trees count as the same when their JSON is the same text, and that includes the order of
  // members. Moving originalName to the end, with its value unchanged, is therefore a different
  // tree, and so is one that differs in nothing but its warnings.
  const Case cases[] = {
      {"unchanged", [](json::object&) {}, true},
      {"a block's text",
       [](json::object& t) { t["children"].as_array()[7].as_object()["content"] = "new"; }, false},
      {"a block more", [](json::object& t) { t["children"].as_array().push_back(block("new")); },
       false},
      {"the root's members in another order",
       [](json::object& t) {
         // Copied first, because erase destroys the member. Erasing also moves the last member
         // into the gap, so the order changes in two places.
         const json::value name = t["originalName"];
         t.erase("originalName");
         t["originalName"] = name;
       },
       false},
      {"a warning",
       [](json::object& t) {
         t["warnings"] = json::array{json::object{{"code", "x"}}};
       },
       false},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // First with every block built, then with 100 built and 400 as texts. Whether two trees are
    // shared must not depend on which form a block arrived in.
    for (const std::size_t built : {std::numeric_limits<std::size_t>::max(), std::size_t{100}}) {
      SCOPED_TRACE("built " + std::to_string(built));
      Tool tool{kPageCaller, page_of(500)};
      tool.built = built;
      const auto first = tool.call(std::nullopt);
      c.change(tool.tree.as_object());
      const auto again = tool.call(std::nullopt);
      ASSERT_TRUE(first.ok() && again.ok());
      {
        // The guard ends with this block, before the next tool.call, which uses the store as well.
        const auto entries = tool.store.lock();
        ASSERT_EQ(entries->entries.size(), 2u);
        // Compares pointers: an unchanged tree is held once and used by both entries, while each
        // entry keeps its own key.
        EXPECT_EQ(entries->entries[0].data == entries->entries[1].data, c.shared);
      }
      // Each call's cursor reads on in the tree that call read.
      const auto next = tool.call(std::string(again->at("nextCursor").as_string()));
      ASSERT_TRUE(next.ok());
      // A tool that has seen nothing but the changed tree gives the page to expect. Only the
      // children are compared, since the cursors differ: this store's tree has number 1, and the
      // second tree kept by the other tool has number 2.
      Tool alone{kPageCaller, tool.tree};
      const auto alone_first = alone.call(std::nullopt);
      const auto alone_next = alone.call(std::string(alone_first->at("nextCursor").as_string()));
      ASSERT_TRUE(alone_next.ok());
      EXPECT_EQ(json::write(json::value(next->at("children"))),
                json::write(json::value(alone_next->at("children"))));
      // One read for each call without a cursor; the page that follows adds none.
      EXPECT_EQ(tool.reads, 2);
    }
  });
}

TEST(ReadPage, LooksForAnAnchorOutOfPlaceInTheWholeKeptTree) {
  struct Case {
    const char* name;
    std::uint64_t at;
    std::string anchor;
    std::string window;
    std::string codes;
  };
  // In these trees bN sits at index N. An anchor found anywhere decides the start: b199 leads to
  // index 200 whatever the cursor's index says, even 900. An anchor that is gone leaves the index
  // to decide. Starting at 300 leaves exactly 200 blocks, a full page with nothing after it, so
  // the truncation warning is missing there.
  const Case cases[] = {
      {"in its place", 200, "b199", "b200..b399 (200)", "result_size_truncated"},
      {"before its index", 300, "b199", "b200..b399 (200)", "cursor_stale result_size_truncated"},
      {"after its index", 100, "b299", "b300..b499 (200)", "cursor_stale"},
      {"gone", 300, "none", "b300..b499 (200)", "cursor_stale"},
      {"an index past the end", 900, "b199", "b200..b399 (200)",
       "cursor_stale result_size_truncated"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Tool tool{kPageCaller, page_of(500)};
    const auto first = tool.call(std::nullopt);
    ASSERT_TRUE(first.ok());
    // Takes a cursor the store knows and changes the position and anchor alone, so the kept tree
    // is found while the place in it doesn't match.
    cursor::Cursor resumed = cursor_of(*first, "logseq_get_page");
    resumed.position = {cursor::Position::Index{c.at}};
    resumed.anchor = {c.anchor};
    const auto page = tool.call(cursor::encode(resumed));
    ASSERT_TRUE(page.ok()) << page.error().text();
    EXPECT_EQ(window_of(*page), c.window);
    EXPECT_EQ(codes_of(*page), c.codes);
    // A place that doesn't match is settled within the kept tree and doesn't cause another read.
    EXPECT_EQ(tool.reads, 1);
  });
}

TEST(ReadPage, ReadsMoreOfAKeptTreeForAPageThatTakesAllItHeld) {
  // Blocks light to the sizer and long in text: the page after the first takes the 2000 blocks
  // left, more than the text read back for it at first holds.
  Tool tool{kPageCaller, page_of(5000, 10)};
  const auto first = tool.call(std::nullopt);
  ASSERT_TRUE(first.ok());
  // At weight 10 a page takes 30000 / 10 = 3000 blocks.
  EXPECT_EQ(window_of(*first), "b0..b2999 (3000)");
  const auto second = tool.call(std::string(first->at("nextCursor").as_string()));
  ASSERT_TRUE(second.ok()) << second.error().text();
  EXPECT_EQ(window_of(*second), "b3000..b4999 (2000)");
  // The page must end because the tree ends, not because the text read back so far did: no cursor,
  // and all 2000 remaining blocks present.
  EXPECT_FALSE(second->contains("nextCursor"));
  EXPECT_EQ(tool.reads, 1);
}

TEST(ReadPage, BuildsTheBlocksReadAsTextsOnlyWhenAPageReachesThem) {
  struct Case {
    const char* name;
    json::object tree;
    std::size_t built;
    Caller caller = kPageCaller;
  };
  // A thousand children of weight 40 make 40000, more than one page holds, so the cut has to fall
  // among them.
  json::array nested;
  for (int i = 0; i < 1000; ++i) nested.push_back(block("n" + std::to_string(i), 40));
  json::object deep = page_of(3);
  // The first page ends inside "parent": b0 to b2 and parent weigh 3 * 150 + 40 = 490, 737
  // children bring that to 29970, and one more would make 30010. The other 263 children and "last"
  // go on the next page. With two blocks built, parent arrives as a text, so it must be built and
  // then cut.
  deep["children"].as_array().push_back(block("parent", 40, std::move(nested)));
  deep["children"].as_array().push_back(block("last"));
  // The first page of page_of(500) takes 200 blocks. With 300 built it never gets to the texts,
  // and with 100 it has to build some of them to fill up.
  const Case cases[] = {
      {"the first page stops before them", page_of(500), 300},
      {"the first page reaches them", page_of(500), 100},
      {"all but the first, light blocks", page_of(5000, 10), 1},
      {"one with its children", deep, 2},
      {"below a block, the first page stops before them", page_of(500), 300, kBlockCaller},
      {"below a block, the first page reaches them", page_of(500), 100, kBlockCaller},
      {"below a block, one with its children", deep, 2, kBlockCaller},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // `whole` has every block built and serves as the model; `part` gets the same tree partly as
    // texts. The reader shouldn't be able to tell them apart.
    Tool whole{c.caller, json::value(c.tree)};
    Tool part{c.caller, json::value(c.tree)};
    part.built = c.built;
    std::optional<std::string> cursor;
    std::optional<std::string> part_cursor;
    int pages = 0;
    do {
      const auto expected = whole.call(cursor);
      const auto page = part.call(part_cursor);
      ASSERT_TRUE(expected.ok() && page.ok());
      // Compares cursors too. That works because both stores start at kStarted and number their
      // trees alike.
      EXPECT_EQ(json::write(json::value(*page)), json::write(json::value(*expected)))
          << "page " << pages;
      // Each tool goes on with the cursor from its own page, and the loop ends when the model's
      // page has none.
      cursor = part_cursor = std::nullopt;
      if (const json::value* next = expected->if_contains("nextCursor")) {
        cursor = std::string(next->as_string());
        part_cursor = std::string(page->at("nextCursor").as_string());
      }
      ++pages;
    } while (cursor);
    // The blocks that came as texts were kept with the rest, so later pages found them without
    // another read.
    EXPECT_EQ(part.reads, 1);
  });
}

TEST(ReadPage, ResumesAtTheAnchorWhenTheTreeIsReadAgain) {
  Tool tool{kPageCaller, page_of(500)};
  const auto first = tool.call(std::nullopt);
  ASSERT_TRUE(first.ok());
  const std::string cursor(first->at("nextCursor").as_string());

  // Expired, and a block inserted before b199: resumed right after b199, at its new place.
  json::array& blocks = tool.tree.as_object()["children"].as_array();
  // The insertion moves b199 from index 199 to 200, so the page starts at index 201. The warning,
  // counting from 1, then says 202-401 of 501.
  blocks.insert(blocks.begin() + 10, block("new"));
  const auto moved = tool.call(cursor, kT0 + 60s);
  // The kept tree has a life of less than 60 s here, so the cursor's key no longer leads to one
  // and the reader runs again.
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(tool.reads, 2);
  EXPECT_EQ(window_of(*moved), "b200..b399 (200)");
  EXPECT_EQ(codes_of(*moved), "cursor_stale result_size_truncated");
  EXPECT_EQ(moved->at("warnings").at(0).at("message"),
            "The blocks changed since the page before was read: the last one it showed is no "
            "longer where it was. This page resumes right after it, so none is repeated, but any "
            "that came before it since are not shown. Call again without the cursor for a fresh "
            "list.");
  EXPECT_EQ(std::string(moved->at("warnings").at(1).at("message").as_string()).substr(0, 22),
            "Showing 202-401 of 501");
  // Kept anew under a new key, which the next cursor carries.
  EXPECT_EQ(cursor_of(*moved, "logseq_get_page").snapshot, (snapshots::SnapshotKey{kStarted, 2}));

  // The anchor block deleted: the page starts at the cursor's index, or at the end.
  tool.tree = page_of(500);
  // Removes b199 itself. Index 200, where the cursor points, now holds b201, so b200 is passed
  // over without being shown; this is the missing block the warning speaks of.
  tool.tree.as_object()["children"].as_array().erase(
      tool.tree.as_object()["children"].as_array().begin() + 199);
  const auto gone = tool.call(cursor, kT0 + 120s);
  ASSERT_TRUE(gone.ok());
  EXPECT_EQ(window_of(*gone), "b201..b400 (200)");
  EXPECT_EQ(codes_of(*gone), "cursor_stale result_size_truncated");
  EXPECT_EQ(gone->at("warnings").at(0).at("message"),
            "The blocks changed since the page before was read: the last one it showed is gone. "
            "This page starts at the same place in the list as the cursor said, so one may be "
            "missing or repeated. Call again without the cursor for a fresh list.");
  // With 150 blocks left, index 200 lies past the end. The page is empty but still a proper page,
  // with hasMore false and the stale warning, and not an error.
  tool.tree = page_of(150);
  const auto shorter = tool.call(cursor, kT0 + 180s);
  ASSERT_TRUE(shorter.ok());
  // 65 characters cover everything up to the warnings, whose code is checked on the next line.
  EXPECT_EQ(json::write(json::value(*shorter)).substr(0, 65),
            R"({"id":1,"originalName":"P","children":[],"hasMore":false,"warning)");
  EXPECT_EQ(codes_of(*shorter), "cursor_stale");
}

TEST(ReadPage, ReadsATreeTooHeavyToKeepForEveryPage) {
  // 400 blocks of 10 KB weigh more than the 8 MiB a snapshot may.
  json::object tree = page_of(400);
  // Only the text grows; "w" stays 150, so the windows remain 200 blocks long. The kept weight
  // goes by the text: 4,000,000 bytes * 13 is 52 million, against a limit of about 8.4 million.
  for (json::value& b : tree["children"].as_array()) {
    b.as_object()["content"] = std::string(10000, 'x');
  }
  Tool tool{kPageCaller, tree};
  const auto first = tool.call(std::nullopt);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(tool.kept(), 0u);
  // Made at the same instant as the first call, so the second read can't be due to an expired
  // tree.
  const auto second = tool.call(first->at("nextCursor").as_string().c_str());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(tool.reads, 2);
  EXPECT_EQ(window_of(*second), "b200..b399 (200)");
  // Reading again isn't stale in itself: b199 was found at its old place, and the page reaches the
  // end of the 400 blocks, so there is nothing to warn about.
  EXPECT_EQ(codes_of(*second), "(no warnings member)");
}

TEST(ReadPage, CutsAtTheBudgetsEdges) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> weights;
    std::string window;
    std::string first_warning;
  };
  // The budget is the largest size allowed: 30000 fits and 30001 doesn't. A page has at least one
  // block, so a first block of 30001 is shown by itself with an extra sentence, while a second one
  // of that size waits for the next page.
  const Case cases[] = {
      {"exactly the budget", {10000, 10000, 10000}, "b0..b2 (3)", ""},
      {"one over", {10000, 10000, 10001}, "b0..b1 (2)", "Showing 1-2 of 3 blocks"},
      {"a first block over the budget",
       {30001, 1},
       "b0..b0 (1)",
       "Showing 1 of 2 blocks of the page (nested ones counted, in page order)" + kBudget +
           " Even those are over that size, whether from the entry or from the result around it: "
           "an entry is never cut inside its text." +
           kPageNote},
      {"a last block over the budget", {1, 30001}, "b0..b0 (1)", "Showing 1 of 2 blocks"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    json::array blocks;
    for (std::size_t i = 0; i < c.weights.size(); ++i) {
      blocks.push_back(block("b" + std::to_string(i), c.weights[i]));
    }
    Tool tool{kPageCaller, json::object{{"children", std::move(blocks)}}};
    const auto page = tool.call(std::nullopt);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(window_of(*page), c.window);
    const std::string warning =
        page->contains("warnings")
            ? std::string(page->at("warnings").at(0).at("message").as_string())
            : "";
    // Compares as much of the message as the case spells out, so a case may give just the
    // beginning.
    EXPECT_EQ(warning.substr(0, c.first_warning.size()), c.first_warning);
  });
}

TEST(ReadPage, TellsEachCallerHowToReadOn) {
  struct Case {
    const char* name;
    Caller caller;
    std::string note;
  };
  const Case cases[] = {
      {"page as JSON", kPageCaller, kPageNote},
      {"page as Markdown",
       {"logseq_get_page", false, true},
       " The last blocks are left out, and the last blocks kept may have lost some of their "
       "children. The next page continues from there: a block that sits under another block has "
       "an [under: ...] line naming it. To read less, list the top-level blocks with detail "
       "\"outline\" and read one with logseq_get_block and include_children."},
      {"block as Markdown",
       {"logseq_get_block", true, true},
       " The last blocks are left out, and the last blocks kept may have lost some of their "
       "children. The next page continues from there: a block that sits under another block has "
       "an [under: ...] line naming it. To read less, read a block below this one with "
       "logseq_get_block and include_children, or find blocks by their text with "
       "logseq_find_blocks."},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // Both trees hold 300 blocks of 150 below the root, 45000 in all, so each caller's page is cut
    // and carries the advice.
    Tool tool{c.caller, c.caller.block
                            ? json::value(block("root", 150, page_of(300)["children"].as_array()))
                            : json::value(page_of(300))};
    const auto page = tool.call(std::nullopt);
    ASSERT_TRUE(page.ok());
    const std::string message(page->at("warnings").at(0).at("message").as_string());
    // Both lengths are unsigned: if the message were shorter than the note, the subtraction below
    // would wrap around.
    ASSERT_GE(message.size(), c.note.size());
    EXPECT_EQ(message.substr(message.size() - c.note.size()), c.note);
    // The sentence about the budget stands directly before the advice, with nothing in between.
    EXPECT_EQ(message.substr(message.size() - c.note.size() - kBudget.size(), kBudget.size()),
              kBudget);
  });
}

TEST(ReadPage, PagesABlockWithTheBlocksBelowIt) {
  // The block, a first child with 300 grandchildren, and 99 more children: 401 blocks.
  json::array grandchildren;
  for (int i = 0; i < 300; ++i) grandchildren.push_back(block("g" + std::to_string(i)));
  json::array children{block("c0", 150, std::move(grandchildren))};
  for (int i = 1; i < 100; ++i) children.push_back(block("c" + std::to_string(i)));
  Tool tool{kBlockCaller, block("root", 150, std::move(children))};

  const auto first = tool.call(std::nullopt);
  ASSERT_TRUE(first.ok());
  const json::object& top = *first;
  EXPECT_EQ(top.at("uuid"), "root");
  // The mark goes on each block that lost children on this page: the root, which lost c1 to c99,
  // and c0, which lost 102 of its 300.
  EXPECT_EQ(top.at("childrenTruncated"), true);
  const json::array& shown = top.at("children").as_array();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("childrenTruncated"), true);
  EXPECT_EQ(shown[0].at("children").as_array().size(), 198u);  // 200 = root, c0, 198 below it
  EXPECT_EQ(cursor_of(top, "logseq_get_block").position.kind,
            (cursor::Position{cursor::Position::Index{200}}.kind));
  EXPECT_EQ(std::string(top.at("warnings").at(0).at("message").as_string()),
            "Showing 1-200 of 401 blocks (the block and its descendants, in document order)" +
                kBudget +
                " The last blocks are left out, and a block marked childrenTruncated lost some "
                "of its children. The next page starts with them, directly under the block "
                "(continued: true): a block that sits under another block names it in ancestors. "
                "To read less, read a block below this one with logseq_get_block and "
                "include_children, or find blocks by their text with logseq_find_blocks.");

  // Index 200 is g198: root and c0 take indexes 0 and 1, and g0 to g197 take 2 to 199.
  const auto second = tool.call(top.at("nextCursor").as_string().c_str());
  ASSERT_TRUE(second.ok());
  const json::array& rest = second->at("children").as_array();
  std::string keys;
  for (const auto& member : *second) keys += std::string(member.key()) + " ";
  // On a continued page the root is reduced to its uuid and the mark; its content isn't repeated.
  // Without its "w" it weighs nothing, which leaves room for 200 blocks below it.
  EXPECT_EQ(keys, "uuid continued children hasMore nextCursor warnings ");
  EXPECT_EQ(second->at("continued"), true);
  ASSERT_EQ(rest.size(), 200u);  // g198 to g299 under c0, then c1 to c98
  // rest[101] is g299, the last of the 102 grandchildren. They are lifted to the top level, so
  // each needs ancestors to say where it belongs.
  EXPECT_EQ(json::write(rest[101].at("ancestors")), R"([{"uuid":"c0","snippet":"text"}])");
  EXPECT_EQ(rest[102].at("uuid"), "c1");
  // c1 lies directly under the root, which the page itself names, so it has no ancestors.
  EXPECT_FALSE(rest[102].as_object().contains("ancestors"));
  EXPECT_EQ(cursor_of(*second, "logseq_get_block").anchor, (cursor::Anchor{"c98"}));

  const auto last = tool.call(second->at("nextCursor").as_string().c_str());
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(
      json::write(json::value(*last)),
      R"({"uuid":"root","continued":true,"children":[{"uuid":"c99","content":"text","w":150}]})");
}

TEST(ReadPage, EndsTheCallWhenTheReaderFails) {
  // The string makes the reader fail with exactly this message; read_page must hand it on
  // unchanged and store nothing.
  Tool tool{kPageCaller, json::value("Block not found: x")};
  const auto page = tool.call(std::nullopt);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().text(), "Block not found: x");
  EXPECT_EQ(tool.kept(), 0u);
}

// Trees of every shape for comparing sizes added up block by block with whole renderings:
// nesting, blocks that are not objects, "children" that is not an array or is empty, members
// that a window replaces ("childrenTruncated", "ancestors"), text with escapes and characters
// of two to four bytes, and about as much text as the budget holds, give or take. With
// `markdown_shapes`, also what the Markdown of a page or block writes otherwise: pre-blocks
// (first or later, at the top or deeper, with property lines, blank or flagged by a text),
// page properties, texts that begin or end in blanks, resolved texts, ancestors trails of
// their own, and a block root that says it is continued.
struct TreeMaker {
  explicit TreeMaker(std::uint64_t seed, bool markdown_shapes = false)
      : rng(seed), markdown_shapes(markdown_shapes) {}

  // The standard fixes the numbers this engine gives for a seed, so a seed named in a failure
  // trace can be run again.
  std::mt19937_64 rng;
  bool markdown_shapes = false;
  std::size_t content = 100;  // characters of a block's text, on average
  // Shared by the whole recursion. A block takes one off before it makes children, and both loops
  // that add blocks check for more than 0, so it doesn't go below 0 and the tree can't grow past
  // what was asked for.
  int blocks_left = 0;
  int next_id = 1;

  // A number from 0 to n - 1; n must not be 0. The plain remainder is used because the standard's
  // distributions may give different numbers in different libraries.
  std::size_t pick(std::size_t n) { return rng() % n; }
  // True about once in `in` draws; chance(1) is true each time.
  bool chance(std::size_t in) { return pick(in) == 0; }

  std::string text(std::size_t length) {
    static const char* const kPieces[] = {"a",  "b",  " ",    "é",         "漢", "😀", "\"",
                                          "\\", "\n", "\x01", "[[Atlas]]", "x",  "y", "z"};
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += kPieces[pick(std::size(kPieces))];
    return out;
  }

  // White space of every kind, up to `length` characters: what trims take off.
  std::string blanks(std::size_t length) {
    static const char* const kBlanks[] = {" ", "\t", "\n", "\u3000", "\u00a0", "\u2028"};
    std::string out;
    for (std::size_t i = pick(length + 1); i > 0; --i) out += kBlanks[pick(std::size(kBlanks))];
    return out;
  }

  // One "type::" line and then up to three more, numbered downwards: k3, k2, k1. The values may
  // hold line feeds and so break a line in two.
  std::string property_lines() {
    std::string out = "type:: " + text(1 + pick(8));
    for (std::size_t i = pick(4); i > 0; --i) out += "\nk" + std::to_string(i) + ":: " + text(5);
    return out;
  }

  // The members a Markdown rendering reads besides the content; `top` for a top-level block.
  void add_markdown_members(json::object& b, bool top) {
    if (chance(top ? 5 : 12)) {
      // Draws one of two spellings of the key. One mark in eight is the text "true" rather than
      // the boolean, so the renderer and the sizer must agree on how to treat it.
      b[chance(2) ? "preBlock?" : "pre-block?"] =
          chance(8) ? json::value("true") : json::value(true);
      b["content"] = chance(4) ? blanks(3) : property_lines() + blanks(2);
    }
    // Up to 600 blanks after the text but at most 4 before it: if a trim is missed in one of the
    // two measures, the sizes differ by a wide margin.
    if (chance(5)) b["content"] = blanks(4) + std::string(b["content"].as_string()) + blanks(600);
    // One time in three it equals the content, so a rendering that leaves out a repeated text and
    // one that writes it are told apart.
    if (chance(10)) b["resolvedContent"] = chance(3) ? b["content"] : json::value(text(20));
    if (chance(12)) {
      // Mixes an entry with a snippet, one that isn't an object and one without a snippet, all in
      // one trail.
      b["ancestors"] = json::array{json::object{{"snippet", text(6)}}, 3, json::object{{"id", 1}}};
    }
  }

  // Makes one block and, through itself, those below it. About one in 25 is a bare text or number,
  // which still takes an index in the tree.
  json::value block(int depth) {
    --blocks_left;
    if (chance(25)) return chance(2) ? json::value(text(pick(20))) : json::value(next_id++);
    json::object b;
    b["id"] = next_id++;
    // next_id has moved on by now, so the block with id 7 gets uuid "u8". The numbers rise
    // throughout the tree and no uuid repeats. One block in ten has none, and its anchor is then
    // the id.
    if (!chance(10)) b["uuid"] = "u" + std::to_string(next_id);
    // Decides whether "children" stands before or after the text. The order of members affects
    // where commas and text fall in the JSON, so both orders are tried.
    const bool children_first = chance(5);
    json::array children;
    // The depth stops at 5, and two branches in three go on while blocks are left.
    if (depth < 5 && blocks_left > 0 && !chance(3)) {
      const std::size_t n = pick(depth == 0 ? 8 : 5);
      for (std::size_t i = 0; i < n && blocks_left > 0; ++i) children.push_back(block(depth + 1));
    }
    if (children_first) b["children"] = children;
    // A length from 0 to 2 * content, which gives `content` on average.
    b["content"] = text(pick(2 * content + 1));
    // A value of the block's own that a cut replaces with true. When the text is long, the page
    // gets shorter by cutting, a case that adding up sizes has to get right.
    if (chance(15)) b["childrenTruncated"] = chance(2) ? json::value(false) : json::value(text(30));
    if (chance(15)) b["ancestors"] = json::array{1, 2};
    if (chance(8)) b["properties"] = json::object{{"k", text(pick(10))}};
    // Comes after the content is set. Under a block root the first level has depth 1, so its
    // blocks get the lower odds of being a pre-block.
    if (markdown_shapes) add_markdown_members(b, depth == 0);
    if (!children_first) {
      // The children already made are dropped in the one case where "children" is a text, so a
      // tree can end up with fewer blocks than asked for. An empty list is written half the time,
      // and otherwise a leaf has no such member.
      if (chance(30)) {
        b["children"] = "none";
      } else if (!children.empty() || chance(2)) {
        b["children"] = std::move(children);
      }
    }
    return b;
  }

  void add_root_markdown_members(json::object& root, bool root_is_block, json::array& top) {
    if (root_is_block) {
      if (chance(12)) root["continued"] = true;
      if (chance(8)) root["ancestors"] = json::array{json::object{{"snippet", text(6)}}};
      if (chance(6)) root["content"] = std::string(root["content"].as_string()) + blanks(300);
      // What follows belongs to pages: their properties and the pre-block at their head.
      return;
    }
    if (chance(2)) {
      // One value of each kind: a text, a list with a link, a number and a null in it, a number, a
      // blank text and a flag.
      root["properties"] = json::object{{"type", text(1 + pick(6))},
                                        {"tags", json::array{text(4), "[[x]]", 3, nullptr}},
                                        {"doneAt", 12},
                                        {"blank", " "},
                                        {"flag", chance(2)}};
    }
    // Most pages of Logseq open with the pre-block that holds their properties.
    if (!top.empty() && top.front().is_object() && chance(2)) {
      // This overwrites whatever content the first block had drawn.
      json::object& first = top.front().get_object();
      first["preBlock?"] = true;
      first["content"] = property_lines();
    }
  }

  // A page or block of about `blocks` blocks holding about `chars` characters of text.
  json::value tree(bool root_is_block, int blocks, std::size_t chars) {
    blocks_left = blocks;
    // At least 1, so that few characters spread over many blocks still give some text.
    content = std::max<std::size_t>(1, chars / blocks);
    json::array top;
    while (blocks_left > 0) top.push_back(block(root_is_block ? 1 : 0));
    json::object root;
    if (root_is_block) {
      root["id"] = next_id++;
      if (!chance(5)) root["uuid"] = "root";
      root["content"] = text(pick(content + 1));
    } else {
      root["id"] = 1;
      root["originalName"] = text(8);
      if (chance(2)) root["resolvedFrom"] = json::object{{"name", text(5)}, {"matchedBy", "alias"}};
    }
    // Runs while the top-level blocks are still a list of their own, because it may change the
    // first one; they are moved into the root further down.
    if (markdown_shapes) add_root_markdown_members(root, root_is_block, top);
    if (chance(4)) root["hasMore"] = true;
    if (chance(4)) {
      json::object warning{{"code", "x"}, {"message", text(20)}};
      if (chance(2)) warning["howToFetchAll"] = text(10);
      root["warnings"] = json::array{warning};
    }
    // A cursor that was already in the tree, so the tests cover a root whose member has the same
    // name as one the page writes.
    if (chance(8)) root["nextCursor"] = "old";
    root["children"] = std::move(top);
    if (chance(4)) root["childrenTruncated"] = text(12);
    return root;
  }
};

std::uint64_t json_chars(const json::object& page) {
  return text::count_chars(json::write(json::value(page)));
}

// The size of the page of `count` blocks as fitting measures it.
std::uint64_t rendered(const View& view, std::uint64_t count,
                       const std::function<std::uint64_t(const json::object&)>& render) {
  const bool more = view.start + count < view.tree->nodes.size();
  return render(view.result(count, more ? std::optional(paging::Cut::Budget) : std::nullopt));
}

const Caller kCallers[] = {
    kPageCaller, {"logseq_get_page", false, true}, kBlockCaller, {"logseq_get_block", true, true}};

TEST(PageSizes, AddUpToTheWholeRenderingForEveryCount) {
  for (std::uint64_t seed = 0; seed < 100; ++seed) {
    TreeMaker make(seed);
    const Caller& caller = kCallers[seed % 4];
    const auto tree = std::make_shared<const Tree>(
        make.tree(caller.block, 5 + int(make.pick(45)), 200 + make.pick(2500)), caller.block);
    const std::uint64_t total = tree->nodes.size();
    // The start of the tree, a random place and two before the end. In a tree of one block, total
    // - 2 wraps around to a huge number, which the next line skips.
    for (const std::uint64_t start : {std::uint64_t{0}, make.pick(total + 1), total - 2}) {
      if (start >= total) continue;
      SCOPED_TRACE("seed " + std::to_string(seed) + ", start " + std::to_string(start));
      // Either nothing was stale or one of the two kinds of stale resume applies; their warnings
      // differ in length, and that counts towards the size.
      const std::optional<bool> stale =
          make.chance(3) ? std::optional<bool>(make.chance(2)) : std::nullopt;
      const View view{{kStarted, seed},
                      start,
                      caller,
                      tree,
                      json::object{{"page", "P"}},
                      stale,
                      start == 0 || make.chance(2)};
      // One measure is asked for 1, 2, 3 and so on, so each answer builds on the one before.
      PageSizes sizes(view, json_sizer());
      for (std::uint64_t count = 1; count <= total - start; ++count) {
        const std::uint64_t whole = rendered(view, count, json_chars);
        ASSERT_EQ(sizes.of(count), whole) << "count " << count;
        // A fresh measure, stopping as early as it can, answers the same.
        if (!make.chance(4)) continue;
        // One less than the size, the size itself or one more: the three budgets around the edge,
        // where being off by one would show.
        const std::uint64_t budget = whole - 1 + make.pick(3);
        ASSERT_EQ(PageSizes(view, json_sizer()).fits(count, budget), whole <= budget)
            << "count " << count << ", budget " << budget;
      }
    }
  }
}

using RenderSize = std::function<std::uint64_t(const json::object&)>;

// Reads the tool's tree through every page, requiring each to be the page that rendering every
// candidate and counting its characters gives (the same blocks, the same warnings, the same
// cursor).
void read_to_the_end(Tool& tool, const RenderSize& size) {
  const auto tree = std::make_shared<const Tree>(tool.tree, tool.caller.block);
  std::optional<std::string> cursor;
  std::uint64_t start = 0;
  for (int page_number = 0;; ++page_number) {
    SCOPED_TRACE("page " + std::to_string(page_number));
    const auto page = tool.call(cursor);
    ASSERT_TRUE(page.ok()) << page.error().text();
    // The key is the store's to choose; only a cursor the page made shows it.
    const json::value* next = page->if_contains("nextCursor");
    const auto made = next ? cursor::decode(next->as_string(), tool.caller.tool)
                           : Result<cursor::Cursor, errors::ToolError>(
                                 err(errors::ToolError::Message{"no cursor"}));
    // Nothing changes between the pages, so no stale warning is expected; the last member is true
    // for the first page alone.
    const View view{made.ok() ? made->snapshot : snapshots::SnapshotKey{kStarted, 1},
                    start,
                    tool.caller,
                    tree,
                    tool.args,
                    std::nullopt,
                    page_number == 0};
    const paging::Fit counted = fit_by_rendering(view, size);
    ASSERT_EQ(json::write(json::value(*page)),
              json::write(json::value(view.result(counted.count, counted.cut))));
    if (!counted.cut) break;
    // Ends the loop if a page ever came back with a cursor but made no headway.
    ASSERT_LT(page_number, 1000);
    cursor = std::string(next->as_string());
    start += counted.count;
  }
}

TEST(ReadPage, CutsWhereWholeRenderingsCutAndWritesTheSamePages) {
  for (std::uint64_t seed = 0; seed < 32; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TreeMaker make(1000 + seed);
    const Caller& caller = kCallers[seed % 4];
    // From a page that fits whole to one of several pages, some blocks over the budget alone.
    Tool tool{caller, make.tree(caller.block, 20 + int(make.pick(100)),
                                paging::kResultBudget / 2 + make.pick(3 * paging::kResultBudget))};
    tool.sizer = json_sizer;
    arena::Arena page_memory;
    // Seeds 4 to 7, 12 to 15 and so on build their pages in the arena. The callers go round every
    // four seeds, so each runs both with it and without it.
    if (seed / 4 % 2 == 1) tool.page_memory = &page_memory;
    read_to_the_end(tool, json_chars);
  }
}

// A kept tree read back from each block's top-level block on holds every block a page from that
// block on shows, under the whole tree's indexes, and writes the same pages as the whole tree.
TEST(Kept, ReadsBackTheTreeFromAnyBlocksTopLevelBlockOn) {
  for (std::uint64_t seed = 0; seed < 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TreeMaker make(3000 + seed, seed % 3 == 0);
    const Caller& caller = kCallers[seed % 4];
    const auto whole = std::make_shared<const Tree>(
        make.tree(caller.block, 5 + int(make.pick(60)), 500 + make.pick(4000)), caller.block);
    const Kept kept(*whole);
    // The weight doesn't depend on how the tree was made: 13 for each byte of the root written
    // without its meta.
    EXPECT_EQ(kept.weight(), 13 * json::write(json::value(whole->root)).size());
    const Tree all = kept.tree_from(0);
    EXPECT_EQ(json::write(json::value(all.root)), json::write(json::value(whole->root)));
    // Warnings are taken out of the root, so they are compared on their own, put back into an
    // array to be written.
    EXPECT_EQ(
        json::write(json::value(json::array(all.warnings.begin(), all.warnings.end()))),
        json::write(json::value(json::array(whole->warnings.begin(), whole->warnings.end()))));
    EXPECT_EQ(all.had_meta, whole->had_meta);
    EXPECT_EQ(all.skipped, 0u);

    const std::uint64_t total = whole->nodes.size();
    // Includes index == total, the place after the last block, where a cursor of an outdated tree
    // can point.
    for (std::uint64_t index = 0; index <= total; ++index) {
      // All the blocks from there on, or as far as some bytes of text after the first reach.
      const bool all = make.chance(2);
      const std::uint64_t bytes = all ? std::numeric_limits<std::uint64_t>::max() : make.pick(2000);
      const auto part = std::make_shared<const Tree>(kept.tree_from(index, bytes));
      // A part knows the size of the whole tree, so the "of 500" in a warning comes out right
      // without the other blocks.
      ASSERT_EQ(part->size(), total) << "index " << index;
      if (index == total) {
        EXPECT_EQ(part->skipped, 0u);
        continue;
      }
      // A block root stays in the part as its first node, so it isn't among those skipped: for
      // index 10 at most 9 are. Nothing from `index` on may be missing.
      EXPECT_LE(part->skipped + (caller.block && index > 0 ? 1 : 0), index);
      // The block asked for is held even when `bytes` came out as 0.
      ASSERT_GT(part->held_end(), index);
      if (all) {
        EXPECT_EQ(part->after, 0u);
      } else {
        // The rest read into the part, a few blocks at a time, makes it the tree read from there
        // whole.
        Tree rest = kept.tree_from(index, bytes);
        while (rest.after > 0) {
          const std::uint64_t held = rest.held_end();
          // Each step must bring in at least one block, or this loop wouldn't end. The total stays
          // the same, as blocks move from those still to come to those held.
          kept.read_more(rest, 700);
          ASSERT_GT(rest.held_end(), held);
          ASSERT_EQ(rest.size(), total);
        }
        const Tree from_there = kept.tree_from(index);
        EXPECT_EQ(json::write(json::value(rest.root)), json::write(json::value(from_there.root)));
        EXPECT_EQ(rest.skipped, from_there.skipped);
        EXPECT_EQ(rest.after, 0u);
        ASSERT_EQ(rest.nodes.size(), from_there.nodes.size());
        // Compares the texts themselves, not where they are stored.
        EXPECT_EQ(rest.written.items, from_there.written.items);
        for (std::uint64_t i = index; i < rest.held_end(); ++i) {
          ASSERT_EQ(rest.anchor(i), whole->anchor(i)) << "index " << index << ", block " << i;
        }
      }
      for (std::uint64_t i = index; i < part->held_end(); ++i) {
        ASSERT_EQ(part->anchor(i), whole->anchor(i)) << "index " << index << ", block " << i;
      }
      // A page from the block after it, as a cursor anchored at it resumes: the whole tree's,
      // unless it takes every block held.
      const std::uint64_t start = index + 1;
      if (start >= total || make.chance(2)) continue;
      const View from_part{{kStarted, 1}, start, caller, part, json::object{{"page", "P"}},
                           std::nullopt,  false};
      View from_whole = from_part;
      from_whole.tree = whole;
      const paging::Fit part_page = fit(from_part, json_sizer());
      ASSERT_LE(start + part_page.count, part->held_end());
      // A page that uses up all the blocks held, with more to come, may have ended for lack of
      // blocks and not at the budget, so it can't be compared with the whole tree's.
      if (part->after > 0 && start + part_page.count == part->held_end()) continue;
      const paging::Fit page = fit(from_whole, json_sizer());
      EXPECT_EQ(part_page.count, page.count);
      // The same count isn't enough: the reason for the cut decides which warnings and cursor are
      // written.
      EXPECT_EQ(part_page.cut, page.cut);
      EXPECT_EQ(json::write(json::value(from_part.result(page.count, page.cut))),
                json::write(json::value(from_whole.result(page.count, page.cut))));
    }
  }
}

// How a tool reads a tree as Markdown: its flags, its sizer (made afresh for each call), and
// the characters of the text it writes for a page.
struct Reading {
  const char* name;
  Caller caller;
  std::function<Sizer()> sizer;
  RenderSize size;
};

// Sizer and renderer take their options from here, so both work with the same ones; the tips are
// the one thing that varies.
tools::get_page::RenderOptions page_options(bool tips) {
  return {tips, "P", true, true};
}

const Reading kMarkdownReadings[] = {
    {"page",
     {"logseq_get_page", false, true},
     [] { return tools::get_page::page_sizer(page_options(false)); },
     [](const json::object& page) {
       return tools::get_page::rendered_size(page_options(false), page);
     }},
    {"page with tips",
     {"logseq_get_page", false, true},
     [] { return tools::get_page::page_sizer(page_options(true)); },
     [](const json::object& page) {
       return tools::get_page::rendered_size(page_options(true), page);
     }},
    {"block",
     {"logseq_get_block", true, true},
     [] { return tools::get_block::page_sizer(true); },
     [](const json::object& page) {
       return text::count_chars(tools::get_block::render(true, json::value(page)));
     }},
};

TEST(PageSizes, MeasureMarkdownExactlyAsTheToolsWriteIt) {
  for (std::uint64_t seed = 0; seed < 150; ++seed) {
    const Reading& reading = kMarkdownReadings[seed % std::size(kMarkdownReadings)];
    TreeMaker make(7000 + seed, true);
    const auto tree = std::make_shared<const Tree>(
        make.tree(reading.caller.block, 3 + int(make.pick(40)), 100 + make.pick(2500)),
        reading.caller.block);
    const std::uint64_t total = tree->nodes.size();
    // The last start leaves a single block. A tree here has at least one, so total - 1 doesn't
    // wrap.
    for (const std::uint64_t start : {std::uint64_t{0}, make.pick(total + 1), total - 1}) {
      if (start >= total) continue;
      SCOPED_TRACE(std::string(reading.name) + ", seed " + std::to_string(seed) + ", start " +
                   std::to_string(start));
      const View view{{kStarted, seed},
                      start,
                      reading.caller,
                      tree,
                      json::object{{"page", "P"}},
                      make.chance(4) ? std::optional<bool>(make.chance(2)) : std::nullopt,
                      start == 0};
      // Made for this start alone: a Markdown sizer may remember blocks it has seen, and what it
      // remembers from another start would falsify the sizes.
      PageSizes sizes(view, reading.sizer());
      for (std::uint64_t count = 1; count <= total - start; ++count) {
        const std::uint64_t whole = rendered(view, count, reading.size);
        ASSERT_EQ(sizes.of(count), whole) << "count " << count;
        // A fresh measure, stopping as early as it can, answers the same.
        const std::uint64_t budget = whole - 1 + make.pick(3);
        ASSERT_EQ(PageSizes(view, reading.sizer()).fits(count, budget), whole <= budget)
            << "count " << count << ", budget " << budget;
      }
    }
  }
}

TEST(ReadPage, CutsPagesFromAKeptTreeWithoutGrowingItsArena) {
  // Boost.JSON copies a value into the memory of its source unless told otherwise: a page that
  // copied a block so would grow the kept tree's arena with every call.
  std::vector<Reading> readings(std::begin(kMarkdownReadings), std::end(kMarkdownReadings));
  // With JSON added there are five readings, so 40 seeds give each of them eight trees.
  readings.push_back({"json page", kPageCaller, json_sizer, json_chars});
  readings.push_back({"json block", kBlockCaller, json_sizer, json_chars});
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    const Reading& reading = readings[seed % readings.size()];
    SCOPED_TRACE(std::string(reading.name) + ", seed " + std::to_string(seed));
    TreeMaker make(5000 + seed, true);
    auto memory = std::make_unique<arena::Arena>();
    // Refers to the arena itself, which stays where it is when the unique_ptr is moved into the
    // tree below.
    const arena::Arena& kept = *memory;
    json::value input(make.tree(reading.caller.block, 10 + int(make.pick(200)),
                                paging::kResultBudget / 2 + make.pick(3 * paging::kResultBudget)),
                      memory->storage());
    const auto tree =
        std::make_shared<const Tree>(std::move(input), reading.caller.block, std::move(memory));
    // The root must really live in this arena. If it had been copied elsewhere, the arena couldn't
    // grow and the check at the end would prove nothing.
    ASSERT_EQ(tree->root.storage().get(), &kept);
    // Measured once the tree is complete, so what its construction used isn't counted.
    const std::size_t used = kept.used();
    for (std::uint64_t start = 0; start < tree->nodes.size(); start += 1 + make.pick(40)) {
      const View view{{kStarted, 1}, start,     reading.caller, tree, json::object{{"page", "P"}},
                      std::nullopt,  start == 0};
      const paging::Fit page = fit(view, reading.sizer());
      const json::object result = view.result(page.count, page.cut);
      // The finished page belongs to the default memory, not to the arena, so it can outlive the
      // tree it was cut from.
      EXPECT_EQ(result.storage().get(), boost::json::storage_ptr().get());
    }
    EXPECT_EQ(kept.used(), used);
  }
}

// Makes the tool's whole tree, rendered on one page, `wanted` characters long by writing more
// or fewer x's at the start of one of its blocks; false when no block could do it.
bool make_whole_page(Tool& tool, const RenderSize& size, std::uint64_t wanted) {
  json::array& blocks = tool.tree.as_object()["children"].as_array();
  for (json::value& block : blocks) {
    json::string* content = block.is_object() && block.get_object().contains("content")
                                ? block.get_object()["content"].if_string()
                                : nullptr;
    if (content == nullptr) continue;
    // An x in a block that isn't written adds nothing, so a correction may have no effect. After
    // three tries the next block gets its turn.
    for (int tries = 0; tries < 3; ++tries) {
      // Built anew each time, because the tree is a copy and wouldn't show the changed content.
      const auto tree = std::make_shared<const Tree>(tool.tree, tool.caller.block);
      const View view{{kStarted, 1}, 0, tool.caller, tree, tool.args, std::nullopt, true};
      const std::uint64_t whole = rendered(view, tree->nodes.size(), size);
      if (whole == wanted) return true;
      const std::string text(*content);
      if (whole < wanted) {
        *content = std::string(wanted - whole, 'x') + text;
      } else if (whole - wanted <= text.size() && text.find_first_not_of('x') >= whole - wanted) {
        *content = text.substr(whole - wanted);
      } else {
        // Only leading x's may be taken off, as other characters can take up more than one in the
        // output. When too few are there, this block can't help.
        break;
      }
    }
  }
  return false;
}

TEST(ReadPage, CutsMarkdownWhereRenderingAndCountingCut) {
  int at_the_edge = 0;
  for (std::uint64_t seed = 0; seed < 90; ++seed) {
    const Reading& reading = kMarkdownReadings[seed % std::size(kMarkdownReadings)];
    SCOPED_TRACE(std::string(reading.name) + ", seed " + std::to_string(seed));
    TreeMaker make(9000 + seed, true);
    const bool edge = seed % 2 == 0;
    // Every other tree sized to the budget's edge when it fits on one page; the rest from one
    // page to several, some blocks over the budget alone.
    const std::size_t chars =
        edge ? paging::kResultBudget * 2 / 5
             : paging::kResultBudget / 2 + make.pick(3 * paging::kResultBudget);
    Tool tool{reading.caller, make.tree(reading.caller.block, 3 + int(make.pick(120)), chars)};
    tool.sizer = reading.sizer;
    arena::Arena page_memory;
    if (seed % 3 == 0) tool.page_memory = &page_memory;
    // Aims one below the budget, at it or one above, where a page either just fits or loses its
    // last block.
    if (edge && make_whole_page(tool, reading.size, paging::kResultBudget - 1 + make.pick(3))) {
      ++at_the_edge;
    }
    read_to_the_end(tool, reading.size);
  }
  // Most trees can be brought to the edge; the few whose blocks cannot are read as they are.
  EXPECT_GT(at_the_edge, 30);
}

TEST(ReadPage, BuildsAFirstPageAsFarAsItsBoundAndPagesAsTheWholeTree) {
  struct Shape {
    const char* name;
    int blocks;
    std::size_t chars;
  };
  // About as much text as the bound holds, give or take, in blocks of every length.
  const Shape shapes[] = {
      {"very short blocks", 4000, 14000},         {"short blocks", 1500, 30000},
      {"blocks around the bound", 300, 30000},    {"long blocks", 25, 45000},
      {"blocks over the budget alone", 4, 90000},
  };
  const std::vector<Reading> readings = {kMarkdownReadings[0],
                                         kMarkdownReadings[1],
                                         kMarkdownReadings[2],
                                         {"json page", kPageCaller, json_sizer, json_chars},
                                         {"json block", kBlockCaller, json_sizer, json_chars}};
  int cut = 0;  // trees that the bound leaves in part as texts
  // Shapes change with each seed and readings every five, so 25 seeds cover every pair and the
  // last five begin the round again.
  for (std::uint64_t seed = 0; seed < 30; ++seed) {
    const Shape& shape = shapes[seed % std::size(shapes)];
    const Reading& reading = readings[seed / std::size(shapes) % readings.size()];
    SCOPED_TRACE(std::string(shape.name) + ", " + reading.name + ", seed " + std::to_string(seed));
    TreeMaker make(12000 + seed, true);
    // From half the shape's size to one and a half times it, so some trees stay within the bound
    // and others go past it.
    const std::size_t chars = shape.chars / 2 + make.pick(shape.chars);
    Tool tool{reading.caller, make.tree(reading.caller.block, shape.blocks, chars)};
    tool.sizer = reading.sizer;
    tool.bounded = true;
    const json::array& top = tool.tree.at("children").as_array();
    // Asks the same question the reader will ask on the first page, to make sure that enough trees
    // really arrive partly as texts.
    if (tool.built_of(top, true) < top.size()) ++cut;
    read_to_the_end(tool, reading.size);
    // Kept after its first page (unless too heavy to keep), the tree is never read again.
    EXPECT_TRUE(tool.reads == 1 || tool.kept() == 0) << tool.reads;
  }
  EXPECT_GT(cut, 12);
}

TEST(BuildBound, WeighsEachContentByWhatNoTrimTakes) {
  struct Case {
    const char* name;
    std::string_view written;
    std::uint64_t weight;
  };
  // A content weighs its characters without the white space at its end, plus 2, plus one for each
  // level below the top. "abc" gives 3 + 2 = 5. With children, "a" gives 3 and "bc" one level down
  // gives 2 + 2 + 1 = 5, together 8. An escape or a surrogate pair counts as the one character it
  // stands for.
  const Case cases[] = {
      {"a block of one line", R"({"id":1,"content":"abc","uuid":"u"})", 5},
      {"white space at the end", R"({"content":"ab  \t\n"})", 4},
      {"white space only", R"({"content":"  "})", 2},
      {"white space of more than one byte", "{\"content\":\"a\u3000\"}", 3},
      {"escapes", R"({"content":"\"\\\/"})", 5},
      {"a surrogate pair", R"({"content":"\ud83d\ude00x"})", 4},
      {"children", R"({"content":"a","children":[{"content":"bc","children":[]}]})", 8},
      {"no content", R"({"id":1,"children":[]})", 0},
      {"a key that ends in content", R"({"xcontent":"abc"})", 0},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(markdown_measure::least_of_written(c.written), c.weight);
  });
  // One level below a block, each entry is indented by a tab more.
  EXPECT_EQ(markdown_measure::least_of_written_below(cases[6].written), 10);
  EXPECT_EQ(markdown_measure::least_of_written_below(cases[7].written), 0);
}

// The Markdown entries of a block and the blocks below it, as a block read writes them: the
// least they add, summed.
std::uint64_t least_of_entries(const json::value& block, std::size_t depth,
                               markdown_measure::TreeMeasure& measure) {
  std::string text;
  std::uint64_t sum =
      static_cast<std::uint64_t>(markdown_measure::least(measure.next(block, depth, text)));
  if (const json::object* object = block.if_object()) {
    if (const json::array* children = block_budget::children_of(*object)) {
      for (const json::value& child : *children) sum += least_of_entries(child, depth + 1, measure);
    }
  }
  return sum;
}

TEST(BuildBound, WeighsAMarkdownBlockAtMostAsMuchAsItsEntriesAdd) {
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TreeMaker make(13000 + seed, true);
    const json::value tree = make.tree(true, 1 + int(make.pick(60)), 10 + make.pick(6000));
    for (const json::value& top : tree.at("children").as_array()) {
      // A new measure for each top-level block, so nothing is carried over from the one before.
      markdown_measure::TreeMeasure measure;
      const std::uint64_t depth = make.pick(3);
      const std::uint64_t least = least_of_entries(top, depth, measure);
      const std::string written = json::write(top);
      // The weight from the text has to be a lower bound. If it were too high, the sum would reach
      // the build bound early and leave as text blocks that the page still needs.
      ASSERT_LE(markdown_measure::least_of_written(written), least) << written;
      // The second function assumes one level of indentation already, so it applies from depth 1
      // on.
      if (depth >= 1) {
        ASSERT_LE(markdown_measure::least_of_written_below(written), least) << written;
      }
    }
  }
}

// A rendering shaped like Markdown, to show a sizer that carries state from block to block:
// one line per block, tab-indented; a "[under: ...]" line when the ancestors trail changes; a
// block that is not an object or has "properties" passed over with everything under it (as
// Markdown passes over pre-blocks); "(no blocks)" when no
// line is written; the cursor and the warnings in a footer.
struct Lines {
  std::optional<std::string> last_trail;
  // The depth of a block that was passed over. Whatever comes next at a greater depth lies under
  // it and is dropped, until a block at that depth or above ends it.
  std::optional<std::uint64_t> skipping_below;
  // Used by the sizer alone, to know whether "(no blocks)" has already given way to a first line.
  bool wrote = false;

  // Joins the snippets with " > "; entries without a text snippet are left out, and with none the
  // result is empty.
  static std::string trail_of(const json::object& block) {
    std::string trail;
    if (const json::value* ancestors = block.if_contains("ancestors")) {
      if (ancestors->is_array()) {
        for (const json::value& a : ancestors->get_array()) {
          const json::value* snippet =
              a.is_object() ? a.get_object().if_contains("snippet") : nullptr;
          if (snippet && snippet->is_string()) {
            trail += (trail.empty() ? "" : " > ") + std::string(snippet->get_string());
          }
        }
      }
    }
    return trail;
  }

  // The block's line, or none when it is passed over.
  std::optional<std::string> line(const json::value& block, std::uint64_t depth) {
    // Needed when the blocks arrive one after another, as a sizer gets them. In render it has no
    // effect, because walk doesn't go below a block without a line.
    if (skipping_below && depth > *skipping_below) return std::nullopt;
    skipping_below.reset();
    if (!block.is_object() || block.get_object().contains("properties")) {
      skipping_below = depth;
      return std::nullopt;
    }
    const json::value* content = block.get_object().if_contains("content");
    std::string out = std::string(depth, '\t') + "- " +
                      (content && content->is_string() ? std::string(content->get_string()) : "");
    const std::string trail = trail_of(block.get_object());
    // The trail is written when it differs from the last one written. A top-level block without a
    // trail clears the memory, so the same trail is written again after it; a nested block without
    // one changes nothing.
    if (!trail.empty() && trail != last_trail) {
      out = std::string(depth, '\t') + "[under: " + trail + "]\n" + out;
      last_trail = trail;
    } else if (trail.empty() && depth == 0) {
      last_trail.reset();
    }
    return out;
  }

  // Weighs the cursor and the warnings as JSON. It isn't part of what a block adds, so it belongs
  // to the measure of the page around the blocks.
  static std::string footer(const json::object& page) {
    std::string out;
    if (const json::value* next = page.if_contains("nextCursor")) {
      out += "\n\nnext: " + json::write(*next);
    }
    if (const json::value* warnings = page.if_contains("warnings")) {
      for (const json::value& w : warnings->as_array()) out += "\n[" + json::write(w) + "]";
    }
    return out;
  }

  static std::uint64_t render(const json::object& page) {
    Lines writer;
    std::vector<std::string> lines;
    const std::function<void(const json::array&, std::uint64_t)> walk =
        [&](const json::array& blocks, std::uint64_t depth) {
          for (const json::value& block : blocks) {
            const auto line = writer.line(block, depth);
            // Skips the children as well, since the recursion comes after it. A block that gets
            // past this is an object, as the get_object below requires.
            if (!line) continue;
            lines.push_back(*line);
            const json::value* children = block.get_object().if_contains("children");
            if (children && children->is_array()) walk(children->get_array(), depth + 1);
          }
        };
    if (const json::value* children = page.if_contains("children")) walk(children->as_array(), 0);
    std::string body;
    for (const std::string& line : lines) body += (body.empty() ? "" : "\n") + line;
    return text::count_chars("# Page\n\n" + (lines.empty() ? "(no blocks)" : body) + footer(page) +
                             "\n");
  }

  // Each call makes its own writer. The lambda holds it through a shared pointer, so copies of the
  // sizer go on with the same state. The final 11 is the length of "(no blocks)", the most that a
  // later block can take back from the page.
  static Sizer sizer() {
    auto writer = std::make_shared<Lines>();
    return Sizer{&Lines::render,
                 [writer](const PlacedBlock& block) -> std::int64_t {
                   const auto line = writer->line(block.shell, block.depth);
                   if (!line) return 0;
                   // Signed, because the first line can make the page shorter: "- a" has 3
                   // characters and replaces 11, so it adds -8. A second such line adds 3 and a
                   // line feed, so 4.
                   const auto chars = static_cast<std::int64_t>(text::count_chars(*line));
                   // The first line takes the place of "(no blocks)"; later ones a line feed.
                   return std::exchange(writer->wrote, true) ? chars + 1 : chars - 11;
                 },
                 {},
                 11};
  }
};

TEST(PageSizes, LetASizerCarryStateFromBlockToBlock) {
  const Caller markdown{"logseq_get_page", false, true};
  for (std::uint64_t seed = 0; seed < 60; ++seed) {
    TreeMaker make(5000 + seed);
    const auto tree = std::make_shared<const Tree>(
        make.tree(false, 3 + int(make.pick(60)), 300 + make.pick(3000)), false);
    for (const std::uint64_t start : {std::uint64_t{0}, make.pick(tree->nodes.size())}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", start " + std::to_string(start));
      const View view{{kStarted, 1}, start, markdown, tree, {}, std::nullopt, start == 0};
      // Asked with rising counts, so the one writer sees every block once and in order.
      PageSizes sizes(view, Lines::sizer());
      for (std::uint64_t count = 1; start + count <= tree->nodes.size(); ++count) {
        const std::uint64_t whole = rendered(view, count, &Lines::render);
        ASSERT_EQ(sizes.of(count), whole) << "count " << count;
        // Stopping early must allow for the placeholder the first line takes back.
        if (!make.chance(4)) continue;
        // The budgets next to the true size, where a wrong allowance for the placeholder would
        // change the answer.
        const std::uint64_t budget = whole - 1 + make.pick(3);
        ASSERT_EQ(PageSizes(view, Lines::sizer()).fits(count, budget), whole <= budget)
            << "count " << count << ", budget " << budget;
      }
    }
  }
}

TEST(PageSizes, StopEarlyOnlyWhenNothingLaterCanBringThePageBackUnderTheBudget) {
  // A block whose own long "childrenTruncated" gives way to true when its children are cut,
  // and one-letter blocks whose first line is shorter than the placeholder it replaces.
  const json::object long_mark =
      parse(R"({"children":[{"uuid":"a","childrenTruncated":")" + std::string(200, 'x') +
            R"(","children":[{"uuid":"b"},{"uuid":"c"}]}]})")
          .as_object();
  // "- a" is 3 characters and the placeholder 11, so the page is 8 shorter after its first line
  // than the frame alone suggests.
  json::array short_lines;
  for (int i = 0; i < 4; ++i) short_lines.push_back(json::object{{"content", "a"}});
  struct Case {
    const char* name;
    json::object page;
    std::function<Sizer()> sizer;
    std::function<std::uint64_t(const json::object&)> render;
  };
  // In the first case a page of one or two blocks cuts the children of "a" and writes true in
  // place of 200 x's. A measure that gave up on seeing the long text would refuse a page that
  // fits.
  const Case cases[] = {
      {"a cut that shrinks a block", long_mark, &json_sizer, json_chars},
      {"a placeholder the first line takes back", json::object{{"children", short_lines}},
       &Lines::sizer, &Lines::render},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto tree = std::make_shared<const Tree>(c.page, false);
    const View view{{kStarted, 1}, 0, kPageCaller, tree, {}, std::nullopt, true};
    for (std::uint64_t count = 1; count <= tree->nodes.size(); ++count) {
      const std::uint64_t whole = rendered(view, count, c.render);
      // The exact size must fit and one less must not. Each question gets a fresh measure, so that
      // it is free to stop early.
      EXPECT_TRUE(PageSizes(view, c.sizer()).fits(count, whole)) << "count " << count;
      EXPECT_FALSE(PageSizes(view, c.sizer()).fits(count, whole - 1)) << "count " << count;
    }
  });
}

}  // namespace
}  // namespace quillmap::tree_paging
