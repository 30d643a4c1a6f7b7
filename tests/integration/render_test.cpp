// The renderers over every page of the sample graph, read from the stand-in as the tools read
// them: the page record, its block tree, and its blocks as flat rows of a Datalog pull. Hand-made
// values test the renderers' rules; these answers bring the shapes Logseq really gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "block_tree.hpp"
#include "entity.hpp"
#include "json.hpp"
#include "markdown.hpp"
#include "slim.hpp"
#include "support/standin.hpp"
#include "text.hpp"
#include "toon.hpp"

namespace quillmap {
namespace {

class RenderSampleGraph : public testing::StandinSuite {
 protected:
  json::value call(std::string_view method, json::array args) {
    const std::string body =
        json::write(json::object{{"method", method}, {"args", std::move(args)}});
    const auto answer = standin().post("/api", body);
    EXPECT_TRUE(answer.ok()) << body;
    if (!answer.ok()) return nullptr;
    auto parsed = json::parse(answer->body, 256);
    EXPECT_TRUE(parsed.ok()) << answer->body;
    return parsed.ok() ? std::move(parsed).value() : json::value();
  }
};

// The uuids of a tree's blocks in document order.
void collect_uuids(const json::array& blocks, std::vector<std::string>& out) {
  for (const json::value& block : blocks) {
    const json::object& o = block.as_object();
    out.emplace_back(o.at("uuid").as_string());
    if (const json::value* children = o.if_contains("children")) {
      collect_uuids(children->as_array(), out);
    }
  }
}

std::string first_line(std::string_view content) {
  return std::string(content.substr(0, content.find('\n')));
}

TEST_F(RenderSampleGraph, RendersEveryPageAsTheToolsFetchIt) {
  QM_REQUIRE_STANDIN(standin());
  const json::value pages = call("logseq.Editor.getAllPages", {});
  ASSERT_TRUE(pages.is_array());
  ASSERT_GT(pages.as_array().size(), 20u);

  // Every block of the graph as flat rows, built into trees the way the context and timeline
  // tools do; each page's tree must come out in the order of Logseq's own block tree.
  const json::value rows =
      call("logseq.DB.datascriptQuery", {"[:find (pull ?b [*]) :where [?b :block/page]]"});
  std::vector<json::object> flat;
  for (const json::value& row : rows.as_array()) flat.push_back(row.as_array().at(0).as_object());
  ASSERT_GT(flat.size(), 50u);
  std::unordered_map<std::int64_t, json::array> trees;
  for (block_tree::PageRoots& page : block_tree::build_block_trees_ordered(std::move(flat), {})) {
    trees.emplace(page.page_key, std::move(page.roots));
  }

  const auto list = toon::encode(pages);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->rfind("[" + std::to_string(pages.as_array().size()) + "]", 0), 0u) << *list;

  std::size_t pages_with_blocks = 0;
  for (const json::value& listed : pages.as_array()) {
    const std::string name(listed.at("name").as_string());
    SCOPED_TRACE(name);
    json::value page = call("logseq.Editor.getPage", {name});
    ASSERT_TRUE(page.is_object());
    const json::value tree = call("logseq.Editor.getPageBlocksTree", {name});
    ASSERT_TRUE(tree.is_array());
    page.as_object()["children"] = tree;
    if (!tree.as_array().empty()) ++pages_with_blocks;

    const std::string title = entity::page_display_name(&page);
    markdown::PageOptions options;
    EXPECT_EQ(markdown::render_page(page, options).rfind("# " + title + "\n", 0), 0u);
    options.with_blocks = true;
    const std::string full = markdown::render_page(page, options);
    EXPECT_EQ(full.back(), '\n');
    const auto pre_block = markdown::pre_block_lines(tree.as_array());
    for (const json::value& block : tree.as_array()) {
      if (pre_block && markdown::is_pre_block(block)) continue;
      const std::string line = "- " + first_line(block.at("content").as_string());
      EXPECT_NE(full.find(line), std::string::npos) << line << "\nin\n" << full;
    }

    // A small budget: the block lines fit it, or the first alone is cut with its note.
    markdown::TreeWriter writer(120);
    markdown::write_tree(writer, tree.as_array(), 0);
    std::size_t used = 0;
    for (const std::string& line : writer.lines) used += text::count_chars(line) + 1;
    if (writer.lines.size() == 1 && writer.truncated) {
      EXPECT_LE(used, 120u + 1) << writer.lines[0];
    } else {
      EXPECT_LE(used, 120u);
    }

    std::vector<std::string> expected_order;
    collect_uuids(tree.as_array(), expected_order);
    std::vector<std::string> built_order;
    if (const auto found = trees.find(*entity::id_of(&page)); found != trees.end()) {
      collect_uuids(found->second, built_order);
    }
    EXPECT_EQ(built_order, expected_order);

    const json::object slim_page = slim::to_slim_page(page);
    EXPECT_EQ(slim_page.at("originalName").as_string(), title);
    json::array slim_blocks;
    for (const json::value& block : tree.as_array()) {
      const std::string rendered = markdown::render_block(block);
      EXPECT_EQ(
          rendered.rfind("# Block ((" + std::string(block.at("uuid").as_string()) + "))\n\n- ", 0),
          0u)
          << rendered;
      slim_blocks.push_back(slim::to_slim_block(block.as_object(), title));
      EXPECT_EQ(slim_blocks.back().at("content"), block.at("content"));
    }
    EXPECT_TRUE(toon::encode(json::object{{"page", slim_page}, {"blocks", slim_blocks}}).ok());
    EXPECT_TRUE(toon::encode(page).ok());

    const auto meta = markdown::FooterMeta::of_result(
        json::object{{"hasMore", true}, {"nextCursor", "c"}, {"warnings", json::array{}}}, {});
    EXPECT_EQ(markdown::with_footer(full, meta),
              std::string(text::trim_end(full)) + "\n\n---\nhasMore: true\nnextCursor: c\n");
  }
  EXPECT_GT(pages_with_blocks, 15u);
}

}  // namespace
}  // namespace quillmap
