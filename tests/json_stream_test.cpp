#include "json_stream.hpp"

#include <gtest/gtest.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/stream_parser.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "support/table.hpp"

namespace quillmap::json_stream {
namespace {

// Gives `parser` the text in the pieces that `cuts` (ascending offsets) end, and ends it.
Result<std::optional<json::value>, json::ParseError> write_cut(
    PieceParser& parser, std::string_view text, const std::vector<std::size_t>& cuts) {
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    parser.write(text.substr(at, cut - at));
    at = cut;
  }
  parser.write(text.substr(at));
  return parser.finish();
}

// Takes the elements of a list, writing each down; with `keep`, keeps each one as well.
class Recorder final : public ElementSink {
 public:
  explicit Recorder(bool keep, std::size_t wanted = SIZE_MAX) : keep_(keep), wanted_(wanted) {}
  bool element(std::size_t index, json::value& element) override {
    EXPECT_EQ(index, written.size());
    written.push_back(json::write(element));
    if (keep_) kept.push_back(std::move(element));
    return written.size() < wanted_;
  }
  bool keeps_elements() const override { return keep_; }
  std::span<const std::string_view> element_keys() const override { return keys; }
  std::span<const std::string_view> cell_keys() const override { return list_keys; }
  std::span<const std::string_view> cell_item_keys() const override { return item_keys; }
  json::storage_ptr element_storage() const override { return storage; }
  bool takes_cells() const override { return as_cells; }
  bool cells(std::size_t index, std::span<const Cell> cells) override {
    ++given_as_cells;
    return ElementSink::cells(index, cells);
  }

  std::vector<std::string_view> keys;       // of an element object, built; empty: every key
  std::vector<std::string_view> list_keys;  // of an object in an element list, without `keys`
  std::vector<std::string_view> item_keys;  // of an item of a list cell, without both above
  json::storage_ptr storage;                // where kept elements are built
  bool as_cells = false;                    // lists of scalars come as their cells
  std::size_t given_as_cells = 0;
  std::vector<std::string> written;
  std::vector<json::value> kept;

 private:
  bool keep_;
  std::size_t wanted_;
};

// Reads `text` in pieces of 1 and 5 bytes and whole, into a recorder that drops its elements and
// into one that keeps them, with the keys it reads set in `member` (and wanting no more elements
// than `wanted`); either must write down `elements`.
void expect_built(const std::string& text, const std::vector<std::string>& elements,
                  std::vector<std::string_view> Recorder::*member,
                  std::vector<std::string_view> keys, std::optional<std::size_t> wanted) {
  for (const bool keep : {false, true}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, text.size()}) {
      SCOPED_TRACE((keep ? "kept, pieces of " : "not kept, pieces of ") + std::to_string(piece));
      Recorder recorder(keep, wanted.value_or(SIZE_MAX));
      recorder.*member = keys;
      PieceParser parser(8, &recorder);
      for (std::size_t at = 0; at < text.size(); at += piece) {
        EXPECT_TRUE(parser.write(std::string_view(text).substr(at, piece)));
      }
      ASSERT_TRUE(parser.finish().ok());
      EXPECT_EQ(recorder.written, elements);
    }
  }
}

// A value as written, with the capacity of each string and list, so that two values built alike
// in memory compare alike in their storage too.
std::string with_capacities(const json::value& v) {
  if (const json::string* s = v.if_string()) {
    return json::write(v) + "/" + std::to_string(s->capacity());
  }
  std::string out;
  if (const json::object* o = v.if_object()) {
    out = "{";
    for (const auto& member : *o) {
      out += json::write(json::value(member.key())) + ":" + with_capacities(member.value()) + ",";
    }
    return out + "}";
  }
  if (const json::array* a = v.if_array()) {
    out = "[";
    for (const json::value& item : *a) out += with_capacities(item) + ",";
    return out + "]/" + std::to_string(a->capacity());
  }
  return json::write(v);
}

// The text read in the pieces that `cuts` end, built in memory that frees nothing piece by piece
// (Boost's monotonic memory, or an arena), said with its capacities; and said again from a copy
// of it in the default memory, made before that memory goes.
std::string in_memory_that_frees_nothing(std::string_view text,
                                         const std::vector<std::size_t>& cuts) {
  std::string said[2];
  std::optional<json::value> copies[2];
  {
    boost::json::monotonic_resource monotonic;
    arena::Arena arena;
    const json::storage_ptr memories[] = {json::storage_ptr(&monotonic), arena.storage()};
    for (int i = 0; i < 2; ++i) {
      PieceParser parser(8, nullptr, json::LoneSurrogates::kReplace, memories[i]);
      auto read = write_cut(parser, text, cuts);
      if (!read.ok()) return read.error().message;
      said[i] = with_capacities(**read);
      copies[i].emplace(**read, json::storage_ptr());
    }
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(with_capacities(*copies[i]), said[i]);
  EXPECT_EQ(said[0], said[1]);
  return said[0];
}

TEST(PieceParser, BuildsInMemoryThatFreesNothingAsBoostBuildsAnywhere) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Keys of values built in such memory are shared by every member that gives them, up to as
  // many as a table holds; the rest, and keys that come in parts, are built as Boost builds them.
  std::string many_keys = "[";
  std::string one_key_objects = "[";
  for (int i = 0; i < 300; ++i) {
    many_keys += "{\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",\"id\":1},";
    one_key_objects +=
        "{\"k" + std::to_string(i % 150) + "\":\"" + std::string(i % 40, 'v') + "\"},";
  }
  many_keys += "{}]";
  one_key_objects += "{}]";
  const Case cases[] = {
      {"keys given again, within an object and across objects",
       R"([{"id":1,"uuid":"u","id":2},{"uuid":"w","id":{"id":3,"id":4}},{"id":5,"id":6}])"},
      {"the keys of one-member objects, and of one given a key twice",
       R"({"page":{"id":1},"parent":{"id":2},"left":{"id":1,"id":3},"refs":[{"id":4},{"id":5}]})"},
      {"long keys and keys alike at their ends",
       R"([{"original-name":1,"path-aaaaaaaaaa-refs":2,"path-aaaaaaaaab-refs":3,"journal-day":4},)"
       R"({"journal-day":5,"path-aaaaaaaaab-refs":6,"original-name":7,"original-name":8}])"},
      {"empty and escaped keys", R"([{"":1,"k\u0061":2,"ka":3,"\"":4},{"ka":{"":5}}])"},
      {"more keys than are shared", many_keys},
      {"many one-member objects", one_key_objects},
      {"strings about the short ones' capacity",
       R"(["","fourteen chars","fifteen chars!!","twenty-seven characters....",)"
       R"("twenty-eight characters.....","thirty characters.............",)"
       R"("thirty-one characters..........","esc\u00e9aped \"text\" of more than thirty chars"])"},
      {"every scalar",
       R"({"i":-7,"u":18446744073709551615,"d":2.5,"e":1e2,"t":true,"f":false,"n":null,"z":-0})"},
      {"lists and nesting", R"([[],{},[{"a":[1,{"a":[]}]}],{"a":{"a":{"a":[null]}}}])"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::string expected = with_capacities(boost::json::parse(c.text));
    EXPECT_EQ(in_memory_that_frees_nothing(c.text, {}), expected);
    for (std::size_t cut = 0; cut <= c.text.size(); cut += c.text.size() > 300 ? 97 : 1) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(in_memory_that_frees_nothing(c.text, {cut}), expected);
    }
  });
}

TEST(PieceParser, GivesAListToItsSinkElementByElement) {
  const std::string big(100000, 'x');  // more than the scratch memory of one element
  const std::string text =
      R"([1, "s", {"a":[{"b":null}]}, [], ")" + big + R"(", {"k":")" + big + R"("}, -2.5])";
  const std::vector<std::string> elements{"1",   "\"s\"",           R"({"a":[{"b":null}]})",
                                          "[]",  "\"" + big + "\"", R"({"k":")" + big + "\"}",
                                          "-2.5"};
  for (const bool keep : {false, true}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, text.size()}) {
      SCOPED_TRACE((keep ? "kept, pieces of " : "not kept, pieces of ") + std::to_string(piece));
      boost::json::monotonic_resource arena;
      Recorder recorder(keep);
      recorder.storage = json::storage_ptr(&arena);
      PieceParser parser(8, &recorder);
      for (std::size_t at = 0; at < text.size(); at += piece) {
        EXPECT_TRUE(parser.write(std::string_view(text).substr(at, piece)));
      }
      auto read = parser.finish();
      ASSERT_TRUE(read.ok());
      EXPECT_FALSE(read->has_value());  // a list is never given back whole
      EXPECT_EQ(recorder.written, elements);
      if (keep) {
        ASSERT_EQ(recorder.kept.size(), elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
          EXPECT_EQ(json::write(recorder.kept[i]), elements[i]);
          EXPECT_EQ(recorder.kept[i].storage(), recorder.storage);  // built where the sink said
        }
      }
    }
  }
}

TEST(PieceParser, BuildsElementsThatGiveTheSameKeysInAnyMemoryAsReadWhole) {
  // Each element gives the keys of the one before: in scratch memory that the next element
  // reuses, as kept in the default memory, in an arena or in Boost's monotonic memory. Now and
  // then one gives more keys than are shared.
  std::string text = "[";
  std::vector<std::string> elements;
  for (int i = 0; i < 40; ++i) {
    std::string wide;
    for (int k = 0; i % 10 == 9 && k < 200; ++k) wide += "\"w" + std::to_string(k) + "\":[],";
    const std::string element = R"({"alpha":")" + std::string(i, 'x') + R"(","beta":{"id":)" +
                                std::to_string(i) + R"(},)" + wide +
                                R"("original-name":[{"alpha":)" + std::to_string(i) +
                                R"(}],"alpha":)" + std::to_string(-i) + "}";
    text += (i == 0 ? "" : ",") + element;
    elements.push_back(json::write(boost::json::parse(element)));
  }
  text += "]";
  for (const bool keep : {false, true}) {
    for (const int memory : {0, 1, 2}) {
      for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, text.size()}) {
        SCOPED_TRACE("memory " + std::to_string(memory) + (keep ? ", kept" : "") + ", pieces of " +
                     std::to_string(piece));
        arena::Arena arena;
        boost::json::monotonic_resource monotonic;
        Recorder recorder(keep);
        if (memory == 1) recorder.storage = arena.storage();
        if (memory == 2) recorder.storage = json::storage_ptr(&monotonic);
        PieceParser parser(8, &recorder);
        for (std::size_t at = 0; at < text.size(); at += piece) {
          EXPECT_TRUE(parser.write(std::string_view(text).substr(at, piece)));
        }
        ASSERT_TRUE(parser.finish().ok());
        EXPECT_EQ(recorder.written, elements);
        std::vector<std::string> kept;
        for (const json::value& element : recorder.kept) kept.push_back(json::write(element));
        EXPECT_EQ(kept, keep ? elements : std::vector<std::string>());
      }
    }
  }
}

// Writes down the records of a list text, renamed: "old" and "older" become "new" (which may be
// a key of its own too), and "extra" follows the keys of each. With a memory, keeps them there.
// With `plain`, builds plain elements from their texts; without `renames`, renames nothing.
class RenamingRecorder final : public ElementSink {
 public:
  explicit RenamingRecorder(std::optional<json::storage_ptr> storage, bool plain = false,
                            bool renames = true)
      : storage_(std::move(storage)), plain_(plain), renames_(renames) {}
  bool element(std::size_t, json::value& element) override {
    written.push_back(json::write(element));
    if (storage_) kept.push_back(std::move(element));
    return true;
  }
  bool keeps_elements() const override { return storage_.has_value(); }
  json::storage_ptr element_storage() const override {
    return storage_.value_or(json::storage_ptr());
  }
  const Renaming* renaming() const override { return renames_ ? &renaming_ : nullptr; }
  bool builds_plain() const override { return plain_; }

  std::vector<std::string> written;
  std::vector<json::value> kept;

 private:
  static std::string_view rename(std::string_view key, std::string&) {
    return key == "old" || key == "older" ? std::string_view("new") : key;
  }
  static constexpr std::string_view kAdded[] = {"extra"};
  Renaming renaming_{rename, kAdded, nullptr};
  std::optional<json::storage_ptr> storage_;
  bool plain_;
  bool renames_;
};

TEST(PieceParser, RenamesTheKeysOfRecordsInAnyMemoryAlike) {
  // Records built in memory that frees nothing, kept or in scratch memory that the next record
  // reuses, share their new names there: each is built as the one kept in the default memory.
  const std::string text =
      R"([{"old":1,"id":2,"new":3},{"new":1,"older":2,"old":{"old":3}},{"extra":1,"id":{"id":2}},)"
      R"({"id":1,"old":2,"id":3,"older":4,"new":5},{"older":[{"older":1}]},7,[{"old":1}],{}])";
  const auto read = [&text](std::optional<json::storage_ptr> storage, std::size_t cut) {
    RenamingRecorder recorder(std::move(storage));
    PieceParser parser(8, &recorder);
    EXPECT_TRUE(write_cut(parser, text, {cut}).ok());
    for (const json::value& record : recorder.kept) {
      EXPECT_EQ(json::write(record), recorder.written[&record - recorder.kept.data()]);
    }
    return recorder.written;
  };
  const std::vector<std::string> expected = read(json::storage_ptr(), text.size());
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(expected[1], R"({"new":{"old":3},"extra":null})");
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    arena::Arena arena;
    EXPECT_EQ(read(arena.storage(), cut), expected);
    EXPECT_EQ(read(std::nullopt, cut), expected);
  }
}

TEST(PieceParser, BuildsPlainElementsFromTheirTextsAsTheParserBuildsThem) {
  // Each element follows one that is built from its text, so that it is tried too; what the
  // builder leaves to the parser, or what neither reads, must end the same, with the same error
  // at the same place.
  const std::string kPlain = R"([{"old":1,"id":{"id":2},"s":"t","l":[true,false,null]}])";
  const std::string deep_in_limit = std::string(6, '[') + "1" + std::string(6, ']');
  const std::string too_deep = std::string(7, '[') + "1" + std::string(7, ']');
  const std::string skimmer_deep = "{" + std::string(70, '[') + std::string(70, ']') + "}";
  const std::vector<std::string> kElements = {
      R"({"old":1,"id":2,"new":3})",
      R"({"new":1,"older":2,"old":{"old":3}})",
      R"({"extra":1,"id":{"id":2}})",
      R"({"id":1,"old":2,"id":3,"older":4,"new":5})",
      R"([{"old":1},{"older":2,"x":{"old":3}},null,7,[{"old":4}]])",
      R"({"a":{"b":1,"b":2,"c":3,"d":4,"b":5},"e":{"f":1,"f":2}})",
      R"({"s":"q\"\\\/\b\f\n\r\t","k\"ey":1,"o\u006cd":2,"\u00e9":"\ud83d\ude00"})",
      R"({"old\n":"über 東京 a longer text than sixteen bytes"})",
      R"({"n":[123456789012345678,-123456789012345678,0,-1]})",
      // Digits read a word of eight at a time: runs that end at, or just past, a word's end.
      R"({"n":[12345678,-87654321,123456789,1234567890123456,-9876543210987654]})",
      R"({"n":[12345678901234567,99999999999999999,999999999999999999,-999999999999999999]})",
      R"({"n":[1000000000000000000,9223372036854775807,-9223372036854775807]})",
      R"({"n":[00000000,012345678,-012345678,-00]})",
      R"({"id":1737590400000,"t":{"id":20250123},"u":{"id":12345678901234567}})",
      R"({"n":1234567890123456789})",
      R"({"n":-9223372036854775808})",
      R"({"n":18446744073709551615})",
      R"({"n":-0})",
      R"({"n":1.5,"m":1e3,"o":-2E-2})",
      R"({"n":1e400})",
      R"({"n":01})",
      R"({"n":-})",
      R"({"n":tru})",
      R"({"a": 1})",
      "{\"a\":\"\x01\"}",
      R"({"a":1,})",
      R"({"a"})",
      R"({"a":[1,]})",
      R"({"old":{},"x":[],"y":[{}],"z":{"a":[]}})",
      R"({"a key longer than the thirty-two bytes learnt":1,"old":{"another key that long too":2}})",
      R"({})",
      R"([])",
      "7",
      R"("s")",
      deep_in_limit,
      too_deep,
      skimmer_deep,
  };
  for (const std::string& element : kElements) {
    for (const std::string& text :
         {"[" + kPlain + "," + kPlain + "," + element + "," + kPlain + "]",
          "[" + kPlain + "," + kPlain + "," + element + "," + kPlain,
          "[" + kPlain + "," + element + "," + element.substr(0, element.size() / 2)}) {
      SCOPED_TRACE(text);
      for (const bool renames : {false, true}) {
        const auto read = [&](bool plain, std::size_t cut) {
          arena::Arena arena;
          RenamingRecorder recorder(arena.storage(), plain, renames);
          PieceParser parser(8, &recorder);
          const auto finished = write_cut(parser, text, {cut});
          std::string out;
          for (const std::string& written : recorder.written) out += written + "\n";
          if (!finished.ok()) {
            out += finished.error().message + " at " + std::to_string(finished.error().offset);
          }
          return out;
        };
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
          SCOPED_TRACE((renames ? "renamed, cut at " : "cut at ") + std::to_string(cut));
          EXPECT_EQ(read(true, cut), read(false, cut));
        }
      }
    }
  }
  // More shapes of objects than key orders are learnt, each given twice, keys alike or not.
  std::string shapes = "[" + kPlain;
  for (int i = 0; i < 400; ++i) {
    const std::string k = std::to_string(i);
    const std::string element = R"({"old":1,"a)" + k + R"(":{"b)" + k + R"(":2,"c":3},"d)" + k +
                                R"(":4,"d)" + std::to_string(i % 7) + R"(":5})";
    shapes += "," + element + "," + element;
  }
  shapes += "]";
  for (const bool renames : {false, true}) {
    std::vector<std::string> read[2];
    for (const bool plain : {false, true}) {
      arena::Arena arena;
      RenamingRecorder recorder(arena.storage(), plain, renames);
      PieceParser parser(8, &recorder);
      ASSERT_TRUE(write_cut(parser, shapes, {shapes.size() / 2}).ok());
      read[plain] = recorder.written;
    }
    EXPECT_EQ(read[1], read[0]);
  }
}

TEST(PieceParser, BuildsOnlyTheMembersOfAnElementObjectItsSinkReads) {
  // Members not built are still parsed; nested objects and lists keep every member, and a key
  // counts as read by its text after escapes, however it was cut.
  const std::string big(100000, 'y');
  const std::string text = R"([{"skip":{"id":1,"x":[{"id":2}]},"id":3,"i\u0064":4,"z":")" + big +
                           R"(","name":{"id":5,"q":6}}, [{"q":1,"id":2}], {"q":[]}, {"q":1}, 7])";
  const std::vector<std::string> elements{R"({"id":4,"name":{"id":5,"q":6}})",
                                          R"([{"q":1,"id":2}])", "{}", "{}", "7"};
  expect_built(text, elements, &Recorder::keys, {"id", "name"}, std::nullopt);
  for (const std::string broken :
       {R"([{"skip":[1,}])", R"([{"skip":1e999}])", R"([{"skip":[[[[[[[[1]]]]]]]]}])"}) {
    SCOPED_TRACE(broken);
    Recorder recorder(false);
    recorder.keys = {"id"};
    PieceParser parser(8, &recorder);
    parser.write(broken);
    EXPECT_EQ(parser.finish().ok() ? "read" : "refused", "refused");
  }
}

// Takes element objects member by member, writing down each member as it comes ("key=value",
// by the key's position in `keys`) and each record's end; any other element whole.
class MemberByMember final : public ElementSink {
 public:
  explicit MemberByMember(std::size_t wanted = SIZE_MAX) : wanted_(wanted) {}
  std::span<const std::string_view> element_keys() const override { return keys; }
  bool takes_members() const override { return true; }
  void member_cell(std::size_t key, const Cell& cell) override {
    written += std::string(keys[key]) + "=" + json::write(cell.value()) + " ";
  }
  void member_value(std::size_t key, json::value& value) override {
    written += std::string(keys[key]) + "=" + json::write(value) + " ";
  }
  bool record_ends(std::size_t index) override {
    written += "record " + std::to_string(index) + "\n";
    return ++given < wanted_;
  }
  bool element(std::size_t index, json::value& element) override {
    written += "element " + std::to_string(index) + " " + json::write(element) + "\n";
    return ++given < wanted_;
  }

  std::vector<std::string_view> keys{"id", "name", "tags"};
  std::string written;

 private:
  std::size_t wanted_;
  std::size_t given = 0;
};

TEST(PieceParser, GivesTheMembersOfAnElementObjectItsSinkReadsAsTheyCome) {
  // Each member in the text's order, a key given twice twice; members not read are parsed but
  // not given, whatever they hold; texts come whole however they were cut or escaped.
  const std::string big(100000, 'y');
  const std::string text =
      R"([{"skip":{"id":1,"x":[{"id":2}]},"name":"a\"\u00e9","i\u0064":-0,"tags":["t",{"u":1}],)"
      R"("z":")" +
      big + R"(","id":1.0,"name":")" + big +
      R"("}, {}, [{"id":3}], 4,)"
      R"( {"tags":{},"id":18446744073709551615,"name":null,"tags":true}, {"id":2.5}])";
  const std::string expected = R"(name="a\"é" id=0 tags=["t",{"u":1}] id=1.0 name=")" + big +
                               "\" record 0\n"
                               "record 1\n"
                               R"(element 2 [{"id":3}])"
                               "\nelement 3 4\n"
                               R"(tags={} id=18446744073709551615 name=null tags=true record 4)"
                               "\n"
                               "id=2.5 record 5\n";
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}, text.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    MemberByMember sink;
    PieceParser parser(8, &sink);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      EXPECT_TRUE(parser.write(std::string_view(text).substr(at, piece)));
    }
    auto read = parser.finish();
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->has_value());
    EXPECT_EQ(sink.written, expected);
  }
  // Once the sink wants no more, the rest is only checked.
  MemberByMember sink(1);
  PieceParser parser(8, &sink);
  parser.write(R"([{"id":1}, {"id":2}, [3], {"id":[)");
  EXPECT_FALSE(parser.finish().ok());
  EXPECT_EQ(sink.written, "id=1 record 0\n");
}

TEST(PieceParser, BuildsOnlyTheMembersOfTheObjectsInAnElementListItsSinkReads) {
  // Only an object that is an item of an element list is filtered: not an element object, nor an
  // object deeper in either; the elements after the sink wanted no more are not built at all.
  const std::string text =
      R"([[{"x":[{"x":1}],"id":1,"i\u0064":2},3,{"x":{"id":4}}], {"x":{"id":5,"x":6},"id":7},)"
      R"( [[{"x":8,"id":9}]], [{"x":10}], [{"id":11}]])";
  const std::vector<std::string> elements{R"([{"id":2},3,{}])", R"({"x":{"id":5,"x":6},"id":7})",
                                          R"([[{"x":8,"id":9}]])", "[{}]"};
  expect_built(text, elements, &Recorder::list_keys, {"id"}, elements.size());
}

TEST(PieceParser, BuildsOnlyTheMembersOfTheItemsOfTheListCellsOfAnElementListItsSinkReads) {
  // The items of a list cell of an element list are filtered: not an object cell, nor deeper
  // objects, nor anything of an element object.
  const std::string text =
      R"([[{"x":1,"id":2},[{"x":[{"x":5}],"id":6,"id":7},8,[{"x":9}]]],)"
      R"( {"x":{"id":10,"x":11},"id":12}, [[{"id":13,"x":{"x":14}}]], [{"x":15}]])";
  const std::vector<std::string> elements{R"([{"x":1,"id":2},[{"id":7},8,[{"x":9}]]])",
                                          R"({"x":{"id":10,"x":11},"id":12})", R"([[{"id":13}]])"};
  expect_built(text, elements, &Recorder::item_keys, {"id"}, elements.size());
}

TEST(PieceParser, GivesAListElementOfScalarsAsItsCellsAndBuildsAnyOther) {
  // A text or number cut between pieces is gathered whole; a list or object met inside an
  // element turns the cells gathered so far back into the element being built.
  const std::string big(100000, 'z');
  const std::string text = R"([[1,"a\"b",true,null,-2.5,18446744073709551615,"\u00e9",")" + big +
                           R"("], [], [7,[8,"x"],9], ["s",{"k":[1]}], "alone", {"q":1}, [false]])";
  const std::vector<std::string> elements{
      R"([1,"a\"b",true,null,-2.5,18446744073709551615,"é",")" + big + R"("])",
      "[]",
      R"([7,[8,"x"],9])",
      R"(["s",{"k":[1]}])",
      R"("alone")",
      R"({"q":1})",
      "[false]"};
  for (const bool keep : {false, true}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{6}, text.size()}) {
      SCOPED_TRACE((keep ? "kept, pieces of " : "not kept, pieces of ") + std::to_string(piece));
      Recorder recorder(keep);
      recorder.as_cells = true;
      PieceParser parser(8, &recorder);
      for (std::size_t at = 0; at < text.size(); at += piece) {
        EXPECT_TRUE(parser.write(std::string_view(text).substr(at, piece)));
      }
      ASSERT_TRUE(parser.finish().ok());
      EXPECT_EQ(recorder.written, elements);
      EXPECT_EQ(recorder.given_as_cells, 3u);
    }
  }
  Recorder stops(false, 1);
  stops.as_cells = true;
  PieceParser parser(8, &stops);
  parser.write(R"([[1,"a"],[2,"b"],[3,[4]]])");
  ASSERT_TRUE(parser.finish().ok());
  EXPECT_EQ(stops.written, std::vector<std::string>{R"([1,"a"])"});
  EXPECT_EQ(stops.given_as_cells, 1u);
}

// What a sink that wants `wanted` elements is given of a text cut where `cuts` say, and how
// the reading ends: the error's message and offset, or "list".
std::vector<std::string> given_in_pieces(std::string_view text,
                                         const std::vector<std::size_t>& cuts, bool as_cells,
                                         std::size_t wanted) {
  Recorder recorder(false, wanted);
  recorder.as_cells = as_cells;
  PieceParser parser(8, &recorder);
  auto read = write_cut(parser, text, cuts);
  std::vector<std::string> given = std::move(recorder.written);
  given.push_back(read.ok() ? "list"
                            : read.error().message + " at " + std::to_string(read.error().offset));
  return given;
}

TEST(PieceParser, GivesRowsOfScalarsAsCellsAsItBuildsThemAndFailsAlike) {
  // Rows of plain scalars are read past the parser; whatever is not plain, and every mistake
  // around them, must come out as the parser's own reading of the text gives it.
  const std::string cases[] = {
      R"([[1,"a"],[2,"b"] , [3,"c"],[4,[5]],[6,"d"],[7,"e"],[],[true,null,-8]])",
      R"([[1],[2],[01],[3],[4]])",
      R"([[1],[2],[3],])",
      R"([[1],[2],[3],[4])",
      R"([[1],[2],[3]] x)",
      R"([[1],["\ud800"],[2],["\u00e9"],[3],[4]])",
      "[[1],[\"\xff\"],[2],[3]]",
      "[[1],[\"a\nb\"],[2],[3]]",
      R"([[1],[2],[1.5],[-0],[12345678901234567890],[3],[4]])",
      R"([[1],[2],[3] [4],[5]])",
      R"([[1],[2],[3],,[4]])",
      R"({"a":[[1],[2],[3]]})",
      R"([1,2,[3],4,[5]])",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    for (const std::size_t wanted : {std::size_t{2}, SIZE_MAX}) {
      const auto expected = given_in_pieces(text, {}, false, wanted);
      EXPECT_EQ(given_in_pieces(text, {}, true, wanted), expected);
      std::vector<std::size_t> every_byte;
      for (std::size_t i = 0; i <= text.size(); ++i) {
        SCOPED_TRACE("cut at " + std::to_string(i));
        EXPECT_EQ(given_in_pieces(text, {i}, true, wanted), expected);
        every_byte.push_back(i);
      }
      EXPECT_EQ(given_in_pieces(text, every_byte, true, wanted), expected);
    }
  }
}

TEST(PieceParser, ChecksTheRestOfATextOnceTheSinkWantsNoMore) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the error, or "list"
  };
  const Case cases[] = {
      {"a valid rest", R"([1,{"a":2},[3]])", "list"},
      {"a broken rest", R"([1,{"a":2},[3})", "syntax error"},
      {"trailing text", "[1,2] 3", "trailing characters"},
      {"an overflowing number in the rest", "[1,2,1e999]", "number out of range"},
      {"too deep in the rest", "[1,[[[[[[[[[]]]]]]]]]]", "too deep"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Recorder recorder(false, 1);
    PieceParser parser(8, &recorder);
    parser.write(c.text);
    auto read = parser.finish();
    EXPECT_EQ(recorder.written, std::vector<std::string>{"1"});
    EXPECT_EQ(read.ok() ? "list" : read.error().message, c.expected);
  });
}

TEST(PieceParser, GivesAnyOtherTextWholeDespiteASink) {
  for (const std::string text : {"null", R"({"error":"x","a":[1]})", "\"s\"", "3"}) {
    SCOPED_TRACE(text);
    Recorder recorder(false);
    PieceParser parser(8, &recorder);
    parser.write(text);
    auto read = parser.finish();
    ASSERT_TRUE(read.ok() && read->has_value());
    EXPECT_EQ(json::write(**read), text);
    EXPECT_TRUE(recorder.written.empty());
  }
}

// Takes each element with its text, checking that text against json::write of the element as
// a whole parse of the list gives it, every member built.
class WrittenRecorder final : public ElementSink {
 public:
  explicit WrittenRecorder(const json::array& whole) : whole_(whole) {}
  bool element(std::size_t, json::value&) override {
    ADD_FAILURE() << "a sink that takes written texts gets every element with its text";
    return true;
  }
  bool takes_written() const override { return true; }
  std::span<const std::string_view> element_keys() const override { return keys; }
  std::span<const std::string_view> cell_keys() const override { return cell_keys_of; }
  std::span<const std::string_view> cell_item_keys() const override { return item_keys_of; }
  bool written_element(std::size_t index, json::value& element, std::string_view written) override {
    EXPECT_EQ(index, given);
    built.push_back(json::write(element));
    if (index < whole_.size()) {
      EXPECT_EQ(written, json::write(whole_[index])) << "element " << index;
    }
    ++given;
    return true;
  }

  std::vector<std::string_view> keys;          // of an element object, built
  std::vector<std::string_view> cell_keys_of;  // of an object in an element list, built
  std::vector<std::string_view> item_keys_of;  // of an item of a list cell, built
  std::size_t given = 0;
  std::vector<std::string> built;  // the elements as given

 private:
  const json::array& whole_;
};

TEST(PieceParser, GivesEachElementJsonWriteTextOfItHoweverItCame) {
  // The answer's own bytes serve when they are that text; white space, escapes written otherwise,
  // -0, floats and keys given twice are not, nor an element cut between pieces.
  const std::string long_text(150, 'x');
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"lists and objects", R"([{"a":1,"b":[true,null,"x"],"c":{}},[1,2],[]])"},
      {"white space between elements only", " [ {\"a\":1} ,\n[2] ] "},
      {"white space within", R"([{"a": 1},[1 ,2],[3]])"},
      {"escapes json::write writes", R"([["q\"b\\s\n\t\b\f\r"]])"},
      {"escapes it writes otherwise", R"([["\/"],["\u0041"],["\u001F"],["\ud83d"],["x"]])"},
      {"brackets and quotes in strings", R"([["]}\\",{"[":"\"{"}],["\\\\"]])"},
      {"integers", R"([[-1,0,10,-9223372036854775808,18446744073709551615]])"},
      {"numbers written otherwise", "[[-0],[1.5],[1e2],[1E2],[123456789012345678901],[-0.5]]"},
      {"a key twice", R"([{"a":1,"a":2},{"a":{"b":1,"b":1}},{"a":1,"b":2},[{"k":1,"k":[]}]])"},
      {"a key twice deep within", R"([{"a":[{"b":{"c":[{"d":1,"e":2,"d":3}]}}],"f":{}},{"a":1}])"},
      {"keys alike in their first and last bytes",
       R"([{"abcdefgh-1-abcdefgh":1,"abcdefgh-2-abcdefgh":2,"abcdefgh-1-abcdefgh":3}])"},
      {"scalars among them", R"([1,"s",null,{"a":"]"},true,[-2],-0,2.50])"},
      {"a key twice within cells",
       R"([[{"p":{"b":1,"b":2}},[{"a":1,"b":[{"c":1,"c":2}]},{"b":1,"a":2,"b":3}]],[[{"a":1}]]])"},
      {"long elements",
       "[[\"" + long_text + "\"],{\"" + long_text + "\":[\"\\\\\",\"" + long_text + "\"]}]"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const json::value whole = json::parse(c.text, 8).value();
    // Every member built, those of the objects in element lists filtered, or those of the items
    // of their list cells.
    for (const int filtered : {0, 1, 2}) {
      for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{63},
                                      std::size_t{64}, std::size_t{65}, c.text.size()}) {
        SCOPED_TRACE("filtered " + std::to_string(filtered) + ", pieces of " +
                     std::to_string(piece));
        WrittenRecorder recorder(whole.get_array());
        if (filtered == 1) recorder.cell_keys_of = {"a"};
        if (filtered == 2) recorder.item_keys_of = {"a"};
        PieceParser parser(8, &recorder);
        for (std::size_t at = 0; at < c.text.size(); at += piece) {
          parser.write(std::string_view(c.text).substr(at, piece));
        }
        ASSERT_TRUE(parser.finish().ok());
        EXPECT_EQ(recorder.given, whole.get_array().size());
      }
    }
  });
}

TEST(PieceParser, GivesRowsOfOneObjectAsItBuildsThemWhateverTheirText) {
  // Rows whose text is json::write's may be read past the parser: each is given with the same
  // members and text, and a text that is not JSON fails as it does read whole, wherever the rows
  // that could be read so stand.
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"plain rows",
       R"([[{"a":1,"b":[{"a":2}],"c":{"d":"e"
"}}],[{"c":[],"a":-3,"x":"y"}],[null],)"
       R"([{"b":1}],[{"a":true,"c":null}],[{"a":{"a":1,"a":2}}],[{"a":"A"}],[{"a":1.5}]])"},
      {"rows of two cells", R"([[{"a":1}],[{"a":2},{"a":3}],[{"a":4},5],[{"a":6}]])"},
      {"a key twice", R"([[{"a":1}],[{"a":1,"a":2}],[{"a":3,"b":1,"b":2}],[{"a":4}]])"},
      {"as deep as allowed", R"([[{"a":1}],[{"a":[[[[[1]]]]]}],[{"a":[[[[2]]]]}],[{"a":3}]])"},
      {"too deep", R"([[{"a":1}],[{"a":[[[[[[1]]]]]]}],[{"a":3}]])"},
      {"a comma before the end", R"([[{"a":1}],[{"a":2}],])"},
      {"a comma after the first row", R"([[{"a":1}],])"},
      {"a bad row among plain ones", R"([[{"a":1}],[{"a":2}],[{"a":3]],[{"a":4}]])"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto whole = json::parse(c.text, 8);
    std::vector<std::string> expected;
    if (whole.ok()) {
      for (const json::value& row : whole->get_array()) {
        json::value filtered = row;
        if (json::array* cells = filtered.if_array()) {
          for (json::value& cell : *cells) {
            if (json::object* object = cell.if_object()) {
              object->erase("b");
              object->erase("x");
            }
          }
        }
        expected.push_back(json::write(filtered));
      }
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.text.size()}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      const json::array none;
      WrittenRecorder recorder(whole.ok() ? whole->get_array() : none);
      recorder.cell_keys_of = {"a", "c"};
      PieceParser parser(8, &recorder);
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        parser.write(std::string_view(c.text).substr(at, piece));
      }
      const auto read = parser.finish();
      ASSERT_EQ(read.ok(), whole.ok());
      if (whole.ok()) {
        EXPECT_EQ(recorder.built, expected);
      }
    }
  });
}

// Takes the texts of the items of an object text's "children" list, built whole in its storage.
class MemberRecorder final : public ElementSink {
 public:
  explicit MemberRecorder(boost::json::storage_ptr storage) : storage_(std::move(storage)) {}
  bool element(std::size_t, json::value&) override {
    ADD_FAILURE() << "a sink that takes a member's items is given no element";
    return true;
  }
  bool keeps_elements() const override { return true; }
  boost::json::storage_ptr element_storage() const override { return storage_; }
  std::string_view written_member() const override { return "children"; }
  void member_begins() override { items.clear(); }
  void written_item(std::size_t index, std::string_view written) override {
    EXPECT_EQ(index, items.size());
    items.emplace_back(written);
  }

  std::vector<std::string> items;

 private:
  boost::json::storage_ptr storage_;
};

// The items of one member of an object text are given with json::write's text of each, however
// the list and the members around it came; the text is built whole, as without a sink.
TEST(PieceParser, GivesTheItemsOfAnObjectMemberJsonWriteTextOfEach) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Other members hold lists and objects of their own, before and after, whose items are not
  // the member's.
  const auto around = [](std::string_view list) {
    return R"({"a":[{"x":[1]},[2]],"children":)" + std::string(list) +
           R"(,"b":{"c":[{"d":3}],"e":{}},"f":"]"})";
  };
  const std::string long_text(150, 'x');
  const Case cases[] = {
      {"lists and objects", around(R"([{"a":1,"b":[true,null,"x"],"c":{}},[1,2],[]])")},
      {"white space", around(" [ {\"a\": 1} ,\n[2 ,3] ] ")},
      {"escapes", around(R"([["q\"b\\s\n"],["\/"],{"\u0041":"\ud83d"},["]}\\",{"[":"\"{"}]])")},
      {"numbers written otherwise", around("[[-0],[1.5],[1e2],[123456789012345678901],-0,2.50,7]")},
      {"a key twice", around(R"([{"a":1,"a":2},{"a":{"b":1,"b":1}},[{"k":1,"k":[]}]])")},
      {"scalars", around(R"([1,"s",null,true])")},
      {"long items", around("[[\"" + long_text + "\"],{\"" + long_text + "\":[\"\\\\\"]}]")},
      {"empty", around("[]")},
      {"first", R"({"children":[{"a":1}],"b":[[1]]})"},
      {"a key written with an escape", R"({"childr\u0065n":[{"a":1},[2]]})"},
      {"given twice, the last a list", R"({"children":[{"a":1}],"children":[[2],{"b":3},4]})"},
      {"given twice, the last no list", R"({"children":[{"a":1}],"x":[[1]],"children":{"a":[1]}})"},
      {"no list", R"({"children":"[1]"})"},
      {"not the member", R"({"childrens":[[1]],"child":[[2]],"x":{"children":[[3]]}})"},
      {"a list text, built whole", R"([{"children":[[1]]},[2]])"},
      {"a scalar text", "12"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const json::value whole = json::parse(c.text, 8).value();
    std::vector<std::string> expected;
    if (const json::object* object = whole.if_object()) {
      if (const json::value* list = object->if_contains("children"); list && list->is_array()) {
        for (const json::value& item : list->get_array()) expected.push_back(json::write(item));
      }
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{63},
                                    std::size_t{64}, std::size_t{65}, c.text.size()}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      boost::json::monotonic_resource memory;
      MemberRecorder recorder(&memory);
      PieceParser parser(8, &recorder);
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        parser.write(std::string_view(c.text).substr(at, piece));
      }
      auto read = parser.finish();
      ASSERT_TRUE(read.ok() && read->has_value());
      EXPECT_EQ(**read, whole);
      EXPECT_EQ((*read)->storage().get(), boost::json::storage_ptr(&memory).get());
      EXPECT_EQ(recorder.items, expected);
    }
  });
}

}  // namespace
}  // namespace quillmap::json_stream
