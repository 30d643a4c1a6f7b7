/*
 * Checks how tool arguments are read against a JSON schema, and how a bad one is worded. Cases are
 * JSON texts in tables: `read_one` parses a value and its schema property, steps a `Fields` walk
 * onto the field, calls one reader and flattens the outcome to a string, so that successes and
 * errors are compared alike. Further tests cover the order of the walk, the placing of an
 * `ArgError`, and what `Kind` and `Limits` draw from a schema. Error wordings are compared in
 * full, so a change to any of them must be made here too.
 */
#include "args.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "mcp/jsonrpc.hpp"
#include "support/table.hpp"

namespace quillmap::args {
namespace {

// Argument values nest as deep as the protocol reader lets them.
json::value parse(std::string_view text) {
  // Argument values and schema properties both come through here, so one depth limit holds for
  // both.
  return json::parse(text, mcp::jsonrpc::kMaxDepth).value();
}

// Puts every part of an error on one line, so that a case needs a single expected string. An
// absent `shown` prints as `none`, while an empty `param` or `got` leaves nothing after its equals
// sign, as in `param=page got= Missing("page")`.
std::string describe(const ArgError& e) {
  return "shown=" + e.shown.value_or("none") + " param=" + e.param + " got=" + e.got + " " +
         e.problem.debug();
}

// Selects the `next_...` call that `read_one` makes. A new enumerator needs its own branch in the
// switch there, or its cases get the empty string returned at the end.
enum class Reader { Bool, Text, Whole, Word, Preset, Scalar, Day, TextList };

// What a reader gives, as text: the value read, or the placed error.
std::string read_one(Reader reader, const std::string& property, const std::string& value) {
  static constexpr std::string_view kNames[] = {"x"};
  static constexpr std::string_view kWords[] = {"json", "toon"};
  const json::value arguments = json::object{{"x", parse(value)}};
  // An empty `property` stands for a schema that does not mention `x`, given as an empty object
  // and not as a null pointer; the tests of `Fields` pass the null. Both JSON values are named
  // locals because `fields` is handed pointers into them.
  const json::value properties =
      property.empty() ? json::value(json::object{}) : json::object{{"x", parse(property)}};
  Fields fields(kNames, &arguments.as_object(), &properties.as_object());
  // The readers take no field name: they read the field the walk last offered, so this step must
  // come first. A value of `null` would fail here, since the walk passes over it as absent.
  EXPECT_EQ(fields.next_field(), std::optional<std::string_view>("x"));
  // The readers' results differ in type, hence the generic parameters. `show` runs only once
  // `ok()` holds, so a failed result is never dereferenced.
  const auto text_of = [](auto&& result, auto show) -> std::string {
    if (!result.ok()) return describe(result.error());
    return show(*result);
  };
  switch (reader) {
    case Reader::Bool:
      return text_of(fields.next_bool(), [](bool b) { return std::string(b ? "true" : "false"); });
    case Reader::Text:
      return text_of(fields.next_text(), [](const std::string& s) { return s; });
    case Reader::Whole:
      return text_of(fields.next_whole_number(), [](std::uint64_t n) { return std::to_string(n); });
    case Reader::Word:
      // The reader answers with a position in `kWords`, not with the word: `"toon"` comes out as
      // `1`.
      return text_of(fields.next_word(kWords), [](std::size_t i) { return std::to_string(i); });
    case Reader::Preset:
      return text_of(fields.next_preset(),
                     [](dates::DatePreset p) { return std::string(dates::preset_word(p)); });
    case Reader::Scalar:
      return text_of(fields.next_scalar(), [](const Scalar& s) {
        // The prefix tells which alternative is held, so the text `"false"` gives `Text false` and
        // the boolean gives `Flag false`. The last branch takes `Flag` to be all that is left:
        // with a further alternative, `std::get` would throw.
        if (auto* t = std::get_if<Scalar::Text>(&s.kind)) return "Text " + t->text;
        // Written as JSON to show that the number became a float: the argument `7` is expected as
        // `Number 7.0`.
        if (auto* n = std::get_if<Scalar::Number>(&s.kind))
          return "Number " + json::write(json::value(n->number));
        return std::string("Flag ") + (std::get<Scalar::Flag>(s.kind).flag ? "true" : "false");
      });
    case Reader::Day:
      return text_of(fields.next_day(), [](std::int64_t d) { return std::to_string(d); });
    case Reader::TextList:
      return text_of(fields.next_text_list(), [](const std::vector<std::string>& list) {
        // Encoded as JSON again to keep the element boundaries visible: `["a","b"]` and `["a,b"]`
        // would look the same if merely joined with commas.
        json::array out;
        for (const auto& s : list) out.emplace_back(s);
        return json::write(out);
      });
  }
  return "";
}

// Expected errors are of two sorts. `Mismatch` is for a value of the wrong kind, or a string that
// is not one of the known words, as `"JSON"` for `"json"`. `Refused` is for a value of the right
// kind that breaks a rule, and it carries the rule's wording and, for some rules, an example.
TEST(Readers, AcceptOrPlaceTheirProblem) {
  struct Case {
    const char* name;
    Reader reader;
    std::string property;  // the schema property of "x"; empty for none
    std::string value;
    std::string expected;
  };
  const std::string fifty_three_byte(50 * 3, ' ');
  // Fifty characters of three bytes each, 150 bytes in all: they fit a `maxLength` of 50 only if
  // the limit counts characters and not bytes. `too_long` adds one more, the smallest excess that
  // must be refused.
  std::string fifty_cjk;
  for (int i = 0; i < 50; ++i) fifty_cjk += "\xE6\x97\xA5";  // 日
  const std::string too_long = fifty_cjk + "\xE6\x97\xA5";
  std::string fifty_one_names = "[";
  // 51 elements, one over the `maxItems` of `list`. The comma goes before each element but the
  // first, which keeps the array valid JSON.
  for (int i = 0; i < 51; ++i) fifty_one_names += i ? ",\"n\"" : "\"n\"";
  fifty_one_names += "]";
  // 200 arrays around an empty object, 201 levels in all. The parser's depth limit must admit
  // them, and the error must quote the value uncut.
  const std::string deep = std::string(200, '[') + "{}" + std::string(200, ']');
  const std::string max50 = R"({"type":"string","maxLength":50})";
  // The bounds in the refusals come from this schema: `[]` is told `at least 1 item`, and 51 names
  // are told `at most 50 items`.
  const std::string list =
      R"({"type":"array","items":{"type":"string"},"minItems":1,"maxItems":50})";
  // The numeric cases sit on both sides of 2^53 - 1 = 9007199254740991, the last integer before
  // doubles start to skip some: it is accepted and 2^53 is refused. 2^64 no longer fits an
  // unsigned 64-bit integer, so it is read as a float and shown with `.0`. Days have the same
  // bound on the negative side too, and the reader leaves the calendar unchecked, so `-5` passes.
  // A float with no fraction counts as whole: `3.0` gives 3.
  const Case cases[] = {
      {"bool", Reader::Bool, "", "true", "true"},
      {"bool given a string", Reader::Bool, "", "\"true\"",
       "shown=\"true\" param=x got=a string Mismatch"},
      {"text", Reader::Text, "", "\"hi\"", "hi"},
      {"text given a number", Reader::Text, "", "5000", "shown=5000 param=x got=a number Mismatch"},
      {"50 three-byte characters fit 50", Reader::Text, max50, json::quote(fifty_cjk), fifty_cjk},
      {"a character beyond 16 bits counts once", Reader::Text, R"({"maxLength":1})",
       "\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"an escaped NUL is a character", Reader::Text, R"({"maxLength":1})", "\"\\u0000\"",
       std::string(1, '\0')},
      {"a deep object is shown whole", Reader::Text, "", deep,
       "shown=" + deep + " param=x got=an array Mismatch"},
      {"51 characters do not", Reader::Text, max50, json::quote(too_long),
       "shown=" + json::quote(too_long) +
           " param=x got=a string Refused { expected: \"at most 50 characters\", example: none, "
           "shown: none }"},
      {"whole number", Reader::Whole, R"({"minimum":1})", "3", "3"},
      {"float without fraction", Reader::Whole, R"({"minimum":1})", "3.0", "3"},
      {"below the minimum", Reader::Whole, R"({"minimum":1})", "0",
       "shown=0 param=x got=a number Refused { expected: \"at least 1\", example: \"1\", shown: "
       "none }"},
      {"fraction", Reader::Whole, R"({"minimum":1})", "2.5",
       "shown=2.5 param=x got=a number Refused { expected: \"an integer, not a fraction\", "
       "example: \"5\", shown: none }"},
      {"2^53 - 1", Reader::Whole, "", "9007199254740991", "9007199254740991"},
      {"2^53", Reader::Whole, "", "9007199254740992",
       "shown=9007199254740992 param=x got=a number Refused { expected: \"at most "
       "9007199254740991\", example: none, shown: none }"},
      {"2^64 - 1", Reader::Whole, "", "18446744073709551615",
       "shown=18446744073709551615 param=x got=a number Refused { expected: \"at most "
       "9007199254740991\", example: none, shown: none }"},
      {"negative with the default minimum", Reader::Whole, "", "-1",
       "shown=-1 param=x got=a number Refused { expected: \"at least 0\", example: \"0\", shown: "
       "none }"},
      {"huge negative", Reader::Whole, "", "-1e300",
       "shown=-1e+300 param=x got=a number Refused { expected: \"at least 0\", example: \"0\", "
       "shown: none }"},
      {"minus zero", Reader::Whole, "", "-0.0", "0"},
      {"2^64 reads as a float", Reader::Whole, "", "18446744073709551616",
       "shown=18446744073709551616.0 param=x got=a number Refused { expected: \"at most "
       "9007199254740991\", example: none, shown: none }"},
      {"smallest float", Reader::Whole, "", "5e-324",
       "shown=5e-324 param=x got=a number Refused { expected: \"an integer, not a fraction\", "
       "example: \"5\", shown: none }"},
      {"NaN as a text", Reader::Whole, "", "\"NaN\"",
       "shown=\"NaN\" param=x got=a string Mismatch"},
      {"digit in a string", Reader::Whole, R"({"minimum":1})", "\"3\"",
       "shown=\"3\" param=x got=a string Mismatch"},
      {"word", Reader::Word, "", "\"toon\"", "1"},
      {"word in another case", Reader::Word, "", "\"JSON\"",
       "shown=\"JSON\" param=x got=a string Mismatch"},
      {"word given a number", Reader::Word, "", "1", "shown=1 param=x got=a number Mismatch"},
      {"preset", Reader::Preset, "", "\"this_week\"", "this_week"},
      {"preset matched exactly", Reader::Preset, "", "\"This_week\"",
       "shown=\"This_week\" param=x got=a string Mismatch"},
      {"scalar text", Reader::Scalar, "", "\"a\"", "Text a"},
      {"scalar integer as a float", Reader::Scalar, "", "7", "Number 7.0"},
      {"scalar flag", Reader::Scalar, "", "false", "Flag false"},
      {"scalar array", Reader::Scalar, "", "[1]", "shown=[1] param=x got=an array Mismatch"},
      {"scalar object", Reader::Scalar, "", "{\"a\":{}}",
       "shown={\"a\":{}} param=x got=an object Mismatch"},
      {"day", Reader::Day, "", "20251115", "20251115"},
      {"day with .0", Reader::Day, "", "20251115.0", "20251115"},
      {"day need not be real here", Reader::Day, "", "-5", "-5"},
      {"day with a fraction", Reader::Day, "", "2025111.5",
       "shown=2025111.5 param=x got=a number Refused { expected: \"Date in YYYYMMDD format (8 "
       "digits, valid year/month/day)\", example: \"20251115\", shown: none }"},
      {"day too large", Reader::Day, "", "9007199254740992",
       "shown=9007199254740992 param=x got=a number Refused { expected: \"Date in YYYYMMDD "
       "format (8 digits, valid year/month/day)\", example: \"20251115\", shown: none }"},
      {"day at 2^53 - 1", Reader::Day, "", "9007199254740991", "9007199254740991"},
      {"day at -(2^53 - 1)", Reader::Day, "", "-9007199254740991", "-9007199254740991"},
      {"day at -2^53", Reader::Day, "", "-9007199254740992",
       "shown=-9007199254740992 param=x got=a number Refused { expected: \"Date in YYYYMMDD "
       "format (8 digits, valid year/month/day)\", example: \"20251115\", shown: none }"},
      {"day as a string", Reader::Day, "", "\"20251115\"",
       "shown=\"20251115\" param=x got=a string Mismatch"},
      {"text list", Reader::TextList, list, R"(["a","b"])", R"(["a","b"])"},
      {"empty list below minItems", Reader::TextList, list, "[]",
       "shown=[] param=x got=an array Refused { expected: \"at least 1 item\", example: "
       "\"[\\\"...\\\"]\", shown: none }"},
      {"51 names over maxItems", Reader::TextList, list, fifty_one_names,
       "shown=" + fifty_one_names +
           " param=x got=an array Refused { expected: \"at most 50 items\", example: "
           "\"[\\\"...\\\"]\", shown: \"51 items\" }"},
      {"an element that is not a string", Reader::TextList, list, R"(["a",1])",
       "shown=[\"a\",1] param=x got=an array Refused { expected: \"a list of strings, and every "
       "element is a string\", example: \"[\\\"...\\\"]\", shown: none }"},
      {"a string, not a list", Reader::TextList, list, "\"a\"",
       "shown=\"a\" param=x got=a string Mismatch"},
  };
  testing::for_each_case(
      cases, [](const Case& c) { EXPECT_EQ(read_one(c.reader, c.property, c.value), c.expected); });
}

// Steps through the walk without reading any value, which shows that a field left unread does not
// hold it up. The order is that of `kNames`: `{"format":"json","text":"a"}` offers `text` and then
// `format`.
TEST(Fields, OffersGivenFieldsInRecordOrderOnce) {
  static constexpr std::string_view kNames[] = {"text", "limit", "format", "cursor"};
  struct Case {
    const char* name;
    std::string arguments;  // empty: no argument object
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"record order, not argument order", R"({"format":"json","text":"a"})", {"text", "format"}},
      {"null reads as absent", R"({"text":null,"limit":3})", {"limit"}},
      {"unknown members are never read", R"({"foo":{"deep":[1,2]},"cursor":"c"})", {"cursor"}},
      {"no argument object", "", {}},
      {"empty object", "{}", {}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // Declared outside the `if` because `fields` gets a pointer into it, so the value must last as
    // long as the walk. No argument object becomes a null pointer, which must end the walk at once
    // just as `{}` does.
    std::optional<json::value> arguments;
    if (!c.arguments.empty()) arguments = parse(c.arguments);
    Fields fields(kNames, arguments ? &arguments->as_object() : nullptr, nullptr);
    std::vector<std::string> offered;
    while (auto name = fields.next_field()) offered.emplace_back(*name);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(fields.next_field(), std::nullopt) << "the walk stays at its end";
  });
}

TEST(Fields, FirstBadFieldInRecordOrderIsReported) {
  static constexpr std::string_view kNames[] = {"text", "limit"};
  // Both values are bad and `limit` is written first, yet `text` leads in `kNames`. A caller that
  // stops at its first error therefore names `text`, however the arguments were ordered.
  const json::value arguments = parse(R"({"limit":"x","text":5})");
  Fields fields(kNames, &arguments.as_object(), nullptr);
  ASSERT_EQ(fields.next_field(), std::optional<std::string_view>("text"));
  const auto text = fields.next_text();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(describe(text.error()), "shown=5 param=text got=a number Mismatch");
}

// An error without a value, such as a missing or duplicate field, names its `param` but has no
// `shown` or `got`. One raised by a broken rule starts with all three blank and gains them through
// `at`.
TEST(ArgError, PlacedAndUnplacedErrors) {
  EXPECT_EQ(describe(ArgError::missing_field("page")),
            "shown=none param=page got= Missing(\"page\")");
  EXPECT_EQ(describe(ArgError::duplicate_field("page")),
            "shown=none param=page got= Other(\"duplicate field `page`\")");
  ArgError refused{std::nullopt, "", "",
                   Problem{Problem::Refused{"at least 1", "1", std::string("old")}}};
  // `at` fills in the field's name, the value's kind and the whole value as JSON, and leaves the
  // problem as it was. The two `shown` parts are separate: the outer one becomes `{"a":[1,"b"]}`
  // while the one within `Refused` stays `old`.
  const ArgError placed = std::move(refused).at("limit", parse(R"({"a":[1,"b"]})"));
  EXPECT_EQ(describe(placed),
            "shown={\"a\":[1,\"b\"]} param=limit got=an object Refused { expected: \"at least "
            "1\", example: \"1\", shown: \"old\" }");
}

// 18446744073709551615 is too large for a signed 64-bit integer, so with `-1` and `0.5` the table
// covers signed, unsigned and floating numbers, which must all share the word `a number`.
TEST(KindWord, OnePerJsonKind) {
  struct Case {
    const char* name;
    std::string value;
    std::string_view word;
  };
  const Case cases[] = {{"null", "null", "a null"},   {"bool", "false", "a boolean"},
                        {"int", "-1", "a number"},    {"uint", "18446744073709551615", "a number"},
                        {"float", "0.5", "a number"}, {"string", "\"\"", "a string"},
                        {"array", "[]", "an array"},  {"object", "{}", "an object"}};
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(kind_word(parse(c.value)), c.word); });
}

// Shows which part of a schema decides: `enum` goes before `type`, and `type` before `anyOf`. A
// `null` beside another type is ignored, so `["integer","null"]` is a number. With no property,
// one that is no object, only `null` or an unknown type name, the kind falls back to `Text`. An
// enum keeps just its strings, and the example is the second of the two in these cases: `"toon"`
// for `json` and `toon`.
TEST(Kind, ReadFromTheSchemaWithItsWordingAndExample) {
  struct Case {
    const char* name;
    std::string property;  // empty: no property schema
    Kind kind;
    std::string expected;  // the wording given the word "a string"
    std::string example;
  };
  const Case cases[] = {
      {"no property", "", {Kind::Text, {}}, "a string, not a string", "\"...\""},
      {"not an object", "true", {Kind::Text, {}}, "a string, not a string", "\"...\""},
      {"string", R"({"type":"string"})", {Kind::Text, {}}, "a string, not a string", "\"...\""},
      {"integer or null",
       R"({"type":["integer","null"]})",
       {Kind::Number, {}},
       "a number, not a string",
       "5"},
      {"boolean",
       R"({"type":"boolean"})",
       {Kind::Boolean, {}},
       "true or false, not a string",
       "true"},
      {"scalar",
       json::write(scalar_schema()),
       {Kind::Scalar, {}},
       "a string, a number or a boolean, not a string",
       "\"...\""},
      {"enum first",
       R"({"type":"string","enum":["json","toon"]})",
       {Kind::OneOf, {"json", "toon"}},
       "one of \"json\", \"toon\", not a string",
       "\"toon\""},
      {"enum without strings",
       R"({"enum":[1,null]})",
       {Kind::OneOf, {}},
       "one of , not a string",
       ""},
      {"enum skips non-strings",
       R"({"enum":["a",2,"b\"c"]})",
       {Kind::OneOf, {"a", "b\"c"}},
       "one of \"a\", \"b\\\"c\", not a string",
       "\"b\\\"c\""},
      {"list of strings",
       R"({"type":"array","items":{"type":"string"}})",
       {Kind::TextList, {}},
       "a list of strings, not a string",
       "[\"...\"]"},
      {"anyOf with null",
       R"({"anyOf":[{"type":"number"},{"type":"null"}]})",
       {Kind::Number, {}},
       "a number, not a string",
       "5"},
      {"only null", R"({"type":"null"})", {Kind::Text, {}}, "a string, not a string", "\"...\""},
      {"unknown type name",
       R"({"type":"object"})",
       {Kind::Text, {}},
       "a string, not a string",
       "\"...\""},
      {"type wins over anyOf",
       R"({"type":"boolean","anyOf":[{"type":"string"},{"type":"number"}]})",
       {Kind::Boolean, {}},
       "true or false, not a string",
       "true"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // Keeps two cases apart: an empty text gives `Kind::of` a null pointer, while `true` gives it
    // a real value that is not an object.
    const std::optional<json::value> property =
        c.property.empty() ? std::nullopt : std::optional(parse(c.property));
    const Kind kind = Kind::of(property ? &*property : nullptr);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(kind.expected("a string"), c.expected);
    EXPECT_EQ(kind.example(), c.example);
  });
  // With no word for what was given, the wording loses its `, not a string` ending. The extra
  // parentheses are needed because the macro would otherwise split its arguments at the comma
  // within the braces.
  EXPECT_EQ((Kind{Kind::Boolean, {}}.expected()), "true or false");
}

// The values of `Limits` stand in the order `maxLength`, `maxItems`, `minimum`, `minItems`. An
// upper bound the schema lacks stays empty, meaning none, while a lower one is 0. Fractions are
// cut off, so 10.9 gives 10 and 1.5 gives 1, and negatives become 0.
TEST(Limits, BoundsFromTheSchema) {
  struct Case {
    const char* name;
    std::string property;
    Limits limits;
  };
  // The largest unsigned 64-bit value, about 1.8e19. A `maxItems` of 1e30 lies beyond it and must
  // come out as exactly this, not wrapped around or dropped.
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"none", "{}", {}},
      {"not an object", "[1]", {}},
      {"all four", R"({"maxLength":10,"maxItems":50,"minimum":1,"minItems":2})", {10, 50, 1, 2}},
      {"floats truncate", R"({"maxLength":10.9,"minimum":1.5})", {10, {}, 1, 0}},
      {"negatives give 0", R"({"maxLength":-3,"minimum":-1.5})", {0, {}, 0, 0}},
      {"beyond 64 bits clamps", R"({"maxItems":1e30})", {{}, kMost, 0, 0}},
      {"non-numbers are defaults", R"({"maxLength":"10","minimum":null})", {}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const json::value property = parse(c.property);
    EXPECT_EQ(Limits::of(&property), c.limits);
  });
  // A missing property gives the same limits as an empty schema, so callers need no null check of
  // their own.
  EXPECT_EQ(Limits::of(nullptr), Limits{});
}

// Compares the written text, so the order of the options and of their members counts, and an added
// `title` would fail. The `Kind` cases feed this same schema to `Kind::of`, which must recognise
// it as `Scalar`.
TEST(ScalarSchema, ThreeUntitledOptions) {
  EXPECT_EQ(
      json::write(scalar_schema()),
      R"({"anyOf":[{"type":"string"},{"type":"number","format":"double"},{"type":"boolean"}]})");
}

}  // namespace
}  // namespace quillmap::args
