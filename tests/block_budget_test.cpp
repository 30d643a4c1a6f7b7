/*
 * Checks how a list of nested JSON blocks is counted, cut to a number of blocks and windowed by
 * position. Inputs and expectations are JSON text: tree() parses the input, the function under
 * test works on the array, and json::write turns the result back into text, so member order is
 * compared as well as values. Budgets and positions count blocks depth first, a parent before its
 * children. The slice table runs through both slice_blocks and take_slice, which must give the
 * same text.
 */
#include "block_budget.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "arena.hpp"
#include "support/table.hpp"

namespace quillmap::block_budget {
namespace {

json::array tree(std::string_view text) {
  auto parsed = json::parse(text, 64);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed->as_array();
}

// Two top-level blocks; the first has children b (with grandchild c) and d.
constexpr std::string_view kTree =
    R"([{"uuid":"a","content":"A line\nmore","children":[)"
    R"({"uuid":"b","content":"  B  ","children":[{"uuid":"c","children":[]}]},)"
    R"({"uuid":"d"}]},{"uuid":"e","children":[]}])";

TEST(ChildrenOf, FindsTheChildrenListWhereverTheBlockGivesIt) {
  struct Case {
    const char* name;
    const char* block;
    const char* children;  // json::write of the list found; null: none
  };
  const Case cases[] = {
      {"last", R"({"id":1,"content":"a","children":[2]})", "[2]"},
      {"first", R"({"children":[2],"id":1,"content":"a"})", "[2]"},
      {"between, before a cut mark", R"({"id":1,"children":[],"childrenTruncated":true})", "[]"},
      {"absent, with keys that share its start or length", R"({"child":1,"pathRefs":[]})", nullptr},
      {"not a list", R"({"children":"no"})", nullptr},
      {"no object", "[[1]]", nullptr},
      // Large enough that Boost indexes its keys.
      {"many members",
       R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"children":[3],"i":9,"j":10,)"
       R"("k":11,"l":12,"m":13,"n":14,"o":15,"p":16,"q":17,"r":18,"s":19,"t":20})",
       "[3]"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto parsed = json::parse(c.block, 8);
    ASSERT_TRUE(parsed.ok());
    // std::as_const picks the overload that takes a value for reading; the later call on
    // get_object() picks the one that takes an object and yields a list that can be changed.
    const json::array* found = children_of(std::as_const(*parsed));
    if (c.children == nullptr) {
      EXPECT_EQ(found, nullptr);
      return;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(json::write(json::value(*found)), c.children);
    // The list found is the block's own, for a caller that changes it.
    children_of(parsed->get_object())->emplace_back(4);
    // Looking the list up again through the block shows the 4 if the pointer led into the block
    // itself rather than to a copy.
    EXPECT_EQ(parsed->at("children").as_array().back(), 4);
  });
}

// An element of a list counts as one block whatever its kind, and a "children" member that is not
// a list adds nothing. In the third input the five top-level elements and the nested 2 make 6.
TEST(CountBlocks, CountsEveryBlockAtEveryDepth) {
  EXPECT_EQ(count_blocks(tree("[]")), 0u);
  EXPECT_EQ(count_blocks(tree(R"([{"children":[{"children":[{}]},{}]}])")), 4u);
  EXPECT_EQ(count_blocks(tree(R"([1,"x",null,{"children":"no"},{"children":[2]}])")), 6u);
  EXPECT_EQ(count_blocks(tree(kTree)), 5u);
}

struct TakeCase {
  const char* name;
  std::string blocks;
  std::uint64_t budget;
  std::string expected;
  // What take_blocks leaves in the caller's budget: a tree of four blocks under a budget of 10
  // leaves 6.
  std::uint64_t budget_left;
};

// With budget 2, block 1 uses one unit and its child 2 the other; children 3 and 4 go, and the
// mark is appended after "x". The mark sits on the parent that lost children, so top-level blocks
// that are dropped leave no trace.
TEST(TakeBlocks, SpendsTheBudgetDepthFirstAndMarksCuts) {
  const std::string three = R"([{"id":1,"children":[{"id":2},{"id":3},{"id":4}],"x":0}])";
  const TakeCase cases[] = {
      {"budget 2 of a block with three children", three, 2,
       R"([{"id":1,"children":[{"id":2}],"x":0,"childrenTruncated":true}])", 0},
      {"budget 1 empties the children", three, 1,
       R"([{"id":1,"children":[],"x":0,"childrenTruncated":true}])", 0},
      {"whole tree within budget", three, 10, three, 6},
      {"budget 0", three, 0, "[]", 0},
      {"blocks without children copied unchanged", R"([{"id":1},"text",{"children":[]}])", 2,
       R"([{"id":1},"text"])", 0},
      {"own childrenTruncated replaced in place",
       R"([{"childrenTruncated":false,"children":[{},{}]}])", 2,
       R"([{"childrenTruncated":true,"children":[{}]}])", 0},
  };
  testing::for_each_case(cases, [](const TakeCase& c) {
    // The budget is passed by reference and spent, so each case works on its own copy.
    std::uint64_t budget = c.budget;
    EXPECT_EQ(json::write(take_blocks(tree(c.blocks), budget)), c.expected);
    EXPECT_EQ(budget, c.budget_left);
  });
}

struct SliceCase {
  const char* name;
  std::string blocks;
  // Zero-based position in depth-first order; in kTree a is 0, b 1, c 2, d 3 and e 4.
  std::uint64_t start;
  std::uint64_t count;
  std::string expected;
};

// A block whose parent lies before the window moves to the top level and lists its ancestors
// there, placed before "children" when it has that member and at the end otherwise. Snippets show
// the first line, trimmed. Start 1 with count 1 on kTree keeps b without c, so b also gets the cut
// mark.
TEST(SliceBlocks, CutsTheWindowWithAncestors) {
  // Start 1 plus this count would wrap round to 0 in 64 bits, yet the window must still reach the
  // end of the tree.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const SliceCase cases[] = {
      {"second of three flat blocks", R"([{"id":1},{"id":2},{"id":3}])", 1, 1, R"([{"id":2}])"},
      {"whole tree", std::string(kTree), 0, 5, std::string(kTree)},
      {"from a grandchild: ancestors outermost first, then shorter lists", std::string(kTree), 2, 3,
       R"([{"uuid":"c","ancestors":[{"uuid":"a","snippet":"A line"},{"uuid":"b","snippet":"B"}],)"
       R"("children":[]},{"uuid":"d","ancestors":[{"uuid":"a","snippet":"A line"}]},)"
       R"({"uuid":"e","children":[]}])"},
      {"from a child, cut inside it", std::string(kTree), 1, 1,
       R"([{"uuid":"b","content":"  B  ","ancestors":[{"uuid":"a","snippet":"A line"}],)"
       R"("children":[],"childrenTruncated":true}])"},
      {"ancestor without uuid or content", R"([{"children":[{"id":1}]}])", 1, 1,
       R"([{"id":1,"ancestors":[{"snippet":""}]}])"},
      {"content that is not a string gives the empty snippet",
       R"([{"uuid":"p","content":5,"children":[{"id":1}]}])", 1, 1,
       R"([{"id":1,"ancestors":[{"uuid":"p","snippet":""}]}])"},
      {"a block's own ancestors member gives way",
       R"([{"uuid":"p","children":[{"ancestors":"mine","id":1}]}])", 1, 1,
       R"([{"id":1,"ancestors":[{"uuid":"p","snippet":""}]}])"},
      {"a non-object child gets no ancestors", R"([{"uuid":"p","children":["x"]}])", 1, 1,
       R"(["x"])"},
      {"start at the end", std::string(kTree), 5, 3, "[]"},
      {"start past the end", std::string(kTree), 99, 3, "[]"},
      {"count 0", std::string(kTree), 0, 0, "[]"},
      {"count saturates", R"([{"id":1},{"id":2}])", 1, kMax, R"([{"id":2}])"},
      {"start near the top of the range", R"([{"id":1}])", kMax, kMax, "[]"},
  };
  testing::for_each_case(cases, [](const SliceCase& c) {
    EXPECT_EQ(json::write(slice_blocks(tree(c.blocks), c.start, c.count)), c.expected);
    // Taken out of a tree given up, the window is the same, its blocks moved when they live in
    // the window's memory and copied from other memory.
    for (const bool same_memory : {true, false}) {
      SCOPED_TRACE(same_memory ? "taken in the same memory" : "taken from other memory");
      arena::Arena memory;
      // The tree is built anew in the arena for each pass, because take_slice may move blocks out
      // of it. The arena is declared first so that it outlives the array.
      json::array given(tree(c.blocks), memory.storage());
      // A default storage_ptr stands for the default memory resource, which differs from the arena
      // and so takes the copying path.
      const json::storage_ptr into = same_memory ? memory.storage() : json::storage_ptr();
      EXPECT_EQ(json::write(take_slice(given, c.start, c.count, into)), c.expected);
    }
  });
}

}  // namespace
}  // namespace quillmap::block_budget
