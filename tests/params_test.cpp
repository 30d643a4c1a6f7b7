/*
 * Checks that arguments given under an alias are folded into the parameter's real name before a
 * tool reads them. resolve_param_aliases takes a table of aliases and an optional arguments
 * object, and returns either a folded copy or an error when two names carry different values. The
 * same function is run with the page aliases and with the block uuid alias, and results are
 * compared as written JSON, so the place of members counts.
 */
#include "params.hpp"

#include <gtest/gtest.h>

#include <string>

#include "page_argument.hpp"
#include "support/table.hpp"
#include "tools/get_block/aliases.hpp"

namespace quillmap::params {
namespace {

struct Case {
  const char* name;
  std::string arguments;  // JSON text of the call's arguments object
  std::string expected;   // the folded object as compact JSON, or the error's text
};

// Gives the error's text in place of JSON when folding fails, so one expected string serves both
// outcomes. The double dereference goes through the result and then the optional, which holds an
// object because one was passed in.
std::string fold(std::span<const ParamAlias> table, const std::string& arguments) {
  const auto parsed = json::parse(arguments, 64).value();
  auto folded = resolve_param_aliases(table, parsed.as_object());
  if (!folded.ok()) return folded.error().text();
  return json::write(**folded);
}

// Fits the page aliases only, as 'page' is fixed in the text. The example repeats the value given
// first, even when that came under another alias.
std::string conflict(const std::string& alias, const std::string& value, const std::string& given,
                     const std::string& given_value) {
  return "Invalid parameter '" + alias + "': " + value + "\n\nExpected: the same value as '" +
         given + "' (" + given_value + "), or only one of them. '" + alias +
         "' is an alias of 'page'\nExample: page: " + given_value;
}

TEST(ResolveParamAliases, FoldsPageAliases) {
  // The alias is erased before page is added. Erasing moves the last member into the gap: name, a,
  // b becomes b, a, and page then goes at the end. A page that is there already, even as null,
  // keeps its place. When both values agree the one under page stays, so 5 and 5.0 give 5.
  const Case cases[] = {
      {"name alone becomes page", R"({"name":"Tea","depth":2})", R"({"depth":2,"page":"Tea"})"},
      {"the last member fills the alias's place", R"({"name":"Tea","a":1,"b":2})",
       R"({"b":2,"a":1,"page":"Tea"})"},
      {"page_name alone", R"({"page_name":"Tea"})", R"({"page":"Tea"})"},
      {"the same text twice", R"({"page":"Tea","name":"Tea"})", R"({"page":"Tea"})"},
      {"numbers compared as doubles", R"({"page":5,"name":5.0})", R"({"page":5})"},
      {"a null page counts as not given, keeping its place", R"({"page":null,"x":1,"name":"Tea"})",
       R"({"page":"Tea","x":1})"},
      {"a null alias is dropped", R"({"name":null})", "{}"},
      {"both aliases with the same text", R"({"name":"Tea","page_name":"Tea"})",
       R"({"page":"Tea"})"},
      {"arrays element by element", R"({"page":["a",1],"name":["a",1.0]})", R"({"page":["a",1]})"},
      {"objects whatever their member order",
       R"({"page":{"a":1,"b":[2]},"name":{"b":[2.0],"a":1}})", R"({"page":{"a":1,"b":[2]}})"},
      {"nothing to fold", R"({"page":"Tea"})", R"({"page":"Tea"})"},
      {"empty", "{}", "{}"},
      {"a text is no number", R"({"page":"5","name":5})", conflict("name", "5", "page", "\"5\"")},
      {"the second alias against the first", R"({"name":1,"page_name":2})",
       conflict("page_name", "2", "name", "1")},
      {"arrays of different lengths", R"({"page":[1],"name":[1,1]})",
       conflict("name", "[1,1]", "page", "[1]")},
      {"objects with different members", R"({"page":{"a":1},"name":{"b":1}})",
       conflict("name", R"({"b":1})", "page", R"({"a":1})")},
      {"booleans and null are not numbers", R"({"page":false,"name":0})",
       conflict("name", "0", "page", "false")},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(fold(page_argument::PAGE_ALIASES, c.arguments), c.expected);
  });
}

TEST(ResolveParamAliases, FoldsTheBlockUuidAliasAndLeavesTheGivenObjectAlone) {
  const auto arguments = json::parse(R"({"block_uuid":"u","page":"x"})", 8).value().as_object();
  // A copy to pass in, written out again below to show that folding did not change it.
  const std::optional<json::object> given = arguments;
  auto folded = resolve_param_aliases(tools::get_block::UUID_ALIASES, given);
  ASSERT_TRUE(folded.ok());
  EXPECT_EQ(json::write(**folded), R"({"page":"x","uuid":"u"})");
  EXPECT_EQ(json::write(*given), R"({"block_uuid":"u","page":"x"})");
  EXPECT_EQ(fold(tools::get_block::UUID_ALIASES, R"({"uuid":"u","block_uuid":"v"})"),
            "Invalid parameter 'block_uuid': \"v\"\n\nExpected: the same value as 'uuid' (\"u\"), "
            "or only one of them. 'block_uuid' is an alias of 'uuid'\nExample: uuid: \"u\"");

  auto absent = resolve_param_aliases(page_argument::PAGE_ALIASES, std::nullopt);
  ASSERT_TRUE(absent.ok());
  // Absent arguments stay absent and do not turn into an empty object.
  EXPECT_EQ(*absent, std::nullopt);
}

}  // namespace
}  // namespace quillmap::params
