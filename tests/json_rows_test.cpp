#include "json_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/table.hpp"

namespace quillmap::json_rows {
namespace {

// The rows the finder reads of a text given whole, each as its span and its cells written out;
// a text is written as it lies between its quotes.
std::vector<std::string> rows_of(std::string_view text) {
  RowFinder finder;
  finder.begin(text);
  std::vector<std::string> rows;
  while (const auto row = finder.next()) {
    std::string described = "<" + std::string(text.substr(row->from, row->to - row->from)) + ">";
    for (const json_stream::Cell& cell : finder.cells()) {
      described += ' ';
      switch (cell.kind) {
        case boost::json::kind::string:
          described += "s:" + std::string(cell.text);
          break;
        case boost::json::kind::int64:
          described += "i:" + std::to_string(cell.int64);
          break;
        case boost::json::kind::bool_:
          described += cell.boolean ? "true" : "false";
          break;
        case boost::json::kind::null:
          described += "null";
          break;
        default:
          described += "?";
      }
    }
    rows.push_back(described);
  }
  return rows;
}

TEST(RowFinder, ReadsAPlainRowBetweenTwoCommasAndLeavesAnyOtherElement) {
  struct Case {
    const char* name;
    std::string element;
    std::string row;  // empty: left for the parser
  };
  const Case cases[] = {
      {"every kind, with white space", " [ 12 ,-3,\"a b\",\t\"über 東京\",true,false , null ]\n",
       "< [ 12 ,-3,\"a b\",\t\"über 東京\",true,false , null ]\n,> i:12 i:-3 s:a b s:über 東京 "
       "true false null"},
      {"an empty list", "[]", "<[],>"},
      {"a long text", "[\"" + std::string(40, 'x') + "\"]",
       "<[\"" + std::string(40, 'x') + "\"],> s:" + std::string(40, 'x')},
      {"eighteen digits", "[-999999999999999999]",
       "<[-999999999999999999],> i:-999999999999999999"},
      {"seventeen digits, then a text", "[12345678901234567,\"a\"]",
       "<[12345678901234567,\"a\"],> i:12345678901234567 s:a"},
      {"seven digits, then eight, then one", "[1234567,-12345678,0]",
       "<[1234567,-12345678,0],> i:1234567 i:-12345678 i:0"},
      {"nineteen digits", "[1234567890123456789]", ""},
      {"a fraction", "[1.5]", ""},
      {"an exponent", "[1e3]", ""},
      {"minus zero", "[-0]", ""},
      {"a leading zero", "[01]", ""},
      {"a minus alone", "[-]", ""},
      {"an escape", R"(["a\"b"])", ""},
      {"a raw control character", "[\"a\tb\"]", ""},
      {"an overlong form", "[\"\xC0\xAF\"]", ""},
      {"a surrogate", "[\"\xED\xA0\x80\"]", ""},
      {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", ""},
      {"a cut sequence", "[\"\xE6\x9D\"]", ""},
      {"a list within", "[1,[2,3]]", ""},
      {"an object within", R"([1,{"a":2,"b":3}])", ""},
      {"a trailing comma", "[1,]", ""},
      {"a misspelt word", "[tru]", ""},
      {"no list", "5", ""},
      {"text after the list", "[1] 2", ""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::vector<std::string> expected =
        c.row.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.row};
    // The elements around it are the parser's: the first has no comma before it, the last none
    // after it. A long last element lets the row be read sixteen bytes at a time, a short one
    // byte by byte near the piece's end.
    EXPECT_EQ(rows_of("[[0]," + c.element + ",[0]]"), expected);
    EXPECT_EQ(rows_of("[[0]," + c.element + ",[{\"pad\":\"" + std::string(32, '.') + "\"}]]"),
              expected);
  });
}

TEST(RowFinder, GivesEachRowItsOwnCellsWhereAnEarlierRowHadOthers) {
  EXPECT_EQ(rows_of(R"([[0],[1,"a",true,7],["b",null,2],[false],[],[-5,"",null],[0]])"),
            (std::vector<std::string>{R"(<[1,"a",true,7],> i:1 s:a true i:7)",
                                      R"(<["b",null,2],> s:b null i:2)", "<[false],> false",
                                      "<[],>", R"(<[-5,"",null],> i:-5 s: null)"}));
}

TEST(RowFinder, FindsTheRowsAfterAnElementLeftForTheParserAndAcrossPieces) {
  const std::string text = R"( [[1],[2,"a,]"],[{"b":[3,4]},"[,"],[5],[6]] )";
  EXPECT_EQ(rows_of(text), (std::vector<std::string>{R"(<[2,"a,]"],> i:2 s:a,])", "<[5],> i:5"}));
  // A row cut between pieces is left; seeking on from it finds the rows after it.
  RowFinder finder;
  const std::string_view whole = text;
  const std::size_t cut = whole.find("[5]") + 1;
  finder.begin(whole.substr(0, cut));
  ASSERT_TRUE(finder.next().has_value());
  EXPECT_FALSE(finder.next().has_value());
  finder.begin(whole.substr(cut));
  EXPECT_FALSE(finder.next().has_value());  // [6] is the last: no comma follows it
  EXPECT_TRUE(rows_of(R"({"a":[1],"b":[2],"c":[3]})").empty());
  EXPECT_TRUE(rows_of("[1,2,3] ,[4],[5],").empty());
}

// Reads rows of one id and one name, as a sink reading its rows from their text would; an id only
// as ids are written, of at most 15 digits and no sign.
class IdNameRows final : public ShapedRows {
 public:
  const char* read(const char* p, const char* end) override {
    CellReader cells(p, end);
    if (!(cells.take('[') && cells.natural(id) && cells.take(',') && cells.text(name) &&
          cells.take(']'))) {
      return nullptr;
    }
    return cells.at();
  }
  std::int64_t id = 0;
  std::string_view name;
};

TEST(RowFinder, GivesTheRowsOfAShapeToTheirReaderAndReadsAnyOtherIntoCells) {
  const std::string text =
      R"([[0,"x"],[1,"a"],[2, "b"],[3,"c",4],[-5,"über"] ,[60,"d"],[7,"e\"f"],[8,"g"],[012,"m"],)"
      R"([-0,"n"],[-6,"i"],[0,"j"],[123456789012345,"k"],[1234567890123456,"l"],[-7,"p"],)"
      R"([5,"o"],[9,"h"]])";
  IdNameRows shaped;
  RowFinder finder;
  finder.begin(text);
  std::vector<std::string> rows;
  while (const auto row = finder.next(&shaped)) {
    std::string described = std::string(text.substr(row->from, row->to - row->from));
    if (row->shaped) {
      described += " shaped " + std::to_string(shaped.id) + " " + std::string(shaped.name);
    } else {
      described += " cells " + std::to_string(finder.cells().size());
    }
    rows.push_back(described);
  }
  // The first element and the last are the parser's, and so is a row holding an escape.
  // A signed id or one of 16 digits is read into cells; one with a leading zero, or -0, is left
  // for the parser, as any reading refuses it. The last rows lie within sixteen bytes of the end.
  EXPECT_EQ(rows, (std::vector<std::string>{R"([1,"a"], shaped 1 a)", R"([2, "b"], cells 2)",
                                            R"([3,"c",4], cells 3)", R"([-5,"über"] , cells 2)",
                                            R"([60,"d"], shaped 60 d)", R"([8,"g"], shaped 8 g)",
                                            R"([-6,"i"], cells 2)", R"([0,"j"], shaped 0 j)",
                                            R"([123456789012345,"k"], shaped 123456789012345 k)",
                                            R"([1234567890123456,"l"], cells 2)",
                                            R"([-7,"p"], cells 2)", R"([5,"o"], shaped 5 o)"}));
}

}  // namespace
}  // namespace quillmap::json_rows
