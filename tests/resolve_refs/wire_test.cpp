/*
 * Checks how the parsed answer of a datascript query becomes a list of optional target rows, and
 * which problem is named when its shape is wrong. A case holds the answer as JSON text; it is
 * parsed, handed to target_rows() and flattened by the helpers into one line of text, whether rows
 * or an error came back. One string comparison therefore covers every field of a row. The helpers
 * leave out absent fields, so an expected text also states what was not read.
 */
#include "resolve_refs/wire.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/table.hpp"

namespace quillmap::resolve_refs::wire {
namespace {

// The leading space belongs to the field, so calls can be chained and an absent value adds
// nothing. The choice between the branches is made at compile time because std::to_string takes no
// std::string.
template <class T>
std::string field(const char* name, const std::optional<T>& v) {
  if (!v) return "";
  if constexpr (std::is_same_v<T, std::string>) {
    return std::string(" ") + name + "=" + *v;
  } else {
    return std::string(" ") + name + "=" + std::to_string(*v);
  }
}

// A null cell is a row of its own kind, written as "-", so it still holds its place among the
// others.
std::string written(const std::optional<TargetRow>& row) {
  if (!row) return "-";
  std::string out = "{" + std::to_string(row->id) + field("uuid", row->uuid) +
                    field("content", row->content) + field("name", row->name) +
                    field("original", row->original_name) + field("left", row->left) +
                    field("parent", row->parent);
  if (row->page) {
    out += " page={" + std::to_string(row->page->id) + field("name", row->page->name) +
           field("original", row->page->original_name) + "}";
  }
  return out + "}";
}

std::string outcome(const json::value& answer) {
  const auto rows = target_rows(answer);
  if (!rows.ok())
    return rows.error().method + " " + rows.error().path + ": " + rows.error().problem;
  // A null answer and an empty list are different results: the first holds no list at all, the
  // second is written as "[]".
  if (!rows.value()) return "nothing";
  std::string out = "[";
  // The text has size 1 while it holds just the opening bracket, so the first row gets no space
  // before it: three rows give "[{2} - {1}]".
  for (const auto& row : **rows) out += (out.size() > 1 ? " " : "") + written(row);
  return out + "]";
}

TEST(TargetRows, ReadsRowsOrTheFirstProblem) {
  struct Case {
    const char* name;
    std::string answer;
    std::string expected;
  };
  // A reference such as left that lacks an id is dropped, while a page that lacks one is an error.
  // Where both id and db/id are present, id wins. Error paths count from 0, first the row and then
  // the cell, so answer[1][0] is the first cell of the second row.
  const Case cases[] = {
      {"null", "null", "nothing"},
      {"empty list", "[]", "[]"},
      {"null cell", "[[null]]", "[-]"},
      {"block",
       R"([[{"id":7,"uuid":"u","content":"c","left":{"id":6},"parent":{"id":5},)"
       R"("page":{"id":2,"name":"p","original-name":"P"},"other":[1]}]])",
       "[{7 uuid=u content=c left=6 parent=5 page={2 name=p original=P}}]"},
      {"page", R"([[{"id":2,"name":"p","original-name":"P"}]])", "[{2 name=p original=P}]"},
      {"attribute spelling of ids", R"([[{"db/id":7,"parent":{"db/id":5},"page":{"db/id":2}}]])",
       "[{7 parent=5 page={2}}]"},
      {"id before db/id", R"([[{"db/id":1,"id":7}]])", "[{7}]"},
      {"rows in answer order", R"([[{"id":2}],[null],[{"id":1}]])", "[{2} - {1}]"},
      {"entity reference without id", R"([[{"id":7,"left":{}}]])", "[{7}]"},
      {"not a list", R"({"id":1})",
       "logseq.DB.datascriptQuery answer: expected a list, got an object"},
      {"row not a list", "[5]",
       "logseq.DB.datascriptQuery answer[0]: expected a row, got a number"},
      {"empty row", "[[]]",
       "logseq.DB.datascriptQuery answer[0]: the row has fewer cells than this server reads"},
      {"two cells", R"([[{"id":1},{"id":2}]])",
       "logseq.DB.datascriptQuery answer[0]: the row has more cells than this server reads"},
      {"cell not an object", R"([[{"id":1}],["x"]])",
       "logseq.DB.datascriptQuery answer[1][0]: expected an object, got a string"},
      {"no id", R"([[{"uuid":"u"}]])",
       "logseq.DB.datascriptQuery answer[0][0].id: required, but missing"},
      {"content not a text", R"([[{"id":1,"content":null}]])",
       "logseq.DB.datascriptQuery answer[0][0].content: expected a string, got null"},
      {"fractional id", R"([[{"id":1.5}]])",
       "logseq.DB.datascriptQuery answer[0][0].id: expected a whole number, got a number with a "
       "fraction"},
      {"page without id", R"([[{"id":1,"page":{"name":"p"}}]])",
       "logseq.DB.datascriptQuery answer[0][0].page.id: required, but missing"},
      {"parent not an object", R"([[{"id":1,"parent":3}]])",
       "logseq.DB.datascriptQuery answer[0][0].parent: expected an object, got a number"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(outcome(json::parse(c.answer, 64).value()), c.expected);
  });
}

}  // namespace
}  // namespace quillmap::resolve_refs::wire
