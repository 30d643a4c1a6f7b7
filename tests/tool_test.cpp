/*
 * Covers how a tool call is answered: the wording of argument errors, the turning of results and
 * errors into MCP results, and the schemas that describe and read the arguments. invalid_parameter
 * takes a reading error, the schema and the raw arguments, and may report an earlier missing
 * parameter in place of the error it was given. into_result decides which errors reach the client
 * as a failure and which as an ordinary answer. The remaining cases build a schema, pass it
 * through input_schema into a Tool, and read arguments with parse_args. JSON is compared as text,
 * so the order of members is part of what is checked.
 */
#include "tool.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "json.hpp"
#include "meta.hpp"
#include "support/table.hpp"
#include "tools/check_links/arguments.hpp"

namespace quillmap::tool {
namespace {

using args::ArgError;
using args::Problem;

// The order of the properties matters, not only their content: invalid_parameter looks for missing
// required parameters that stand before the bad one, so before and after have to come first for
// those cases to work. Only these two are required. Among the others, format supplies the list of
// words and names a type that also admits null. The object is a copy, independent of the temporary
// parse result.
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

// The error and the arguments are set separately, so a case can combine any reading error with any
// state of the other parameters.
struct Case {
  const char* name;
  ArgError error;
  std::string arguments;  // empty: no argument object
  std::string expected;
};

// The expected text comes from the schema, the problem and the value together. A mismatch on
// before gives "a string, not a number", while one on format lists the words and leaves out the
// kind that was found. A refusal brings its own expectation and may replace the value shown, as
// "51 items" does for a long array. Without a value, a mismatch, a refusal or another problem is
// reported against 'arguments' as invalid, and the parameter's name is lost.
TEST(InvalidParameter, EveryProblemWorded) {
  const std::string both = R"({"before":"a","after":"b"})";
  // An earlier gap wins: with only after given, and given wrongly, the missing before is reported,
  // since the caller would meet that error next anyway. A gap behind the bad parameter changes
  // nothing. A parameter outside the schema has no position to compare, so it keeps its own error
  // and is described as a string. The "(required)" note follows that string wording, not the
  // required list: the unlisted ghost has it, format does not.
  const Case cases[] = {
      {"mismatch",
       {"5", "before", "a number", Problem{Problem::Mismatch{}}},
       both,
       "Invalid parameter 'before': 5\n\nExpected: a string, not a number\nExample: before: "
       "\"...\""},
      {"mismatch of a word list",
       {"1", "format", "a number", Problem{Problem::Mismatch{}}},
       both,
       "Invalid parameter 'format': 1\n\nExpected: one of \"json\", \"toon\"\n"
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
    // Holds the parsed object for as long as the pointer passed below is in use. An empty text in
    // the case leaves it unset, and the function gets null.
    std::optional<json::value> arguments;
    if (!c.arguments.empty()) arguments = json::parse(c.arguments, 64).value();
    const errors::ToolError error =
        invalid_parameter(c.error, kSchema, arguments ? &arguments->as_object() : nullptr);
    // Errors reported against 'arguments' must be of this kind too, which the text alone would not
    // prove.
    EXPECT_TRUE(std::holds_alternative<errors::ToolError::InvalidParameter>(error.kind));
    EXPECT_EQ(error.text(), c.expected);
  });
}

// The error object is itself the text of a content item, so it is JSON inside JSON and is escaped
// twice. The line break becomes \n in the inner object and \\n in the outer one, and a quote
// becomes \" and then \\\".
TEST(ErrorResult, OneCompactErrorObject) {
  const mcp::CallToolResult result = error_result("line one\nline \"two\"");
  EXPECT_EQ(
      json::write(result.to_json()),
      R"({"content":[{"type":"text","text":"{\"error\":\"line one\\nline \\\"two\\\"\"}"}],"isError":true})");
}

// An ambiguous page is an answer the client can act on by choosing a candidate, so it must not
// carry the error flag. The flag is left unset, not set to false, which also keeps it out of the
// comparison with a plain result.
TEST(IntoResult, ResultsPassAmbiguityIsAnswerOtherErrorsFail) {
  // A finished result passes through unchanged, including its unset error flag.
  const mcp::CallToolResult ok{{{"fine"}}, std::nullopt};
  EXPECT_EQ(json::write(into_result(ok).to_json()), json::write(ok.to_json()));

  const errors::AmbiguousPage page{
      "Tea", {{"t", "T", "declares alias \"tea\"", resolve::MatchKind::Alias}}, 1};
  const mcp::CallToolResult ambiguous = into_result(err(errors::ToolError(page)));
  EXPECT_FALSE(ambiguous.is_error.has_value());
  // The size is asserted fatally because the next line indexes the first item.
  ASSERT_EQ(ambiguous.content.size(), 1u);
  EXPECT_EQ(ambiguous.content[0].text, meta::ambiguous_page_result(page));

  // A page that was not found takes the other path: the flag is set and the message is wrapped in
  // the same error object that error_result writes.
  const mcp::CallToolResult failed =
      into_result(err(errors::ToolError(errors::PageNotFound{"Nope", {}})));
  EXPECT_EQ(failed.is_error, true);
  ASSERT_EQ(failed.content.size(), 1u);
  EXPECT_EQ(failed.content[0].text,
            R"({"error":"No page \"Nope\". Try logseq_find_blocks to find it by content, or )"
            R"(logseq_find_pages (text) to browse names."})");
}

// Returns a default value when the text does not parse, after recording the failure with the text
// itself, so a mistake in a case shows up as such and the failed result is never dereferenced.
json::value parsed(const std::string& text) {
  auto value = json::parse(text, 64);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : json::value();
}

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// The order follows from removing title first and description second, each time moving the last
// member into the gap. Without required, $schema, title, description, type, properties becomes
// $schema, properties, description, type, and then $schema, properties, type. With no fields, type
// fills the first gap and description is then last, so it leaves none, and the empty properties
// object is added after type.
TEST(InputSchema, RemovingTitleAndDescriptionMovesTheLastMemberIntoEachHole) {
  const TextCase cases[] = {
      {"with required",
       R"({"$schema":"S","title":"Args","description":"D","type":"object",)"
       R"("properties":{"a":{"type":"string"}},"required":["a"]})",
       R"({"$schema":"S","required":["a"],"properties":{"a":{"type":"string"}},"type":"object"})"},
      {"without required",
       R"({"$schema":"S","title":"Args","description":"D","type":"object",)"
       R"("properties":{"a":{"type":"string"}}})",
       R"({"$schema":"S","properties":{"a":{"type":"string"}},"type":"object"})"},
      {"no fields: properties added last",
       R"({"$schema":"S","title":"Args","description":"D","type":"object"})",
       R"({"$schema":"S","type":"object","properties":{}})"},
      {"no description", R"({"$schema":"S","title":"Args","type":"object","properties":{}})",
       R"({"$schema":"S","properties":{},"type":"object"})"},
      {"neither title nor description", R"({"$schema":"S","type":"object","properties":{}})",
       R"({"$schema":"S","type":"object","properties":{}})"},
      {"the properties keep their own titles and descriptions",
       R"({"title":"Args","type":"object",)"
       R"("properties":{"a":{"title":"A","description":"B","type":"string"}}})",
       R"({"properties":{"a":{"title":"A","description":"B","type":"string"}},"type":"object"})"},
  };
  testing::for_each_case(cases, [](const TextCase& c) {
    EXPECT_EQ(json::write(*input_schema(parsed(c.input))), c.expected);
  });
}

// The root is kept as JSON text and parsed inside the case. The message is a regular expression,
// not plain text.
struct FatalCase {
  const char* name;
  std::string root;
  const char* message;
};

// A root that breaks these rules ends the process instead of returning an error, so each case
// needs a child process. The type must be exactly the string "object": a list that contains it is
// refused as well. The mere presence of additionalProperties is enough to stop, whatever its
// value.
TEST(InputSchemaDeathTest, ARootThatBreaksTheRulesStopsTheProgramWithItsMessage) {
  // Has to be set before the first death check. The child then runs this test afresh in a new
  // process instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FatalCase cases[] = {
      {"an array", R"([{"type":"object"}])",
       "a tool's argument type must produce an object schema"},
      {"a boolean schema", "true", "a tool's argument type must produce an object schema"},
      {"no type", R"({"title":"Args","properties":{}})", "a tool's arguments must be an object"},
      {"another type", R"({"type":"array"})", "a tool's arguments must be an object"},
      {"a list of types", R"({"type":["object","null"]})", "a tool's arguments must be an object"},
      {"additionalProperties, even true", R"({"type":"object","additionalProperties":true})",
       "a tool's arguments must ignore unknown fields"},
      {"$defs", R"({"type":"object","$defs":{}})",
       "a tool's schema must have no \\$defs, which the MCP SDK's client drops"},
  };
  testing::for_each_case(cases, [](const FatalCase& c) {
    const json::value root = parsed(c.root);
    EXPECT_DEATH((void)input_schema(root), c.message);
  });
}

// Null goes to the end of an existing list, so ["integer","string"] becomes
// ["integer","string","null"], and a list that already has it keeps its order. The enum gets the
// JSON null, while the type gets the word "null". An anyOf is not extended but becomes the first
// branch of a new one.
TEST(Nullable, AddsNullTheWayTheGeneratorWritesAnOptionalField) {
  const TextCase cases[] = {
      {"one type becomes a list", R"({"type":"string","description":"D"})",
       R"({"type":["string","null"],"description":"D"})"},
      {"a list gains null at its end", R"({"type":["integer","string"]})",
       R"({"type":["integer","string","null"]})"},
      {"a list with null is kept", R"({"type":["null","string"]})",
       R"({"type":["null","string"]})"},
      {"null alone is kept", R"({"type":"null"})", R"({"type":"null"})"},
      {"an enum gains null", R"({"type":"string","enum":["a","b"]})",
       R"({"type":["string","null"],"enum":["a","b",null]})"},
      {"a schema without type becomes an alternative",
       R"({"anyOf":[{"type":"string"},{"type":"boolean"}]})",
       R"({"anyOf":[{"anyOf":[{"type":"string"},{"type":"boolean"}]},{"type":"null"}]})"},
  };
  testing::for_each_case(cases, [](const TextCase& c) {
    EXPECT_EQ(json::write(nullable(parsed(c.input).as_object())), c.expected);
  });
}

// Each member is set by name: one that exists keeps its place and gets the new value, and one that
// does not is appended. The description is set before the keywords, which is why minItems and
// maxItems come after it.
TEST(Property, TheFieldsDescriptionAndKeywordsReplaceTheTypesInPlaceOrGoLast) {
  EXPECT_EQ(json::write(property(text_schema(), "D")), R"({"type":"string","description":"D"})");
  EXPECT_EQ(json::write(property(nullable(words_schema(std::array<std::string_view, 2>{"a", "b"})),
                                 "field")),
            R"({"type":["string","null"],"enum":["a","b",null],"description":"field"})");
  // With a description between two other members, the result shows whether it was replaced in
  // place or removed and appended.
  json::object described_type{{"type", "string"}, {"description", "type"}, {"enum", {"x"}}};
  EXPECT_EQ(json::write(property(std::move(described_type), "field")),
            R"({"type":"string","description":"field","enum":["x"]})");
  // Here one keyword replaces and the other is appended: minimum keeps the place it has in
  // count_schema, and default follows the description.
  EXPECT_EQ(json::write(property(count_schema(), "D", {{"minimum", 1}, {"default", 50}})),
            R"({"type":"integer","format":"uint64","minimum":1,"description":"D","default":50})");
  EXPECT_EQ(json::write(property(text_list_schema(), "D", {{"minItems", 1}, {"maxItems", 5}})),
            R"({"type":"array","items":{"type":"string"},"description":"D","minItems":1,)"
            R"("maxItems":5})");
}

// required is optional and is written only when names are passed, after the properties. This is
// the order that input_schema starts from, so a change here also changes the order that clients
// receive.
TEST(ArgsRootSchema, WritesTheGeneratorsRootMembersInItsOrder) {
  const std::array<std::string_view, 1> required = {"a"};
  EXPECT_EQ(json::write(args_root_schema("D", json::object{{"a", text_schema()}}, required)),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"Args",)"
            R"("description":"D","type":"object","properties":{"a":{"type":"string"}},)"
            R"("required":["a"]})");
  // An empty set of fields writes no properties member at all.
  EXPECT_EQ(json::write(args_root_schema("D", json::object())),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"Args",)"
            R"("description":"D","type":"object"})");
}

TEST(CursorSchema, IsATextWithItsDescriptionAndAdmitsNullAsAnOptionalField) {
  EXPECT_EQ(CursorSchema::name, "Cursor");
  // The description contains a parenthesis directly before its closing quote, so this part of the
  // raw string uses the delimiter json. nullable widens the type and leaves the description in
  // place.
  EXPECT_EQ(json::write(nullable(CursorSchema::schema())),
            R"({"type":["string","null"],"description":"Read the next page: the nextCursor of )"
            R"json(the previous result, passed alone (the arguments are in the token)"})json");
}

// The schema shown to clients no longer has the root's title "Args" or description "D", because
// input_schema removed them. The idempotent argument reaches the client as idempotentHint, while
// the other hints are fixed by read_only.
TEST(Tool, WritesItsMembersAndAnnotationsInTheOrderClientsReceive) {
  const Tool tool = Tool::read_only("logseq_x", "X", "Does x.",
                                    input_schema(args_root_schema("D", json::object())),
                                    /*idempotent=*/false);
  EXPECT_EQ(json::write(tool.to_json()),
            R"({"name":"logseq_x","title":"X","description":"Does x.","inputSchema":)"
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","type":"object",)"
            R"("properties":{}},"annotations":{"title":"X","readOnlyHint":true,)"
            R"("destructiveHint":false,"idempotentHint":false,"openWorldHint":false}})");
}

struct ParseCase {
  const char* name;
  std::string arguments;  // a JSON object, or empty for no argument object
  std::string error;      // empty when the arguments read
};

// Reading ignores the unknown extra and treats null as absent. For {"after":5} two errors are
// possible, and the missing before wins because it comes earlier in the schema. A value that is
// too long is shown in full and without an example.
TEST(ParseArgs, ReadsAgainstTheSchemaAndReportsTheFirstBadArgument) {
  const std::string long_text(50001, 'x');
  const ParseCase cases[] = {
      {"both texts", R"({"before":"a","after":"[[a]]","extra":[1]})", ""},
      {"null reads as absent", R"({"before":"a","after":null})",
       "Invalid parameter 'after': missing\n\nExpected: a string (required)\nExample: after: "
       "\"...\""},
      {"no argument object", "",
       "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: "
       "\"...\""},
      {"wrong kind", R"({"before":5,"after":"b"})",
       "Invalid parameter 'before': 5\n\nExpected: a string, not a number\nExample: before: "
       "\"...\""},
      {"missing first beats a bad second", R"({"after":5})",
       "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: "
       "\"...\""},
      {"too long", R"({"before":"a","after":")" + long_text + "\"}",
       "Invalid parameter 'after': \"" + long_text + "\"\n\nExpected: at most 50000 characters"},
  };
  testing::for_each_case(cases, [](const ParseCase& c) {
    // Must outlive the call below, which gets a pointer into it.
    std::optional<json::value> value;
    if (!c.arguments.empty()) value = json::parse(c.arguments, 8).value();
    auto read = parse_args<tools::check_links::Args>(value ? &value->get_object() : nullptr);
    if (c.error.empty()) {
      // Stops the case before the fields are read from a failed result, and prints the error text
      // to show why.
      ASSERT_TRUE(read.ok()) << read.error().text();
      EXPECT_EQ(read->before, "a");
      EXPECT_EQ(read->after, "[[a]]");
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().text(), c.error);
    }
  });
}

}  // namespace
}  // namespace quillmap::tool
