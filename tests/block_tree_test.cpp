/*
 * Checks how flat rows that name their parent, page and left sibling become ordered trees for each
 * page, and how trees that are too deep are cut. Sibling order and key folding are tested on their
 * own first, then the build that combines them, then the cut applied to trees that arrive already
 * nested. In the table tests of the build, rows_of() parses the rows, build_block_trees_ordered
 * consumes them and written() flattens the pages into one string to compare. Other tests generate
 * their rows in loops to reach sizes a table cannot hold. Built and nested trees share one limit,
 * kMaxLevel.
 */
#include "block_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <random>
#include <string>
#include <vector>

#include "markdown.hpp"
#include "slim.hpp"
#include "support/table.hpp"

namespace quillmap::block_tree {
namespace {

// The objects are moved out of the parsed value. The builder takes its rows by move as well, so a
// test that builds repeatedly must call this again for each build.
std::vector<json::object> rows_of(std::string_view text) {
  auto parsed = json::parse(text, 64);
  EXPECT_TRUE(parsed.ok()) << text;
  std::vector<json::object> rows;
  for (json::value& row : parsed->as_array()) rows.push_back(std::move(row.as_object()));
  return rows;
}

// Each page as "key:" and its roots as compact JSON, pages joined by " | ".
std::string written(const std::vector<PageRoots>& pages) {
  std::string out;
  for (const PageRoots& page : pages) {
    // An empty string marks the first page, which works because a page writes at least its key and
    // a colon, even without roots. No pages at all give the empty string.
    if (!out.empty()) out += " | ";
    out += std::to_string(page.page_key) + ":" + json::write(page.roots);
  }
  return out;
}

struct SiblingCase {
  const char* name;
  // Each pair holds a sibling's own id and the id it names on its left; {} in the second place
  // means it names none.
  std::vector<SiblingLinks> siblings;
  std::vector<std::size_t> expected;  // positions in display order
};

// A head is a sibling whose left id is missing or belongs to no sibling. Chains are followed from
// the heads, smaller head id first, and whatever remains comes last by ascending id. For {3,2},
// {2,1}, {4,3} no sibling has id 1, so id 2 at position 1 is the head, followed by 3 at position 0
// and 4 at position 2: {1, 0, 2}.
TEST(SiblingOrder, FollowsLeftLinksFromHeadsInIdOrder) {
  // When two siblings name the same left id, the one listed first gets the place, even with the
  // larger id: in {1,0}, {3,1}, {2,1}, {4,3} the chain runs 1, 3, 4 and id 2 waits until the end.
  // The remainder is sorted by id without following its links, so in the case with a repeated id,
  // 4 comes before 9 although it names 9 as its left.
  const SiblingCase cases[] = {
      {"empty", {}, {}},
      {"one", {{5, 99}}, {0}},
      {"chain from the parent", {{3, 2}, {2, 1}, {4, 3}}, {1, 0, 2}},
      {"no left ids: ascending id, stable", {{9, {}}, {4, {}}, {9, {}}}, {1, 0, 2}},
      {"two heads, smaller id first", {{20, 1}, {10, 1}, {11, 10}, {21, 20}}, {1, 2, 0, 3}},
      {"second claimant of a left id comes after all chains",
       {{1, 0}, {3, 1}, {2, 1}, {4, 3}},
       {0, 1, 3, 2}},
      {"loop without a head comes last in id order", {{7, 0}, {3, 2}, {2, 3}}, {0, 2, 1}},
      {"self loop is no head", {{2, 2}, {1, 0}}, {1, 0}},
      {"listed in order", {{5, 1}, {7, 5}, {6, 7}}, {0, 1, 2}},
      {"listed as a chain, an id given twice",
       {{1, 0}, {2, 1}, {1, 2}, {9, 1}, {4, 9}},
       {0, 1, 2, 4, 3}},
      {"listed as a chain that loops back to the first", {{5, 3}, {2, 5}, {3, 2}}, {1, 2, 0}},
  };
  testing::for_each_case(
      cases, [](const SiblingCase& c) { EXPECT_EQ(sibling_order(c.siblings), c.expected); });
}

TEST(SiblingOrder, OrdersManySiblingsAsFew) {
  // A chain listed last first, a second claimant of its head's left id and a loop without a
  // head: 16 siblings, which are looked through in place, and 23, which are hashed.
  for (const std::int64_t chain : {13, 20}) {
    SCOPED_TRACE(chain);
    std::vector<SiblingLinks> siblings;
    std::vector<std::size_t> expected;
    for (std::int64_t id = chain; id >= 1; --id) {
      // Ids are listed from high to low, so each new position goes in front: id 1, pushed last, is
      // the head and comes first in display order.
      expected.insert(expected.begin(), siblings.size());
      siblings.push_back({id, id - 1});
    }
    const std::size_t claimant = siblings.size();
    // Id 2 was listed earlier and also names 1, so it keeps the place in the chain and 100 is left
    // over with the loop of 50 and 51.
    siblings.push_back({100, 1});
    siblings.push_back({50, 51});
    siblings.push_back({51, 50});
    // The leftovers follow the chain by ascending id: 50, 51, then 100, which was pushed before
    // the other two.
    expected.insert(expected.end(), {claimant + 1, claimant + 2, claimant});
    EXPECT_EQ(sibling_order(siblings), expected);
  }
}

TEST(SiblingOrder, KeepsManySiblingsListedInOrder) {
  // Each names the one before it; the first names nothing, or the last, which makes a loop
  // without a head, ordered by id.
  for (const std::size_t n : {16u, 23u}) {
    for (const bool loop : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (loop ? " loop" : ""));
      std::vector<SiblingLinks> siblings;
      std::vector<std::size_t> expected;
      for (std::size_t i = 0; i < n; ++i) {
        // Ids fall as positions rise, so listed order and id order are opposites and a result in
        // the wrong one of the two cannot pass. The left id, id + 1, is the sibling pushed just
        // before.
        const auto id = static_cast<std::int64_t>(300 - i);
        siblings.push_back({id, i == 0 ? std::optional<std::int64_t>(999) : id + 1});
        // Without the loop the listed order stands, so positions are appended; with it the ids
        // decide, and the last position, holding the smallest id, must come first.
        expected.insert(loop ? expected.begin() : expected.end(), i);
      }
      // With 16 siblings the last id is 285, so the first, id 300, now names 285 instead of 999
      // and no head remains.
      if (loop) siblings.front().left = siblings.back().id;
      EXPECT_EQ(sibling_order(siblings), expected);
    }
  }
}

// The records need no common type: the lambda reads the links from each one. Id 1 names 100, which
// is no sibling, so "first" leads, then 2 and 3 follow their left links.
TEST(OrderSiblings, MovesTheRecordsIntoDisplayOrder) {
  struct Block {
    std::string text;
    std::int64_t id;
    std::optional<std::int64_t> left;
  };
  std::vector<Block> blocks{{"second", 2, 1}, {"third", 3, 2}, {"first", 1, 100}};
  const auto ordered = order_siblings(std::move(blocks), [](const Block& b) {
    return SiblingLinks{b.id, b.left};
  });
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].text, "first");
  EXPECT_EQ(ordered[1].text, "second");
  EXPECT_EQ(ordered[2].text, "third");
}

struct CamelCase {
  const char* name;
  std::string key;
  std::string expected;
};

// A dash directly before a to z is dropped and the letter raised; any other dash stays. In "a--b"
// the first dash is followed by a dash and stays, while the second folds into B, which gives
// "a-B".
TEST(Camelize, FoldsADashBeforeALowerCaseLetter) {
  const CamelCase cases[] = {
      {"two words", "original-name", "originalName"},
      {"question mark", "pre-block?", "preBlock?"},
      {"slash", "db/id", "db/id"},
      {"no dash", "journal?", "journal?"},
      {"dash before digit, capital, end", "a-1-B-", "a-1-B-"},
      {"two dashes", "a--b", "a-B"},
      {"dash before non-ASCII", "a-\u00e9", "a-\u00e9"},
      {"empty", "", ""},
  };
  testing::for_each_case(cases, [](const CamelCase& c) { EXPECT_EQ(camelize(c.key), c.expected); });
}

struct ObjectCase {
  const char* name;
  std::string row;
  std::string expected;
};

// Folding can make two keys equal: "original-name" becomes "originalName" and holds the first
// place, then the later "originalName" overwrites its value there. Keys one level down are folded
// in the property objects alone, and in the order list the strings are folded while the 3 stays. A
// property member of an unexpected kind, such as a string under "properties", passes through
// unchanged.
TEST(CamelizeBlock, CamelizesKeysAndPropertyMembers) {
  const ObjectCase cases[] = {
      {"later duplicate replaces in the earlier place",
       R"({"original-name":"a","id":1,"originalName":"b"})", R"({"originalName":"b","id":1})"},
      {"nested values are not descended into", R"({"x-y":{"a-b":1},"l":[{"c-d":2}]})",
       R"({"xY":{"a-b":1},"l":[{"c-d":2}]})"},
      {"property members",
       R"({"properties":{"created-at":1},"properties-text-values":{"due-date":"x"},)"
       R"("properties-order":["created-at",3]})",
       R"({"properties":{"createdAt":1},"propertiesTextValues":{"dueDate":"x"},)"
       R"("propertiesOrder":["createdAt",3]})"},
      {"property members of other kinds left alone",
       R"({"properties":"a-b","propertiesOrder":{"a-b":1}})",
       R"({"properties":"a-b","propertiesOrder":{"a-b":1}})"},
  };
  testing::for_each_case(cases, [](const ObjectCase& c) {
    auto row = json::parse(c.row, 8);
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(json::write(camelize_block(row->as_object())), c.expected);
  });
}

struct TreeCase {
  const char* name;
  std::string rows;
  // Pages named here come first in this order, even when they have no rows, and a repeated key
  // counts once. Pages found in the rows but not named here follow in the order of their first
  // root.
  std::vector<std::int64_t> page_order;
  std::string expected;
};

// A row nests under its parent when that parent is another row. Otherwise it is a root of its page
// or, without a page, of its parent's id. "children" and "level" are appended unless the row has
// members of those names, which are overwritten in place. Links count when they are objects with a
// whole-number id, so {"parent":9,"page":7} gives the row no place and it is left out.
TEST(BuildBlockTrees, NestsAndOrdersRowsByPage) {
  // Ids are accepted up to 2^53 in either direction, the range in which a double holds each whole
  // number exactly. 5.0 therefore matches 5, while a page id of 5.5 or "5" drops its row. The row
  // with id 2^53+1 still appears, because its page reference is usable even though its own id is
  // not.
  const TreeCase cases[] = {
      {"no rows, repeated page order", "[]", {7, 7, 9}, "7:[] | 9:[]"},
      {"pages in order of first root",
       R"([{"id":1,"page":{"id":8}},{"id":2,"page":{"id":7}},{"id":3,"page":{"id":8}}])",
       {},
       R"(8:[{"id":1,"page":{"id":8},"children":[],"level":1},)"
       R"({"id":3,"page":{"id":8},"children":[],"level":1}] | )"
       R"(7:[{"id":2,"page":{"id":7},"children":[],"level":1}])"},
      {"page order first, unlisted pages after",
       R"([{"id":1,"page":{"id":8}},{"id":2,"page":{"id":7}}])",
       {7, 5},
       R"(7:[{"id":2,"page":{"id":7},"children":[],"level":1}] | 5:[] | )"
       R"(8:[{"id":1,"page":{"id":8},"children":[],"level":1}])"},
      {"children nested with levels and key order",
       R"([{"id":2,"parent":{"id":1},"content":"c"},{"id":1,"page":{"id":9},"content":"p"}])",
       {},
       R"(9:[{"id":1,"page":{"id":9},"content":"p","children":[)"
       R"({"id":2,"parent":{"id":1},"content":"c","children":[],"level":2}],"level":1}])"},
      {"own children and level members keep their place",
       R"([{"level":"x","id":1,"children":5,"page":{"id":9}}])",
       {},
       R"(9:[{"level":1,"id":1,"children":[],"page":{"id":9}}])"},
      {"parent is itself: a root of its page",
       R"([{"id":1,"parent":{"id":1},"page":{"id":9}}])",
       {},
       R"(9:[{"id":1,"parent":{"id":1},"page":{"id":9},"children":[],"level":1}])"},
      {"no page, parent not a row: root under the parent's id",
       R"([{"id":1,"parent":{"id":40}}])",
       {},
       R"(40:[{"id":1,"parent":{"id":40},"children":[],"level":1}])"},
      {"neither parent nor page, or a bare number, left out",
       R"([{"id":1},{"id":2,"parent":9,"page":7}])",
       {},
       ""},
      {"parents that loop are left out with their children",
       R"([{"id":1,"parent":{"id":2},"page":{"id":9}},{"id":2,"parent":{"id":1},"page":{"id":9}},)"
       R"({"id":3,"parent":{"id":1}}])",
       {},
       ""},
      {"siblings ordered by left, first child points at the parent",
       R"([{"id":5,"page":{"id":9}},{"id":12,"parent":{"id":5},"left":{"id":11}},)"
       R"({"id":11,"parent":{"id":5},"left":{"id":5}}])",
       {},
       R"(9:[{"id":5,"page":{"id":9},"children":[)"
       R"({"id":11,"parent":{"id":5},"left":{"id":5},"children":[],"level":2},)"
       R"({"id":12,"parent":{"id":5},"left":{"id":11},"children":[],"level":2}],"level":1}])"},
      {"two rows with one id: the first placed gets the children",
       R"([{"id":1,"page":{"id":9},"n":"b","left":{"id":0}},{"id":1,"page":{"id":9},"n":"a"},)"
       R"({"id":2,"parent":{"id":1}}])",
       {},
       R"(9:[{"id":1,"page":{"id":9},"n":"b","left":{"id":0},"children":[)"
       R"({"id":2,"parent":{"id":1},"children":[],"level":2}],"level":1},)"
       R"({"id":1,"page":{"id":9},"n":"a","children":[],"level":1}])"},
      {"whole ids: 5.0 is 5; 5.5, a string and 2^53+1 are not",
       R"([{"id":5.0,"page":{"id":9}},{"id":6,"parent":{"id":5.0}},)"
       R"({"id":7,"page":{"id":5.5}},{"id":8,"page":{"id":"5"}},{"id":9007199254740993,"n":1,)"
       R"("page":{"id":9007199254740992}},{"id":10,"page":{"id":-9007199254740992}}])",
       {},
       R"(9:[{"id":5.0,"page":{"id":9},"children":[{"id":6,"parent":{"id":5.0},)"
       R"("children":[],"level":2}],"level":1}] | )"
       R"(9007199254740992:[{"id":9007199254740993,"n":1,"page":{"id":9007199254740992},)"
       R"("children":[],"level":1}] | )"
       R"(-9007199254740992:[{"id":10,"page":{"id":-9007199254740992},"children":[],"level":1}])"},
      {"left links in a loop under a parent: ascending id, children kept",
       R"([{"id":3,"parent":{"id":1},"left":{"id":2}},{"id":1,"page":{"id":9}},)"
       R"({"id":2,"parent":{"id":1},"left":{"id":3}},{"id":4,"parent":{"id":3}}])",
       {},
       R"(9:[{"id":1,"page":{"id":9},"children":[)"
       R"({"id":2,"parent":{"id":1},"left":{"id":3},"children":[],"level":2},)"
       R"({"id":3,"parent":{"id":1},"left":{"id":2},"children":[)"
       R"({"id":4,"parent":{"id":3},"children":[],"level":3}],"level":2}],"level":1}])"},
      {"references holding more members than their id, in any place",
       R"([{"id":1,"page":{"name":"p","id":9}},{"id":2,"parent":{"uuid":"u","id":1}},)"
       R"({"id":3,"parent":{"id":1,"name":"x"},"left":{"left":{"id":3},"id":2}}])",
       {},
       R"(9:[{"id":1,"page":{"name":"p","id":9},"children":[)"
       R"({"id":2,"parent":{"uuid":"u","id":1},"children":[],"level":2},)"
       R"({"id":3,"parent":{"id":1,"name":"x"},"left":{"left":{"id":3},"id":2},"children":[],)"
       R"("level":2}],"level":1}])"},
      {"rows are camelized",
       R"([{"id":1,"page":{"id":9},"pre-block?":true}])",
       {},
       R"(9:[{"id":1,"page":{"id":9},"preBlock?":true,"children":[],"level":1}])"},
  };
  // Trees grow from roots, so rows 1 and 2 that name each other as parent are not reached,
  // although both name page 9, and row 3 below them goes too. A loop of left links under a real
  // parent loses nothing: those siblings fall back to ascending id and keep their children.
  testing::for_each_case(cases, [](const TreeCase& c) {
    EXPECT_EQ(written(build_block_trees_ordered(rows_of(c.rows), c.page_order)), c.expected);
  });
}

// Logseq answers rows in no particular order: any order of the same rows gives the same trees.
TEST(BuildBlockTrees, GivesTheSameTreesWhateverTheRowOrder) {
  // Rows 10, 11 and 15 name parent 1, which is the page and not a row, so they are its roots; 12
  // and 13 nest under 11, and 14 under 13.
  const std::string rows = R"([
    {"id":10,"page":{"id":1},"parent":{"id":1},"left":{"id":1},"content":"a"},
    {"id":11,"page":{"id":1},"parent":{"id":1},"left":{"id":10},"content":"b"},
    {"id":12,"page":{"id":1},"parent":{"id":11},"left":{"id":11},"content":"b1"},
    {"id":13,"page":{"id":1},"parent":{"id":11},"left":{"id":12},"content":"b2"},
    {"id":14,"page":{"id":1},"parent":{"id":13},"left":{"id":13},"content":"b2x"},
    {"id":15,"page":{"id":1},"parent":{"id":1},"left":{"id":11},"content":"c"}
  ])";
  // The result for the listed order is first checked against the literal text and then serves as
  // the reference for each shuffle.
  const std::string expected = written(build_block_trees_ordered(rows_of(rows), {}));
  EXPECT_EQ(expected,
            R"(1:[{"id":10,"page":{"id":1},"parent":{"id":1},"left":{"id":1},"content":"a",)"
            R"("children":[],"level":1},{"id":11,"page":{"id":1},"parent":{"id":1},)"
            R"("left":{"id":10},"content":"b","children":[{"id":12,"page":{"id":1},)"
            R"("parent":{"id":11},"left":{"id":11},"content":"b1","children":[],"level":2},)"
            R"({"id":13,"page":{"id":1},"parent":{"id":11},"left":{"id":12},"content":"b2",)"
            R"("children":[{"id":14,"page":{"id":1},"parent":{"id":13},"left":{"id":13},)"
            R"("content":"b2x","children":[],"level":3}],"level":2}],"level":1},)"
            R"({"id":15,"page":{"id":1},"parent":{"id":1},"left":{"id":11},"content":"c",)"
            R"("children":[],"level":1}])");
  // A fixed seed repeats the same shuffles on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 shuffle_with(15);
  for (int round = 0; round < 50; ++round) {
    auto shuffled = rows_of(rows);
    std::shuffle(shuffled.begin(), shuffled.end(), shuffle_with);
    EXPECT_EQ(written(build_block_trees_ordered(std::move(shuffled), {})), expected);
  }
}

// More children than are ordered on the stack, listed in any order, come in the order of their
// left links, under the one of the parent's two rows placed first.
TEST(BuildBlockTrees, OrdersManyChildrenOfAParent) {
  // Three times kFewSiblings puts the list well above the size ordered on the stack.
  constexpr std::int64_t kCount = 3 * kFewSiblings;
  std::vector<json::object> rows;
  // Ids run from 2 and each names the id before it as left. Id 2 names 1, the parent itself, which
  // is no sibling, so it is the head of the chain.
  for (std::int64_t id = 2; id < 2 + kCount; ++id) {
    rows.push_back(json::object{
        {"id", id}, {"parent", json::object{{"id", 1}}}, {"left", json::object{{"id", id - 1}}}});
  }
  std::mt19937 shuffle_with(7);
  std::shuffle(rows.begin(), rows.end(), shuffle_with);
  // The two parent rows are added after the shuffle so that their order is known: with equal ids
  // and no left links they keep listed order, and the first one gets the children. They also come
  // after all their children, so the build cannot depend on seeing parents first.
  rows.push_back(json::object{{"id", 1}, {"page", json::object{{"id", 9}}}});
  rows.push_back(json::object{{"id", 1}, {"page", json::object{{"id", 9}}}});
  auto pages = build_block_trees_ordered(std::move(rows), {});
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].roots.size(), 2u);
  const json::array& children = pages[0].roots[0].at("children").as_array();
  ASSERT_EQ(children.size(), static_cast<std::size_t>(kCount));
  for (std::size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(children[i].at("id").as_int64(), static_cast<std::int64_t>(i) + 2);
  }
  EXPECT_TRUE(pages[0].roots[1].at("children").as_array().empty());
}

// A bad answer whose left links all point at one another still ends, with every row placed.
TEST(BuildBlockTrees, PlacesALongLoopOfLeftLinks) {
  constexpr std::int64_t kCount = 20000;
  std::vector<json::object> rows;
  for (std::int64_t id = 1; id <= kCount; ++id) {
    // Id 1 names the last id as its left, which closes the loop and leaves no head to start from.
    const std::int64_t left = id == 1 ? kCount : id - 1;
    rows.push_back(json::object{
        {"id", id}, {"page", json::object{{"id", 0}}}, {"left", json::object{{"id", left}}}});
  }
  // Listed from high to low, the rows reach ascending order through the fallback to ids and not by
  // keeping their input order.
  std::reverse(rows.begin(), rows.end());
  auto pages = build_block_trees_ordered(std::move(rows), {});
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].roots.size(), static_cast<std::size_t>(kCount));
  for (std::int64_t id = 1; id <= kCount; ++id) {
    // ASSERT stops at the first misplaced row, where EXPECT could report thousands of failures for
    // one mistake.
    ASSERT_EQ(pages[0].roots[static_cast<std::size_t>(id - 1)].at("id").as_int64(), id);
  }
}

// Rows read into an arena become trees in it, moved rather than copied into the default memory.
TEST(BuildBlockTrees, BuildsTheTreesInTheMemoryOfTheRows) {
  // Declared before the parsed value, the rows and the pages, so that it outlives them; what they
  // hold lives in its memory.
  boost::json::monotonic_resource arena;
  const json::storage_ptr memory(&arena);
  // Boost's own parse is called here because it takes the storage for the result. Moving an object
  // out of the value keeps it in that storage.
  json::value parsed = boost::json::parse(
      R"([{"id":1,"page":{"id":9},"original-name":"a"},{"id":2,"parent":{"id":1}}])", memory);
  std::vector<json::object> rows;
  for (json::value& row : parsed.as_array()) rows.push_back(std::move(row.as_object()));
  auto pages = build_block_trees_ordered(std::move(rows), {});
  ASSERT_EQ(pages.size(), 1u);
  const json::array& roots = pages[0].roots;
  EXPECT_EQ(roots.storage(), memory);
  // Row 1 came without a children list, so this one was made by the builder; new lists must use
  // the rows' memory too, or nesting a row would have to copy it.
  EXPECT_EQ(roots.at(0).at("children").storage(), memory);
  EXPECT_EQ(roots.at(0).at("children").at(0).storage(), memory);
  EXPECT_EQ(json::write(roots),
            R"([{"id":1,"page":{"id":9},"originalName":"a","children":[{"id":2,"parent":{"id":1},)"
            R"("children":[],"level":2}],"level":1}])");
}

// A hostile or broken answer can chain rows far deeper than any outline; the tree stops at
// kMaxLevel, marked there, so that writing, rendering and freeing it stay on the stack.
TEST(BuildBlockTrees, CutsALongChainOfParentsAtTheDeepestLevel) {
  // Far more rows than the tree may have levels: ids 1 to 100000 form one chain below the root,
  // each the single child of the id before it.
  constexpr std::int64_t kDepth = 100000;
  std::vector<json::object> rows;
  rows.push_back(json::object{{"id", 1}, {"page", json::object{{"id", 0}}}, {"content", "a"}});
  for (std::int64_t id = 2; id <= kDepth; ++id) {
    rows.push_back(
        json::object{{"id", id}, {"parent", json::object{{"id", id - 1}}}, {"content", "a"}});
  }
  auto pages = build_block_trees_ordered(std::move(rows), {});
  ASSERT_EQ(pages.size(), 1u);
  const json::value* node = &pages[0].roots.at(0);
  std::int64_t depth = 1;
  // The walk is a loop, so the test itself needs no stack for each level. It ends at the first
  // block without children, and any block passed on the way must carry no cut mark.
  while (!node->at("children").as_array().empty()) {
    EXPECT_FALSE(node->as_object().contains("childrenTruncated"));
    node = &node->at("children").as_array().at(0);
    ++depth;
  }
  EXPECT_EQ(depth, kMaxLevel);
  EXPECT_EQ(node->at("level").as_int64(), kMaxLevel);
  EXPECT_EQ(node->at("childrenTruncated"), json::value(true));

  // What the tools do with a tree: write it, render it, slim it; none of it exhausts the stack.
  const json::value page = json::object{{"name", "deep"}, {"children", pages[0].roots}};
  // The bounds here are loose, since one character a level already exceeds this one. What matters
  // is that each call returns on a tree of the greatest depth.
  EXPECT_GT(json::write(page).size(), static_cast<std::size_t>(kMaxLevel));
  markdown::PageOptions options;
  options.with_blocks = true;
  EXPECT_NE(markdown::render_page(page, options).find("# deep"), std::string::npos);
  EXPECT_EQ(slim::to_slim_block(pages[0].roots.at(0).as_object(), "deep").size() > 0, true);
}

// A chain one level short of the cut is kept whole and unmarked.
TEST(BuildBlockTrees, KeepsAChainAsDeepAsTheDeepestLevel) {
  std::vector<json::object> rows;
  rows.push_back(json::object{{"id", 1}, {"page", json::object{{"id", 0}}}});
  // The loop ends at id kMaxLevel, so the last block sits exactly on the deepest level. It has no
  // children to lose, and so there is no reason to mark it.
  for (std::int64_t id = 2; id <= kMaxLevel; ++id) {
    rows.push_back(json::object{{"id", id}, {"parent", json::object{{"id", id - 1}}}});
  }
  const std::string all =
      json::write(json::value(build_block_trees_ordered(std::move(rows), {}).at(0).roots));
  EXPECT_EQ(all.find("childrenTruncated"), std::string::npos);
  EXPECT_NE(all.find("\"level\":" + std::to_string(kMaxLevel)), std::string::npos);
}

// A chain of `levels` nested blocks as the editor API answers it, each "content" its level.
json::value nested_chain(std::int64_t levels) {
  json::value chain = json::object{{"content", levels}, {"children", json::array()}};
  for (std::int64_t level = levels - 1; level >= 1; --level) {
    chain = json::object{{"content", level}, {"children", json::array{std::move(chain)}}};
  }
  return chain;
}

// The levels of a chain from its root down, and the level marked as cut (0 when none).
std::pair<std::int64_t, std::int64_t> depth_and_cut(const json::value& root) {
  std::int64_t depth = 0;
  std::int64_t cut = 0;
  for (const json::value* node = &root;;) {
    ++depth;
    if (node->as_object().contains("childrenTruncated")) cut = node->at("content").as_int64();
    const json::array& children = node->at("children").as_array();
    if (children.empty()) return {depth, cut};
    node = &children.at(0);
  }
}

// Trees Logseq nests itself are cut where built trees are: the block at kMaxLevel keeps no
// children and is marked, whatever lies below it.
TEST(CutAtMaxLevel, CutsNestedTreesWhereBuiltTreesAreCut) {
  struct Case {
    const char* name;
    std::int64_t levels;
    // The level at which the root stands in its page, 1 for a top-level block. A root at kMaxLevel
    // - 2 has room for three levels, so a chain of 5 keeps 3. The marked level in the expected
    // pair counts from the chain's root, so it is 3 there and not kMaxLevel.
    std::int64_t root_level;
    std::pair<std::int64_t, std::int64_t> expected;  // levels kept, and the level marked
  };
  const Case cases[] = {
      {"as deep as the deepest level", kMaxLevel, 1, {kMaxLevel, 0}},
      {"one level deeper", kMaxLevel + 1, 1, {kMaxLevel, kMaxLevel}},
      {"twice as deep", 2 * kMaxLevel + 20, 1, {kMaxLevel, kMaxLevel}},
      {"a root deep in its page", 5, kMaxLevel - 2, {3, 3}},
      {"a root at the deepest level", 2, kMaxLevel, {1, 1}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    json::value chain = nested_chain(c.levels);
    // The chain is cut in place, and the return value tells whether anything was removed: false
    // for a chain exactly kMaxLevel deep, true for one level more.
    EXPECT_EQ(cut_at_max_level(chain, c.root_level), c.expected.second != 0);
    EXPECT_EQ(depth_and_cut(chain), c.expected);
  });
}

// A uuid pair is an array and not an object, so it is not taken for a nested block. Objects
// without children and elements that are plain strings pass through as well.
TEST(CutAtMaxLevel, LeavesWhatIsNoNestedBlockAlone) {
  // getBlock without its children lists them as uuid pairs; a leaf has no children or none.
  json::array roots{
      json::object{{"content", "pairs"}, {"children", json::array{json::array{"uuid", "x"}}}},
      json::object{{"content", "leaf"}, {"children", json::array()}},
      json::object{{"content", "bare"}},
      "not a block",
  };
  const std::string before = json::write(roots);
  // This overload takes a span of roots and no level; the text written before and after must match
  // exactly.
  cut_at_max_level(std::span<json::value>(roots.data(), roots.size()));
  EXPECT_EQ(json::write(roots), before);
  // A copy of the leaf is placed at the deepest level, where a block with children would lose
  // them. Its empty list has nothing to remove, so the call returns false and adds no mark.
  json::value at_the_deepest = roots[1];
  EXPECT_FALSE(cut_at_max_level(at_the_deepest, kMaxLevel));
  EXPECT_EQ(json::write(at_the_deepest), R"({"content":"leaf","children":[]})");
}

}  // namespace
}  // namespace quillmap::block_tree
