/*
 * Pins how a tool's raw JSON arguments become either a typed struct or a cursor to resume from.
 * PagedArgs declares a small set of arguments the way tools do; read_call turns an optional JSON
 * object into a variant holding that struct (index 0) or a Resume (index 1), while read_args gives
 * the struct alone. A table of argument objects runs through read_call, and each is expected to
 * end in an exact error text, a fresh struct or a resume.
 */
#include "tools/table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cursor.hpp"
#include "json.hpp"
#include "page_argument.hpp"
#include "support/table.hpp"
#include "tool.hpp"
#include "tree_paging.hpp"

namespace quillmap::tools {
namespace {

// A paged tool's arguments as the tools declare theirs: a page with its aliases, a flag, a
// cursor.
struct PagedArgs {
  std::optional<std::string> page;
  bool deep = false;
  std::optional<std::string> cursor;

  static constexpr auto& kAliases = page_argument::PAGE_ALIASES;

  static const tool::ArgFields<PagedArgs>& fields() {
    static const tool::ArgFields<PagedArgs> declared(
        "Test arguments.",
        {
            tool::field<&PagedArgs::page>(
                "page", tool::property(tool::nullable(tool::text_schema()), "Page")),
            tool::field<&PagedArgs::deep>(
                "deep", tool::property(tool::flag_schema(), "Deep", {{"default", false}})),
            tool::cursor_field<&PagedArgs::cursor>(),
        });
    return declared;
  }
};

constexpr std::string_view kTool = "logseq_get_page";

// The cursor's position is index 3, the number the resume case expects back in `at`. Its stored
// arguments stay empty, and it is bound to the tool named here, so a token made for one tool is
// refused when read for another.
std::string token_of(std::string_view tool) {
  return cursor::encode(
      cursor::Cursor{1, std::string(tool), {}, {cursor::Position::Index{3}}, {"b3"}, {1, 1}});
}

struct FrontCase {
  const char* name;
  std::string arguments;  // JSON, or empty for none
  std::string error;      // the error text, or empty for a fresh call's page or a resume
  std::optional<std::string> page;
};

TEST(ReadCall, FoldsAliasesReadsArgumentsThenTakesTheCursorAloneAndReadsItBack) {
  const std::string token = token_of(kTool);
  const std::string other = token_of("logseq_get_block");
  // The wrong-tool case takes its expected text from Resume::read itself, so it checks that
  // read_call passes that error on unchanged and doesn't pin the wording.
  const FrontCase cases[] = {
      {"no arguments", "", "", std::nullopt},
      {"an alias takes the page's place", R"({"name":"Atlas"})", "", "Atlas"},
      {"an alias that disagrees with the page", R"({"page":"Atlas","name":"Other"})",
       "Invalid parameter 'name': \"Other\"\n\nExpected: the same value as 'page' (\"Atlas\"), or "
       "only one of them. 'name' is an alias of 'page'\nExample: page: \"Atlas\"",
       std::nullopt},
      {"a bad argument is reported before the cursor's company",
       R"({"page":"Atlas","deep":1,"cursor":")" + token + "\"}",
       "Invalid parameter 'deep': 1\n\nExpected: true or false, not a number\nExample: deep: true",
       std::nullopt},
      {"a cursor comes alone, an alias reported as the page",
       R"({"name":"Atlas","cursor":")" + token + "\"}",
       "Invalid parameter 'page': \"Atlas\"\n\nExpected: left out when cursor is given: the cursor "
       "holds the arguments of the call that made it, so page can't change\nExample: cursor: "
       "\"<nextCursor>\"",
       std::nullopt},
      {"a null beside the cursor is absent", R"({"deep":null,"cursor":")" + token + "\"}", "",
       std::nullopt},
      {"the cursor is read for this tool", R"({"cursor":")" + other + "\"}",
       tree_paging::Resume::read(other, kTool).error().text(), std::nullopt},
  };
  testing::for_each_case(cases, [&](const FrontCase& c) {
    std::optional<json::object> arguments;
    if (!c.arguments.empty()) arguments = json::parse(c.arguments, 8).value().as_object();
    const auto call = read_call<PagedArgs, tree_paging::Resume>(arguments, kTool);
    if (!c.error.empty()) {
      ASSERT_FALSE(call.ok());
      EXPECT_EQ(call.error().text(), c.error);
      // Leaves the lambda alone, so the cases after this one still run.
      return;
    }
    ASSERT_TRUE(call.ok()) << call.error().text();
    const bool continued = arguments && arguments->contains("cursor");
    if (continued) {
      // Asserted before std::get, which throws std::bad_variant_access when the variant holds the
      // other alternative.
      ASSERT_EQ(call->index(), 1u);
      EXPECT_EQ(std::get<1>(*call).token, token);
      EXPECT_EQ(std::get<1>(*call).at, 3u);
    } else {
      ASSERT_EQ(call->index(), 0u);
      EXPECT_EQ(std::get<0>(*call).page, c.page);
    }
  });
}

TEST(ReadArgs, FoldsAliasesBeforeReading) {
  // A different alias from the one in the table above, to show that another name also folds into
  // page.
  json::object arguments{{"page_name", "Atlas"}, {"deep", true}};
  const auto args = read_args<PagedArgs>(arguments);
  ASSERT_TRUE(args.ok()) << args.error().text();
  EXPECT_EQ(args->page, "Atlas");
  EXPECT_TRUE(args->deep);
}

}  // namespace
}  // namespace quillmap::tools
