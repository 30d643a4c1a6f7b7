/*
 * Checks how doubles are written as text and how trailing white space is cut, with short tables of
 * named cases run through for_each_case. Number writing is also compared with a large table of bit
 * patterns and expected texts read from the source tree. The trimming cases work on UTF-8 bytes
 * and cover ill-formed sequences as well as real characters.
 */
#include "js.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

#include "support/table.hpp"

namespace quillmap::js {
namespace {

struct NumberCase {
  const char* name;
  double x;
  const char* expected;
};

TEST(NumberToString, WritesNumbersAsEcmaScriptDoes) {
  // The cases sit on both sides of the two switches to exponent form: 0.000001 is still plain and
  // 0.0000001 is 1e-7, while 1e21 is the first large value with an exponent. The digits are the
  // fewest that read back as the same double, so the smallest subnormal is just 5e-324.
  const NumberCase cases[] = {
      {"zero", 0.0, "0"},
      {"negative zero", -0.0, "0"},
      {"integer", 100, "100"},
      {"fraction", 1.5, "1.5"},
      {"negative", -2.5, "-2.5"},
      {"tenth", 0.1, "0.1"},
      {"last plain fraction", 0.000001, "0.000001"},
      {"first exponent fraction", 0.0000001, "1e-7"},
      {"exponent fraction with digits", 0.00000015, "1.5e-7"},
      {"two to the 53", 9007199254740992.0, "9007199254740992"},
      {"just below 1e21 keeps 21 digits", 999999999999999900000.0, "999999999999999900000"},
      {"1e21", 1e21, "1e+21"},
      {"large", 1.5e300, "1.5e+300"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
      {"largest", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {"infinity", std::numeric_limits<double>::infinity(), "Infinity"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  testing::for_each_case(cases,
                         [](const NumberCase& c) { EXPECT_EQ(number_to_string(c.x), c.expected); });
}

// The table was written by Node's own String(x) (tests/data/number_to_string.mjs): edge values,
// powers of ten around both thresholds, integers near 2^53, subnormals and random bit patterns.
TEST(NumberToString, AgreesWithNodeOnAGeneratedTable) {
  // Found from the source folder, so the test may run from any working directory.
  std::ifstream table(QUILLMAP_SOURCE_DIR "/tests/data/number_to_string.txt");
  ASSERT_TRUE(table) << "tests/data/number_to_string.txt is missing";
  std::string line;
  std::size_t rows = 0;
  while (std::getline(table, line)) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::uint64_t bits = 0;
    // Each row holds the double's 64 bits in hexadecimal, a tab, and the expected text. Bits carry
    // every value exactly, without relying on a decimal reader: 3ff8000000000000 is 1.5.
    std::from_chars(line.data(), line.data() + tab, bits, 16);
    const double x = std::bit_cast<double>(bits);
    EXPECT_EQ(number_to_string(x), line.substr(tab + 1)) << "bits " << line.substr(0, tab);
    ++rows;
  }
  // A table that is empty or cut short would otherwise pass with few or no comparisons.
  EXPECT_GT(rows, 4000u);
}

struct TrimCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(TrimEnd, RemovesTrailingWhiteSpaceOnly) {
  // The set differs from that of JavaScript's trimEnd: U+0085 is removed here and U+FEFF is kept.
  // A stray byte at the end shields the white space before it, so "a \x80" stays whole, while in
  // "a\xC2 " only the space goes. The bytes E0 80 A0 would decode to a space if overlong forms
  // were accepted, and must stay.
  const TrimCase cases[] = {
      {"empty", "", ""},
      {"blank", " \t\r\n", ""},
      {"leading kept", "  a  ", "  a"},
      {"next line, no-break space, ideographic space", "a\u0085\u00A0\u3000", "a"},
      {"line and paragraph separators", "a\u2028\u2029", "a"},
      {"zero-width no-break space is not white space", "a\uFEFF", "a\uFEFF"},
      {"zero-width space is not white space", "a\u200B", "a\u200B"},
      {"only white space of three bytes", "\u3000\u3000", ""},
      // Ill-formed bytes read as U+FFFD, one byte each, wherever they stand.
      {"a lead byte without its continuation", "a\xC2 ", "a\xC2"},
      {"a stray continuation byte at the end", "a \x80", "a \x80"},
      {"a sequence cut short before a space", "a\xE3\x80 ", "a\xE3\x80"},
      {"white space after a stray continuation byte", "a\x80\u3000", "a\x80"},
      {"an overlong form of a space", "a\xE0\x80\xA0", "a\xE0\x80\xA0"},
      {"a separator followed by a continuation byte", "a\u2028\x80", "a\u2028\x80"},
      {"more continuation bytes than a character holds", "a \x80\x80\x80\x80",
       "a \x80\x80\x80\x80"},
      {"a four-byte character is no white space", " \U0001F600 ", " \U0001F600"},
  };
  testing::for_each_case(cases, [](const TrimCase& c) { EXPECT_EQ(trim_end(c.text), c.expected); });
}

}  // namespace
}  // namespace quillmap::js
