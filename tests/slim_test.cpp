/*
 * Checks the slim form of blocks and pages: which members are kept, in what order, and which empty
 * values are dropped. Most tests parse a small JSON text, convert it and compare the written
 * result as a string, so the order of members counts too. The writer that appends a block straight
 * to a string is held against the object conversion, so the two must agree. The last tests cover
 * the lookup of member names and the extraction of references and tags.
 */
#include "slim.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::slim {
namespace {

// Takes the value without a check, so the text of a case has to be valid JSON.
json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

struct BlockCase {
  const char* name;
  const char* block;
  const char* page_name;
  const char* expected;
};

// The second case gives its members in another order than the one expected, which shows that the
// order comes from the slim form and not from the input. The page name goes on the outer block and
// is not repeated on its children.
TEST(ToSlimBlock, KeepsWhatCarriesSomethingInItsOrder) {
  // Emptiness is judged differently by member. A page name or property of blanks is dropped, even
  // the wide blank U+3000, but a kept text is written untrimmed. A marker is dropped when empty,
  // yet a single space stays. For childrenTruncated, false, 0, an empty text and null count as
  // unset, while an empty list, an empty object and the text "no" count as true. An empty children
  // list is left out, but one whose entries are no objects becomes an empty list.
  const BlockCase cases[] = {
      {"no members", "{}", "", R"({"content":""})"},
      {"every member, in the slim order",
       R"({"children":[{"uuid":"c","content":"[[x]]"}],"childrenTruncated":"no",
           "ancestors":[{"snippet":"a"}],"resolvedRefs":[{"uuid":"r"}],"resolvedContent":"R",
           "marker":"TODO","properties":{"a":1},"content":"TODO see [[Foo]] #bar and [[Foo]]",
           "uuid":"u","id":7})",
       " Page ",
       R"({"uuid":"u","content":"TODO see [[Foo]] #bar and [[Foo]]","pageName":" Page ",)"
       R"("properties":{"a":1},"marker":"TODO","tags":["bar"],"pageRefs":["Foo","Foo"],)"
       R"("resolvedContent":"R","resolvedRefs":[{"uuid":"r"}],"ancestors":[{"snippet":"a"}],)"
       R"("childrenTruncated":true,"children":[{"uuid":"c","content":"[[x]]","pageRefs":["x"]}]})"},
      {"uuid copied whatever its kind", R"({"uuid":null})", "", R"({"uuid":null,"content":""})"},
      {"content not a text: no tags or references", R"({"content":5,"resolvedContent":"#t"})", "",
       R"({"content":"","resolvedContent":"#t"})"},
      {"blank page name left out", R"({"content":"x"})", "   ", R"({"content":"x"})"},
      {"properties with nothing in them left out",
       R"({"properties":{"a":"","b":"  ","c":null,"d":[],"e":{}}})", "", R"({"content":""})"},
      {"false, 0, untrimmed text, lists and objects kept",
       R"({"properties":{"a":false,"b":0,"c":" x ","d":[null],"e":{"k":null},"f":"\u3000"}})", "",
       R"({"content":"","properties":{"a":false,"b":0,"c":" x ","d":[null],"e":{"k":null}}})"},
      {"empty marker left out, a space kept", R"({"marker":"","children":[{"marker":" "}]})", "",
       R"({"content":"","children":[{"content":"","marker":" "}]})"},
      {"childrenTruncated unset values", R"({"childrenTruncated":false,"children":[
           {"childrenTruncated":0},{"childrenTruncated":""},{"childrenTruncated":null},
           {"childrenTruncated":[]},{"childrenTruncated":{}},{"childrenTruncated":2}]})",
       "",
       R"({"content":"","children":[{"content":""},{"content":""},{"content":""},)"
       R"({"content":"","childrenTruncated":true},{"content":"","childrenTruncated":true},)"
       R"({"content":"","childrenTruncated":true}]})"},
      {"children that are no objects", R"({"children":["a",1]})", "P",
       R"({"content":"","pageName":"P","children":[]})"},
      {"empty lists left out", R"({"children":[],"ancestors":[],"resolvedRefs":[]})", "",
       R"({"content":""})"},
      {"resolvedRefs not a list left out", R"({"resolvedRefs":{"a":1}})", "", R"({"content":""})"},
  };
  testing::for_each_case(cases, [](const BlockCase& c) {
    EXPECT_EQ(json::write(to_slim_block(parse(c.block).get_object(), c.page_name)), c.expected);
  });
}

// The text is Boost's serialize of the object, whose numbers and escapes the page writers keep,
// appended to what the string holds.
TEST(WriteSlimBlock, WritesWhatBoostWritesOfTheObject) {
  struct Case {
    const char* name;
    const char* block;
    const char* page_name;
  };
  // The block texts are raw strings, so their escapes are decoded by the JSON parser. The page
  // name in the escapes case is an ordinary literal and already holds a real quote and control
  // character, which the writer has to escape.
  const Case cases[] = {
      {"no members", "{}", ""},
      {"every member", R"({"children":[{"uuid":"c","content":"[[x]] #y"},3,{"content":"z"}],
           "childrenTruncated":1,"ancestors":[{"snippet":"a"}],"resolvedRefs":[{"uuid":"r"}],
           "resolvedContent":{"k":2.5},"marker":"TODO","properties":{"a":1,"b":"","c":[1.0]},
           "content":"TODO see [[Foo]] #bar","uuid":"u","id":7})",
       "Page"},
      {"floats as Boost writes them", R"({"uuid":1.0,"properties":{"a":1e300,"b":-0.0,"c":0.1}})",
       ""},
      {"escapes", R"({"content":"q\" b\\ \u0001\u001f\b\f\n\r\t\u007f é [[\u0002]]",
           "properties":{"k\u0003":"v\"","\t":"x"}})",
       "n\"\x04"},
      {"nothing in the properties, children no objects", R"({"properties":{"a":null},
           "children":["a"],"marker":""})",
       ""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const json::object block = parse(c.block).get_object();
    // The text starts with a bracket so that a writer that replaced the string instead of
    // appending to it would fail.
    std::string text = "[";
    write_slim_block(text, block, c.page_name);
    // The expected text comes from to_slim_block(), so this compares two ways to the same form.
    // Which members belong in it is fixed by the cases of ToSlimBlock.
    EXPECT_EQ(text, "[" + boost::json::serialize(to_slim_block(block, c.page_name)));
  });
}

struct PageCase {
  const char* name;
  const char* page;
  const char* expected;
};

TEST(ToSlimPage, WritesNameTitlePropertiesAndJournalDate) {
  // The original name and the journal members are read in more than one spelling. The original
  // name is written in every case: it falls back to the name if that is a text, and otherwise to
  // an empty text. A journal date needs both the journal flag and a day other than 0, so the page
  // with journal-day 1 and a false flag gets neither member. The day is passed on as the number it
  // was, 20240105 for 5 January 2024.
  const PageCase cases[] = {
      {"editor form journal",
       R"({"journalDay":20240105,"journal?":true,"properties":{"a":"","b":"x"},)"
       R"("originalName":"Jan 5th, 2024","name":"jan 5th, 2024","id":3})",
       R"({"name":"jan 5th, 2024","originalName":"Jan 5th, 2024","properties":{"b":"x"},)"
       R"("isJournal":true,"journalDate":20240105})"},
      {"attribute form", R"({"original-name":"Foo","name":"foo","journal?":false,"journal-day":1})",
       R"({"name":"foo","originalName":"Foo"})"},
      {"journal day 0", R"({"name":"d","journal?":true,"journalDay":0})",
       R"({"name":"d","originalName":"d","isJournal":true})"},
      {"journal day missing", R"({"name":"d","journal":true})",
       R"({"name":"d","originalName":"d","isJournal":true})"},
      {"empty original name falls back to the name", R"({"originalName":"","name":"n"})",
       R"({"name":"n","originalName":"n"})"},
      {"name copied whatever its kind", R"({"name":4})", R"({"name":4,"originalName":""})"},
      {"no name", R"({"properties":{}})", R"({"originalName":""})"},
      {"not an object", R"("page")", R"({"originalName":""})"},
  };
  testing::for_each_case(cases, [](const PageCase& c) {
    EXPECT_EQ(json::write(to_slim_page(parse(c.page))), c.expected);
  });
}

// The members the slim form reads are told by the length of their key first: a key of the same
// length as one of them, or a name cut short or run on, is not read.
TEST(ReadsMember, NamesTheMembersTheSlimFormReads) {
  for (const std::string_view key :
       {"uuid", "marker", "content", "children", "ancestors", "properties", "resolvedRefs",
        "resolvedContent", "childrenTruncated"}) {
    EXPECT_TRUE(reads_member(key)) << key;
  }
  // Several of these have the length of a real member: page matches uuid, format matches marker,
  // pathRefs matches children, and Content differs from content just in case. A comparison of
  // lengths alone would accept them.
  for (const std::string_view key :
       {"", "id", "page", "format", "pathRefs", "uuid ", "Content", "childrenTruncate",
        "childrenTruncatedX", "resolvedContents"}) {
    EXPECT_FALSE(reads_member(key)) << key;
  }
}

TEST(Extract, ListsReferencesAndTagsPerOccurrence) {
  // Repeats are kept and the order is that of the text, so a caller can count occurrences. A tag
  // in double brackets may contain a space and is returned without them.
  EXPECT_EQ(extract_page_refs("[[a]] x [[b c]] [[a]]"),
            (std::vector<std::string>{"a", "b c", "a"}));
  EXPECT_EQ(extract_tags("#x #[[y z]] #x"), (std::vector<std::string>{"x", "y z", "x"}));
  EXPECT_TRUE(extract_page_refs("no refs").empty());
}

}  // namespace
}  // namespace quillmap::slim
