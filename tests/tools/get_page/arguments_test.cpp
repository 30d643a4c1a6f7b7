/*
 * Tests read_call, which turns the raw arguments of a page read into a checked call or a refusal.
 * Arguments are written as JSON text, with or without a cursor token made by the real encoder, and
 * go through read_call with no Logseq involved. One table compares whole refusal messages, a
 * second compares the settled fields and the arguments stored for later pages, and the last test
 * follows the position, anchor and snapshot key of one cursor through a round trip.
 */
#include "tools/get_page/arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cursor.hpp"
#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::tools::get_page {
namespace {

// Empty text means the call carried no arguments object at all, a different input from "{}". Both
// must end in the same refusal for page.
std::optional<json::object> object_of(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return json::parse(text, 64).value().as_object();
}

// The position 3, the anchor "u1" and the key {7, 2} are what the round-trip test expects back, so
// they have to change together. The arguments are encoded as given, which lets the tests make
// cursors whose arguments read_call then refuses.
std::string token(const std::string& args, cursor::Anchor anchor = {std::string("u1")}) {
  return cursor::encode(cursor::Cursor{1,
                                       "logseq_get_page",
                                       json::parse(args, 64).value().as_object(),
                                       {cursor::Position::Index{3}},
                                       std::move(anchor),
                                       {7, 2}});
}

// The members are raw JSON without braces, such as "limit":5, and go before the cursor, with a
// comma only if there are any. The token is quoted so that the whole stays valid JSON.
std::string with_cursor(const std::string& cursor, const std::string& members = "") {
  return "{" + members + (members.empty() ? "" : ",") + "\"cursor\":" + json::quote(cursor) + "}";
}

std::string refusal(const std::string& parameter, const std::string& problem,
                    const std::string& expected, const std::string& example) {
  return "Invalid parameter '" + parameter + "': " + problem + "\n\nExpected: " + expected +
         "\nExample: " + example;
}

const std::string kFullCursor = token(R"({"page":"Foo","detail":"full"})");
// The sentence stops at "so " because each case that uses it adds which parameter can't change.
const std::string kCursorAlone =
    "left out when cursor is given: the cursor holds the arguments of the call that made it, so ";
// Shared by three cases whose tokens decode well but whose stored arguments make no paged read:
// detail page, no page at all, and toon paired with full.
const std::string kNotAPageRead =
    "the nextCursor of a result of logseq_get_page, as it was sent (its arguments are not a read "
    "of the blocks or the outline of a page)";

TEST(GetPageArguments, RefusesEachBadCallWithItsWholeText) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string expected;
  };
  // Some calls break two rules, and the expected text fixes which one is reported. With the
  // outline, resolve_refs is refused before markdown. A detail of 5 beside a cursor is refused for
  // its kind, not for being there. A false flag beside a cursor still counts as given, and the
  // alias name is reported as page. A long token is quoted by its first 24 characters and "...",
  // while the short malformed one appears whole.
  const Case cases[] = {
      {"no arguments", "",
       refusal("page", "missing", "a string (required unless cursor is given)", "page: \"...\"")},
      {"an empty object", "{}",
       refusal("page", "missing", "a string (required unless cursor is given)", "page: \"...\"")},
      {"a page that is a number", R"({"page":5})",
       refusal("page", "5", "a string, not a number", "page: \"...\"")},
      {"a detail in another letter case", R"({"page":"Foo","detail":"Full"})",
       refusal("detail", "\"Full\"", R"(one of "page", "full", "outline")", "detail: \"outline\"")},
      {"a flag given as text", R"({"page":"Foo","resolve_refs":"yes"})",
       refusal("resolve_refs", "\"yes\"", "true or false, not a string", "resolve_refs: true")},
      {"a format that is no word", R"({"page":"Foo","format":1})",
       refusal("format", "1", R"(one of "json", "markdown", "toon")", "format: \"toon\"")},
      {"a cursor that is an object", R"({"cursor":{}})",
       refusal("cursor", "{}", "a string, not an object", "cursor: \"...\"")},
      {"the outline with refs resolved, before its format",
       R"({"page":"Foo","detail":"outline","resolve_refs":true,"format":"markdown"})",
       refusal("resolve_refs", "true",
               "false, or left out, with detail \"outline\", which has no block bodies to "
               "resolve. Use detail \"full\" to resolve refs",
               "detail: \"full\"")},
      {"the outline as markdown", R"({"page":"Foo","detail":"outline","format":"markdown"})",
       refusal("format", "\"markdown\"",
               "json or toon with detail \"outline\". markdown is for detail \"page\" or \"full\"",
               "format: \"toon\"")},
      {"toon without a detail, which is page", R"({"page":"Foo","format":"toon"})",
       refusal("format", "\"toon\"",
               "json or markdown with detail \"page\" or \"full\". toon is for detail "
               "\"outline\"",
               "format: \"markdown\"")},
      {"toon with the full page", R"({"page":"Foo","detail":"full","format":"toon"})",
       refusal("format", "\"toon\"",
               "json or markdown with detail \"page\" or \"full\". toon is for detail "
               "\"outline\"",
               "format: \"markdown\"")},
      {"a cursor with a detail", with_cursor(kFullCursor, R"("detail":"full")"),
       refusal("detail", "\"full\"", kCursorAlone + "detail can't change",
               "cursor: \"<nextCursor>\"")},
      {"a cursor with resolve_refs false", with_cursor(kFullCursor, R"("resolve_refs":false)"),
       refusal("resolve_refs", "false", kCursorAlone + "resolve_refs can't change",
               "cursor: \"<nextCursor>\"")},
      {"a cursor with the page's alias", with_cursor(kFullCursor, R"("name":"Foo")"),
       refusal("page", "\"Foo\"", kCursorAlone + "page can't change", "cursor: \"<nextCursor>\"")},
      {"a cursor with a detail of the wrong kind", with_cursor(kFullCursor, R"("detail":5)"),
       refusal("detail", "5", R"(one of "page", "full", "outline")", "detail: \"outline\"")},
      {"a token that is not base64url", R"({"cursor":"not a token!"})",
       refusal("cursor", "\"not a token!\"",
               "the nextCursor of a result of logseq_get_page, as it was sent (this is not a "
               "cursor: it is not base64url text)",
               "cursor: \"<nextCursor>\"")},
      {"a cursor of the page alone", with_cursor(token(R"({"page":"Foo","detail":"page"})")),
       refusal("cursor",
               json::quote(token(R"({"page":"Foo","detail":"page"})").substr(0, 24) + "..."),
               kNotAPageRead, "cursor: \"<nextCursor>\"")},
      {"a cursor without a page", with_cursor(token(R"({"detail":"full"})")),
       refusal("cursor", json::quote(token(R"({"detail":"full"})").substr(0, 24) + "..."),
               kNotAPageRead, "cursor: \"<nextCursor>\"")},
      {"a cursor whose arguments pair toon with full",
       with_cursor(token(R"({"page":"Foo","detail":"full","format":"toon"})")),
       refusal(
           "cursor",
           json::quote(token(R"({"page":"Foo","detail":"full","format":"toon"})").substr(0, 24) +
                       "..."),
           kNotAPageRead, "cursor: \"<nextCursor>\"")},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto call = read_call(object_of(c.arguments));
    // Ends the case here if the call was accepted, since there would be no error to read below.
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error().text(), c.expected);
  });
}

TEST(GetPageArguments, SettlesTheDetailAndStoresTheArgumentsOfPagedReads) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string page;
    Detail detail;
    std::optional<PageFormat> format;
    bool resolve_refs;
    // Unset for detail page, since a cursor is accepted only for the full page or the outline.
    std::optional<std::string> stored;  // compact JSON
  };
  // What is stored is the smallest form of the call: a false resolve_refs is dropped and a format
  // that was not given stays out, so the untrimmed " Foo " read is stored with two members only.
  // With a cursor, the stored arguments are those of the token in the token's own order, detail
  // before page here. A limit beside the cursor is ignored, where a detail would be refused.
  const Case cases[] = {
      {"the alias name", R"({"name":"Foo"})", "Foo", Detail::Page, std::nullopt, false,
       std::nullopt},
      {"the alias page_name", R"({"page_name":"Foo"})", "Foo", Detail::Page, std::nullopt, false,
       std::nullopt},
      {"nulls count as absent",
       R"({"page":"Foo","detail":null,"format":null,"resolve_refs":null,"cursor":null})", "Foo",
       Detail::Page, std::nullopt, false, std::nullopt},
      {"the page alone resolves refs", R"({"page":"Foo","detail":"page","resolve_refs":true})",
       "Foo", Detail::Page, std::nullopt, true, std::nullopt},
      {"the page text kept untrimmed, no false flag stored",
       R"({"page":" Foo ","detail":"full","resolve_refs":false})", " Foo ", Detail::Full,
       std::nullopt, false, R"({"page":" Foo ","detail":"full"})"},
      {"a given format stored", R"({"page":"Foo","detail":"full","format":"markdown"})", "Foo",
       Detail::Full, PageFormat::Markdown, false,
       R"({"page":"Foo","detail":"full","format":"markdown"})"},
      {"refs stored", R"({"page":"Foo","detail":"full","resolve_refs":true,"format":"json"})",
       "Foo", Detail::Full, PageFormat::Json, true,
       R"({"page":"Foo","detail":"full","resolve_refs":true,"format":"json"})"},
      {"the outline", R"({"page":"Foo","detail":"outline","resolve_refs":false})", "Foo",
       Detail::Outline, std::nullopt, false, R"({"page":"Foo","detail":"outline"})"},
      {"the outline as toon, unknown names ignored",
       R"({"page":"Foo","detail":"outline","format":"toon","depth":3})", "Foo", Detail::Outline,
       PageFormat::Toon, false, R"({"page":"Foo","detail":"outline","format":"toon"})"},
      {"a cursor beside a name outside the schema, its arguments unchanged",
       with_cursor(token(R"({"detail":"outline","page":"Bar","format":"json"})"), R"("limit":5)"),
       "Bar", Detail::Outline, PageFormat::Json, false,
       R"({"detail":"outline","page":"Bar","format":"json"})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto call = read_call(object_of(c.arguments));
    ASSERT_TRUE(call.ok()) << call.error().text();
    EXPECT_EQ(call->args.page, c.page);
    EXPECT_EQ(call->detail(), c.detail);
    EXPECT_EQ(call->args.format, c.format);
    EXPECT_EQ(call->args.resolve_refs, c.resolve_refs);
    // Comparing the written text checks the order of the members as well as their values.
    EXPECT_EQ(call->stored ? std::optional(json::write(*call->stored)) : std::nullopt, c.stored);
    // The search text includes the opening quote of the value, so "cursor":null does not count as
    // a cursor and no resume is expected for it.
    EXPECT_EQ(call->resume.has_value(), c.arguments.find("\"cursor\":\"") != std::string::npos);
  });
}

TEST(GetPageArguments, ACursorComesBackWithItsPositionAndAnchor) {
  const auto call = read_call(object_of(with_cursor(kFullCursor)));
  ASSERT_TRUE(call.ok()) << call.error().text();
  ASSERT_TRUE(call->resume.has_value());
  // The cursor holds a list of positions; its single index, 3, becomes the plain number to go on
  // from.
  EXPECT_EQ(call->resume->at, 3u);
  // The token is kept next to its decoded form, and a refusal made later, in read_page, quotes the
  // start of it.
  EXPECT_EQ(call->resume->token, kFullCursor);
  EXPECT_EQ(call->resume->cursor.anchor, cursor::Anchor{std::string("u1")});
  EXPECT_EQ(call->resume->cursor.snapshot, (snapshots::SnapshotKey{7, 2}));
}

}  // namespace
}  // namespace quillmap::tools::get_page
