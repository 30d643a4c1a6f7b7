/*
 * Checks the readers that take in a getAllPages answer piece by piece as it arrives. Each one
 * comes from the shared answer_pieces support with two functions, whole and pieces, and both
 * return text that describes either the pages read or the refusal, so one string comparison covers
 * both outcomes. The first test compares the two functions over many odd pages and cuts; the other
 * two pin the exact text, since agreement alone would not notice a mistake that both share.
 */
#include "tools/find_pages/wire.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/answer_pieces.hpp"
#include "support/table.hpp"

namespace quillmap::tools::find_pages::wire {
namespace {

namespace pieces = testing::answer_pieces;

// The page readers of the answer as it arrives, each beside its reader of the whole answer.
std::vector<const pieces::Reader*> page_readers() {
  // Selects by the start of the name. The pointers refer to elements of what readers() returns, so
  // that collection has to outlive them.
  std::vector<const pieces::Reader*> out;
  for (const pieces::Reader& reader : pieces::readers()) {
    if (reader.name.starts_with("all pages")) out.push_back(&reader);
  }
  return out;
}

// A page as Logseq writes most of them.
constexpr std::string_view kCommonPage =
    R"({"id":7,"propertiesTextValues":{"tags":"a, 東京"},"uuid":"u","properties":{"tags":["a","東京"]},)"
    R"("journal?":false,"updatedAt":1704067200000,"createdAt":1704067200000,"format":"markdown",)"
    R"("tags":[{"id":8},{"id":9}],"name":"über page","file":{"id":10},"originalName":"Über Page"})";

// Each page between two common ones, read member by member as it arrives: what the whole
// answer's reader reads, or the same refusal.
TEST(PagesReader, ReadsPagesAsTheWholeAnswerIsRead) {
  struct Case {
    const char* name;
    std::string_view page;
  };
  // Apart from the common page and the row that is no object, each row is a small page that
  // departs from the plain shape in some way. Rows that read well and rows that are refused stand
  // side by side without an expected text, because the whole answer's reader supplies it.
  const Case cases[] = {
      {"the common shape", kCommonPage},
      {"aliases and a journal day", R"({"id":2,"name":"b","alias":[{"id":3},{"id":4}],)"
                                    R"("journalDay":20240101,"journal":false})"},
      {"no alias", R"({"id":2,"name":"b","alias":[],"originalName":""})"},
      {"a journal page", R"({"id":2,"name":"jan 1st","journal?":true,"alias":[{"id":3}]})"},
      {"journal? before journal", R"({"id":2,"name":"b","journal":true,"journal?":false})"},
      {"a key given twice", R"({"id":2,"name":"b","originalName":"B","name":"c"})"},
      {"an alias by its db/id", R"({"id":2,"name":"b","alias":[{"id":3},{"db/id":4}]})"},
      {"a file with more", R"({"id":2,"name":"b","file":{"id":3,"path":"p.md"}})"},
      {"a file of no id", R"({"id":2,"name":"b","file":{}})"},
      {"a negative id", R"({"id":-2,"name":"b","file":{"id":-3}})"},
      {"an id past 2^53", R"({"id":12345678901234567,"name":"b"})"},
      {"a file past 2^53", R"({"id":2,"name":"b","file":{"id":12345678901234567}})"},
      {"properties kept or checked", R"({"id":2,"name":"b","properties":{"a":"x","b":[1]}})"},
      {"properties of no object", R"({"id":2,"name":"b","properties":[]})"},
      {"a null original name", R"({"id":2,"name":"b","originalName":null})"},
      {"a null journal flag", R"({"id":2,"name":"b","journal?":null})"},
      {"a text journal day", R"({"id":2,"name":"b","journalDay":"20240101"})"},
      {"a journal day of minus zero", R"({"id":2,"name":"b","journalDay":-0})"},
      {"a name of no text", R"({"id":2,"name":["b"]})"},
      {"no name", R"({"id":2,"originalName":"B"})"},
      {"no id", R"({"name":"b"})"},
      {"an alias cut", R"({"id":2,"name":"b","alias":[{"id":3},]})"},
      {"an unknown member too deep", R"({"id":2,"name":"b","x":[[[[[[[[1]]]]]]]]})"},
      {"quoted property texts",
       R"({"id":2,"propertiesTextValues":{"motto":"\"A, B\"\n"},"properties":{"motto":"\"A\""},)"
       R"("name":"b"})"},
      {"a \\u escape passed over", R"({"id":2,"uuid":"\u0041","name":"b"})"},
      {"white space", R"({"id":2,"name":"b","alias":[{"id":3}, {"id":4}]})"},
      {"no object", R"(["b"])"},
  };
  const std::vector<const pieces::Reader*> readers = page_readers();
  // Without this count, readers renamed away from the prefix would leave the loops empty and the
  // tests would pass with nothing checked.
  ASSERT_EQ(readers.size(), 2u);
  testing::for_each_case(cases, [&](const Case& c) {
    const std::string common(kCommonPage);
    // The page comes twice with common pages around it, so aliases, flags or a file that a reader
    // wrongly carried over from one page to the next would show up as a difference.
    const std::string body = "[" + common + "," + std::string(c.page) + "," + common + "," +
                             std::string(c.page) + "," + common + "]";
    for (const pieces::Reader* reader : readers) {
      SCOPED_TRACE(std::string(reader->name));
      const std::string expected = reader->whole(body);
      // Each seed cuts the same body differently, so a break can fall inside a key, a number or a
      // multi-byte character. The trace names the seed of a cut that failed.
      for (const std::uint64_t seed : {0, 1, 5, 64, 1000}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(reader->pieces(pieces::cut(body, seed)), expected);
      }
    }
  });
}

TEST(PagesReader, SaysWhereTheAnswerIsWrong) {
  struct Case {
    const char* name;
    const char* answer;
    const char* read;
  };
  // List positions in the path count from zero: the 5 after one good page is reported as
  // answer[1], and the first alias of the first page as answer[0].alias[0].
  const Case cases[] = {
      {"not a list", R"({"a":1})", "answer: expected a list, got an object"},
      {"an element that is no page", R"([{"id":1,"name":"a"},5])",
       "answer[1]: expected an object, got a number"},
      {"a page without a name", R"([{"id":1}])", "answer[0].name: required, but missing"},
      {"an alias that is no reference", R"([{"id":1,"name":"a","alias":[7]}])",
       "answer[0].alias[0]: expected an object, got a number"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    for (const pieces::Reader* reader : page_readers()) {
      SCOPED_TRACE(std::string(reader->name));
      // The answer goes in as a single piece, since the point here is the wording and not the
      // cutting.
      EXPECT_EQ(reader->pieces({c.answer}),
                "error logseq.Editor.getAllPages " + std::string(c.read));
    }
  });
  // A null answer is neither an error nor an empty list; the readers report it as nothing.
  for (const pieces::Reader* reader : page_readers())
    EXPECT_EQ(reader->pieces({"null"}), "nothing");
}

TEST(PagesReader, KeepsWhatTheListingNeedsOfACommonPage) {
  const std::string body = "[" + std::string(kCommonPage) + "," +
                           R"({"id":2,"name":"b","alias":[{"id":3},{"id":4}]},)" +
                           std::string(kCommonPage) + "]";
  for (const pieces::Reader* reader : page_readers()) {
    SCOPED_TRACE(std::string(reader->name));
    // Only the reader named exactly "all pages" keeps properties. The other one reads the same
    // pages and must leave them out of its text.
    const std::string properties =
        reader->name == "all pages" ? R"( properties "tags"=["a","東京",])" : "";
    // The middle page has no originalName, so its name stands in both places, and it has aliases
    // but no file. The common page after it must show no aliases, which proves that 3 and 4 were
    // not carried over.
    EXPECT_EQ(reader->pieces({body}), R"("über page" "Über Page" aliases)" + properties +
                                          " id 7 file\n" + R"("b" "b" aliases 3 4 id 2)" + "\n" +
                                          R"("über page" "Über Page" aliases)" + properties +
                                          " id 7 file\n");
  }
}

}  // namespace
}  // namespace quillmap::tools::find_pages::wire
