/*
 * Checks how a block's text is shortened to one line for display, and the character-counting
 * prefix function beside it. Lengths are in Unicode characters, so multi-byte text must never be
 * split inside a character.
 */
#include "snippet.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/table.hpp"

namespace quillmap::snippet {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct Case {
  const char* name;
  std::optional<std::string> text;
  std::string expected;
};

TEST(Snippet, IsTheFirstNonBlankLineCutTo80Characters) {
  const std::string grin = "\U0001F600";  // four bytes in UTF-8
  // The dots count towards the 80: 77 characters plus three. With 73 a's, four spaces and ten b's,
  // 87 in all, the cut at 77 falls right after the spaces; these go, leaving 73 and the dots.
  const Case cases[] = {
      {"no text", std::nullopt, ""},
      {"empty", "", ""},
      {"blank lines only", "\n  \n\t\n", ""},
      {"white space only", " \u3000\r ", ""},
      {"second line trimmed, carriage return included", "\n  hello\r", "hello"},
      {"later lines ignored", "first\nsecond", "first"},
      {"carriage return is no separator", "a\rb\nc", "a\rb"},
      {"line separator is no separator but is trimmed", "\u2028first line", "first line"},
      {"exactly 80 kept whole", repeat("a", 80), repeat("a", 80)},
      {"81 cut to 77 and dots", repeat("a", 81), repeat("a", 77) + "..."},
      {"spaces before the cut are dropped", repeat("a", 73) + "    " + repeat("b", 10),
       repeat("a", 73) + "..."},
      {"characters outside the BMP cut whole", repeat(grin, 100), repeat(grin, 77) + "..."},
      {"80 characters outside the BMP kept", repeat(grin, 80), repeat(grin, 80)},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(Snippet::of(c.text), c.expected); });
}

TEST(FirstChars, CountsCharactersNotBytes) {
  // The result is two characters but three bytes, as é takes two in UTF-8.
  EXPECT_EQ(first_chars("h\u00e9llo", 2), "h\u00e9");
  EXPECT_EQ(first_chars("abc", 10), "abc");
  EXPECT_EQ(first_chars("abc", 0), "");
}

}  // namespace
}  // namespace quillmap::snippet
