/*
 * Checks that escape_regex puts a backslash before characters with a meaning in regular
 * expressions and leaves other text alone.
 */
#include "escape.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::escape {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(EscapeRegex, EscapesTheFourteenSpecialCharacters) {
  // A hyphen and a slash stay bare, so the result isn't meant for use inside a character class.
  const Case cases[] = {
      {"full stop and parentheses", "a.b (c)", "a\\.b \\(c\\)"},
      {"backslash", "\\", "\\\\"},
      {"every special", "$()*+.?[\\]^{|}", "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}"},
      {"others unchanged", "x-y/#\"' \u00e9\u2028", "x-y/#\"' \u00e9\u2028"},
      {"empty", "", ""},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(escape_regex(c.text), c.expected); });
}

}  // namespace
}  // namespace quillmap::escape
