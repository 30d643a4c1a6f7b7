/*
 * Checks read_call, which turns the arguments of a get_block call into a settled read or into a
 * refusal text. One table holds calls that must be refused, with the full text of each refusal;
 * the other holds calls that must be accepted, with the settled values and the arguments stored
 * for later pages. The helpers write arguments as JSON text and make genuine cursors with
 * cursor::encode, so a cursor row goes through the same decoding as a real call.
 */
#include "tools/get_block/arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cursor.hpp"
#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::tools::get_block {
namespace {

using output_format::OutputFormat;

// Empty text stands for a call that carries no argument object at all, which is a different input
// from "{}" though both are refused alike.
std::optional<json::object> object_of(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return json::parse(text, 64).value().as_object();
}

// Only the tool and the arguments vary; position, anchor and key are fixed because no row here
// depends on them. The arguments are parsed from text so that a row can choose their member order.
std::string token(const std::string& args, std::string tool = "logseq_get_block") {
  return cursor::encode(cursor::Cursor{1,
                                       std::move(tool),
                                       json::parse(args, 64).value().as_object(),
                                       {cursor::Position::Index{3}},
                                       {std::string("u1")},
                                       {7, 2}});
}

// Other members go before the cursor, with a comma only if there are some: with_cursor("abc")
// gives {"cursor":"abc"}, and adding "limit":5 gives {"limit":5,"cursor":"abc"}.
std::string with_cursor(const std::string& cursor, const std::string& members = "") {
  return "{" + members + (members.empty() ? "" : ",") + "\"cursor\":" + json::quote(cursor) + "}";
}

// Builds the fixed shape of a refusal: the parameter and its problem, an empty line, then what was
// expected and an example.
std::string refusal(const std::string& parameter, const std::string& problem,
                    const std::string& expected, const std::string& example) {
  return "Invalid parameter '" + parameter + "': " + problem + "\n\nExpected: " + expected +
         "\nExample: " + example;
}

// A refusal quotes a long cursor by its first 24 characters, with the dots inside the quotes. The
// tokens made here are all longer than that.
std::string cut_token(const std::string& token) {
  return json::quote(token.substr(0, 24) + "...");
}

// Holds both things a stored read needs, a uuid and include_children true. In rows that use it,
// the refusal must therefore come from the argument beside the cursor and not from the cursor.
const std::string kChildrenCursor = token(R"({"uuid":"U","include_children":true})");
// Ends in "so " because each row appends the name of the argument that can't change.
const std::string kCursorAlone =
    "left out when cursor is given: the cursor holds the arguments of the call that made it, so ";
const std::string kNotABlockRead =
    "the nextCursor of a result of logseq_get_block, as it was sent (its arguments are not a read "
    "of a block with its children)";
const std::string kNeedsUuid =
    refusal("uuid", "missing", "a string (required unless cursor is given)", "uuid: \"...\"");

TEST(GetBlockArguments, RefusesEachBadCallWithItsWholeText) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string expected;
  };
  // The first five cursors each differ from the good one in a single point: a flag missing or
  // false, no uuid, a cursor inside, or a format this tool doesn't take. The last belongs to
  // another tool and gets a message of its own.
  const std::string alone_cursor = token(R"({"uuid":"U"})");
  const std::string false_cursor = token(R"({"uuid":"U","include_children":false})");
  const std::string no_uuid_cursor = token(R"({"include_children":true})");
  const std::string nested_cursor = token(R"({"uuid":"U","include_children":true,"cursor":"x"})");
  const std::string bad_format_cursor =
      token(R"({"uuid":"U","include_children":true,"format":"toon"})");
  const std::string page_cursor = token(R"({"page":"Foo","detail":"full"})", "logseq_get_page");
  // An alias of the wrong type is reported under uuid, but one that disagrees with uuid under
  // block_uuid. Beside a cursor even a flag that changes nothing is refused, such as resolve_refs
  // false, while a format of the wrong kind is reported for its value before the cursor rule
  // applies. The same toon format is a format error in a direct call and a cursor error when it
  // comes from inside a cursor.
  const Case cases[] = {
      {"no arguments", "", kNeedsUuid},
      {"an empty object", "{}", kNeedsUuid},
      {"nulls only", R"({"uuid":null,"include_children":null})", kNeedsUuid},
      {"a uuid that is a number", R"({"uuid":5})",
       refusal("uuid", "5", "a string, not a number", "uuid: \"...\"")},
      {"the alias given a list", R"({"block_uuid":["U"]})",
       refusal("uuid", "[\"U\"]", "a string, not an array", "uuid: \"...\"")},
      {"the uuid and its alias disagree", R"({"uuid":"U","block_uuid":"V"})",
       refusal("block_uuid", "\"V\"",
               "the same value as 'uuid' (\"U\"), or only one of them. 'block_uuid' is an alias "
               "of 'uuid'",
               "uuid: \"U\"")},
      {"include_children given as text", R"({"uuid":"U","include_children":"yes"})",
       refusal("include_children", "\"yes\"", "true or false, not a string",
               "include_children: true")},
      {"resolve_refs given a number", R"({"uuid":"U","resolve_refs":1})",
       refusal("resolve_refs", "1", "true or false, not a number", "resolve_refs: true")},
      {"a format in another letter case", R"({"uuid":"U","format":"Markdown"})",
       refusal("format", "\"Markdown\"", R"(one of "json", "markdown")", "format: \"markdown\"")},
      {"toon is not a block format", R"({"uuid":"U","format":"toon"})",
       refusal("format", "\"toon\"", R"(one of "json", "markdown")", "format: \"markdown\"")},
      {"a cursor that is an object", R"({"cursor":{}})",
       refusal("cursor", "{}", "a string, not an object", "cursor: \"...\"")},
      {"a cursor with include_children", with_cursor(kChildrenCursor, R"("include_children":true)"),
       refusal("include_children", "true", kCursorAlone + "include_children can't change",
               "cursor: \"<nextCursor>\"")},
      {"a cursor with resolve_refs false", with_cursor(kChildrenCursor, R"("resolve_refs":false)"),
       refusal("resolve_refs", "false", kCursorAlone + "resolve_refs can't change",
               "cursor: \"<nextCursor>\"")},
      {"a cursor with the uuid's alias", with_cursor(kChildrenCursor, R"("block_uuid":"U")"),
       refusal("uuid", "\"U\"", kCursorAlone + "uuid can't change", "cursor: \"<nextCursor>\"")},
      {"a cursor with a format of the wrong kind", with_cursor(kChildrenCursor, R"("format":5)"),
       refusal("format", "5", R"(one of "json", "markdown")", "format: \"markdown\"")},
      {"a page cursor", with_cursor(page_cursor),
       refusal("cursor", cut_token(page_cursor),
               "the nextCursor of a result of logseq_get_block, as it was sent (this cursor was "
               "made by another tool; pass it to the tool that returned it)",
               "cursor: \"<nextCursor>\"")},
      {"a cursor of the block alone", with_cursor(alone_cursor),
       refusal("cursor", cut_token(alone_cursor), kNotABlockRead, "cursor: \"<nextCursor>\"")},
      {"a cursor with include_children false", with_cursor(false_cursor),
       refusal("cursor", cut_token(false_cursor), kNotABlockRead, "cursor: \"<nextCursor>\"")},
      {"a cursor without a uuid", with_cursor(no_uuid_cursor),
       refusal("cursor", cut_token(no_uuid_cursor), kNotABlockRead, "cursor: \"<nextCursor>\"")},
      {"a cursor holding a cursor", with_cursor(nested_cursor),
       refusal("cursor", cut_token(nested_cursor), kNotABlockRead, "cursor: \"<nextCursor>\"")},
      {"a cursor whose format does not parse", with_cursor(bad_format_cursor),
       refusal("cursor", cut_token(bad_format_cursor), kNotABlockRead, "cursor: \"<nextCursor>\"")},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // Each row passes through object_of, so the first one reaches read_call as an empty optional.
    const auto call = read_call(object_of(c.arguments));
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error().text(), c.expected);
  });
}

// Arguments are stored only for reads with children, the ones whose results can continue on a
// further page; a read of the block alone leaves stored unset.
TEST(GetBlockArguments, SettlesTheCallAndStoresTheArgumentsOfReadsWithChildren) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string uuid;
    bool include_children;
    bool resolve_refs;
    std::optional<OutputFormat> format;
    std::optional<std::string> stored;  // compact JSON
  };
  // For a direct call the stored object is built anew: uuid, include_children, resolve_refs,
  // format in that order, with false flags and unknown names left out. From a cursor it is kept
  // member for member, which the last row shows by putting include_children ahead of uuid. The
  // limit beside that cursor is not an argument of this tool, so it is ignored instead of refused.
  const Case cases[] = {
      {"the alias alone", R"({"block_uuid":"U"})", "U", false, false, std::nullopt, std::nullopt},
      {"the alias equal to the uuid", R"({"block_uuid":"U","uuid":"U"})", "U", false, false,
       std::nullopt, std::nullopt},
      {"nulls count as absent",
       R"({"uuid":"U","include_children":null,"resolve_refs":null,"format":null,"cursor":null})",
       "U", false, false, std::nullopt, std::nullopt},
      {"the block alone stores nothing", R"({"uuid":"U","resolve_refs":true,"format":"markdown"})",
       "U", false, true, OutputFormat::Markdown, std::nullopt},
      {"spaces kept, no false flag stored, unknown names ignored",
       R"({"uuid":" U ","include_children":true,"resolve_refs":false,"depth":2})", " U ", true,
       false, std::nullopt, R"({"uuid":" U ","include_children":true})"},
      {"every member stored in order",
       R"({"format":"markdown","resolve_refs":true,"include_children":true,"uuid":"U"})", "U", true,
       true, OutputFormat::Markdown,
       R"({"uuid":"U","include_children":true,"resolve_refs":true,"format":"markdown"})"},
      {"a cursor's arguments unchanged, a name outside the schema beside it",
       with_cursor(token(R"({"include_children":true,"uuid":"V","format":"json"})"),
                   R"("limit":5)"),
       "V", true, false, OutputFormat::Json,
       R"({"include_children":true,"uuid":"V","format":"json"})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto call = read_call(object_of(c.arguments));
    ASSERT_TRUE(call.ok()) << call.error().text();
    EXPECT_EQ(call->args.uuid, c.uuid);
    EXPECT_EQ(call->args.include_children, c.include_children);
    EXPECT_EQ(call->args.resolve_refs, c.resolve_refs);
    EXPECT_EQ(call->args.format, c.format);
    // Compared as written JSON, so the member order counts and not just the values.
    EXPECT_EQ(call->stored ? std::optional(json::write(*call->stored)) : std::nullopt, c.stored);
    // A resume point is expected exactly when the row gives a cursor as a string. The search text
    // includes the opening quote of the value, so the row with "cursor":null doesn't match and
    // must have none.
    EXPECT_EQ(call->resume.has_value(), c.arguments.find("\"cursor\":\"") != std::string::npos);
  });
}

}  // namespace
}  // namespace quillmap::tools::get_block
