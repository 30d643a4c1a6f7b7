#include "json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::json {
namespace {

struct ParseCase {
  const char* name;
  std::string text;
  std::string written;  // the value written back, or the error as "message @offset"
};

TEST(Json, ParsesWholeTextsAndWritesThemCompactly) {
  const ParseCase cases[] = {
      {"object order kept", "{\"b\":1,\"a\":[true,null]}", "{\"b\":1,\"a\":[true,null]}"},
      {"members of every kind",
       "{\"s\":\"a\\n\\u00e9\",\"i\":-12,\"m\":-9223372036854775808,\"u\":18446744073709551615,"
       "\"d\":-0.0,\"f\":2.5,\"n\":null,\"b\":false,\"o\":{\"k\":[1,{}]}}",
       "{\"s\":\"a\\n\xC3\xA9\",\"i\":-12,\"m\":-9223372036854775808,\"u\":18446744073709551615,"
       "\"d\":-0.0,\"f\":2.5,\"n\":null,\"b\":false,\"o\":{\"k\":[1,{}]}}"},
      {"references and what looks like them, alone and in lists",
       "{\"r\":{\"id\":-42},\"l\":[{\"id\":7},{\"id\":1.5},{\"id\":\"x\"},{\"ix\":1},{\"id\":1,"
       "\"k\":2},{\"i\":3},{},8,[{\"id\":18446744073709551615}]],\"e\":[]}",
       "{\"r\":{\"id\":-42},\"l\":[{\"id\":7},{\"id\":1.5},{\"id\":\"x\"},{\"ix\":1},{\"id\":1,"
       "\"k\":2},{\"i\":3},{},8,[{\"id\":18446744073709551615}]],\"e\":[]}"},
      {"white space around", " \t\r\n{} \n", "{}"},
      {"floats keep a fraction", "[1.0,2.5,1e21,1e-7,-0.0]", "[1.0,2.5,1e+21,1e-07,-0.0]"},
      {"floats read as the nearest double",
       "[3e23,1.917377330098547e208,1.7976931348623158e308,99999999999999999999]",
       "[3e+23,1.917377330098547e+208,1.7976931348623157e+308,1e+20]"},
      {"floats too small for a double read as zero", "[1e-400,-2e-324,5e-324]",
       "[0.0,-0.0,5e-324]"},
      {"integers", "[-9223372036854775808,18446744073709551615]",
       "[-9223372036854775808,18446744073709551615]"},
      {"integers of every length", "[0,9,10,99,100,999,1000,-1,-9,-10,-100,123456789,-1234567890]",
       "[0,9,10,99,100,999,1000,-1,-9,-10,-100,123456789,-1234567890]"},
      {"escapes", "\"\\u0001\\b\\f\\n\\r\\t\\\"\\\\/\\u00e9\\u007f\"",
       "\"\\u0001\\b\\f\\n\\r\\t\\\"\\\\/\xC3\xA9\x7F\""},
      {"trailing text", "{} x", "trailing characters @3"},
      {"empty", "", "incomplete JSON @0"},
      {"overflowing number", "{\"a\":\"1e999\",\"b\":[1,-1e400]}", "number out of range @20"},
      {"just past the largest double", "[1.7976931348623159e308]", "number out of range @1"},
      {"too deep", std::string(9, '[') + std::string(9, ']'), "too deep @8"},
  };
  testing::for_each_case(cases, [](const ParseCase& c) {
    auto v = parse(c.text, 8);
    if (v.ok()) {
      EXPECT_EQ(write(*v), c.written);
      EXPECT_EQ(written_size(*v), c.written.size());
    } else {
      EXPECT_EQ(v.error().message + " @" + std::to_string(v.error().offset), c.written);
    }
  });
}

// A number's length is told from its bit length and a power of ten: the lengths either side of
// every power of ten, and of every power of two, whole numbers of both signs.
TEST(Json, SizesIntegersOfEveryLength) {
  std::vector<std::uint64_t> magnitudes = {0, 1, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t power = 10;; power *= 10) {
    magnitudes.insert(magnitudes.end(), {power - 1, power, power + 1});
    if (power > std::numeric_limits<std::uint64_t>::max() / 10) break;
  }
  for (unsigned bit = 1; bit < 64; ++bit) {
    const std::uint64_t power = std::uint64_t{1} << bit;
    magnitudes.insert(magnitudes.end(), {power - 1, power});
  }
  for (const std::uint64_t magnitude : magnitudes) {
    SCOPED_TRACE(magnitude);
    const value unsigned_value(magnitude);
    EXPECT_EQ(written_size(unsigned_value), write(unsigned_value).size());
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      const auto whole = static_cast<std::int64_t>(magnitude);
      for (const value& v : {value(whole), value(-whole)}) {
        EXPECT_EQ(written_size(v), write(v).size());
        EXPECT_EQ(written_size(object{{"id", v}}), write(object{{"id", v}}).size());
      }
    }
  }
}

// Texts are scanned eight or sixteen bytes at a time, a short text or the end of a long one as
// overlapping loads: a byte that needs an escape is found wherever it falls in a text of any
// length, beside bytes that look alike (DEL, space, UTF-8 bytes, whole or cut), and characters are
// counted as the written text holds them.
TEST(Json, QuotesEveryByteWhereverItFalls) {
  const std::pair<std::string_view, std::string_view> bytes[] = {
      {"\"", "\\\""},      {"\\", "\\\\"},           {"\n", "\\n"},
      {"\x01", "\\u0001"}, {"\x1f", "\\u001f"},      {"\x7f", "\x7f"},
      {" ", " "},          {"\xc3\xa9", "\xc3\xa9"}, {"\xe2\x82", "\xe2\x82"}};
  for (const auto& [byte, escaped] : bytes) {
    for (std::size_t length = 0; length < 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string text =
            std::string(at, 'a') + std::string(byte) + std::string(length - at, 'b');
        const std::string expected =
            '"' + std::string(at, 'a') + std::string(escaped) + std::string(length - at, 'b') + '"';
        SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at));
        EXPECT_EQ(quote(text), expected);
        EXPECT_EQ(quoted_size(text), expected.size());
        EXPECT_EQ(quoted_chars(text), text::count_chars(expected));
        const value v = object{{text, array{text, -12, 3.0, nullptr, false}}};
        const std::string written = write(v);
        EXPECT_EQ(written_size(v), written.size());
        EXPECT_EQ(written_chars(v), text::count_chars(written));
        // A cut character is no JSON text to read back.
        if (text::is_valid_utf8(text)) {
          EXPECT_EQ(read_written(std::vector<std::string_view>{written, "7"}), (array{v, 7}));
        }
      }
    }
  }
  // Many of them in one text, side by side or a few bytes apart, as in JSON within a string.
  for (std::size_t gap = 0; gap < 20; ++gap) {
    std::string text;
    std::string expected = "\"";
    for (std::size_t i = 0; text.size() < 70; ++i) {
      const auto& [byte, escaped] = bytes[i % std::size(bytes)];
      text += std::string(byte) + std::string(gap, 'c');
      expected += std::string(escaped) + std::string(gap, 'c');
    }
    expected += '"';
    SCOPED_TRACE("gap " + std::to_string(gap));
    EXPECT_EQ(quote(text), expected);
    EXPECT_EQ(quoted_size(text), expected.size());
  }
}

// Kept texts fill shared blocks, a long one gets its own, and every view stays the value's text
// through moves of the store and another store taking it over.
TEST(Json, WrittenTextsKeepEveryTextThroughMovesAndTakeovers) {
  std::vector<value> values;
  for (std::size_t i = 0; i < 3000; ++i) {
    values.push_back(object{{"id", i}, {"text", std::string(i % 97, 'x') + "\n\"\x01"}});
  }
  values.push_back(array{std::string(40 * 1024, 'y')});
  values.push_back(nullptr);
  WrittenTexts first;
  WrittenTexts second;
  std::vector<std::string_view> texts;
  for (std::size_t i = 0; i < values.size(); ++i) {
    texts.push_back((i % 3 == 0 ? second : first).add(values[i]));
  }
  WrittenTexts moved(std::move(first));
  moved.absorb(std::move(second));
  texts.push_back(moved.add(values.front()));
  texts.push_back(second.add(values.back()));
  std::string appended = "[";
  write_to(appended, values.back());
  EXPECT_EQ(appended, "[null");
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(texts[i], write(values[i])) << i;
  EXPECT_EQ(texts[values.size()], write(values.front()));
  EXPECT_EQ(texts[values.size() + 1], "null");
}

TEST(Json, WritesAListsItemsFromTheirTextsWhereGiven) {
  const value page =
      parse(R"({"id":1,"children":[{"a":[2]},3,{"b":"c"}],"more":[{"a":[2]}]})", 8).value();
  const object& o = page.get_object();
  const array& list = o.at("children").get_array();
  std::string out = "<";
  // Texts for some items only, and fewer than the items: the others are written.
  const std::vector<std::string_view> texts{R"({"a":[2]})", ""};
  write_to(out, o, list, texts);
  EXPECT_EQ(out, "<" + write(page));
  // A text given is copied as it is, and only into the list named.
  out.clear();
  const std::vector<std::string_view> marked{"A", "", "C"};
  write_to(out, o, list, marked);
  EXPECT_EQ(out, R"({"id":1,"children":[A,3,C],"more":[{"a":[2]}]})");
}

TEST(Json, LineAndColumnCountCharacters) {
  EXPECT_EQ(line_column("ab\n\xC3\xA9x", 5), (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(line_column("abc", 0), (std::pair<std::size_t, std::size_t>{1, 1}));
  EXPECT_EQ(line_column("abc", 99), (std::pair<std::size_t, std::size_t>{1, 4}));
}

TEST(Json, SameWrittenTellsApartWhatBoostsEqualityDoesNot) {
  const object ab{{"a", 1}, {"b", 2}};
  const object ba{{"b", 2}, {"a", 1}};
  ASSERT_EQ(value(ab), value(ba));  // why the comparison goes by the text
  EXPECT_FALSE(same_written(ab, ba));
  EXPECT_TRUE(same_written(ab, object{{"a", 1}, {"b", 2}}));
  EXPECT_FALSE(same_written(value(1), value(1.0)));
  EXPECT_TRUE(same_written(value(std::int64_t{7}), value(std::uint64_t{7})));
}

TEST(Json, WholeNumbersWithinABound) {
  struct Case {
    const char* name;
    const char* number;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"integer", "12", 12},
      {"float without fraction", "12.0", 12},
      {"fraction", "12.5", {}},
      {"at the bound", "9007199254740992", 9007199254740992},
      {"negative bound", "-9007199254740992", -9007199254740992},
      {"past the bound", "9007199254740993", {}},
      {"huge float", "1e300", {}},
      {"u64", "18446744073709551615", {}},
      {"string", "\"12\"", {}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto v = parse(c.number, 2);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(whole_number(*v, 9007199254740992u), c.expected);
  });
}

}  // namespace
}  // namespace quillmap::json
