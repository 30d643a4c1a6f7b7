#include "tool.hpp"

#include <gtest/gtest.h>

#include "meta.hpp"
#include "support/table.hpp"

namespace quillmap::tool {
namespace {

using args::ArgError;
using args::Problem;

const json::object kSchema =
    json::parse(
        R"({"$schema":"https://json-schema.org/draft/2020-12/schema","required":["before","after"],)"
        R"("properties":{"before":{"type":"string"},"after":{"type":"string"},)"
        R"("names":{"type":["array","null"],"items":{"type":"string"},"maxItems":50},)"
        R"("format":{"type":"string","enum":["json","toon"]},"limit":{"type":"integer","minimum":1}},)"
        R"("type":"object"})",
        64)
        .value()
        .as_object();

struct Case {
  const char* name;
  ArgError error;
  std::string arguments;  // empty: no argument object
  std::string expected;
};

TEST(InvalidParameter, EveryProblemWorded) {
  const std::string both = R"({"before":"a","after":"b"})";
  const Case cases[] = {
      {"mismatch",
       {"5", "before", "a number", Problem{Problem::Mismatch{}}},
       both,
       "Invalid parameter 'before': 5\n\nExpected: a string, not a number\nExample: before: "
       "\"...\""},
      {"mismatch of a word list",
       {"1", "format", "a number", Problem{Problem::Mismatch{}}},
       both,
       "Invalid parameter 'format': 1\n\nExpected: one of \"json\", \"toon\", not a number\n"
       "Example: format: \"toon\""},
      {"refused showing its own text",
       {"[\"n\"]", "names", "an array",
        Problem{Problem::Refused{"at most 50 items", "[\"...\"]", "51 items"}}},
       both,
       "Invalid parameter 'names': 51 items\n\nExpected: at most 50 items\nExample: names: "
       "[\"...\"]"},
      {"refused showing the value, without example",
       {"9007199254740992", "limit", "a number",
        Problem{Problem::Refused{"at most 9007199254740991", std::nullopt, std::nullopt}}},
       both,
       "Invalid parameter 'limit': 9007199254740992\n\nExpected: at most 9007199254740991"},
      {"missing text", ArgError::missing_field("before"), "",
       "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: "
       "\"...\""},
      {"missing word list has no (required)", ArgError::missing_field("format"), "",
       "Invalid parameter 'format': missing\n\nExpected: one of \"json\", \"toon\"\nExample: "
       "format: \"toon\""},
      {"missing of no property", ArgError::missing_field("ghost"), "",
       "Invalid parameter 'ghost': missing\n\nExpected: a string (required)\nExample: ghost: "
       "\"...\""},
      {"other with a value",
       {"1", "limit", "a number", Problem{Problem::Other{"odd"}}},
       both,
       "Invalid parameter 'limit': 1\n\nExpected: odd"},
      {"other without a value", ArgError::duplicate_field("limit"), both,
       "Invalid parameter 'arguments': invalid\n\nExpected: duplicate field `limit`"},
      {"mismatch without a value",
       {std::nullopt, "limit", "", Problem{Problem::Mismatch{}}},
       both,
       "Invalid parameter 'arguments': invalid\n\nExpected: Mismatch"},
      {"refused without a value",
       {std::nullopt, "limit", "", Problem{Problem::Refused{"at least 1", "1", std::nullopt}}},
       both,
       "Invalid parameter 'arguments': invalid\n\nExpected: Refused { expected: \"at least 1\", "
       "example: \"1\", shown: none }"},
      {"a missing required parameter earlier in the schema comes first",
       {"5", "after", "a number", Problem{Problem::Mismatch{}}},
       R"({"after":5})",
       "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: "
       "\"...\""},
      {"null counts as missing",
       {"5", "limit", "a number", Problem{Problem::Mismatch{}}},
       R"({"before":"a","after":null,"limit":"5"})",
       "Invalid parameter 'after': missing\n\nExpected: a string (required)\nExample: after: "
       "\"...\""},
      {"a missing parameter after the bad one does not",
       {"5", "before", "a number", Problem{Problem::Mismatch{}}},
       R"({"before":5})",
       "Invalid parameter 'before': 5\n\nExpected: a string, not a number\nExample: before: "
       "\"...\""},
      {"a parameter the schema does not list stays",
       {"5", "other", "a number", Problem{Problem::Mismatch{}}},
       "",
       "Invalid parameter 'other': 5\n\nExpected: a string, not a number\nExample: other: \"...\""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    std::optional<json::value> arguments;
    if (!c.arguments.empty()) arguments = json::parse(c.arguments, 64).value();
    const errors::ToolError error =
        invalid_parameter(c.error, kSchema, arguments ? &arguments->as_object() : nullptr);
    EXPECT_TRUE(std::holds_alternative<errors::ToolError::InvalidParameter>(error.kind));
    EXPECT_EQ(error.text(), c.expected);
  });
}

TEST(ErrorResult, OneCompactErrorObject) {
  const mcp::CallToolResult result = error_result("line one\nline \"two\"");
  EXPECT_EQ(
      json::write(result.to_json()),
      R"({"content":[{"type":"text","text":"{\"error\":\"line one\\nline \\\"two\\\"\"}"}],"isError":true})");
}

TEST(IntoResult, ResultsPassAmbiguityIsAnswerOtherErrorsFail) {
  const mcp::CallToolResult ok{{{"fine"}}, std::nullopt};
  EXPECT_EQ(json::write(into_result(ok).to_json()), json::write(ok.to_json()));

  const errors::AmbiguousPage page{
      "Tea", {{"t", "T", "declares alias \"tea\"", resolve::MatchKind::Alias}}, 1};
  const mcp::CallToolResult ambiguous = into_result(err(errors::ToolError(page)));
  EXPECT_FALSE(ambiguous.is_error.has_value());
  ASSERT_EQ(ambiguous.content.size(), 1u);
  EXPECT_EQ(ambiguous.content[0].text, meta::ambiguous_page_result(page));

  const mcp::CallToolResult failed =
      into_result(err(errors::ToolError(errors::PageNotFound{"Nope", {}})));
  EXPECT_EQ(failed.is_error, true);
  ASSERT_EQ(failed.content.size(), 1u);
  EXPECT_EQ(failed.content[0].text,
            R"({"error":"No page \"Nope\". Try logseq_find_blocks to find it by content, or )"
            R"(logseq_find_pages (text) to browse names."})");
}

}  // namespace
}  // namespace quillmap::tool
