/*
 * Checks two readers of page rows: linked references streamed as raw text into a sink, and block
 * rows taken from a JSON value that has been parsed first. The tests feed literal answers and
 * compare either the rows or the path and problem of the first error. Both readers tell three
 * outcomes apart: an error, an empty optional for a null answer, and a list that may be empty.
 */
#include "tools/explore_context/wire.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "support/answer_pieces.hpp"
#include "support/table.hpp"

namespace quillmap::tools::explore_context::wire {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// The groups of `answer` as the server's reader reads them.
Result<std::optional<std::vector<references::KeptGroup>>, ShapeError> linked_references(
    std::string_view answer) {
  // The sink and its WrittenTexts are new for each answer, so nothing read in one case carries
  // over to the next.
  LinkedReferencesSink sink(std::make_shared<json::WrittenTexts>());
  return testing::answer_pieces::streamed(answer, sink);
}

TEST(LinkedReferences, ReadsRowsOfPageAndBlocksOrNamesTheFirstProblem) {
  struct Case {
    const char* name;
    const char* answer;
    std::string problem;  // "path: problem", empty when it reads
  };
  // A cell of the wrong kind is reported at its row, answer[0], whether it is the page or the
  // blocks; a bad field of the page adds its key, as in answer[0].name.
  const Case cases[] = {
      {"rows with a null page and a page with both id forms",
       R"([[null,[{"id":1,"uuid":"a"}]],)"
       R"([{"id":2,"db/id":2,"journal?":false,"x":null},[{"id":3,"uuid":"b"}]]])",
       ""},
      {"not a list", "{}", "answer: expected a list, got an object"},
      {"a row that is no list", "[7]", "answer[0]: expected a row, got a number"},
      {"one cell", "[[null]]", "answer[0]: the row has fewer cells than this server reads"},
      {"three cells", "[[null,[],1]]", "answer[0]: the row has more cells than this server reads"},
      {"a page that is text", R"([["p",[]]])", "answer[0]: expected an object, got a string"},
      {"a null name", R"([[{"id":1,"name":null},[]]])",
       "answer[0].name: expected a string, got null"},
      {"a page checked before its blocks", R"([[{"journal?":1},5]])",
       "answer[0].journal?: expected a boolean, got a number"},
      {"blocks that are no list", R"([[null,{}]])", "answer[0]: expected a list, got an object"},
      {"a block without uuid", R"([[null,[{"id":1,"uuid":"a"},{"id":2}]]])",
       "answer[0][1].uuid: required, but missing"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto groups = linked_references(c.answer);
    // The checks in this branch fit the two groups of the first case, so another case with an
    // empty problem needs its own checks.
    if (c.problem.empty()) {
      ASSERT_TRUE(groups.ok()) << groups.error().path << ": " << groups.error().problem;
      ASSERT_TRUE(*groups);
      ASSERT_EQ((*groups)->size(), 2u);
      // The first block names no page, so it is no reference.
      EXPECT_EQ((**groups)[0].blocks, 1u);
      EXPECT_TRUE((**groups)[0].references.empty());
      ASSERT_EQ((**groups)[1].references.size(), 1u);
      // Both texts equal the answer's own, with the unknown x and the second id form still in
      // them.
      EXPECT_EQ((**groups)[1].references[0].block.text, R"({"id":3,"uuid":"b"})");
      EXPECT_EQ((**groups)[1].references[0].source_page,
                R"({"id":2,"db/id":2,"journal?":false,"x":null})");
      return;
    }
    ASSERT_FALSE(groups.ok());
    EXPECT_EQ(groups.error().method, "logseq.Editor.getPageLinkedReferences");
    EXPECT_EQ(groups.error().path + ": " + groups.error().problem, c.problem);
  });
  EXPECT_FALSE(*linked_references("null"));
  EXPECT_TRUE((*linked_references("[]"))->empty());
}

TEST(BlockRows, NullIsNoAnswerAndAnEmptyListNoBlocks) {
  EXPECT_FALSE(*block_rows(parse("null")));
  EXPECT_TRUE((*block_rows(parse("[]")))->empty());
  // The two inner lists come back as one flat list; the unknown key and the null row are kept.
  const auto rows = block_rows(parse(R"([[{"id":1,"uuid":"a","extra":[1]}],[null]])"));
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(json::write(json::array((*rows)->begin(), (*rows)->end())),
            R"([{"id":1,"uuid":"a","extra":[1]},null])");
  // The path still counts by the nested answer: list 0, then row 0 in it.
  const auto bad = block_rows(parse(R"([[{"id":1}]])"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().path + ": " + bad.error().problem,
            "answer[0][0].uuid: required, but missing");
}

}  // namespace
}  // namespace quillmap::tools::explore_context::wire
