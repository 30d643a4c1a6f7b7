#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_build.hpp"
#include "json_events.hpp"
#include "json_list.hpp"

namespace quillmap {
namespace {

constexpr std::size_t kDeep = 64;

// The text read in two pieces cut at `cut`, through `reader`; the parse's error, if any.
std::string read_cut(std::string_view text, std::size_t cut, json_events::Reader& reader) {
  json_events::Parser parser(kDeep, reader);
  parser.write(text.substr(0, cut));
  parser.write(text.substr(cut));
  auto done = parser.finish();
  return done.ok() ? "" : done.error().message;
}

// Texts whose writing differs from their bytes: white space, escapes, numbers json::write spells
// its own way, keys given twice at every depth.
const std::vector<std::string_view> kTexts{
    R"( [1, -0, 1e2, 1E-7, 18446744073709551615, -9223372036854775808, 0.5, true, false, null] )",
    R"({"a":"\u00e9\n\"\\\/\t\u0001 é 日本 😀","b":[],"c":{},"d":[[{}],{"e":[]}]})",
    R"({"a":1,"b":2,"a":3})",
    R"([{"k":{"x":1,"y":2,"x":{"z":[1,{"q":1,"q":2}]}},"k":0,"m":"\ud83d\ude00"}])",
    R"("just a text")",
    R"(12)",
};

TEST(JsonEvents, WritesWhatJsonWriteWritesOfTheValueReadWhereverAPieceEnds) {
  for (const std::string_view text : kTexts) {
    const std::string expected =
        json::write(json::parse(text, std::numeric_limits<std::size_t>::max()).value());
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      json_build::TextWriter writer;
      writer.reset();
      ASSERT_EQ(read_cut(text, cut, writer), "") << text;
      EXPECT_EQ(writer.text(), expected) << text << " cut at " << cut;
    }
  }
}

TEST(JsonEvents, BuildsWhatJsonParseBuildsAndRefusesWhatItRefuses) {
  const std::vector<std::string_view> refused{"[1,", "{\"a\" 1}", "[1e999]", "[] x", "\"\\ud800"};
  for (const std::string_view text : kTexts) {
    json_build::ValueBuilder builder;
    builder.reset();
    ASSERT_EQ(read_cut(text, text.size() / 2, builder), "");
    EXPECT_EQ(json::write(builder.release()), json::write(json::parse(text, kDeep).value()));
  }
  for (const std::string_view text : refused) {
    json_build::ValueBuilder builder;
    builder.reset();
    EXPECT_NE(read_cut(text, 1, builder), "") << text;
  }
  json_events::Skipper skipper;
  EXPECT_EQ(read_cut("[1e999]", 3, skipper), json_events::kNumberOutOfRange);
}

TEST(JsonEvents, RenamesTheKeysOfRecordsOnly) {
  // Records: the outermost object, or the object items of the outermost list.
  json_build::Renaming renaming;
  renaming.rename = [](std::string_view key, std::string& scratch) -> std::string_view {
    if (key != "journal-day") return key;
    scratch = "journalDay";
    return scratch;
  };
  json_build::ValueBuilder builder(&renaming);
  builder.reset();
  ASSERT_EQ(read_cut(R"({"journalDay":1,"x":{"journal-day":2},"journal-day":3})", 9, builder), "");
  EXPECT_EQ(json::write(builder.release()), R"({"journalDay":3,"x":{"journal-day":2}})");
  ASSERT_EQ(
      read_cut(R"([{"journal-day":1,"x":{"journal-day":2}},[{"journal-day":3}],7])", 9, builder),
      "");
  EXPECT_EQ(json::write(builder.release()),
            R"([{"journalDay":1,"x":{"journal-day":2}},[{"journal-day":3}],7])");
}

// Writes each element's text; stops after `wanted` elements.
class Texts final : public json_list::ElementSink {
 public:
  explicit Texts(std::size_t wanted) : wanted_(wanted) {}
  json_events::Reader& begin(std::size_t index) override {
    EXPECT_EQ(index, texts.size());
    writer_.reset();
    return writer_;
  }
  bool end(std::size_t) override {
    texts.emplace_back(writer_.text());
    return texts.size() < wanted_;
  }
  std::vector<std::string> texts;

 private:
  std::size_t wanted_;
  json_build::TextWriter writer_;
};

TEST(JsonEvents, GivesAListsElementsOneByOneAndBuildsAnyOtherAnswerWhole) {
  const std::string_view list = R"([1,"two",[3,[4]],{"five":{"six":[]}},null])";
  for (std::size_t cut = 0; cut <= list.size(); ++cut) {
    Texts sink(std::numeric_limits<std::size_t>::max());
    json_list::ListReader reader(sink);
    ASSERT_EQ(read_cut(list, cut, reader), "");
    EXPECT_EQ(reader.take(), std::nullopt);
    EXPECT_EQ(sink.texts,
              (std::vector<std::string>{"1", "\"two\"", "[3,[4]]", R"({"five":{"six":[]}})", "null"}));
  }
  for (const std::string_view other : {R"({"error":"no"})", "null", "\"text\""}) {
    Texts sink(1);
    json_list::ListReader reader(sink);
    ASSERT_EQ(read_cut(other, 2, reader), "");
    EXPECT_EQ(json::write(reader.take().value()), json::write(json::parse(other, kDeep).value()));
    EXPECT_TRUE(sink.texts.empty());
  }
  // Once no later element is wanted, the rest is still read, and still refused when no JSON.
  Texts two(2);
  json_list::ListReader reader(two);
  EXPECT_NE(read_cut(R"([1,2,3,{"a":[4]},5)", 4, reader), "");
  EXPECT_EQ(two.texts, (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace quillmap
