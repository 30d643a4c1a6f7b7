#include "wire/answers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/answer_pieces.hpp"
#include "support/table.hpp"

namespace quillmap::wire {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 127).value();
}

std::string describe(const ShapeError& e) {
  return e.method + " " + e.path + ": " + e.problem;
}

// A reader's outcome as one text: "nothing" for a null answer, the values it gave written as
// JSON (an empty entry as "-") and joined by blanks, or the error described.
std::string written(const json::value& v) {
  return json::write(v);
}
std::string written(const std::optional<json::value>& v) {
  return v ? json::write(*v) : "-";
}
std::string written(const entity::shape::PulledPage& p) {
  return p.name.value_or("(no name)");
}
std::string written(bool b) {
  return b ? "true" : "false";
}
template <class T>
std::string written(const std::optional<std::vector<T>>& items) {
  if (!items) return "nothing";
  std::string out = "[";
  for (const T& item : *items) out += (out.size() > 1 ? " " : "") + written(item);
  return out + "]";
}
template <class T>
std::string outcome(const Result<T, ShapeError>& r) {
  return r.ok() ? written(r.value()) : describe(r.error());
}

TEST(AnswerReaders, ReadOrRefuseWholeAnswers) {
  using Read = std::function<std::string(const json::value&)>;
  const Read pages = [](const json::value& a) { return outcome(rows_of_pulled_pages(a)); };
  const Read blocks = [](const json::value& a) { return outcome(rows_of_blocks(a)); };
  const Read pulled = [](const json::value& a) { return outcome(pulled_page_rows(a)); };
  const Read tree = [](const json::value& a) {
    return outcome(page_blocks_tree("logseq.Editor.getPageBlocksTree", a));
  };
  const Read object = [](const json::value& a) {
    return outcome(object_or_null("logseq.App.getCurrentGraph", a));
  };
  const Read block = [](const json::value& a) {
    auto r = optional_block("logseq.Editor.getBlock", a);
    if (!r.ok()) return describe(r.error());
    return r.value() ? r.value()->uuid : std::string("nothing");
  };
  struct Case {
    const char* name;
    Read read;
    std::string answer;
    std::string expected;
  };
  const std::string q = "logseq.DB.datascriptQuery ";
  const Case cases[] = {
      {"pages of null", pages, "null", "nothing"},
      {"pages of an object", pages, "{}", q + "answer: expected a list, got an object"},
      {"pages of an empty list", pages, "[]", "[]"},
      {"pages in row order", pages, R"([[{"name":"b"}],[{"name":"a"}]])", "[b a]"},
      {"empty row", pages, "[[]]", q + "answer[0]: the row has fewer cells than this server reads"},
      {"row with a page and 5", pages, R"([[{"name":"a"},5]])",
       q + "answer[0]: the row has more cells than this server reads"},
      {"bad first cell before the count", pages, "[[5,6]]",
       q + "answer[0][0]: expected an object, got a number"},
      {"row that is a number", pages, R"([[{}],[{}],3])",
       q + "answer[2]: expected a row, got a number"},
      {"null row", pages, "[null]", q + "answer[0]: expected a row, got null"},
      {"null cell of a page row", pages, "[[null]]",
       q + "answer[0][0]: expected an object, got null"},
      {"deep path", pages, R"([[{}],[{}],[{}],[{"alias":[{"id":1},{"id":"x"}]}]])",
       q + "answer[3][0].alias[1].id: expected a whole number, got a string"},
      {"block rows with a null cell", blocks, R"([[null],[{"id":1,"uuid":"u","x":[1]}]])",
       R"([- {"id":1,"uuid":"u","x":[1]}])"},
      {"block row without uuid", blocks, R"([[{"id":1}]])",
       q + "answer[0][0].uuid: required, but missing"},
      {"block rows of a string", blocks, R"("x")", q + "answer: expected a list, got a string"},
      {"pulled page rows", pulled, R"([[{"db/id":1}],[null]])", R"([{"db/id":1} -])"},
      {"pulled page rows with a bad name", pulled, R"([[{"name":1}]])",
       q + "answer[0][0].name: expected a string, got a number"},
      {"tree of null", tree, "null", "nothing"},
      {"tree elements are kept whole", tree, R"([{"id":1,"uuid":"u","children":[{"x":1}]}])",
       R"([{"id":1,"uuid":"u","children":[{"x":1}]}])"},
      {"tree element without uuid", tree,
       R"([{"id":1,"uuid":"a"},{"id":2,"uuid":"b"},{"id":3,"uuid":"c"},{"id":4,"uuid":"d"},)"
       R"({"id":5}])",
       "logseq.Editor.getPageBlocksTree answer[4].uuid: required, but missing"},
      {"tree of an object", tree, "{}",
       "logseq.Editor.getPageBlocksTree answer: expected a list, got an object"},
      {"object of null", object, "null", "false"},
      {"object of an object", object, R"({"name":"g"})", "true"},
      {"object of a list", object, "[]",
       "logseq.App.getCurrentGraph answer: expected an object, got a list"},
      {"object of a string", object, R"("g")",
       "logseq.App.getCurrentGraph answer: expected an object, got a string"},
      {"block of null", block, "null", "nothing"},
      {"block", block, R"({"id":1,"uuid":"u"})", "u"},
      {"block without uuid", block, R"({"id":1})",
       "logseq.Editor.getBlock answer.uuid: required, but missing"},
      {"block with null content", block, R"({"id":1,"uuid":"u","content":null})",
       "logseq.Editor.getBlock answer.content: expected a string, got null"},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(c.read(parse(c.answer)), c.expected); });
}

TEST(AnswerReaders, GiveTheSameFromAnAnswerTheCallerGivesUp) {
  const std::string rows = R"([[null],[{"id":1,"uuid":"u","page":{"name":"p"}}]])";
  EXPECT_EQ(outcome(rows_of_blocks(parse(rows))), R"([- {"id":1,"uuid":"u","page":{"name":"p"}}])");
  EXPECT_EQ(outcome(pulled_page_rows(parse(R"([[{"name":"p"}],[null]])"))), R"([{"name":"p"} -])");
  EXPECT_EQ(outcome(page_blocks_tree("m", parse(R"([{"id":1,"uuid":"u","children":[]}])"))),
            R"([{"id":1,"uuid":"u","children":[]}])");
  EXPECT_EQ(outcome(rows_of_blocks(parse(R"([[null],[{"id":1}]])"))),
            "logseq.DB.datascriptQuery answer[1][0].uuid: required, but missing");
  EXPECT_EQ(outcome(page_blocks_tree("m", parse("null"))), "nothing");
}

TEST(FirstCells, YieldsTheFirstCellOfNonEmptyRows) {
  const json::value rows = parse(R"([[1,2],[],3,["x"],null,[{"a":1}]])");
  std::vector<std::string> cells;
  for (const json::value& cell : first_cells(rows.get_array())) cells.push_back(json::write(cell));
  EXPECT_EQ(cells, (std::vector<std::string>{"1", "\"x\"", "{\"a\":1}"}));
}

TEST(WholeNumber, AcceptsWhatTheReaderAccepts) {
  struct Case {
    const char* name;
    std::string value;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"2^53", "9007199254740992", 9007199254740992},
      {"-2^53", "-9007199254740992", -9007199254740992},
      {"2^53 + 1", "9007199254740993", std::nullopt},
      {"integral float", "12.0", 12},
      {"fraction", "12.5", std::nullopt},
      {"huge float", "1e300", std::nullopt},
      {"string", "\"12\"", std::nullopt},
      {"null", "null", std::nullopt},
  };
  testing::for_each_case(
      cases, [](const Case& c) { EXPECT_EQ(whole_number(parse(c.value)), c.expected); });
}

// The bodies a streaming reader must read as its twin reads the whole answer: the recorded
// answers of the fuzz seeds, each also cut short and followed by junk, and hostile ones.
std::vector<std::string> bodies_for_pieces() {
  std::vector<std::string> recorded;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(QUILLMAP_SOURCE_DIR) / "fuzz/corpus/answers")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) recorded.push_back(text.substr(1));  // the first byte picks the reader
  }
  std::vector<std::string> bodies;
  for (const std::string& body : recorded) {
    bodies.push_back(body);
    bodies.push_back(body.substr(0, body.size() / 2));
    bodies.push_back(body.substr(0, body.size() - 1));
    bodies.push_back(body + " \n");
    bodies.push_back(body + " x");
  }
  const std::string huge(200000, 'a');
  const std::vector<std::string> hostile{
      "null", "[]", " [ ] ", "{}", "\"text\"", "12", "1e400", "", "[", "{\"error\":\"boom\"}",
      "{\"error\":null,\"x\":[1]}",
      std::string(client::kMaxAnswerDepth, '[') + std::string(client::kMaxAnswerDepth, ']'),
      std::string(client::kMaxAnswerDepth + 1, '[') + std::string(client::kMaxAnswerDepth + 1, ']'),
      "[{\"id\":1,\"name\":\"a\",\"properties\":{\"x\":" + std::string(120, '[') +
          std::string(120, ']') + "}}]",
      "[{\"id\":1,\"name\":\"" + huge + "\",\"uuid\":\"u\"}]",
      "[{\"" + huge + "\":1,\"id\":2,\"name\":\"n\",\"uuid\":\"u\"}]",
      R"([{"id":1,"name":"\ud83d","uuid":"\ude00"},{"id":2,"name":"\ud83d\ude00","uuid":"u"}])",
      R"([{"id":9007199254740992,"name":"a","uuid":"u"},{"id":9007199254740993,"name":"b"}])",
      R"([{"id":-9223372036854775809,"name":"a"}])", R"([{"id":18446744073709551616,"name":"a"}])",
      R"([{"id":1.5,"name":"a"}])", R"([{"id":"x","name":"a","id":1,"uuid":"u"}])",
      R"([{"id":1,"name":"a","uuid":"u","id":"x"}])", R"([{"id":"x"},{)",
      R"([[{"id":1,"uuid":5}],[7]])", R"([[{"id":1,"uuid":5}],[null],[{"id":"x"}]])",
      R"([[{"id":1,"uuid":"u","content":"c"}],[null],[{"id":2,"uuid":"v"}]])",
      R"([[{"id":1,"uuid":"u"},1],[null,[]],[{"id":2},[{"id":3,"uuid":"w"}]]])",
      R"([[1,2,"a","A",false,"outbound",3],[1,2,"a","A",true,"inbound",3,[1,2,"s"]]])",
      R"([[1,2,"a","A",false,"sideways",3]])", R"([1,[],{},null,"s",2.5])",
      // Pages whose members come in any order, given twice (the first place and the last value
      // count), of the wrong kind, missing, or holding lists and objects; several wrong members
      // in a page, in another order than the record declares them; numbers written otherwise
      // than as small integers; escaped keys and texts; elements that are no object.
      R"([{"name":"b","id":2,"originalName":"B","journal?":false},{"journal":true,"id":3,)"
      R"("name":"j"},{"x":{"name":5},"id":4,"name":"c","alias":[{"id":5},{"db/id":6},{}],)"
      R"("file":{"id":7},"properties":{"a":1,"b":["x",2],"c":null,"d":{}},"y":[{"id":"z"}]}])",
      R"([{"id":1,"name":5,"id":"x"}])", R"([{"name":5,"id":"x","name":"a"}])",
      R"([{"id":1,"name":"a","name":7,"originalName":3}])",
      R"([{"name":"a","name":"b","id":1,"originalName":"A","originalName":"C"}])",
      R"([{"properties":1,"id":2,"name":"n","properties":{"k":"v"}}])",
      R"([{"properties":{"k":"v"},"id":2,"name":"n","properties":[1]}])",
      R"([{"alias":[{"id":"x"}],"id":2,"name":"n","alias":[{"id":3}],"alias":null}])",
      R"([{"originalName":1,"id":"x"}])", R"([{"journal":1,"name":2}])",
      R"([{"id":1.0,"name":"a"},{"id":-0,"name":"b"},{"id":1e2,"name":"c"},)"
      R"({"id":9007199254740992,"name":"d"},{"id":-9007199254740992,"name":"e"},)"
      R"({"journalDay":20240101.5,"id":5,"name":"f","journal?":true},{"id":6,"name":"g",)"
      R"("journalDay":-0,"file":{"db/id":1.0}}])",
      R"([{"id":-9007199254740993,"name":"a"}])", R"([{"id":18446744073709551615,"name":"a"}])",
      R"([{"id":1,"name":"a","journalDay":1e400}])", R"([{"id":true,"name":"a"}])",
      R"([{"id":[1],"name":"a"}])", R"([{"id":1,"name":null}])", R"([{"id":1,"name":{}}])",
      R"([{"id":1,"name":"a","journal?":"yes"}])", R"([{"id":1,"name":"a","file":3}])",
      R"([{"id":1,"name":"a","alias":{"id":1}}])", R"([{"id":1,"name":"a","file":{"id":"x"}}])",
      R"([{"id":1,"name":"a","properties":"p"}])", R"([{"name":"a"}])", R"([{"id":1}])", R"([{}])",
      R"([{"x":1}])", R"([{"id":1,"name":"a"},true])", R"([[{"id":1,"name":"a"}]])",
      R"([{"id":1,"n\u0061me":"\u00e9\ud83d\ude00\"\\","originalName":"\ud800x"},)"
      R"({"\u0069d":2,"name":"a\/b","originalName":""}])",
      R"([{"id":1,"name":"a"},{"id":"x","name":)",
      // Link rows whose numbers are written otherwise than as small integers.
      R"([[1.0,2,"a","A",false,"outbound",3e0],[4,5,"b","B",true,"degree",18446744073709551615]])",
      R"([[1,2,"a","A",false,"inbound",-0],[1,9007199254740993,"b","B",false,"outbound",1]])",
      // Link rows written plainly beside rows spaced or escaped, and rows that are no link rows
      // though they begin as one.
      R"([[1,2,"a","A",false,"inbound",3],[4,5,"b","B",true,"degree",6],[7,8,"über 東京 and )"
      R"(more words","Ü",false,"outbound",12345678],[-9,10,"c","C",false,"inbound" ,1],[1,2,)"
      R"("a\"b","A",false,"outbound",3],[1,2,"a","A",false,"in\u0062ound",1] ,[1,2,"","",true,)"
      R"("degree",0],[11,12,"d","D",false,"inbound",1]])",
      R"([[1,2,"a","A",false,"inbound",3],[1,2,"a","A",false,"inboundx",3],[1,2,"a","A",false,)"
      R"("inbound",3]])",
      R"([[1,2,"a","A",false,"inbound",3],[1,2,"a","A",false,"degre",3]])",
      R"([[1,2,"a","A",false,"inbound",3],[1,2,"a","A",null,"inbound",3],[1,2,"a","A",false]])",
      R"([[1,2,"a","A",false,"inbound",3],[1,2,"a","A",false,"inbound",3,4],[5]])",
      R"([[1,2,"a","A",false,"inbound",3],[1,2,"a","A",false,"inbound",01]])",
      // Runs of rows broken by rows whose numbers are signed, longer than ids are, or beyond the
      // bound.
      R"([[1,2,"a","A",false,"inbound",3],[4,5,"b","B",true,"degree",6],[7,8,"c","C",false,)"
      R"("outbound",9],[-9,10,"c","C",false,"inbound",1],[123456789012345,2,"d","D",true,)"
      R"("degree",1],[11,12,"e","E",false,"inbound",13],[1234567890123456,2,"f","F",false,)"
      R"("outbound",1],[14,-15,"g","G",false,"inbound",-16],[17,18,"h","H",false,"inbound",0],)"
      R"([19,20,"i","I",false,"inbound",21]])",
      R"([[1,2,"a","A",false,"inbound",3],[4,5,"b","B",true,"degree",6],[7,8,"c","C",false,)"
      R"("outbound",9007199254740993],[10,11,"d","D",false,"inbound",12]])",
      // Runs of rows from one source: sources that only begin alike, one of eight digits, one
      // cut short, signed or with a leading zero; counts of one and two digits, with a leading
      // zero, or spaced; type cells that begin as one does.
      R"([[6129,2,"a","A",false,"inbound",0],[6129,3,"b","B",true,"degree",10],[61290,4,"c",)"
      R"("C",false,"outbound",99],[6129,5,"d","D",false,"inbound",05],[612,6,"e","E",false,)"
      R"("inbound",7 ],[6129,7,"f","F",false,"outbound",100],[1234567,8,"g","G",false,"inbound",)"
      R"(1],[1234567,9,"h","H",false,"degree",2],[12345678,10,"i","I",false,"inbound",3],)"
      R"([1234567,11,"j","J",false,"inbound",4],[-1234567,12,"k","K",false,"inbound",5],)"
      R"([01234567,13,"l","L",false,"inbound",6],[1234567,14,"m","M",false,"in",7],)"
      R"([1234567,15,"n","N",false,"degreee",8],[1234567,16,"o","O",false,"out",9],)"
      R"([1234567,17,"p","P",false,"outbound",1]])",
      R"([[6129,2,"a","A",false,"inbound",1],[6129,2,"a","A",false,"inbound",1],[6129)",
      R"([[6129,2,"a","A",false,"inbound",1],[6129,2,"a","A",false,"inbound",1)",
      // Blocks whose texts as read are not all as the writer writes them: escapes it makes and
      // ones it does not, white space, floats, "-0", a number beyond int64, repeated keys among
      // the members a reader builds and among those it does not.
      R"([[{"id":1,"uuid":"u","content":"a\nb\"c\\d\/e\u0041\u001f\u00e9\t"}],)"
      R"([{"id":2,"uuid":"v","content":"x","format":-0,"n":[1.0,2.5e3,-7,0,12345678901234567890]}],)"
      R"([ {"id":3, "uuid":"w","content":"spaced"} ],[{"id":4,"uuid":"x","p":{"a":1,"a":[2]}}],)"
      R"([{"id":5,"uuid":"y","uuid":"z","content":"c","k\"ey":{"\u0062":"\ud83d\ude00"}}],)"
      R"([{"id":8,"uuid":"f","format":"a","content":"c","format":"b"}],)"
      R"([{"id":6,"uuid":"l","content":"a text longer than thirty-two bytes, with ünïcödé",)"
      R"("t":true,"f":false,"n":null,"e":[],"o":{},"r":[{"id":7}],"m":-9007199254740993}]])",
      // Keys that camelize, alike or not, repeated or not, and the members whose keys or texts
      // camelize too.
      R"([[{"id":1,"uuid":"u","a-b":1,"aB":2,"a-b":3,"path-refs":[{"a-b":1}],"children":[]}],)"
      R"([{"id":2,"uuid":"v","properties":{"x-y":1,"xY":2},"properties-order":["x-y",1]}],)"
      R"([{"id":3,"uuid":"w","page":{"original-name":"P","journal-day":1},"level":1}]])",
      R"([[{"id":1,"uuid":"u","a\u002db":1,"aB":2,"aB":3,"page":{"id":"x"}}]])",
      // Blocks with children whose texts as read are not all as the writer writes them, given
      // twice, or not a list; and blocks that are not.
      R"({"id":1,"uuid":"u","children":[{"id":2,"uuid":"v","c":"a\/b","children":[[1.0]]}, 3,)"
      R"({"id":4,"uuid":"w","k":1,"k":2}],"x":[{"y":-0}]})",
      R"({"id":1,"uuid":"u","children":[{"id":2}],"children":[{"id":3,"uuid":"v"}]})",
      R"({"id":1,"uuid":"u","children":[{"id":2}],"childr\u0065n":{"a":[[1]]}})",
      R"({"id":1,"uuid":"u","children":[{"id":2,"uuid":"v"}],"children":[]})",
      R"({"id":1,"uuid":5,"children":[{"id":2}]})", R"({"uuid":"u","children":[]})",
      // Block trees whose later blocks are counted as read: children of any kind, given twice or
      // under an escaped key, a "children" that is no block's, and blocks refused.
      R"([{"id":1,"uuid":"a"},{"id":2,"uuid":"b","children":[{"id":3,"uuid":"c","children":)"
      R"([{"id":4},5,[6,{"children":[1]}]]},"x"],"properties":{"children":[1,2]}},)"
      R"({"id":7,"uuid":"d","children":{"a":[1]}},{"id":8,"uuid":"e","children":[1],)"
      R"("children":[{"id":9,"children":[2,3]}]},{"id":10,"uuid":"f","children":[1,2]},)"
      R"({"id":11,"uuid":"g","children":[{"id":12,"children":[]}],"children":[3]}])",
      R"([{"id":1,"uuid":"a"},{"id":"x","uuid":"b","children":[1]}])",
      R"([{"id":1,"uuid":"a"},{"uuid":"b","refs":[{"id":"r"}]}])", R"([{"id":1,"uuid":"a"},3])",
      R"([{"id":1,"uuid":"a"},[1,{"x":[2],"id":3},"s",[{"uuid":4}]]])",
      // Later blocks between others read as plain texts, checked by the members kept of them,
      // and ones that are not plain or not JSON at all.
      R"([{"id":1,"uuid":"a"},{"id":2,"uuid":"b","children":[{"id":3,"uuid":"c","page":{"id":4},)"
      R"("refs":[{"id":5}],"properties":{"a":[1,"x\"y"]}}],"marker":null},{"id":6,"uuid":"d",)"
      R"("content":"x\u0041","page":{"id":7}},{"id":8,"uuid":"e","content":"\/"},)"
      R"({"id":9,"uuid":"f","refs":[{"id":"r"}]},{"id":10}])",
      R"([{"id":1,"uuid":"a"},{"id":2,"uuid":"b","n":01},{"id":3,"uuid":"c"}])",
      R"([{"id":1,"uuid":"a"},{"id":2,"uuid":"b","t":tru},{"id":3,"uuid":"c"}])",
      "[{\"id\":1,\"uuid\":\"a\"},{\"id\":2,\"uuid\":\"b\",\"c\":\"t\x01\"},{\"id\":3}]",
      R"({"id":1,"uuid":"u","children":[{"id":2},{"id":3,"children":[{"id":4},5]},{"id":6,"n":01},)"
      R"({"id":7}]})",
      R"({"id":1,"uuid":"u","children":[{"id":2},{"id":3,"children":[{"id":4},5]},{"id":6},)"
      R"({"id":7,"k":[1],"k":2},{"id":8,"f":1.5},{"id":9}]})",
      // Blocks and children built from their texts, one giving a key twice deep within it, and
      // ones that turn out not to be plain only after much of them was built: a float, "-0"
      // within a child, an escape of a code point, a number beyond int64, "\/".
      R"({"id":1,"uuid":"u","children":[{"id":2,"uuid":"a"},{"id":3,"p":{"a":{"k":1,"k":[2]}},)"
      R"("uuid":"b"},{"id":4,"children":[{"id":5,"page":{"id":9},"x":-0}]},{"id":6,"s":"x\u0041"},)"
      R"({"id":7,"n":12345678901234567890},{"id":8,"c":"a\/b"},{"id":9,"uuid":"c"}]})",
      R"([{"id":1,"uuid":"a"},{"id":2,"uuid":"b","p":{"k":1,"k":{"x":[2]}}},{"id":3,"uuid":"c",)"
      R"("children":[{"id":4,"uuid":"d","f":2.5}]},{"id":5,"uuid":"e","m":-0},{"id":6,"uuid":"f"}])"};
  bodies.insert(bodies.end(), hostile.begin(), hostile.end());
  // Linked references between others: a row that passes, one whose page or first block's page
  // names the group, one that fails, or one not written plainly.
  const std::string_view kLinkedRow =
      R"([{"id":5,"journal?":false,"name":"p \"q\"","originalName":"P"},[{"id":9,"uuid":"u",)"
      R"("left":{"id":8},"refs":[{"id":6},{"id":7,"name":"r"}],"content":"a\nb","pathRefs":[],)"
      R"("parent":{"id":5},"page":{"id":5,"name":"p"},"properties":{"k":[1]},"marker":"NOW"}]])";
  const std::string_view kLinkedRows[] = {
      R"([null,[{"id":1,"uuid":"a","page":{"id":2,"name":"n"}},{"id":3,"uuid":"b","page":null},)"
      R"({"id":4,"uuid":"c","page":{"id":2}},{"id":5,"uuid":"d","page":{"name":"m"}}]])",
      R"([{"id":2},[{"id":1,"uuid":"a","page":{"id":3,"name":"first"}}]])",
      R"([{"name":null,"db/id":4},[{"id":1,"uuid":"a","page":{"id":3,"name":"x\ty"}}]])",
      R"([{},[{"id":1,"uuid":"a","page":{"name":7,"id":-2}}]])",
      R"([{"id":2,"name":"e"},[]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a"}],3])",
      R"([{"id":2,"name":"e"}])",
      R"([{"id":2,"name":"e"},{"id":1}])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a"},7]])",
      R"([{"id":2,"name":"e"},[{"id":9007199254740993,"uuid":"a"}]])",
      R"([{"id":9007199254740993,"name":"e"},[{"id":1,"uuid":"a"}]])",
      R"([{"id":2,"name":"e","journalDay":1.5},[{"id":1,"uuid":"a"}]])",
      R"([{"id":2,"name":"e","journal":null},[{"id":1,"uuid":"a"}]])",
      R"([{"id":2,"name":"e","properties":null},[{"id":1,"uuid":"a","properties":[]}]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a","refs":[{"id":3},{"id":"x"}]}]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a","refs":{"id":3}}]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a","parent":null,"left":{"db/id":4}}]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a","parent":{"id":true}}]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a","page":{"id":2,"journal?":1}}]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a","content":7}]])",
      R"([{"id":2,"name":"e"},[{"uuid":"a"}]])",
      R"([{"id":2,"name":"e"},[{"id":1,"uuid":"a","id":3}]])",
      R"([{"id":2,"name":"e","name":"f"},[{"id":1,"uuid":"a"}]])",
      R"([{"id":2,"name":"e\u0041"},[{"id":1,"uuid":"a"}]])",
      R"([{"id":2,"name":"e"},[{"id":-0,"uuid":"a"}]])",
      R"([ {"id":2,"name":"e"},[{"id":1,"uuid":"a"}]])",
      R"([{"id":2,"name":"e","journalDay":20240101},[{"id":1,"uuid":"a","marker":null}]])",
      "7",
      "null",
  };
  for (const std::string_view row : kLinkedRows) {
    bodies.push_back("[" + std::string(kLinkedRow) + "," + std::string(row) + "," +
                     std::string(kLinkedRow) + "," + std::string(row) + "]");
  }
  // Block search rows, each between others: a hit, a row that holds no hit, and one that fails or
  // is not written plainly.
  const std::string_view kHitRow =
      R"([{"id":1,"uuid":"a","content":"c","page":{"id":2,"name":"p"}}])";
  const std::string_view kHitRows[] = {
      "[null]",
      R"([{"properties-text-values":{"status":"active"},"id":3,"uuid":"b","properties":)"
      R"({"status":"active"},"properties-order":["status"],"content":"status:: active",)"
      R"("page":{"id":4,"name":"n","original-name":"N"}}])",
      R"([{"id":5,"uuid":"c","marker":"TODO","content":"x","refs":[{"id":6}],)"
      R"("resolvedContent":"y","ancestors":[{"id":7}],"children":[{"id":8,"uuid":"d"}],)"
      R"("childrenTruncated":true,"format":"markdown","resolvedRefs":[]}])",
      R"([{"id":9,"uuid":"e"}])",
      R"([{"id":10,"uuid":"f","content":7}])",
      R"([{"id":9007199254740992,"uuid":"g","content":"c"}])",
      R"([{"id":-9007199254740992,"uuid":"g","content":"c"}])",
      R"([{"id":999999999999999,"uuid":"g","content":"c"}])",
      R"([{"id":9007199254740993,"uuid":"g","content":"c"}])",
      R"([{"id":-9007199254740993,"content":"c"}])",
      R"([{"id":"x","uuid":"h","content":"c"}])",
      R"([{"uuid":"h","content":"c"}])",
      R"([{"id":11,"content":"c"}])",
      R"([{"id":12,"uuid":"i","content":"c","page":{"name":"p"}}])",
      R"([{"id":13,"uuid":"j","content":"c","page":5}])",
      R"([{"id":14,"uuid":"k","con\"tent":"q","uu\\id":"r","content":"s"}])",
      R"([{"id":15,"uuid":"l","content":"c"},2])",
      "[]",
      R"({"id":16})",
      R"([{"id":17,"uuid":"m","content":"a\u0041"}])",
      R"([{"id":18,"uuid":"n","content":"c","x":1.5}])",
  };
  for (const std::string_view row : kHitRows) {
    bodies.push_back("[" + std::string(kHitRow) + "," + std::string(row) + "," +
                     std::string(kHitRow) + "," + std::string(row) + "]");
  }
  // Block rows built from their plain texts, each between others: rows whose keys camelCase
  // alike, or like the members every node is given, in either order; keys and texts with
  // escapes; and rows the shape check refuses.
  const std::string_view kBlockRow =
      R"([{"id":1,"uuid":"a","left":{"id":2},"refs":[{"id":3,"journal?":false,"name":"n",)"
      R"("original-name":"N"}],"format":"markdown","content":"[[N]] c","path-refs":[{"id":3}],)"
      R"("parent":{"id":2},"page":{"id":4}}])";
  const std::string_view kBlockRows[] = {
      R"([{"id":5,"uuid":"b","path-refs":[{"id":1}],"pathRefs":[{"id":2}]}])",
      R"([{"id":5,"uuid":"b","pathRefs":[{"id":1}],"path-refs":[{"id":2}],"x-y":1}])",
      R"([{"id":5,"uuid":"b","children":[{"id":6}],"level":2}])",
      R"([{"level":1,"id":5,"uuid":"b","children":null,"level":3}])",
      R"([{"id":5,"uuid":"b","pa"th-refs":[],"path-r\efs":{"a-b":1},"x	y":"
"}])",
      R"([{"id":5,"uuid":"b","properties":{"a-b":1},"properties-order":["a-b"]}])",
      R"([{"id":5,"uuid":"b","page":{"id":6,"original-name":"x","journal-day":20240101}}])",
      R"([{"id":5,"uuid":"b","id":6,"path-refs":1,"path-refs":2}])",
      R"([{"id":5,"uuid":"b","content":"A"}])",
      R"([{"id":5,"uuid":"b","refs":[{"id":6,"journal?":"no"}]}])",
      R"([{"id":5,"uuid":7}])",
      R"([{"id":123456789012345678,"uuid":"b"}])",
      R"([{"id":5,"uuid":"b","left":{"id":1234567890123456789}}])",
      R"([{"id":5,"uuid":"b","-x":1,"X":2}])",
      R"([{"id":5,"uuid":"b"},{"id":6,"uuid":"c"}])",
      R"([{"id":5,"uuid":"b"},null])",
      R"([null,{"id":6,"uuid":"c"}])",
      R"([null,null])",
      "[null]",
      "[]",
      "null",
      R"({"id":5,"uuid":"b"})",
      R"([{"id":5,"uuid":"b","refs":[{"id":6,"journal?":true,"name":"n","original-name":"N"}]}])",
      R"([{"id":5,"uuid":"b","refs":[{"id":6,"journal?":true,"name":"n","original-name":7}]}])",
      R"([{"id":5,"uuid":"b","refs":[{"id":6,"journal?":true,"name":"n","original-name":"N",)"
      R"("original-name":null}]}])",
      R"([{"id":5,"uuid":"b","refs":[{"id":6,"name":"n","journal?":true,"original-name":"N",)"
      R"("journal-day":1.5}]}])",
      R"([{"id":5,"uuid":"b","refs":[{"id":6,"journal?":true,"name":"n","originalName":"N"}]}])",
  };
  for (const std::string_view row : kBlockRows) {
    bodies.push_back("[" + std::string(kBlockRow) + "," + std::string(kBlockRow) + "," +
                     std::string(row) + "," + std::string(kBlockRow) + "," + std::string(row) +
                     "]");
  }
  // A bad block, then sound rows, then a bad row: the row is told.
  bodies.push_back("[" + std::string(kHitRow) + R"(,[{"id":13,"uuid":"j","page":5}],)" +
                   std::string(kHitRow) + R"(,[{"id":"x"}],)" + std::string(kHitRow) + "]");
  // A comma and no more after a first sound row: no list.
  bodies.push_back("[" + std::string(kLinkedRow) + ",]");
  // Pages read from their plain texts: a page is followed by a comma in each, and is one that
  // passes, one refused, or one that is not plain enough (or not JSON at all), which the parser
  // then reads.
  const std::string_view kPlainPage =
      R"({"id":1,"uuid":"u","journal?":false,"name":"p \"q\"","file":{"id":2},)"
      R"("originalName":"P","properties":{"a":[1,"x"],"b":{"c":null}},"updatedAt":1704067200000})";
  const std::string_view kPlainPages[] = {
      R"({"id":2,"name":"b","alias":[{"id":3},{"db/id":4},{}],"propertiesTextValues":{"a":"1"},)"
      R"("properties":{"a":1,"a":[true],"b":"über 東京"},"tags":[{"id":5}],"journal":false})",
      R"({"name":"c","id":3,"name":"d","originalName":"","journalDay":20240101,"journal?":true})",
      R"({"id":4,"name":"e","file":{"id":6,"id":"x"}})",
      R"({"id":4,"name":"e","file":[1]})",
      R"({"id":4,"name":"e","alias":[{"id":5,"db/id":-6},{"id":null}]})",
      R"({"id":4,"name":"e","properties":[],"x":{"y":[{},[],""]}})",
      R"({"id":4,"name":5})",
      R"({"id":"4","name":"e"})",
      R"({"id":4})",
      R"({})",
      R"([])",
      R"([{"id":4,"name":"e"}])",
      "7",
      "null",
      R"("page")",
      R"({"id":4,"name":"e","properties":{"a":1.5}})",
      R"({"id":-0,"name":"e"})",
      R"({"id":1234567890123456789,"name":"e"})",
      R"({"id":4,"name":"e\u0041"})",
      R"({"id":4,"n\u0061me":"e"})",
      R"({"id":4, "name":"e"})",
      R"({"id":4,"name":"e"} )",
      R"({"id":04,"name":"e"})",
      R"({"id":4,"name":"e","x":tru})",
      R"({"id":4,"name":"e",})",
      R"({"id":4,"name":"e","x":-{}})",
      "{\"id\":4,\"name\":\"e\x01\"}",
      R"({"id":4,"name":"e","x":[[[[[[[[[1]]]]]]]]]})",
      R"({"id":4,"name":"e","file":{"a":{"b":{"c":{"d":{"e":{"f":{}}}}}}}})",
  };
  for (const std::string_view page : kPlainPages) {
    bodies.push_back("[" + std::string(kPlainPage) + "," + std::string(page) + "," +
                     std::string(kPlainPage) + "," + std::string(page) + "]");
  }
  // Later blocks nested 70 deep, as a block and as a child: deeper than a tree is cut.
  std::string cut_block = R"([{"id":1,"uuid":"a"},)";
  std::string cut_child = R"({"id":1,"uuid":"u","children":[{"id":2},)";
  for (int i = 0; i < 70; ++i) {
    cut_block += R"({"id":2,"uuid":"b","children":[)";
    cut_child += R"({"id":3,"children":[)";
  }
  for (int i = 0; i < 70; ++i) {
    cut_block += "]}";
    cut_child += "]}";
  }
  bodies.push_back(cut_block + R"(,{"id":3,"uuid":"c","children":[4]}])");
  bodies.push_back(cut_child + R"(,{"id":4,"children":[5,{"id":6}]}]})");
  // A block refused, then one read as a text only and one refused again: the first refusal is
  // the one told, however the reading goes on.
  const std::string long_content(40000, 'a');
  for (const std::string& first : {std::string(R"({"id":1,"uuid":"a"})"),
                                   R"({"id":1,"uuid":"a","content":")" + long_content + R"("})"}) {
    bodies.push_back("[" + first + R"(,{"id":"xA","uuid":"b"},{"id":3,"uuid":"c"},{"uuid":"dD"}])");
    bodies.push_back("[[" + first +
                     R"(],[{"id":"xA","uuid":"b"}],[{"id":3,"uuid":"c"}],[{"uuid":"dD"}]])");
  }
  // A later block nested deeper than nodes are counted as read.
  std::string deep = R"([{"id":1,"uuid":"a"},)";
  for (int i = 0; i < 1100; ++i) deep += R"({"id":2,"uuid":"b","children":[)";
  for (int i = 0; i < 1100; ++i) deep += "]}";
  bodies.push_back(deep + R"(,{"id":3,"uuid":"c","children":[4]}])");
  // A block whose later child nests deeper than nodes are counted as read.
  std::string deep_child = R"({"id":1,"uuid":"u","children":[{"id":2},)";
  for (int i = 0; i < 1100; ++i) deep_child += R"({"id":3,"children":[)";
  for (int i = 0; i < 1100; ++i) deep_child += "]}";
  bodies.push_back(deep_child + R"(,[{"children":[1]}],{"id":4,"children":[5,{"id":6}]}]})");
  return bodies;
}

TEST(StreamingReaders, ReadPiecesAsTheirTwinsReadTheWholeAnswer) {
  namespace pieces = testing::answer_pieces;
  for (const std::string& body : bodies_for_pieces()) {
    SCOPED_TRACE(body.size() > 300 ? body.substr(0, 300) + "..." : body);
    for (const pieces::Reader& reader : pieces::readers()) {
      SCOPED_TRACE(std::string(reader.name));
      const std::string expected = reader.whole(body);
      // Tiny pieces of a large body only repeat what they show on the small ones.
      const std::vector<std::uint64_t> seeds =
          body.size() > 4096 ? std::vector<std::uint64_t>{0, 3, 1000}
                             : std::vector<std::uint64_t>{0, 1, 2, 3, 7, 13, 64, 1000, 4097};
      for (const std::uint64_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(reader.pieces(pieces::cut(body, seed)), expected);
      }
    }
  }
}

}  // namespace
}  // namespace quillmap::wire
