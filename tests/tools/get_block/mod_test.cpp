/*
 * Checks that the size computed for a page of a block tree equals the character count of the text
 * written for that page. A synthetic tree is built once per case and shared by views that start at
 * different blocks and show different numbers of them. For each such pair the page is rendered
 * whole, then measured through PageSizes with the sizer for the same format, and the two numbers
 * must agree exactly.
 */
#include "tools/get_block/mod.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "json.hpp"
#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::tools::get_block {
namespace {

// A block with nested children: several lines in some texts, resolved content on one, a block
// marked as carrying "hasMore" and "warnings" as a resolution leaves them.
json::value block_tree(bool with_meta) {
  json::array branches;
  for (int b = 1; b <= 6; ++b) {
    json::array leaves;
    for (int l = 1; l <= 5; ++l) {
      json::object leaf{{"id", b * 100 + l},
                        {"uuid", "leaf-" + std::to_string(b) + "-" + std::to_string(l)},
                        {"content", l % 2 ? "Leaf " + std::to_string(l) + "\nsecond line"
                                          : "Leaf " + std::to_string(l)}};
      // One leaf in five goes a level deeper, so the tree has 42 blocks under the root: six
      // branches, each with five leaves and one twig.
      if (l == 3) {
        leaf["children"] = json::array{json::object{
            {"id", 9000 + b}, {"uuid", "twig"}, {"content", "Twig"}, {"children", json::array()}}};
      }
      leaves.emplace_back(std::move(leaf));
    }
    json::object branch{{"id", b},
                        {"uuid", "branch-" + std::to_string(b)},
                        {"content", "Branch " + std::to_string(b)},
                        {"children", std::move(leaves)}};
    if (b == 2) branch["resolvedContent"] = "Branch two, resolved";
    branches.emplace_back(std::move(branch));
  }
  json::object root{{"id", 1},
                    {"uuid", "root"},
                    {"content", "The root\nid:: root"},
                    {"children", std::move(branches)}};
  if (with_meta) {
    root["hasMore"] = false;
    root["warnings"] = json::array();
  }
  return root;
}

TEST(GetBlockPages, AreMeasuredBlockByBlockExactlyAsTheyAreWritten) {
  struct Case {
    const char* name;
    bool markdown;
    bool with_meta;
  };
  const Case cases[] = {
      {"JSON", false, false},
      {"JSON with the resolution's meta", false, true},
      {"Markdown", true, false},
      {"Markdown with the resolution's meta", true, true},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto tree = std::make_shared<const tree_paging::Tree>(block_tree(c.with_meta), true);
    const std::uint64_t total = tree->nodes.size();
    for (const std::uint64_t start : {0, 1, 3, 8, 40}) {
      for (const std::uint64_t count : {1, 2, 5, 17, 400}) {
        if (start + 1 > total) continue;
        // Near the end the count shrinks to the blocks that are left, so a count of 400 measures
        // everything from the start block on.
        const std::uint64_t shown = std::min(count, total - start);
        tree_paging::View view{{1, 1},
                               start,
                               tree_paging::Caller{"logseq_get_block", true, c.markdown},
                               tree,
                               json::object{{"uuid", "root"}, {"include_children", true}},
                               std::nullopt,
                               start == 0};
        // A cut is given only when blocks remain after the page. A page that reaches the end has
        // none, so the text without a cut is measured too.
        const std::optional<paging::Cut> cut =
            start + shown < total ? std::optional(paging::Cut::Budget) : std::nullopt;
        const std::string written = render(c.markdown, json::value(view.result(shown, cut)));
        tree_paging::PageSizes sizes(view, page_sizer(c.markdown));
        SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(shown));
        EXPECT_EQ(sizes.of(shown), text::count_chars(written)) << written;
      }
    }
  });
}

}  // namespace
}  // namespace quillmap::tools::get_block
