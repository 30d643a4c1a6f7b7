/*
 * Feeds hand-written JSON answers to the row readers and compares what comes back with one
 * expected string. The tests for lists of rows send each parsed answer through a reader and then
 * through outcome, which turns rows, a missing answer and a shape error into the same kind of
 * text. Absent optional values print as a dash, so they stay apart from empty text. The error
 * cases fix the method name, the path into the answer and the wording of the problem, so a changed
 * message in a reader needs the same change here.
 */
#include "resolve/wire.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/table.hpp"

namespace quillmap::resolve::wire {
namespace {

// The result is unwrapped without a check, so this is only for text known to be valid JSON.
json::value parse(const std::string& text) {
  return json::parse(text, 64).value();
}

// An id of 0 prints as "0", which keeps it apart from no id at all.
std::string shown(const std::optional<std::int64_t>& n) {
  return n ? std::to_string(*n) : "-";
}

// A page row in one line: ids, names, flags and the cell it keeps.
std::string describe(const PageRow& row) {
  // The flags add a word only when set. The kept cell is written last and in full, so members the
  // reader does not use, such as "x":1 below, still show.
  return "id=" + shown(row.id) + " db/id=" + shown(row.db_id) + " name=" + row.name.value_or("-") +
         " original=" + row.original_name.value_or("-") + (row.has_file ? " file" : "") +
         (row.has_alias ? " alias" : "") + " json=" + json::write(row.json);
}

// Unwraps from the outside in: an error first, then a missing answer, then the rows. A null answer
// gives "none" while an empty list gives an empty string, so the two cannot be confused.
template <class Row, class Describe>
std::string outcome(const Result<std::optional<std::vector<Row>>, ShapeError>& read,
                    Describe describe_row) {
  if (!read.ok()) {
    return "error " + read.error().method + " " + read.error().path + ": " + read.error().problem;
  }
  if (!read->has_value()) return "none";
  std::string out;
  // One star opens the result and the other the optional, both checked above.
  for (const Row& row : **read) out += "[" + describe_row(row) + "]";
  return out;
}

struct Case {
  const char* name;
  std::string answer;
  std::string expected;
};

// The alias flag needs at least one entry: [{"id":5}] sets it and [] does not. Pulled names are
// hyphenated, so originalName leaves the field empty but stays in the kept cell.
TEST(PageRow, TakesIdsNamesFileAndDeclaredAliasesFromThePull) {
  const Case cases[] = {
      {"both ids, a file, an alias",
       R"({"id":3,"db/id":4,"name":"tea","original-name":"Tea","file":{"id":9},"alias":[{"id":5}],"x":1})",
       R"(id=3 db/id=4 name=tea original=Tea file alias json={"id":3,"db/id":4,"name":"tea","original-name":"Tea","file":{"id":9},"alias":[{"id":5}],"x":1})"},
      {"an empty alias list declares none", R"({"db/id":4,"alias":[]})",
       R"(id=- db/id=4 name=- original=- json={"db/id":4,"alias":[]})"},
      {"camel case is no pulled name", R"({"originalName":"Tea"})",
       R"(id=- db/id=- name=- original=- json={"originalName":"Tea"})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // The cell is a named local because page_row is given its address along with the page read
    // from it.
    const json::value cell = parse(c.answer);
    EXPECT_EQ(describe(page_row(entity::shape::read_pulled_page(cell).value(), &cell)), c.expected);
  });
  // Without a cell to keep, the row's JSON is null.
  EXPECT_EQ(json::write(page_row({}, nullptr).json), "null");
}

// Two rows without ids count as the same id, but a row with id 7 differs from one with none. When
// both ids are set, id wins over db_id: the answer goes from 7 to 8 below.
TEST(PageRow, EntityIdDisplayNameAndLowerName) {
  PageRow row;
  EXPECT_EQ(row.entity_id(), std::nullopt);
  EXPECT_TRUE(row.same_id(PageRow{}));
  EXPECT_EQ(row.display_name(), "");
  row.db_id = 7;
  row.name = "\u0130stanbul";
  // An empty original name counts as absent for display, so the plain name is shown.
  row.original_name = "";
  EXPECT_EQ(row.entity_id(), 7);
  EXPECT_FALSE(row.same_id(PageRow{}));
  EXPECT_EQ(row.display_name(), "\u0130stanbul");
  // Lowercasing U+0130 gives two code points, i and the combining dot U+0307, so the text can grow
  // and a byte-wise ASCII conversion would not pass.
  EXPECT_EQ(row.lower_name(), "i\u0307stanbul");
  row.id = 8;
  row.original_name = "\u0130STANBUL";
  EXPECT_EQ(row.entity_id(), 8);
  EXPECT_EQ(row.display_name(), "\u0130STANBUL");
}

// A row has a page and, optionally, text on how it matched. One bad row fails the whole answer,
// even after good ones. Cells are read before they are counted: the row with a null name and three
// cells reports the name, not the count.
TEST(ResolverRows, ReadsAPageAndHowItMatched) {
  const auto describe_row = [](const ResolverRow& r) {
    return describe(r.page) + " via=" + r.via.value_or("-");
  };
  const Case cases[] = {
      {"null", "null", "none"},
      {"empty", "[]", ""},
      {"one and two cells", R"([[{"id":1,"name":"a"}],[{"id":2,"name":"b"},"alias"]])",
       R"([id=1 db/id=- name=a original=- json={"id":1,"name":"a"} via=-][id=2 db/id=- name=b original=- json={"id":2,"name":"b"} via=alias])"},
      {"not a list", "{}",
       "error logseq.DB.datascriptQuery answer: expected a list, got an object"},
      {"a row that is no list", "[[{}],3]",
       "error logseq.DB.datascriptQuery answer[1]: expected a row, got a number"},
      {"no cell", "[[]]",
       "error logseq.DB.datascriptQuery answer[0]: the row has fewer cells than this server reads"},
      {"three cells", R"([[{},"name","x"]])",
       "error logseq.DB.datascriptQuery answer[0]: the row has more cells than this server reads"},
      {"a bad page before the cell count", R"([[{"name":null},"name","x"]])",
       "error logseq.DB.datascriptQuery answer[0][0].name: expected a string, got null"},
      {"a null page", R"([[null,"name"]])",
       "error logseq.DB.datascriptQuery answer[0][0]: expected an object, got null"},
      {"how it matched is no text", R"([[{},1]])",
       "error logseq.DB.datascriptQuery answer[0][1]: expected a string, got a number"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    EXPECT_EQ(outcome(resolver_rows(parse(c.answer)), describe_row), c.expected);
  });
}

// Exactly one cell is allowed here, so the two-cell row that resolver_rows takes is an error.
TEST(PageRows, ReadsOnePulledPagePerRowWithItsCell) {
  const Case cases[] = {
      {"null", "null", "none"},
      {"two pages", R"([[{"id":1,"file":{"id":2}}],[{"db/id":3}]])",
       R"([id=1 db/id=- name=- original=- file json={"id":1,"file":{"id":2}}][id=- db/id=3 name=- original=- json={"db/id":3}])"},
      {"two cells", R"([[{},{}]])",
       "error logseq.DB.datascriptQuery answer[0]: the row has more cells than this server reads"},
      {"a bad file", R"([[{"file":3}]])",
       "error logseq.DB.datascriptQuery answer[0][0].file: expected an object, got a number"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(outcome(page_rows(parse(c.answer)), describe), c.expected);
  });
}

// The elements are page objects themselves, not rows of cells, and the name is in camel case. A
// page without one keeps its place as an empty entry, but an explicit null is an error.
TEST(PageNames, ReadsOnlyEachListedPagesOriginalName) {
  const auto describe_name = [](const std::optional<std::string>& name) {
    return name.value_or("-");
  };
  const Case cases[] = {
      {"null", "null", "none"},
      {"names in answer order, other members unread",
       R"([{"originalName":"B","name":7},{"id":"x"},{"originalName":"a"}])", "[B][-][a]"},
      {"not a list", R"("pages")",
       "error logseq.Editor.getAllPages answer: expected a list, got a string"},
      {"an element that is no object", R"([{"originalName":"a"},[]])",
       "error logseq.Editor.getAllPages answer[1]: expected an object, got a list"},
      {"a name that is no text", R"([{"originalName":null}])",
       "error logseq.Editor.getAllPages answer[0].originalName: expected a string, got null"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    // The caller passes the method name, which the reader puts into its error text.
    EXPECT_EQ(outcome(page_names(parse(c.answer), "logseq.Editor.getAllPages"), describe_name),
              c.expected);
  });
}

// Both cells are required. The start may be written as a float if it is whole: 5.0 reads as 5,
// while 5.5 and the string "5" are refused.
TEST(AliasSetRows, ReadsTheStartIdAndAPage) {
  const auto describe_row = [](const AliasRow& r) {
    return std::to_string(r.start) + " " + describe(r.page);
  };
  const Case cases[] = {
      {"null", "null", "none"},
      {"a whole float start", R"([[5.0,{"id":6,"name":"b"}]])",
       R"([5 id=6 db/id=- name=b original=- json={"id":6,"name":"b"}])"},
      {"one cell", "[[5]]",
       "error logseq.DB.datascriptQuery answer[0]: the row has fewer cells than this server reads"},
      {"three cells", "[[5,{},{}]]",
       "error logseq.DB.datascriptQuery answer[0]: the row has more cells than this server reads"},
      {"a start with a fraction", "[[5.5,{}]]",
       "error logseq.DB.datascriptQuery answer[0][0]: expected a whole number, got a number with a "
       "fraction"},
      {"a start that is no number", R"([["5",{}]])",
       "error logseq.DB.datascriptQuery answer[0][0]: expected a whole number, got a string"},
      {"a page that is no object", "[[5,6]]",
       "error logseq.DB.datascriptQuery answer[0][1]: expected an object, got a number"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    EXPECT_EQ(outcome(alias_set_rows(parse(c.answer)), describe_row), c.expected);
  });
}

// Two or three cells are allowed. A null page is accepted here, unlike in resolver_rows, and a
// name that is not text reads as none, but how the row matched must be text.
TEST(LinkTargetRows, ReadsPageHowAndName) {
  const auto describe_row = [](const LinkTargetRow& r) {
    return (r.page ? describe(*r.page) : "no page") + " via=" + r.via +
           " name=" + r.name.value_or("-");
  };
  const Case cases[] = {
      {"null", "null", "none"},
      {"page, how and name", R"([[{"db/id":1,"file":{"db/id":2}},"name","tea"]])",
       R"([id=- db/id=1 name=- original=- file json={"db/id":1,"file":{"db/id":2}} via=name name=tea])"},
      {"a null page keeps its name", R"([[null,"alias","tea"]])", "[no page via=alias name=tea]"},
      {"a name that is no text is none", R"([[{},"alias",3]])",
       "[id=- db/id=- name=- original=- json={} via=alias name=-]"},
      {"no name cell", R"([[{},"name"]])",
       "[id=- db/id=- name=- original=- json={} via=name name=-]"},
      {"one cell", "[[{}]]",
       "error logseq.DB.datascriptQuery answer[0]: the row has fewer cells than this server reads"},
      {"four cells", R"([[{},"name","a","b"]])",
       "error logseq.DB.datascriptQuery answer[0]: the row has more cells than this server reads"},
      {"how is no text", R"([[{},null,"a"]])",
       "error logseq.DB.datascriptQuery answer[0][1]: expected a string, got null"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    EXPECT_EQ(outcome(link_target_rows(parse(c.answer)), describe_row), c.expected);
  });
}

}  // namespace
}  // namespace quillmap::resolve::wire
