/*
 * Checks how find_pages arguments are read, stored in a cursor and read back from it. JSON text
 * goes through `tool::parse_args` and `stored_arguments`, and the outcome is compared as one
 * string, so member order and number form count as much as the values. The resume test goes the
 * other way: it encodes a cursor by hand and expects `Resume::read` to give back its parts, or to
 * refuse it with an exact reason.
 */
#include "tools/find_pages/arguments.hpp"

#include <gtest/gtest.h>

#include "cursor.hpp"
#include "support/table.hpp"
#include "tool.hpp"

namespace quillmap::tools::find_pages {
namespace {

json::object object(std::string_view text) {
  return json::parse(text, 16).value().as_object();
}

// Folds success and refusal into one string, so both tables can compare plain text. The "error "
// prefix keeps a refusal from passing for stored JSON. `parse_args` takes a pointer, hence the
// named local object.
std::string stored_text(std::string_view arguments) {
  const json::object given = object(arguments);
  auto args = tool::parse_args<Args>(&given);
  if (!args.ok()) return "error " + args.error().text();
  return json::write(stored_arguments(args.value()));
}

// An absent limit is stored as 200 and a larger one is capped, so 5000 becomes 1000, while 0 stays
// 0 and does not fall back to the default. An absent format is left out. A numeric value is stored
// as a floating-point number, so 3 is written 3.0.
TEST(StoredArguments, HoldWhatWasGivenInDeclarationOrder) {
  struct Case {
    const char* name;
    const char* arguments;
    const char* stored;
  };
  const Case cases[] = {
      {"no arguments", "{}", R"({"limit":200})"},
      {"null counts as absent", R"({"text":null,"limit":20})", R"({"limit":20})"},
      {"member order of the call does not matter, limit capped, format kept",
       R"({"format":"toon","names":["A"],"limit":5000})",
       R"({"names":["A"],"limit":1000,"format":"toon"})"},
      {"limit 0 is a page size", R"({"limit":0})", R"({"limit":0})"},
      {"every member", R"({"value":3,"property":"type","text":" x ","limit":7,"format":"json"})",
       R"({"text":" x ","property":"type","value":3.0,"limit":7,"format":"json"})"},
      {"a text value and a flag", R"({"value":"a"})", R"({"value":"a","limit":200})"},
      {"a boolean value", R"({"value":false})", R"({"value":false,"limit":200})"},
      {"50 names are accepted",
       R"({"names":["1","2","3","4","5","6","7","8","9","10","11","12","13","14","15","16","17","18","19","20","21","22","23","24","25","26","27","28","29","30","31","32","33","34","35","36","37","38","39","40","41","42","43","44","45","46","47","48","49","50"]})",
       R"({"names":["1","2","3","4","5","6","7","8","9","10","11","12","13","14","15","16","17","18","19","20","21","22","23","24","25","26","27","28","29","30","31","32","33","34","35","36","37","38","39","40","41","42","43","44","45","46","47","48","49","50"],"limit":200})"},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(stored_text(c.arguments), c.stored); });
}

// Being too large is not one rule: 5000 is capped in the test above, but 9007199254740992, one
// past 2^53 - 1, is refused, as is -1. In the last case both members are bad and the call gives
// limit first, yet the error names text, so checking follows the declaration and not the call.
TEST(Arguments, RefusedWithTheFirstBadOneInDeclarationOrder) {
  struct Case {
    const char* name;
    const char* arguments;
    const char* text;
  };
  const Case cases[] = {
      {"an empty names list", R"({"names":[]})",
       "Invalid parameter 'names': []\n\nExpected: at least 1 item\nExample: names: [\"...\"]"},
      {"51 names",
       R"({"names":["1","2","3","4","5","6","7","8","9","10","11","12","13","14","15","16","17","18","19","20","21","22","23","24","25","26","27","28","29","30","31","32","33","34","35","36","37","38","39","40","41","42","43","44","45","46","47","48","49","50","51"]})",
       "Invalid parameter 'names': 51 items\n\nExpected: at most 50 items\nExample: names: "
       "[\"...\"]"},
      {"format markdown", R"({"format":"markdown"})",
       "Invalid parameter 'format': \"markdown\"\n\nExpected: one of \"json\", \"toon\"\nExample: "
       "format: \"toon\""},
      {"a list as value", R"({"value":["a"]})",
       "Invalid parameter 'value': [\"a\"]\n\nExpected: a string, a number or a boolean, not an "
       "array\nExample: value: \"...\""},
      {"a fractional limit", R"({"limit":2.5})",
       "Invalid parameter 'limit': 2.5\n\nExpected: an integer, not a fraction\nExample: limit: 5"},
      {"a negative limit", R"({"limit":-1})",
       "Invalid parameter 'limit': -1\n\nExpected: at least 0\nExample: limit: 0"},
      {"a limit over 2^53 - 1", R"({"limit":9007199254740992})",
       "Invalid parameter 'limit': 9007199254740992\n\nExpected: at most 9007199254740991"},
      {"the first in declaration order wins", R"({"limit":"5","text":7})",
       "Invalid parameter 'text': 7\n\nExpected: a string, not a number\nExample: text: \"...\""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(stored_text(c.arguments), std::string("error ") + c.text);
  });
}

// The arguments go into the cursor without passing `parse_args`, which lets a case carry ones that
// a call would have been refused, such as a limit of "5". The snapshot key is fixed at {7, 3},
// which the resume test expects back.
std::string token(std::string_view args, cursor::Position position, cursor::Anchor anchor,
                  std::string_view tool = kTool) {
  return cursor::encode(
      cursor::Cursor{1, std::string(tool), object(args), position, anchor, {7, 3}});
}

TEST(Resume, ReadsItsOwnCursorsAndRefusesOthers) {
  const std::string good = token(R"({"names":["A"],"limit":1000,"format":"toon"})",
                                 {cursor::Position::Index{400}}, {std::string("alpha")});
  const auto read = Resume::read(good);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read->at, 400u);
  EXPECT_EQ(read->anchor, "alpha");
  EXPECT_EQ(read->key, (snapshots::SnapshotKey{7, 3}));
  EXPECT_EQ(read->token, good);
  // The arguments come back twice: as the stored JSON, unchanged, and parsed into `args`, where
  // the limit is a number and the format an enum value.
  EXPECT_EQ(json::write(read->stored), R"({"names":["A"],"limit":1000,"format":"toon"})");
  EXPECT_EQ(read->args.limit, 1000u);
  EXPECT_EQ(read->args.format, output_format::ListFormat::Toon);

  struct Case {
    const char* name;
    std::string token;
    std::string reason;
  };
  const auto expected = [](const std::string& t, std::string_view reason) {
    return cursor::invalid(t, kTool, reason).text();
  };
  // Each case spoils one part of a cursor that is otherwise well formed, so the reason can come
  // from that part alone.
  const Case cases[] = {
      {"position of sections",
       token(R"({"limit":5})", {cursor::Position::Sections{1, 2, 3}}, {std::string("a")}),
       "this is not a cursor of this tool: its position is not one page"},
      {"anchor an id", token(R"({"limit":5})", {cursor::Position::Index{5}}, {std::int64_t{9}}),
       "this is not a cursor of this tool: its last page is not a name"},
      {"a limit that is a string",
       token(R"({"limit":"5"})", {cursor::Position::Index{5}}, {std::string("a")}),
       "its arguments are not ones this tool takes"},
      {"arguments holding a cursor",
       token(R"({"limit":5,"cursor":"x"})", {cursor::Position::Index{5}}, {std::string("a")}),
       "its arguments are not ones this tool takes"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    const auto refused = Resume::read(c.token);
    // Stops this case before `error()` is asked of a cursor that was accepted by mistake.
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), expected(c.token, c.reason));
  });

  // Position, anchor and arguments have the accepted shapes here; the tool name alone causes the
  // refusal.
  const std::string blocks = token(R"({"limit":5})", {cursor::Position::Index{5}},
                                   {std::string("a")}, "logseq_find_blocks");
  EXPECT_EQ(Resume::read(blocks).error().text(),
            cursor::invalid(blocks, kTool,
                            "this cursor was made by another tool; pass it to the tool that "
                            "returned it")
                .text());
}

}  // namespace
}  // namespace quillmap::tools::find_pages
