#include "tools/explore_timeline/camelized.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "block_tree.hpp"
#include "json.hpp"
#include "json_events.hpp"

namespace quillmap::tools::explore_timeline::camelized {
namespace {

// Each page as "key:" and its roots as compact JSON, pages joined by " | ".
std::string written(const std::vector<block_tree::PageRoots>& pages) {
  std::string out;
  for (const block_tree::PageRoots& page : pages) {
    if (!out.empty()) out += " | ";
    out += std::to_string(page.page_key) + ":" + json::write(page.roots);
  }
  return out;
}

// The text built camelized (its records: the text, an object, or the object items of the text, a
// list), read in two pieces cut at `cut`.
json::value camelized(std::string_view text, std::size_t cut = 0) {
  RowBuilder builder;
  builder.reset();
  json_events::Parser parser(8, builder);
  parser.write(text.substr(0, cut));
  parser.write(text.substr(cut));
  EXPECT_TRUE(parser.finish().ok()) << text;
  return builder.release();
}

// A row as camelize_keys gives it, with "children" and "level" then set to null.
std::string camelized_with_node_members(const json::value& row) {
  if (!row.is_object()) return json::write(row);
  json::object out = block_tree::camelize_keys(row.get_object());
  for (const std::string_view key : {"children", "level"}) {
    if (json::value* member = out.if_contains(key)) {
      *member = nullptr;
    } else {
      out.emplace(key, nullptr);
    }
  }
  return json::write(out);
}

TEST(CamelizedRows, ReadRowsAsCamelizeKeysGivesThem) {
  // Rows alone and as the cell of a Datalog row, cut anywhere: repeated keys, keys that camelize
  // alike in either order, the members whose keys or texts camelize_block camelizes too (left as
  // they are), and the members every node is given already there.
  const char* const rows[] = {
      R"({"id":1,"path-refs":[{"a-b":1}],"page":{"original-name":"P"}})",
      R"({"original-name":"a","id":1,"originalName":"b"})",
      R"({"aB":1,"a-b":2,"aB":3})",
      R"({"a-b":1,"aB":2,"a-b":3})",
      R"({"a-b":1,"a-b":2,"aB":3,"a-b":4})",
      R"({"aB":1,"aB":2,"a-b":3})",
      R"({"x":1,"x":2})",
      R"({"x":1,"a-b":2,"x":3,"aB":4,"x":5})",
      R"({"id":1,"aB":1,"id":2,"a-b":3,"children":4,"id":5})",
      R"({"properties":{"created-at":1,"createdAt":2,"created-at":3},)"
      R"("properties-text-values":{"due-date":"x"},"properties-order":["created-at",3,["a-b"]]})",
      R"({"properties":"a-b","propertiesOrder":{"a-b":1},"x":{"properties":{"a-b":1}}})",
      R"({"properties":{"a-b":1},"properties":{"c-d":2},"propertiesOrder":["e-f"]})",
      R"({"children":[1],"id":2,"level":3,"lev-el":4})",
      R"({"a-long-key-that-folds-more-than-once":1,"aLongKeyThatFoldsMoreThanOnce":2,)"
      R"("a-long-key-that-folds-more-than-once":3,"a-long-key-that-folds-more-than-twice":4})",
      R"({"k\u002db":1,"k-\u0062":2,"\u006b-b":3})",
      R"({})",
      R"(7)",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    const std::string expected = camelized_with_node_members(json::parse(row, 8).value());
    for (const std::string& text : {std::string(row), "[" + std::string(row) + "]"}) {
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const bool item = text[0] == '[';
        EXPECT_EQ(json::write(camelized(text, cut)), item ? "[" + expected + "]" : expected)
            << "cut at " << cut;
      }
    }
  }
  // All of them in one answer, twice over, and a row of many keys, some camelizing alike.
  std::string many = "{";
  for (int i = 0; i < 90; ++i) {
    many += R"("k)" + std::to_string(i) + R"(-v":)" + std::to_string(i) + ",";
    if (i % 7 == 0) many += R"("k)" + std::to_string(i) + R"(V":)" + std::to_string(-i) + ",";
  }
  many += R"("id":1})";
  std::string answer = "[";
  std::vector<std::string> expected;
  for (int round = 0; round < 2; ++round) {
    for (const char* row : {many.c_str(), rows[0]}) {
      if (answer.size() > 1) answer += ',';
      answer += row;
      expected.push_back(camelized_with_node_members(json::parse(row, 8).value()));
    }
    for (const char* row : rows) {
      if (answer.size() > 1) answer += ',';
      answer += row;
      expected.push_back(camelized_with_node_members(json::parse(row, 8).value()));
    }
  }
  answer += ']';
  const json::value read = camelized(answer);
  std::vector<std::string> kept;
  for (const json::value& row : read.as_array()) kept.push_back(json::write(row));
  EXPECT_EQ(kept, expected);
}

TEST(CamelizedRows, BuildIntoTreesAsTheRowsRead) {
  const std::string rows =
      R"([{"id":1,"page":{"id":9},"path-refs":[]},{"id":2,"parent":{"id":1},"page":{"id":9}},)"
      R"({"id":3,"parent":{"id":1},"left":{"id":2},"page":{"id":9},"level":7,)"
      R"("properties":{"due-date":1},"properties-order":["due-date"]}])";
  json::value built = camelized(rows);
  std::vector<json::object> read;
  for (json::value& row : built.as_array()) read.push_back(std::move(row.as_object()));
  json::value parsed = json::parse(rows, 8).value();
  std::vector<json::object> given;
  for (json::value& row : parsed.as_array()) given.push_back(std::move(row.as_object()));
  const std::int64_t order[] = {9};
  const std::string expected = written(block_tree::build_block_trees_ordered(given, order));
  // Taken as they are read, or camelized again, which leaves them as they are.
  EXPECT_EQ(
      written(block_tree::build_block_trees_ordered(read, order, block_tree::RowKeys::Camelized)),
      expected);
  EXPECT_EQ(written(block_tree::build_block_trees_ordered(std::move(read), order)), expected);
}

}  // namespace
}  // namespace quillmap::tools::explore_timeline::camelized
