/*
 * Pins the exact TOON text that encode writes for JSON values, and the one error text it gives
 * when it can't write a value. Each case is parsed from JSON text, encoded and compared as a whole
 * string; the failing values are built by hand, since they hold broken bytes or very deep nesting.
 */
#include "toon.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::toon {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// `json` is the input as text and `expected` the whole output, so a stray space or a closing line
// feed would fail the case.
struct Case {
  const char* name;
  const char* json;
  std::string expected;
};

// The agreement with the reference encoder over many values is tests/reference/toon.test.mjs;
// these pin the forms the tools rely on.
TEST(ToonEncode, WritesEachFormWithTwoSpacesAndCommas) {
  const Case cases[] = {
      {"members keep their order", R"({"z":1,"a":"x","m":null})", "z: 1\na: x\nm: null"},
      {"nested objects indent two spaces a level", R"({"a":{"b":{"c":true}},"d":false})",
       "a:\n  b:\n    c: true\nd: false"},
      {"uniform objects make a table",
       R"({"pages":[{"id":1,"name":"Foo"},{"name":"b, c","id":2}]})",
       "pages[2]{id,name}:\n  1,Foo\n  2,\"b, c\""},
      {"nested objects of one shape fold into the header",
       R"([{"a":1,"b":{"x":1,"y":2}},{"a":3,"b":{"y":4,"x":5}}])",
       "[2]{a,b{x,y}}:\n  1,1,2\n  3,5,4"},
      {"objects of one shape under keys make a keyed table",
       R"({"env":{"prod":{"r":"eu","n":6},"a b":{"r":"us","n":2}}})",
       "env[2:]{r,n}:\n  prod: eu,6\n  \"a b\": us,2"},
      {"other arrays are list items", R"({"l":[1,[2,3],{"a":1,"b":[{"x":1}]},{},[],[[{"a":1}]]]})",
       "l[6]:\n  - 1\n  - [2]: 2,3\n  - a: 1\n    b[1]{x}:\n      1\n  -\n  - [0]:\n  - [1]:\n"
       "    - [1]:\n      - a: 1"},
      {"empty values", R"({"a":[],"o":{},"s":""})", "a: []\no:\ns: \"\""},
      {"empty roots", R"([])", "[]"},
      {"strings quoted only where they could read as something else",
       R"(["plain text"," x","1.5","-x","#x","true","a:b","\u0001\n","é",".5"])",
       "[10]: plain text,\" x\",\"1.5\",\"-x\",\"#x\",\"true\",\"a:b\",\"\\u0001\\n\",é,.5"},
      {"integers exact, fractions as JavaScript writes them",
       R"([1.0,-0.0,1e21,0.0000001,12345678901234567])", "[5]: 1,0,1e+21,1e-7,12345678901234567"},
      {"keys other than identifiers quoted", R"({"a.b_1":1,"a-b":2,"":3})",
       "a.b_1: 1\n\"a-b\": 2\n\"\": 3"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto text = encode(parse(c.json));
    // Checked before *text is read, since a failed result holds no text to compare.
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.expected);
  });
}

TEST(ToonEncode, FailsWithItsOwnTextOnBrokenTextOrRunawayNesting) {
  json::value deep = json::array{};
  // Each pass wraps the value once more, so 300 passes leave 301 arrays, one inside the other.
  for (int i = 0; i < 300; ++i) deep = json::array{deep};
  // 0xFF can't occur in UTF-8, and 0xC3 opens a two-byte character whose second byte is absent;
  // one is tested as a value, the other as a key.
  const json::value values[] = {json::value(json::string("\xff")),
                                json::value(json::object{{"\xc3", 1}}), deep};
  for (const json::value& v : values) {
    const auto text = encode(v);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().text(), "Failed to encode the result as TOON");
  }
}

}  // namespace
}  // namespace quillmap::toon
