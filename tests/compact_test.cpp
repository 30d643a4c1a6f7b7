/*
 * Feeds JSON text through the topic-context compaction and compares the result as compact JSON, so
 * the order of the members counts as well as their values. Each case goes from parse to
 * compact_topic_context to json::write.
 */
#include "compact.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::compact {
namespace {

// Takes the value without asking whether parsing worked, so every input here must be valid JSON.
json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

TEST(CompactTopicContext, ReplacesPagesAndBlocksInPlaceAndCarriesTheRest) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  // 81 characters are cut to 77 plus three dots, which makes 80.
  const std::string long_line(81, 'x');
  const std::string with_long =
      R"({"directBlocks":[{"uuid":"u","content":")" + long_line + R"("}]})";
  const std::string long_expected = R"({"directBlocks":[{"uuid":"u","snippet":")" +
                                    std::string(77, 'x') +
                                    R"(..."}],"mainPage":{},"relatedPages":[],"references":[]})";
  // Absent members are added at the end, in the order mainPage, directBlocks, relatedPages,
  // references. In a page, an id of 1.5 is dropped, and an empty "originalName" gives way to
  // "original-name". A snippet is the first line that is not blank, trimmed.
  const Case cases[] = {
      {"not an object", "7",
       R"({"mainPage":{},"directBlocks":[],"relatedPages":[],"references":[]})"},
      {"members keep their places",
       R"({"totals":{"blocks":1},"references":[],"mainPage":{"id":1}})",
       R"({"totals":{"blocks":1},"references":[],"mainPage":{"id":1},"directBlocks":[],"relatedPages":[]})"},
      {"page forms",
       R"({"mainPage":{"db/id":42,"name":"n","original-name":"N","x":1},"relatedPages":[)"
       R"({"page":{"id":1.5,"originalName":"","original-name":"O"},"relationshipType":"inbound","extra":2},"s"]})",
       R"({"mainPage":{"id":42,"name":"n","originalName":"N"},"relatedPages":[)"
       R"({"page":{"originalName":"O"},"relationshipType":"inbound","extra":2},{"page":{}}],"directBlocks":[],"references":[]})"},
      {"blocks and references",
       R"({"directBlocks":[{"id":1,"uuid":"a","content":"\n  first line \nsecond"},{"id":2},null],)"
       R"("references":[{"block":{"uuid":"b","content":"c"},"sourcePage":{"id":3,"name":"p"},"more":1}]})",
       R"({"directBlocks":[{"uuid":"a","snippet":"first line"},{"snippet":""},{"snippet":""}],)"
       R"("references":[{"block":{"uuid":"b","snippet":"c"},"sourcePage":{"id":3,"name":"p"}}],"mainPage":{},"relatedPages":[]})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(json::write(compact_topic_context(parse(c.input))), c.expected);
  });
  EXPECT_EQ(json::write(compact_topic_context(parse(with_long))), long_expected);
}

}  // namespace
}  // namespace quillmap::compact
