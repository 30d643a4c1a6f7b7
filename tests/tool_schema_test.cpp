/*
 * Follows a tool's argument schema from its parts to what a client receives. The small builders
 * make a schema for one field, nullable and property adjust it, args_root_schema joins the fields
 * under a root, and input_schema checks that root and reshapes it for a Tool. parse_args then
 * works at the other end, reading a call's arguments and wording the first error. Expected values
 * are compared as written JSON text, so the order of members counts as much as their values.
 */
#include "tool_schema.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "json.hpp"
#include "support/table.hpp"
#include "tools/check_links/arguments.hpp"

namespace quillmap::tool {
namespace {

// A bad literal in a test marks that test as failed but does not stop it: the caller gets a
// default value instead of the content of a failed parse. EXPECT is needed here because a fatal
// assertion can only stand in a function that returns void.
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

// Removal fills the hole with the last member instead of shifting the rest. With required, the
// members start as $schema, title, description, type, properties, required. Removing title puts
// required second, then removing description puts properties third, which leaves $schema,
// required, properties, type. Removing description first would give another order. Only the root
// is touched, so a property named in the schema keeps its title.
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

// The message is matched as a regular expression against what the dying process writes to stderr,
// so the dollar sign in $defs has to be escaped.
struct FatalCase {
  const char* name;
  std::string root;
  const char* message;
};

TEST(InputSchemaDeathTest, ARootThatBreaksTheRulesStopsTheProgramWithItsMessage) {
  // The threadsafe style starts the test binary again for each death check instead of only
  // forking, which keeps the child independent of threads that already run in the parent.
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

// A type and an enum both need null, since a value must satisfy the two keywords together: with
// only the type widened, null would still fail the enum. Null is appended only where it is absent.
// A schema without type has nothing to widen, so it is wrapped whole as the first branch of a new
// anyOf.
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

TEST(Property, TheFieldsDescriptionAndKeywordsReplaceTheTypesInPlaceOrGoLast) {
  EXPECT_EQ(json::write(property(text_schema(), "D")), R"({"type":"string","description":"D"})");
  EXPECT_EQ(json::write(property(nullable(words_schema(std::array<std::string_view, 2>{"a", "b"})),
                                 "field")),
            R"({"type":["string","null"],"enum":["a","b",null],"description":"field"})");
  // The type brings its own description, which the field's text overwrites where it stands, so
  // enum stays behind it.
  json::object described_type{{"type", "string"}, {"description", "type"}, {"enum", {"x"}}};
  EXPECT_EQ(json::write(property(std::move(described_type), "field")),
            R"({"type":"string","description":"field","enum":["x"]})");
  // The minimum is written before the description because it replaces the one count_schema already
  // has, while default is new and goes to the end.
  EXPECT_EQ(json::write(property(count_schema(), "D", {{"minimum", 1}, {"default", 50}})),
            R"({"type":"integer","format":"uint64","minimum":1,"description":"D","default":50})");
  EXPECT_EQ(json::write(property(text_list_schema(), "D", {{"minItems", 1}, {"maxItems", 5}})),
            R"({"type":"array","items":{"type":"string"},"description":"D","minItems":1,)"
            R"("maxItems":5})");
}

TEST(ArgsRootSchema, WritesTheGeneratorsRootMembersInItsOrder) {
  const std::array<std::string_view, 1> required = {"a"};
  EXPECT_EQ(json::write(args_root_schema("D", json::object{{"a", text_schema()}}, required)),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"Args",)"
            R"("description":"D","type":"object","properties":{"a":{"type":"string"}},)"
            R"("required":["a"]})");
  // Without fields the root has neither properties nor required. input_schema is the step that
  // adds the empty properties object.
  EXPECT_EQ(json::write(args_root_schema("D", json::object())),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"Args",)"
            R"("description":"D","type":"object"})");
}

TEST(CursorSchema, IsATextWithItsDescriptionAndAdmitsNullAsAnOptionalField) {
  EXPECT_EQ(CursorSchema::name, "Cursor");
  // The second literal needs its own delimiter because the text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string too early.
  EXPECT_EQ(json::write(nullable(CursorSchema::schema())),
            R"({"type":["string","null"],"description":"Read the next page: the nextCursor of )"
            R"json(the previous result, passed alone (the arguments are in the token)"})json");
}

// The title is given once and written twice, at the top and in the annotations. The schema has
// passed through input_schema, so its own title and description are gone and an empty properties
// object closes it.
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

TEST(ParseArgs, ReadsAgainstTheSchemaAndReportsTheFirstBadArgument) {
  // One character over the limit of 50000 that the last case reports.
  const std::string long_text(50001, 'x');
  const ParseCase cases[] = {
      {"both texts", R"({"before":"a","after":"[[a]]","extra":[1]})", ""},
      {"null reads as absent", R"({"before":"a","after":null})",
       "Invalid parameter 'after': missing\n\nExpected: a string (required)\nExample: after: \"...\""},
      {"no argument object", "",
       "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: \"...\""},
      {"wrong kind", R"({"before":5,"after":"b"})",
       "Invalid parameter 'before': 5\n\nExpected: a string, not a number\nExample: before: \"...\""},
      {"missing first beats a bad second", R"({"after":5})",
       "Invalid parameter 'before': missing\n\nExpected: a string (required)\nExample: before: \"...\""},
      {"too long", R"({"before":"a","after":")" + long_text + "\"}",
       "Invalid parameter 'after': \"" + long_text + "\"\n\nExpected: at most 50000 characters"},
  };
  testing::for_each_case(cases, [](const ParseCase& c) {
    // Declared outside the condition so that the object behind the pointer lives through the call.
    // It stays empty when the call has no argument object, which parse_args receives as a null
    // pointer and reports as a missing before.
    std::optional<json::value> value;
    if (!c.arguments.empty()) value = json::parse(c.arguments, 8).value();
    auto read = parse_args<tools::check_links::Args>(value ? &value->get_object() : nullptr);
    if (c.error.empty()) {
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
