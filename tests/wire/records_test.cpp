#include "wire/records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "entity.hpp"
#include "json_build.hpp"
#include "json_events.hpp"
#include "support/table.hpp"
#include "wire/answers.hpp"

namespace quillmap::wire {
namespace {

using deserializer::Issue;

std::string describe(const std::optional<Issue>& issue) {
  if (!issue) return "reads";
  const ShapeError error = ShapeError::make("m", *issue);
  return error.path + ": " + error.problem;
}

// What a block reader tells of a value before its end: what the value is when no object, the
// problem of its "id" and of its "content" alone, and then the record's own problem; with the
// text its events wrote beside the record.
struct Told {
  std::string not_object;
  std::string id;
  std::string content;
  std::string record;
  std::string text;
};

Told read_block(std::string_view text, std::size_t cut) {
  json_build::TextWriter written;
  RecordReader<entity::shape::Block> reader(entity::shape::block_shape(), &written);
  written.reset();
  json_events::Parser parser(16, reader);
  parser.write(text.substr(0, cut));
  parser.write(text.substr(cut));
  EXPECT_TRUE(parser.finish().ok()) << text;
  const auto& shape = entity::shape::block_shape();
  Told told;
  const json::value* other = reader.not_object();
  told.not_object = other != nullptr ? json::write(*other) : "-";
  if (other == nullptr) {
    told.id = describe(reader.problem_of(shape.index_of("id")));
    told.content = describe(reader.problem_of(shape.index_of("content")));
  }
  told.record = describe(reader.end([](const entity::shape::Block&) {}));
  told.text = std::string(written.text());
  return told;
}

// A member's own problem is told apart from the record's, which is the first of its members' in
// the text's order; a value's last given member decides, as in the object built whole.
TEST(RecordReader, TellsEachMembersProblemApartFromTheRecords) {
  struct Case {
    const char* name;
    std::string_view text;
    Told told;
  };
  const Case cases[] = {
      {"a block",
       R"({"id":1,"uuid":"u","content":"c"})",
       {"-", "reads", "reads", "reads", R"({"id":1,"uuid":"u","content":"c"})"}},
      {"content refused before a missing id",
       R"({"content":2,"uuid":"u"})",
       {"-", "answer.id: required, but missing", "answer.content: expected a string, got a number",
        "answer.content: expected a string, got a number", R"({"content":2,"uuid":"u"})"}},
      {"no content, a fraction for an id",
       R"({"id":1.5,"uuid":"u"})",
       {"-", "answer.id: expected a whole number, got a number with a fraction",
        "answer.content: required, but missing",
        "answer.id: expected a whole number, got a number with a fraction",
        R"({"id":1.5,"uuid":"u"})"}},
      {"a key given twice: its last value",
       R"({"id":"x","uuid":"u","id":2,"content":[],"content":"c"})",
       {"-", "reads", "reads", "reads", R"({"id":2,"uuid":"u","content":"c"})"}},
      {"null", "null", {"null", "", "", "answer: expected an object, got null", "null"}},
      {"a list", "[1,{}]", {"[1,{}]", "", "", "answer: expected an object, got a list", "[1,{}]"}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      const Told told = read_block(c.text, cut);
      EXPECT_EQ(told.not_object, c.told.not_object) << cut;
      EXPECT_EQ(told.id, c.told.id) << cut;
      EXPECT_EQ(told.content, c.told.content) << cut;
      EXPECT_EQ(told.record, c.told.record) << cut;
      EXPECT_EQ(told.text, c.told.text) << cut;
    }
  });
}

// A value forgotten leaves nothing behind for the next.
TEST(RecordReader, ForgetsAValueWithoutReadingIt) {
  RecordReader<entity::shape::Block> reader(entity::shape::block_shape());
  json_events::Parser first(16, reader);
  first.write(R"({"id":"x","uuid":"u"})");
  ASSERT_TRUE(first.finish().ok());
  reader.forget();
  json_events::Parser second(16, reader);
  second.write(R"({"id":7,"uuid":"v"})");
  ASSERT_TRUE(second.finish().ok());
  std::int64_t id = 0;
  EXPECT_FALSE(reader.end([&id](const entity::shape::Block& block) { id = block.id; }));
  EXPECT_EQ(id, 7);
}

}  // namespace
}  // namespace quillmap::wire
