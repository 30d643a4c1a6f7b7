/*
 * Checks that Skimmer accepts only JSON text already in the form json::write gives it, and that
 * what it reports of such text is right. Accepted texts are compared with the ordinary parser and
 * writer, or taken apart and put together again byte for byte. Each test keeps one Skimmer for its
 * whole run, because key orders learnt from one text affect how the next is read. The calls that
 * walk or build a text come after skim or plain has accepted it.
 */
#include "json_skim.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::json_skim {
namespace {

// Only members of the outermost object under these keys are reported; an id inside another
// member's value is not.
constexpr std::array<std::string_view, 2> kKeys{"id", "page"};

struct Case {
  std::string name;
  std::string text;
  bool skimmed;
  // The outermost object counts as one, and each item of a node's children list adds one.
  // {"children":[1,[{"children":[{}]}],{"children":[]},"s"]} gives 1 + 4 = 5, since the object
  // inside the list item is no node itself.
  std::uint64_t nodes = 0;
  std::string members = "";  // key=value; for each member found
  // Counts objects and lists around the innermost value, the outermost included, so
  // {"page":{"id":1}} needs 2 and is refused at 1.
  std::size_t max_depth = 1000;
};

// The innermost 1 adds no depth, so the result is exactly as deep as levels: nested(2) is
// {"a":{"a":1}}.
std::string nested(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  text += "1";
  for (std::size_t i = 0; i < levels; ++i) text += "}";
  return text;
}

TEST(Skimmer, SkimsOnlyThePlainestTextsCountingTheirNodes) {
  const std::vector<Case> cases{
      {"empty object", "{}", true, 1},
      {"nodes under children, nested", R"({"id":1,"children":[{"id":2,"children":[{}]},{}]})", true,
       4, "id=1;"},
      {"every item of a nested list counts; a list item's children do not",
       R"({"children":[1,[{"children":[{}]}],{"children":[]},"s"]})", true, 5},
      {"children of an object that is no node",
       R"({"left":{"children":[{}]},"children":{"children":[{}]}})", true, 1},
      {"members found at the top only, in order",
       R"({"x":{"id":2},"page":{"id":3},"id":-7,"refs":[{"id":1}]})", true, 1,
       R"(page={"id":3};id=-7;)"},
      {"the same key in two objects", R"({"x":{"a":1},"y":{"a":1},"a":[{"a":1}]})", true, 1},
      {"every kind of scalar", R"({"a":true,"b":false,"c":null,"d":0,"e":"","f":[],"g":"é"})", true,
       1},
      {"escapes the writer writes", R"({"a":"q\"\\\n\t\b\f\r and a text past sixteen bytes"})",
       true, 1},
      {"an integer of 18 digits", R"({"a":-999999999999999999})", true, 1},
      {"as deep as allowed", nested(8), true, 1, "", 8},
      {"a key given twice", R"({"a":1,"b":2,"a":3})", false},
      {"a key given twice deeper", R"({"x":[{"a":1,"a":1}]})", false},
      {"an escape the writer writes otherwise", R"({"a":"\u0041"})", false},
      {"an escaped slash", R"({"a":"\/"})", false},
      {"an unknown escape", R"({"a":"\x"})", false},
      {"a control character", "{\"a\":\"a long text with a tab\there\"}", false},
      {"a fraction", R"({"a":1.5})", false},
      {"an exponent", R"({"a":1e3})", false},
      {"minus zero", R"({"a":-0})", false},
      {"a leading zero", R"({"a":01})", false},
      {"19 digits", R"({"a":1234567890123456789})", false},
      {"a lone minus", R"({"a":-})", false},
      {"white space", R"({"a": 1})", false},
      {"a word cut short", R"({"a":nul})", false},
      {"a word run on", R"({"a":truex})", false},
      {"a trailing comma", R"({"a":1,})", false},
      {"a missing colon", R"({"a"1})", false},
      {"a key that is no text", R"({1:1})", false},
      {"unclosed", R"({"a":[1,{"b":"c"})", false},
      {"a text cut short", R"({"a":"abc)", false},
      {"bytes after it", R"({"a":1}x)", false},
      {"no object", "[1]", false},
      {"deeper than allowed", nested(9), false, 0, "", 8},
      {"deeper than any skim", nested(kDeepest + 1), false},
      // The skimmer learns the key orders of the objects it reads (it reads the rows in order),
      // and must still tell a key given twice however the object leaves an order learnt.
      {"an order learnt", R"({"id":1,"uuid":"u","page":{"id":2}})", true, 1,
       R"(id=1;page={"id":2};)"},
      {"an order learnt cut short", R"({"id":1})", true, 1, "id=1;"},
      {"an order learnt, then a key of it again", R"({"id":1,"uuid":"u","id":2})", false},
      {"an order left, then a key of it again", R"({"id":1,"x":0,"uuid":"u","id":2})", false},
      {"an order left at once, then a key of it", R"({"x":0,"id":1,"x":1})", false},
      {"a key that starts as one learnt", R"({"ids":1,"id":2,"uuid":"v"})", true, 1, "id=2;"},
      {"a key learnt without its colon", R"({"id"1})", false},
      {"the longest key learnt", R"({"abcdefghijklm":1,"x":[]})", true, 1},
      {"the longest key learnt, twice", R"({"abcdefghijklm":1,"abcdefghijklm":2})", false},
      {"a key too long to learn", R"({"abcdefghijklmn":1,"x":[]})", true, 1},
      {"a key too long to learn, twice", R"({"abcdefghijklmn":1,"abcdefghijklmn":2})", false},
      {"a short text", R"({"p":1})", true, 1},
      {"a short text, a key twice", R"({"p":1,"p":2})", false},
      {"a key with an escape", R"({"a\"b":1,"x":[]})", true, 1},
      {"a key with an escape, twice", R"({"a\"b":1,"a\"b":2})", false},
      // An entity's reference, {"id": a whole number}, is checked at once as any object is.
      {"references", R"({"left":{"id":0},"refs":[{"id":12},{"id":-3}],"page":{"id":99}})", true, 1,
       R"(page={"id":99};)"},
      {"a reference with more", R"({"page":{"id":1,"name":"p"},"x":{"id":1,"id":2}})", false},
      {"a reference with more, once each", R"({"page":{"id":1,"name":"p"}})", true, 1,
       R"(page={"id":1,"name":"p"};)"},
      {"a reference with a leading zero", R"({"page":{"id":01}})", false},
      {"a reference to minus zero", R"({"page":{"id":-0}})", false},
      {"a reference of 19 digits", R"({"page":{"id":1234567890123456789}})", false},
      {"a reference with a fraction", R"({"page":{"id":1.5}})", false},
      {"a reference without its number", R"({"page":{"id":}})", false},
      {"a reference cut short", R"({"page":{"id":1)", false},
      {"a reference deeper than allowed", R"({"page":{"id":1}})", false, 0, "", 1},
      {"a reference as deep as allowed", R"({"page":{"id":1}})", true, 1, R"(page={"id":1};)", 2},
  };
  const key_set::KeySet keys(kKeys);
  // Shared by the cases on purpose: a new one for each would have no order learnt when the rows
  // about learnt orders are reached.
  Skimmer skimmer;
  testing::for_each_case(cases, [&](const Case& c) {
    Skimmed out;
    // A failed ASSERT returns from this lambda, so the checks below never read the result of a
    // skim that went the wrong way.
    ASSERT_EQ(skimmer.skim(c.text, c.max_depth, "children", keys, out), c.skimmed);
    if (!c.skimmed) return;
    // A text skimmed is one the writer writes so.
    EXPECT_EQ(json::write(json::parse(c.text, 1000).value()), c.text);
    EXPECT_EQ(out.nodes, c.nodes);
    std::string members;
    // Joined in the order found, so a case also pins that members follow the text and not kKeys:
    // page comes before id where the text has it so. Values are compared as raw text.
    for (const Member& m : out.members)
      members += std::string(m.key) + "=" + std::string(m.value) + ";";
    EXPECT_EQ(members, c.members);
  });
}

TEST(Skimmer, NumbersEndWhereTheirDigitsDo) {
  // Every length up to past the most taken, ended by each kind of byte, some of them next to the
  // digits in value (':' and '/').
  const std::string digits = "98765432109876543210";
  // The flag says whether the tail may follow a number at all; the length limit is applied
  // separately below.
  const std::vector<std::pair<std::string, bool>> tails{
      {"}", true},    {",\"b\":[]}", true}, {":}", false}, {"/}", false},
      {".5}", false}, {"e1}", false},       {"x}", false}, {"\xc3\xa9}", false},
  };
  const key_set::KeySet keys(kKeys);
  Skimmer skimmer;
  // The digits start with 9, so no length is refused for a leading zero and only the count and the
  // tail decide.
  for (std::size_t n = 1; n <= digits.size(); ++n) {
    for (const auto& [tail, valid] : tails) {
      // The sign must be a std::string: a string literal and a plain char pointer cannot be joined
      // with +.
      for (const std::string sign : {"", "-"}) {
        const std::string text = "{\"a\":" + sign + digits.substr(0, n) + tail;
        SCOPED_TRACE(text);
        Skimmed out;
        // The minus is not counted as a digit, so 18 digits are taken with or without it. Any 18
        // digits fit a signed 64-bit integer, which 19 may not. With n = 2, a minus and the tail
        // .5} the text is {"a":-98.5}, refused for its tail.
        const bool taken = valid && n <= 18;
        ASSERT_EQ(skimmer.skim(text, 1000, "children", keys, out), taken);
        // What the skimmer takes, it builds as the parser does.
        if (taken) {
          EXPECT_EQ(skimmer.build(text, {}), json::parse(text, 1000).value());
        }
      }
    }
  }
}

// The text rebuilt from the parts the skimmer found of it, each list and object walked.
std::string rebuilt(const Skimmer& skimmer, std::string_view text) {
  std::string out;
  std::string separator;
  // The return value tells the kind: true for an object, even an empty one, false for anything
  // else, which then falls through to the list walk. Both walks share out and separator, so a walk
  // that returns false must not have called its callback.
  if (skimmer.for_each_member(text, [&](std::string_view key, std::string_view value) {
        // The exchange yields the old separator and leaves a comma behind, so nothing precedes the
        // first member. The key goes back between quotes as it stood, escapes included.
        out += std::exchange(separator, ",") + "\"" + std::string(key) +
               "\":" + rebuilt(skimmer, value);
      })) {
    return "{" + out + "}";
  }
  if (skimmer.for_each_item(text, [&](std::string_view item) {
        out += std::exchange(separator, ",") + rebuilt(skimmer, item);
      })) {
    return "[" + out + "]";
  }
  // Neither object nor list, so a scalar; it is cut at its own length, whatever may follow it in
  // the view.
  return std::string(text.substr(0, skimmer.value_length(text)));
}

TEST(Skimmer, ReadsPlainTextsBackFromWhereTheirValuesEnd) {
  struct PlainCase {
    std::string name;
    std::string text;
    bool plain;
    std::size_t max_depth = 1000;
  };
  // Unlike skim, plain takes a list at the top, but not a lone scalar. The depth limit is
  // inclusive: [[[1]]] passes at 3 and fails at 2.
  const std::vector<PlainCase> cases{
      {"a row of a page and blocks",
       R"([{"id":1,"name":"a \"b\""},[{"id":2,"uuid":"u","refs":[{"id":3}],"page":null},{}]])",
       true},
      {"every kind of scalar in a list", R"([true,false,null,0,-12,"","é",[],{}])", true},
      {"keys learnt by a skim before", R"({"id":1,"uuid":"u","page":{"id":2}})", true},
      {"escapes in keys and texts", R"({"a\"b":"c\\","d":["\n\t"]})", true},
      {"as deep as allowed", "[[[1]]]", true, 3},
      {"deeper than allowed", "[[[1]]]", false, 2},
      {"a scalar", "1", false},
      {"white space", "[1, 2]", false},
      {"a fraction", "[1.5]", false},
      {"a key given twice", R"([{"a":1,"a":2}])", false},
      {"an escape the writer writes otherwise", R"(["\u0041"])", false},
      {"bytes after it", "[1]x", false},
      {"unclosed", "[1,[2]", false},
  };
  Skimmer skimmer;
  Skimmed unused;
  const key_set::KeySet keys(kKeys);
  // Teaches the skimmer a key order before the cases, so that one of them reads the very same text
  // with its keys already learnt.
  ASSERT_TRUE(skimmer.skim(R"({"id":1,"uuid":"u","page":{"id":2}})", 1000, "", keys, unused));
  testing::for_each_case(cases, [&](const PlainCase& c) {
    ASSERT_EQ(skimmer.plain(c.text, c.max_depth), c.plain);
    if (!c.plain) return;
    // Rebuilding relies on the text being plain, hence the return above. Equality over the whole
    // text shows that no part was lost, repeated or cut at the wrong byte.
    EXPECT_EQ(rebuilt(skimmer, c.text), c.text);
  });
}

}  // namespace
}  // namespace quillmap::json_skim
