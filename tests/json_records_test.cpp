/*
 * Checks which JSON objects RecordText reads and what it hands on. Each case's text goes through
 * read_of, which calls read first and give only if read returned an end, and writes the outcome as
 * one string to compare with the expected one. A refusal is a single word, so the cases pin that a
 * text is turned away, not why.
 */
#include "json_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/table.hpp"

namespace quillmap::json_records {
namespace {

// A key's index here is the number before the equals sign in the expected strings: id 0, name 1,
// file 2, properties 3. Reordering the list breaks those strings.
constexpr std::string_view kKeys[] = {"id", "name", "file", "properties"};

// What the reader makes of `text`: "refused", or the members it gives, each as its key's position
// and its value written out (the properties by their kind alone), then what follows the object.
std::string read_of(std::string_view text) {
  RecordText reader(kKeys);
  // A null end is a refusal. Otherwise end points just past the closing brace, and bytes after it
  // are no reason to refuse: the first case leaves ,{ unread.
  const char* const end = reader.read(text.data(), text.data() + text.size());
  if (end == nullptr) return "refused";
  std::string out;
  // Scalars arrive as cells, lists and objects as built values. The last callback picks the keys
  // whose value is wanted by kind alone, so {"a":[1]} under properties comes out as {}.
  reader.give(
      [&](std::size_t key, const json_stream::Cell& cell) {
        out += std::to_string(key) + "=" + json::write(cell.value()) + " ";
      },
      [&](std::size_t key, json::value& value) {
        out += std::to_string(key) + "=" + json::write(value) + " ";
      },
      [](std::size_t key) { return kKeys[key] == "properties"; });
  return out + "then <" + std::string(end, text.data() + text.size()) + ">";
}

TEST(RecordText, GivesThePlainObjectsMembersItsReaderNamesAndRefusesAnyOther) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string expected;
  };
  // At the top a repeated key is given each time, but inside a built object the last value wins:
  // id 9 gives way to [1,"a"]. Values passed over still obey the number rules, 18 digits passing
  // and 19 refused.
  const Case cases[] = {
      {"the members read in the text's order, the others checked and passed over",
       R"({"uuid":"u","name":"p ü","x":[{"y":[null,true,-3]},{}],"id":7},{)",
       R"(1="p ü" 0=7 then <,{>)"},
      {"a list or an object built, one read by its kind empty",
       R"({"file":{"id":9,"id":[1,"a"],"b":false},"properties":{"a":[1]},"properties":[2]})",
       R"(2={"id":[1,"a"],"b":false} 3={} 3=[] then <>)"},
      {"a key given twice comes twice", R"({"id":1,"name":null,"id":"x"}])",
       R"(0=1 1=null 0="x" then <]>)"},
      {"empty", "{}", "then <>"},
      {"white space", R"({"id":1, "name":"a"})", "refused"},
      {"an escaped key", R"({"i\u0064":1})", "refused"},
      {"a float", R"({"x":1.5})", "refused"},
      {"minus zero", R"({"id":-0})", "refused"},
      {"a leading zero", R"({"id":01})", "refused"},
      {"nineteen digits", R"({"id":1234567890123456789})", "refused"},
      {"a control character", "{\"name\":\"a\x01\"}", "refused"},
      {"a sign without a number", R"({"file":-{}})", "refused"},
      {"numbers passed over as they are read",
       R"({"x":[0,-7,123456789012345678,-123456789012345678],"id":0})", "0=0 then <>"},
      {"minus zero passed over", R"({"x":[-0]})", "refused"},
      {"a leading zero passed over", R"({"x":00})", "refused"},
      {"nineteen digits passed over", R"({"x":1234567890123456789})", "refused"},
      {"a sign alone passed over", R"({"x":-})", "refused"},
      {"escapes in texts passed over", R"({"x":["a\"b\\c\/d\n",{"y":"\t"}],"id":1})",
       "0=1 then <>"},
      {"a \\u escape passed over", R"({"x":"\u0041"})", "refused"},
      {"an escape at the end", R"({"x":"a\)", "refused"},
      {"an escape in a member given", R"({"name":"a\"b"})", "refused"},
      {"an escape in a list given", R"({"file":["\""]})", "refused"},
      {"an escaped key passed over", R"({"x":{"k\"":1}})", "refused"},
      {"a trailing comma", R"({"id":1,})", "refused"},
      {"cut short", R"({"id":1,"name":"a)", "refused"},
      {"a list", R"([{"id":1}])", "refused"},
      {"as deep as read", R"({"x":[[[[[[[1]]]]]]]})", "then <>"},
      {"deeper", R"({"x":[[[[[[[[1]]]]]]]]})", "refused"},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(read_of(c.text), c.expected); });
}

}  // namespace
}  // namespace quillmap::json_records
