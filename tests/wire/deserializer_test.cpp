/*
 * Checks how JSON values turn into typed results, and the exact words given when one is refused.
 * Most tests parse a literal, hand it to a reader, and flatten the outcome into one string, so
 * that success and refusal are compared in the same way. The tests climb from single values,
 * through the wording of an Issue, to a walk over an object's fields, a declared record, and whole
 * blocks and lists of them. An Issue starts at the value that failed and gains path steps as it
 * passes outward, which is why the expected texts hold full paths from "answer" inward.
 */
#include "wire/deserializer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entity.hpp"
#include "support/table.hpp"
#include "wire/answers.hpp"

namespace quillmap::wire::deserializer {
namespace {

// The result is unwrapped unchecked, so callers must pass well-formed JSON; a refusal under test
// has to come from a reader, not from the parser.
json::value parse(std::string_view text) {
  return json::parse(text, 127).value();
}

// An Issue as the user reads it: its path and its problem.
std::string describe(const Issue& issue) {
  // The "m" given here never shows in the returned text, which is built from the path and the
  // problem alone.
  const ShapeError e = ShapeError::make("m", issue);
  return e.path + ": " + e.problem;
}

// A reader's outcome as one text: the value written as JSON, or the Issue described.
template <class T>
std::string written(const T& v) {
  // The C++ type picks the JSON form: a whole number 12 is written "12", while the number 7 read
  // as floating point is written "7.0". Strings come out quoted and escaped.
  return json::write(json::value(v));
}
// Chosen over the general template when a reader yields an optional. The bare word absent can't be
// mistaken for a string value, which would carry quotes.
template <class T>
std::string written(const std::optional<T>& v) {
  return v ? written(*v) : "absent";
}
template <class T>
std::string outcome(const Result<T, Issue>& r) {
  return r.ok() ? written(r.value()) : describe(r.error());
}

TEST(ValueReaders, AcceptAndRefuseWithFixedWords) {
  using Reader = std::function<std::string(const json::value&)>;
  // Each reader has its own result type; wrapping it in a lambda that returns text lets one table
  // hold them side by side.
  const Reader whole = [](const json::value& v) { return outcome(read_whole_number(v)); };
  const Reader boolean = [](const json::value& v) { return outcome(read_bool(v)); };
  const Reader string = [](const json::value& v) { return outcome(read_string(v)); };
  const Reader number = [](const json::value& v) { return outcome(read_number(v)); };
  struct Case {
    const char* name;
    Reader read;
    std::string input;
    std::string expected;
  };
  const std::string too_large =
      "answer: expected a whole number no larger than 2^53, got a number out of range";
  // The whole number limit is inclusive on both sides and holds for integers and floats alike. The
  // float row just past it uses 9007199254740994.0 because a double can't hold 2^53 + 1: that
  // literal would round to 2^53 and pass. A plain number has no such limit, so 2^64 - 1 is
  // accepted and rounds to 18446744073709551616.0.
  const Case cases[] = {
      {"2^53", whole, "9007199254740992", "9007199254740992"},
      {"-2^53", whole, "-9007199254740992", "-9007199254740992"},
      {"2^53 + 1", whole, "9007199254740993", too_large},
      {"-2^53 - 1", whole, "-9007199254740993", too_large},
      {"beyond signed 64 bits", whole, "18446744073709551615", too_large},
      {"float without fraction", whole, "12.0", "12"},
      {"float 2^53", whole, "9007199254740992.0", "9007199254740992"},
      {"float beyond 2^53", whole, "9007199254740994.0", too_large},
      {"exponent", whole, "1e300", too_large},
      {"negative zero", whole, "-0.0", "0"},
      {"fraction", whole, "12.5", "answer: expected a whole number, got a number with a fraction"},
      {"string of digits", whole, "\"12\"", "answer: expected a whole number, got a string"},
      {"null as whole number", whole, "null", "answer: expected a whole number, got null"},
      {"true", boolean, "true", "true"},
      {"number as boolean", boolean, "0", "answer: expected a boolean, got a number"},
      {"string", string, "\"\xC3\xA9\\n\"", "\"\xC3\xA9\\n\""},
      {"list as string", string, "[]", "answer: expected a string, got a list"},
      {"object as string", string, "{}", "answer: expected a string, got an object"},
      {"null as string", string, "null", "answer: expected a string, got null"},
      {"integer as number", number, "7", "7.0"},
      {"large unsigned as number", number, "18446744073709551615", "18446744073709551616.0"},
      {"float", number, "-2.5", "-2.5"},
      {"boolean as number", number, "false", "answer: expected a number, got a boolean"},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(c.read(parse(c.input)), c.expected); });
}

TEST(Issue, WordsEveryRefusedValueAndExpectation) {
  using K = Refused::Kind;
  struct Case {
    const char* name;
    Issue issue;
    std::string expected;
  };
  const std::string_view directions[] = {"outbound", "inbound", "degree"};
  // A refused Float is worded by its value: 1e300 has no fraction, so it counts as out of range,
  // while 0.5 and not-a-number are both told as having a fraction. In the climbing path the calls
  // run from the inside out: ".name", then "[0].name", then ".refs[0].name", then
  // "[3].refs[0].name".
  const Case cases[] = {
      {"boolean", Issue::invalid_value({K::Bool}, "x"), "answer: expected x, got a boolean"},
      {"integer", Issue::invalid_value({K::Integer}, "x"),
       "answer: expected x, got a number out of range"},
      {"integral float", Issue::invalid_value({K::Float, 1e300}, "x"),
       "answer: expected x, got a number out of range"},
      {"float with fraction", Issue::invalid_value({K::Float, 0.5}, "x"),
       "answer: expected x, got a number with a fraction"},
      {"not a number", Issue::invalid_value({K::Float, std::nan("")}, "x"),
       "answer: expected x, got a number with a fraction"},
      {"character", Issue::invalid_value({K::Char}, "x"), "answer: expected x, got a string"},
      {"text", Issue::invalid_value({K::Text}, "x"), "answer: expected x, got a different string"},
      {"nothing", Issue::invalid_value({K::Nothing}, "x"), "answer: expected x, got null"},
      {"sequence", Issue::invalid_value({K::Sequence}, "x"), "answer: expected x, got a list"},
      {"map", Issue::invalid_value({K::Map}, "x"), "answer: expected x, got an object"},
      {"other", Issue::invalid_value({K::Other}, "x"),
       "answer: expected x, got another kind of value"},
      {"expectation a sequence", Issue::invalid_value({K::Bool}, "a sequence"),
       "answer: expected a list, got a boolean"},
      {"expectation a map", Issue::invalid_value({K::Bool}, "a map"),
       "answer: expected an object, got a boolean"},
      {"unknown variant", Issue::unknown_variant("sideways", directions),
       "answer: expected \"outbound\" or \"inbound\" or \"degree\", got a different string"},
      {"unknown variant with no words", Issue::unknown_variant("x", {}),
       "answer: expected , got a different string"},
      {"duplicate field", Issue::duplicate_field("name"), "answer.name: given twice"},
      {"missing", Issue::missing("uuid"), "answer.uuid: required, but missing"},
      {"climbing path", Issue::missing("name").within_index(0).within_key("refs").within_index(3),
       "answer[3].refs[0].name: required, but missing"},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(describe(c.issue), c.expected); });
}

// Matching is on the full text, not a prefix or a substring, so a longer phrase that merely starts
// with "a sequence" is passed through unchanged.
TEST(ExpectedText, RewordsOnlyTheWholeTexts) {
  EXPECT_EQ(expected_text("a sequence"), "a list");
  EXPECT_EQ(expected_text("a map"), "an object");
  EXPECT_EQ(expected_text("a sequence of rows"), "a sequence of rows");
  EXPECT_EQ(expected_text("a whole number or an object"), "a whole number or an object");
}

TEST(FieldWalk, ReadsPendingValuesAndNamesOnlyItsOwnFields) {
  // "c" is left out on purpose: the walk still yields that key, but a problem with its value is
  // reported without a field name.
  static constexpr std::string_view kFields[] = {"a", "b"};
  const json::value v = parse(R"({"a":"x","b":null,"c":5})");
  auto walk = FieldWalk::over(v, kFields);
  ASSERT_TRUE(walk.ok());

  // A value can be taken only after a key has been read, and taking it uses it up. The same
  // refusal therefore comes before the first key and again after the value of "a" has been read.
  EXPECT_EQ(describe(walk->next_string().error()), "answer: a value with no key");
  ASSERT_EQ(walk->next_key(), "a");
  EXPECT_EQ(walk->next_optional_string().value(), "x");
  EXPECT_EQ(describe(walk->next_string().error()), "answer: a value with no key");
  ASSERT_EQ(walk->next_key(), "b");
  // Optional in the method's name does not mean that null is accepted: a key present with null is
  // refused like another wrong type.
  EXPECT_EQ(describe(walk->next_optional_string().error()),
            "answer.b: expected a string, got null");
  ASSERT_EQ(walk->next_key(), "c");
  EXPECT_EQ(describe(walk->next_optional_bool().error()),
            "answer: expected a boolean, got a number");
  EXPECT_EQ(walk->next_key(), std::nullopt);

  EXPECT_EQ(describe(FieldWalk::over(parse("[]"), kFields).error()),
            "answer: expected an object, got a list");
}

TEST(FieldWalk, ReadsEveryFieldType) {
  // Static storage lets the lambda below use the array without capturing it.
  static constexpr std::string_view kFields[] = {"v"};
  using Read = std::function<std::string(FieldWalk&)>;
  struct Case {
    const char* name;
    Read read;
    std::string value;
    std::string expected;
  };
  const Read whole = [](FieldWalk& w) { return outcome(w.next_whole_number()); };
  const Read id = [](FieldWalk& w) { return outcome(w.next_id()); };
  const Read number = [](FieldWalk& w) { return outcome(w.next_optional_number()); };
  // An accepted object shows as "true" in the table, not as its contents.
  const Read object = [](FieldWalk& w) { return outcome(w.next_optional_object()); };
  const Read ref = [](FieldWalk& w) {
    // The -1 would show a reference that was read but carries no id, apart from a refusal, which
    // is described in words.
    auto r = w.next_entity_ref();
    return r.ok() ? std::to_string(r.value()->id.value_or(-1)) : describe(r.error());
  };
  const Read refs = [](FieldWalk& w) {
    auto r = w.next_entity_ref_list();
    return r.ok() ? std::to_string(r.value()->size()) : describe(r.error());
  };
  // A reference may give its number under "id" or "db/id", and the path names the key that was
  // used. In the last row the parts of "v[1].db/id" come from the field, the position in the list
  // and the key inside the element.
  const Case cases[] = {
      {"whole number", whole, "3.0", "3"},
      {"whole number with fraction", whole, "3.5",
       "answer.v: expected a whole number, got a number with a fraction"},
      {"id", id, "-3", "-3"},
      {"id null", id, "null", "answer.v: expected a whole number, got null"},
      {"number", number, "3", "3.0"},
      {"number string", number, "\"3\"", "answer.v: expected a number, got a string"},
      {"object", object, "{\"x\":[]}", "true"},
      {"object list", object, "[]", "answer.v: expected an object, got a list"},
      {"entity ref", ref, "{\"id\":42}", "42"},
      {"entity ref bare number", ref, "42", "answer.v: expected an object, got a number"},
      {"entity ref list", refs, "[{\"id\":1},{\"db/id\":2}]", "2"},
      {"entity ref list not a list", refs, "{}", "answer.v: expected a list, got an object"},
      {"entity ref list bad element", refs, "[{\"id\":1},{\"db/id\":\"2\"}]",
       "answer.v[1].db/id: expected a whole number, got a string"},
  };
  // The value is wrapped as the single field "v", so 3.5 becomes {"v":3.5}. A failed ASSERT leaves
  // this lambda, ending just the current case.
  testing::for_each_case(cases, [](const Case& c) {
    const json::value v = parse("{\"v\":" + c.value + "}");
    auto walk = FieldWalk::over(v, kFields);
    ASSERT_TRUE(walk.ok());
    ASSERT_EQ(walk->next_key(), "v");
    EXPECT_EQ(c.read(*walk), c.expected);
  });
}

// A record read through its declared members.
struct Sample {
  // The zero is a placeholder: "id" is required, so a successful read has replaced it.
  std::int64_t id = 0;
  std::string uuid;
  std::optional<std::string> note;
  std::optional<entity::shape::EntityRef> parent;
};

Result<Sample, Issue> read_sample(const json::value& v) {
  // Built on the first call and shared by later ones. The order of the entries matters, since it
  // decides which missing required member is named first.
  static const RecordShape<Sample> shape{
      field<&Sample::id>("id", /*required=*/true),
      field<&Sample::uuid>("uuid", /*required=*/true),
      field<&Sample::note>("note"),
      field<&Sample::parent, entity::shape::read_entity_ref>("parent"),
  };
  return shape.read(v);
}

TEST(RecordShape, ReadsMembersInTheObjectsOrderThenNamesTheFirstMissingOne) {
  struct Case {
    const char* name;
    std::string value;
    std::string expected;
  };
  // Bad values are found while going through the object, before missing members are looked for.
  // {"note":5,"id":"1"} has two bad values and no uuid, yet the note is reported because it comes
  // first in the text. With {"note":"n"} nothing is bad, so the declaration order decides and "id"
  // is named ahead of "uuid". Names match by exact case: "Note" holds a number and still causes no
  // refusal.
  const Case cases[] = {
      {"every member", R"({"note":"n","uuid":"u","parent":{"id":7},"id":1,"x":[]})", "1 u n 7"},
      {"the first bad member of the object is reported", R"({"note":5,"id":"1"})",
       "answer.note: expected a string, got a number"},
      {"in the object's order, not the declaration's", R"({"uuid":5,"id":"1"})",
       "answer.uuid: expected a string, got a number"},
      {"a nested problem gets the member's name", R"({"parent":{"id":"7"}})",
       "answer.parent.id: expected a whole number, got a string"},
      {"a member of another name is never read", R"({"id":1,"uuid":"u","Note":5})", "1 u - -"},
      {"required members are missing in declaration order", R"({"note":"n"})",
       "answer.id: required, but missing"},
      {"the second required member", R"({"id":2})", "answer.uuid: required, but missing"},
      {"no object", "[]", "answer: expected an object, got a list"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto read = read_sample(parse(c.value));
    // The refusal has to be dealt with first, as the lines below reach into the value.
    if (!read.ok()) {
      EXPECT_EQ(describe(read.error()), c.expected);
      return;
    }
    // A dash stands both for no parent and for a parent without an id.
    const std::string parent =
        read->parent && read->parent->id ? std::to_string(*read->parent->id) : "-";
    EXPECT_EQ(
        std::to_string(read->id) + " " + read->uuid + " " + read->note.value_or("-") + " " + parent,
        c.expected);
  });
}

// A block's check first asks whether each member passes, and words a problem only when one does
// not: an id or a reference that passes there must read, or a refused block would go unreported.
TEST(CheckBlock, PassesExactlyTheBlocksThatRead) {
  // Literals on both sides of the whole number limit, and of other kinds. No outcome is listed
  // with them: the test demands that check and read agree, not which answer they give.
  const char* const ids[] = {
      "1",
      "9007199254740992",
      "-9007199254740992",
      "9007199254740993",
      "12.0",
      "9007199254740994.0",
      "1e300",
      "-0.0",
      "12.5",
      "18446744073709551615",
      "\"12\"",
      "null",
      "true",
      "{}",
      "[]",
  };
  for (const char* id : ids) {
    // The same literal is put in each place where a block holds an id: its own, three single
    // references and a list. The fifth text gives a good "db/id" ahead of the tested "id", and the
    // last puts a good reference in front of the tested one.
    const std::string blocks[] = {
        std::string(R"({"uuid":"u","id":)") + id + "}",
        std::string(R"({"id":1,"uuid":"u","parent":{"id":)") + id + "}}",
        std::string(R"({"id":1,"uuid":"u","left":{"db/id":)") + id + "}}",
        std::string(R"({"id":1,"uuid":"u","page":{"id":)") + id + "}}",
        std::string(R"({"id":1,"uuid":"u","page":{"db/id":2,"id":)") + id + "}}",
        std::string(R"({"id":1,"uuid":"u","refs":[{"id":2},{"id":)") + id + "}]}",
    };
    for (const std::string& block : blocks) {
      SCOPED_TRACE(block);
      const json::value v = parse(block);
      const auto read = entity::shape::read_block(v);
      const auto check = entity::shape::check_block(v);
      // Must be an ASSERT, because the comparison below takes the error from both results. A
      // failure here ends the whole test, and the trace names the block that caused it.
      ASSERT_EQ(check.ok(), read.ok());
      if (!read.ok()) {
        EXPECT_EQ(describe(check.error()), describe(read.error()));
      }
    }
  }
}

TEST(ReadBlockList, PutsTheElementPositionInFront) {
  EXPECT_EQ(describe(read_block_list(parse("{}")).error()),
            "answer: expected a list, got an object");
  const json::value list =
      parse(R"([{"id":1,"uuid":"a"},{"id":2,"uuid":"b","refs":[{"id":3},{"name":7}]}])");
  // Positions count from zero and nest: the second block's second reference is at fault, so both
  // indexes are 1.
  EXPECT_EQ(describe(read_block_list(list).error()),
            "answer[1].refs[1].name: expected a string, got a number");
  // The second block gives its members in another order and its id as 2.0, which still reads as 2.
  auto blocks = read_block_list(parse(R"([{"id":1,"uuid":"a"},{"uuid":"b","id":2.0}])"));
  ASSERT_TRUE(blocks.ok());
  // Checked with ASSERT since the next lines index the second element.
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[1].id, 2);
  EXPECT_EQ((*blocks)[1].uuid, "b");
}

}  // namespace
}  // namespace quillmap::wire::deserializer
