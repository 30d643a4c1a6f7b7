/*
 * Checks how JSON answers are read into block, page and reference shapes, and how attribute values
 * are picked from raw JSON. Table rows hold JSON text: parse turns it into a value, a shape reader
 * or check runs on it, and problem_of flattens the outcome into one comparable line. The checks
 * are held to what the readers report, so the exact wording is pinned mainly by the first table.
 * The remaining tests look at the values that are kept and at the attribute functions, which take
 * a pointer that may be null.
 */
#include "entity.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/table.hpp"
#include "wire/answers.hpp"

namespace quillmap::entity {
namespace {

// Rows need well-formed JSON: value() is taken without looking at the result first, so a refusal
// under test has to come from the shape and not from the syntax.
json::value parse(std::string_view text) {
  return json::parse(text, 127).value();
}

// The first problem of a read as "path: problem", or "ok".
template <class T>
std::string problem_of(const Result<T, shape::Issue>& r) {
  if (r.ok()) return "ok";
  // The method name given here, "m", doesn't reach the returned text, so expected strings hold
  // only the path and the problem.
  const wire::ShapeError e = wire::ShapeError::make("m", r.error());
  return e.path + ": " + e.problem;
}

// The rows fix which problem counts as the first. A member of the wrong kind is reported before a
// missing one: {"marker":1} lacks id and uuid, yet the answer names marker. When a block lacks
// both id and uuid, id is named. A path starts at "answer" and grows by ".member" or "[index]", so
// a fraction in the third reference gives answer.refs[2].id.
TEST(Shapes, RefuseTheFirstProblemWithItsPath) {
  using Read = std::function<std::string(const json::value&)>;
  // The readers return results of different types, so each is wrapped into the same
  // string-returning signature; that lets one table mix them.
  const Read block = [](const json::value& v) { return problem_of(shape::read_block(v)); };
  const Read editor = [](const json::value& v) { return problem_of(shape::read_editor_page(v)); };
  const Read pulled = [](const json::value& v) { return problem_of(shape::read_pulled_page(v)); };
  const Read page_ref = [](const json::value& v) { return problem_of(shape::read_page_ref(v)); };
  const Read entity_ref = [](const json::value& v) {
    return problem_of(shape::read_entity_ref(v));
  };
  struct Case {
    const char* name;
    Read read;
    std::string input;
    // Compared whole, so a row fails when either the path or the wording of the problem changes.
    std::string expected;
  };
  // Absent and null differ: a block without content reads "ok", while "content":null is refused. A
  // reference has to be an object, so a bare 42 is refused where {"id":42} passes.
  // 9007199254740993 is 2^53 + 1, the first whole number past the limit named in the message. A
  // pulled page has no required member, so {} is accepted, unlike a block or an editor page.
  const Case cases[] = {
      {"block without id and uuid", block, R"({"content":"x"})",
       "answer.id: required, but missing"},
      {"block without uuid", block, R"({"id":1})", "answer.uuid: required, but missing"},
      {"block with null content", block, R"({"id":1,"uuid":"u","content":null})",
       "answer.content: expected a string, got null"},
      {"block without content", block, R"({"id":1,"uuid":"u"})", "ok"},
      {"block whose parent is a bare number", block, R"({"id":1,"uuid":"u","parent":42})",
       "answer.parent: expected an object, got a number"},
      {"block whose parent is an object", block, R"({"id":1,"uuid":"u","parent":{"id":42}})", "ok"},
      {"block with properties as a list", block, R"({"id":1,"uuid":"u","properties":[]})",
       "answer.properties: expected an object, got a list"},
      {"block with empty properties", block, R"({"id":1,"uuid":"u","properties":{}})", "ok"},
      {"bad member before a missing one", block, R"({"marker":1})",
       "answer.marker: expected a string, got a number"},
      {"unknown members are not looked at", block,
       R"({"children":null,"id":1,"format":7,"uuid":"u"})", "ok"},
      {"block id as string", block, R"({"id":"1","uuid":"u"})",
       "answer.id: expected a whole number, got a string"},
      {"deep problem in refs", block, R"({"id":1,"uuid":"u","refs":[{},{},{"id":1.5}]})",
       "answer.refs[2].id: expected a whole number, got a number with a fraction"},
      {"page ref in page", block, R"({"id":1,"uuid":"u","page":{"journal?":"yes"}})",
       "answer.page.journal?: expected a boolean, got a string"},
      {"block that is a list", block, "[]", "answer: expected an object, got a list"},
      {"editor page without name", editor, R"({"id":1})", "answer.name: required, but missing"},
      {"editor page without id", editor, R"({"name":"a"})", "answer.id: required, but missing"},
      {"editor page with alias not a list", editor, R"({"id":1,"name":"a","alias":{}})",
       "answer.alias: expected a list, got an object"},
      {"editor page with bare alias", editor, R"({"id":1,"name":"a","alias":[{"id":2},3]})",
       "answer.alias[1]: expected an object, got a number"},
      {"editor page with properties string", editor, R"({"id":1,"name":"a","properties":"x"})",
       "answer.properties: expected an object, got a string"},
      {"editor page journal day string", editor, R"({"id":1,"name":"a","journalDay":"2024"})",
       "answer.journalDay: expected a number, got a string"},
      {"pulled page empty", pulled, "{}", "ok"},
      {"pulled page null cell", pulled, "null", "answer: expected an object, got null"},
      {"pulled page db/id out of range", pulled, R"({"db/id":9007199254740993})",
       "answer.db/id: expected a whole number no larger than 2^53, got a number out of range"},
      {"pulled page file bare", pulled, R"({"file":5})",
       "answer.file: expected an object, got a number"},
      {"pulled page journal-day null", pulled, R"({"journal-day":null})",
       "answer.journal-day: expected a number, got null"},
      {"page ref original-name", page_ref, R"({"original-name":false})",
       "answer.original-name: expected a string, got a boolean"},
      {"entity ref bare number", entity_ref, "42", "answer: expected an object, got a number"},
      {"entity ref with both ids", entity_ref, R"({"id":1,"db/id":2})", "ok"},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(c.read(parse(c.input)), c.expected); });
}

// A page read with its properties only checked is refused exactly where one read whole is, and
// keeps no property.
TEST(Shapes, EditorPageWithPropertiesCheckedReadsAsTheWholeOne) {
  // Only the first input is accepted; the others are refused over properties, another member, or
  // both. An accepted input needs exactly two properties, because the size test in the loop counts
  // on that.
  const char* inputs[] = {
      R"({"id":1,"name":"a","properties":{"x":1,"y":["z"]}})",
      R"({"id":1,"name":"a","properties":"x"})",
      R"({"id":1,"name":"a","properties":null,"journalDay":"2024"})",
      R"({"properties":[],"id":1})",
      R"({"id":1,"properties":{"a":{}},"name":5})",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    const json::value v = parse(input);
    const auto kept = shape::read_editor_page(v);
    const auto checked = shape::read_editor_page(v, shape::Properties::Checked);
    // Both results are reduced to text, so the path and the wording must agree, not just success
    // or failure.
    EXPECT_EQ(problem_of(checked), problem_of(kept));
    if (checked.ok()) {
      // A checked read leaves the properties present but empty, while the whole read of the same
      // input holds both x and y.
      EXPECT_TRUE(checked->properties && checked->properties->empty());
      EXPECT_EQ(kept->properties->size(), 2u);
    }
  }
}

// The checks walk the readers' shapes without keeping anything: whatever the value, the same
// first problem at the same path, or none.
TEST(Shapes, ChecksReportWhatTheReadsReport) {
  // Some rows run over two adjacent literals, which the compiler joins; a comma between them would
  // cut one JSON text into two broken halves. The row with uuiD, pagE and paren7 uses names as
  // long as the real ones with another last character, so matching by length or leading characters
  // would show up. Others repeat a member, such as id once as 2 and once as "x", in both orders,
  // or shuffle the members, so a check that relied on the usual layout would differ from the read.
  const char* const blocks[] = {
      R"({"content":"x"})",
      R"({"id":1})",
      R"({"id":1,"uuid":"u","content":null})",
      R"({"id":1,"uuid":7})",
      R"({"id":1,"uuid":"u","content":"c","marker":"TODO","page":{"id":2,"name":"p"}})",
      R"({"marker":1})",
      R"({"uuid":"u","content":"c","id":1.5})",
      R"({"id":1,"uuid":"u","refs":[{},{},{"id":1.5}]})",
      R"({"id":1,"uuid":"u","refs":[{"name":"a"},{"originalName":3}]})",
      R"({"id":1,"uuid":"u","refs":{}})",
      R"({"id":1,"uuid":"u","page":{"journal?":"yes"}})",
      R"({"id":1,"uuid":"u","page":{"original-name":null}})",
      R"({"id":1,"uuid":"u","page":"p"})",
      R"({"id":1,"uuid":"u","parent":42,"properties":[]})",
      R"({"id":1,"uuid":"u","left":{"id":"x"},"parent":{"db/id":9007199254740993}})",
      R"({"id":1,"uuid":"u","parent":{"db/id":2},"left":{"id":3.5}})",
      R"({"children":null,"id":1,"format":7,"uuid":"u"})",
      R"({"uuiD":1,"id":1,"pagE":5,"lefT":[],"refS":1,"paren7":2,"markeR":3,"propertieS":4})",
      R"({"id":1,"uuid":"u","page":{"id":2,"x":null},"left":{"ID":"x"},"properties":[]})",
      // References as a pull of a block's refs gives them, and ones that differ from them a little.
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","original-name":"N"},)"
      R"({"id":3.0,"journal?":true,"name":"m","originalName":"M"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":9007199254740993,"journal?":false,"name":"n",)"
      R"("original-name":"N"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2.5,"journal?":false,"name":"n","original-name":"N"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":null,"journal?":false,"name":"n","original-name":"N"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":null,"name":"n","original-name":"N"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":7,"original-name":"N"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","original-name":null}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","originalName":[]}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","journalDay":"d"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","originalname":5}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","original-name":"N",)"
      R"("journal-day":"d"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","original-name":"N",)"
      R"("x":null}]})",
      R"({"id":1,"uuid":"u","refs":[{"name":"n","id":"x","journal?":false,"original-name":"N"}]})",
      R"({"id":1,"uuid":"u","refs":[{"journal?":false,"id":2,"name":"n","original-name":"N"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":2,"journal?":false,"name":"n","original-name":"N",)"
      R"("id":"x"}]})",
      R"({"id":1,"uuid":"u","refs":[{"id":"x","journal?":false,"name":"n","original-name":"N",)"
      R"("id":2}]})",
      R"({"id":1,"uuid":"u","page":{"id":2,"journal?":false,"name":"n","original-name":"N"}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"journal?":"no","name":"n","originalName":"N"}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"name":"n","original-name":"N"}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"name":"n","original-name":5}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"name":null,"originalName":"N"}})",
      R"({"id":1,"uuid":"u","page":{"id":"2","name":"n","original-name":"N"}})",
      R"({"id":1,"uuid":"u","page":{"name":"n","id":2.5,"original-name":"N"}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"journal?":true,"name":"n"}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"journal?":1,"name":"n"}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"name":"n","journal-day":"d"}})",
      R"({"id":1,"uuid":"u","page":{"id":2,"name":"n","original-name":"N","name":7}})",
      "[]",
      "null",
  };
  for (const char* text : blocks) {
    const json::value v = parse(text);
    EXPECT_EQ(problem_of(shape::check_block(v)), problem_of(shape::read_block(v))) << text;
    // The value goes second, behind a block that reads well, so the list check has to get past a
    // good element and carry index 1 into the path.
    const json::value list = json::array{json::object{{"id", 1}, {"uuid", "u"}}, v};
    EXPECT_EQ(problem_of(wire::deserializer::check_block_list(list)),
              problem_of(wire::deserializer::read_block_list(list)))
        << text;
  }
  // Pulled pages have a check of their own. {"journal?":1,"name":2} has two bad members, so check
  // and read must also agree on which one comes first.
  for (const char* text :
       {R"({"id":1,"original-name":"A","journal-day":20240101,"file":{"id":9},"alias":[{"id":2}]})",
        R"({"name":"a","journal-day":1.5})", R"({"alias":[{"id":1},{"db/id":"x"}]})",
        R"({"file":[],"properties":{}})", R"({"journal?":1,"name":2})", "[]"}) {
    const json::value v = parse(text);
    EXPECT_EQ(problem_of(shape::check_pulled_page(v)), problem_of(shape::read_pulled_page(v)))
        << text;
  }
  // The loop over blocks hands over lists only, so the refusal of a value that is no list is
  // pinned here, with its text spelled out.
  EXPECT_EQ(problem_of(wire::deserializer::check_block_list(parse("{}"))),
            "answer: expected a list, got an object");
}

// Two spellings of one attribute land in separate fields, so neither overwrites the other: "id":1
// next to "db/id":2 gives id 1 and db_id 2. Choosing between spellings is what id_of and its
// siblings, tested further down, do on the raw JSON.
TEST(Shapes, KeepBothSpellingsOfAnAttribute) {
  auto page = shape::read_pulled_page(parse(
      R"({"id":1,"db/id":2,"name":"a","original-name":"A","journal?":true,"journal":false,)"
      R"("file":{"id":9},"alias":[{"db/id":3}],"properties":{"x":1},"journal-day":20240131})"));
  // Stops the test on a refusal, since the lines after it read through the page.
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->id, 1);
  EXPECT_EQ(page->db_id, 2);
  EXPECT_EQ(page->name, "a");
  // The hyphenated original-name and journal-day fill the fields ending in _attr; originalName and
  // journalDay, in the block's page below, fill the ones without it.
  EXPECT_EQ(page->original_name_attr, "A");
  // The input gives journal? and journal opposite values, so a mix-up of the two fields fails at
  // once.
  EXPECT_EQ(page->journal_q, true);
  EXPECT_EQ(page->journal, false);
  EXPECT_EQ(page->file->id, 9);
  // Has to stop the test on a wrong size, as the next check indexes the first element.
  ASSERT_EQ(page->alias->size(), 1u);
  EXPECT_EQ((*page->alias)[0].db_id, 3);
  EXPECT_TRUE(page->properties);
  // Compared as a floating-point number here, whereas journal_day_of gives a whole number.
  EXPECT_EQ(page->journal_day_attr, 20240131.0);

  // Here uuid stands before id in the input, so fields must be filled by name and not by position.
  auto block = shape::read_block(
      parse(R"({"uuid":"u","id":7,"content":"c","marker":"TODO","left":{"db/id":6},)"
            R"("page":{"id":1,"originalName":"P","journalDay":20240101},"refs":[{"name":"r"}]})"));
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(block->id, 7);
  EXPECT_EQ(block->uuid, "u");
  EXPECT_EQ(block->content, "c");
  EXPECT_EQ(block->marker, "TODO");
  EXPECT_EQ(block->left->db_id, 6);
  // An optional member that was not given stays empty instead of becoming a default object; left,
  // which was given, is filled.
  EXPECT_FALSE(block->parent.has_value());
  EXPECT_FALSE(block->properties);
  EXPECT_EQ(block->page->original_name, "P");
  EXPECT_EQ(block->page->journal_day, 20240101.0);
  EXPECT_EQ((*block->refs)[0].name, "r");
}

// Properties come back as pairs of name and value in input order, which is why the checks go by
// index. Each value is sorted into a kind: text, number, boolean, a list of texts, or Other for
// null and for objects.
TEST(Shapes, EditorPagePropertiesKeepTheirOrderAndKinds) {
  auto page = shape::read_editor_page(
      parse(R"({"id":1,"name":"a","properties":{"tags":["a",1,"b",null],"n":3,"x":null,)"
            R"("s":"t","b":true,"o":{"k":1},"f":2.5}})"));
  ASSERT_TRUE(page.ok());
  const auto& props = page->properties.value();
  // Guards the indexing below; the input has seven properties.
  ASSERT_EQ(props.size(), 7u);
  using PV = shape::PropertyValue;
  EXPECT_EQ(props[0].first, "tags");
  // A list keeps only its strings: ["a",1,"b",null] becomes a and b, and the number and the null
  // are dropped without refusing the page. std::get throws when the value holds another kind, so a
  // wrong kind fails the test as well.
  EXPECT_EQ(std::get<PV::Texts>(props[0].second.kind).texts, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(props[1].first, "n");
  EXPECT_EQ(std::get<PV::Number>(props[1].second.kind).number, 3.0);
  EXPECT_EQ(props[2].first, "x");
  EXPECT_TRUE(std::holds_alternative<PV::Other>(props[2].second.kind));
  EXPECT_EQ(std::get<PV::Text>(props[3].second.kind).text, "t");
  EXPECT_TRUE(std::get<PV::Bool>(props[4].second.kind).value);
  EXPECT_TRUE(std::holds_alternative<PV::Other>(props[5].second.kind));
  // Whole and fractional numbers share one kind: the 3 above is read as 3.0, and 2.5 stays as it
  // is.
  EXPECT_EQ(std::get<PV::Number>(props[6].second.kind).number, 2.5);
}

// A spelling counts only when its value has a usable kind; otherwise the second is tried. With
// {"id":7.5,"db/id":8} the fraction rules out id and the result is 8, whereas 7.0 is whole and
// wins over db/id. An empty originalName gives way to original-name, and if that is empty too, the
// empty text comes back; with no second spelling the result is absent. "journal?":false is usable,
// so it wins over "journal":true.
TEST(AttributeFunctions, TryTheFirstSpellingThenTheSecond) {
  struct Case {
    const char* name;
    std::optional<std::string> input;  // absent: no value at all
    // The original name is written in quotes so that an empty text and no text stay apart; the
    // display name is bare, and empty when no name is found.
    std::string id, original_name, display_name, journal, journal_day;
  };
  // Each column is the function's result written out: a number, a quoted text, true/false, or
  // "-" for absent.
  const Case cases[] = {
      {"absent value", std::nullopt, "-", "-", "", "-", "-"},
      {"not an object", R"("abc")", "-", "-", "", "-", "-"},
      {"empty object", "{}", "-", "-", "", "-", "-"},
      {"id string, db/id number", R"({"id":"5","db/id":7})", "7", "-", "", "-", "-"},
      {"id beyond 2^53", R"({"id":9007199254740993})", "-", "-", "", "-", "-"},
      {"negative id", R"({"id":-3})", "-3", "-", "", "-", "-"},
      {"id as integral float", R"({"id":7.0,"db/id":8})", "7", "-", "", "-", "-"},
      {"id with fraction", R"({"id":7.5,"db/id":8})", "8", "-", "", "-", "-"},
      {"empty originalName, original-name X", R"({"originalName":"","original-name":"X"})", "-",
       "\"X\"", "X", "-", "-"},
      {"both original names empty", R"({"originalName":"","original-name":"","name":"n"})", "-",
       "\"\"", "n", "-", "-"},
      {"empty originalName alone", R"({"originalName":""})", "-", "-", "", "-", "-"},
      {"empty originalName and a name", R"({"originalName":"","name":"abc"})", "-", "-", "abc", "-",
       "-"},
      {"original name wins over name", R"({"originalName":"Abc","name":"abc"})", "-", "\"Abc\"",
       "Abc", "-", "-"},
      {"empty name", R"({"name":""})", "-", "-", "", "-", "-"},
      {"journal? string, journal true", R"({"journal?":"yes","journal":true})", "-", "-", "",
       "true", "-"},
      {"journal? false wins", R"({"journal?":false,"journal":true})", "-", "-", "", "false", "-"},
      {"journalDay then journal-day", R"({"journalDay":"x","journal-day":20240131.0})", "-", "-",
       "", "-", "20240131"},
      {"journalDay first", R"({"journalDay":20240101,"journal-day":20240131})", "-", "-", "", "-",
       "20240101"},
  };
  const auto number = [](std::optional<std::int64_t> n) {
    return n ? std::to_string(*n) : std::string("-");
  };
  testing::for_each_case(cases, [&](const Case& c) {
    const std::optional<json::value> value =
        c.input ? std::optional(parse(*c.input)) : std::nullopt;
    // Null stands for no value at all, a case apart from JSON that isn't an object. The pointer
    // leads into value, which therefore has to outlive the calls below.
    const json::value* v = value ? &*value : nullptr;
    EXPECT_EQ(number(id_of(v)), c.id);
    const auto original = original_name_of(v);
    EXPECT_EQ(original ? "\"" + std::string(*original) + "\"" : "-", c.original_name);
    // The display name goes from the original name to name to the empty text:
    // {"originalName":"","name":"abc"} shows abc.
    EXPECT_EQ(page_display_name(v), c.display_name);
    const auto flag = journal_flag(v);
    // The optional is asked before its content, so that a missing flag isn't mixed up with false.
    EXPECT_EQ(flag ? (*flag ? "true" : "false") : "-", c.journal);
    EXPECT_EQ(number(journal_day_of(v)), c.journal_day);
  });
}

}  // namespace
}  // namespace quillmap::entity
