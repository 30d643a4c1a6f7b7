#include "json_events.hpp"

#include <gtest/gtest.h>

#include <boost/json/stream_parser.hpp>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_build.hpp"
#include "json_list.hpp"
#include "result.hpp"
#include "support/table.hpp"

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

// What a text read whole gives: the value written back, or the error's message.
std::string whole(std::string_view text) {
  auto read = json::parse(text, 8);
  return read.ok() ? json::write(*read) : read.error().message;
}

// Gives `parser` the text in the pieces that `cuts` (ascending offsets) end, and ends it.
Result<json::value, json::ParseError> write_cut(std::string_view text,
                                                const std::vector<std::size_t>& cuts,
                                                json::LoneSurrogates lone) {
  json_build::ValueBuilder built;
  built.reset();
  json_events::Parser parser(8, built, lone);
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    parser.write(text.substr(at, cut - at));
    at = cut;
  }
  parser.write(text.substr(at));
  auto done = parser.finish();
  if (!done.ok()) return err(std::move(done).error());
  return built.release();
}

// The same text given in the pieces that `cuts` end.
std::string in_pieces(std::string_view text, const std::vector<std::size_t>& cuts,
                      json::LoneSurrogates lone) {
  auto read = write_cut(text, cuts, lone);
  return read.ok() ? json::write(*read) : read.error().message;
}
std::string in_pieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  return in_pieces(text, cuts, json::LoneSurrogates::kReplace);
}

// What Boost's own parser, which checks the UTF-8 of every string, makes of the whole text: the
// value written back, or the error's message and where the parser stopped.
std::string as_boost_reads(std::string_view text) {
  boost::json::stream_parser parser;
  boost::system::error_code ec;
  std::size_t consumed = parser.write_some(text.data(), text.size(), ec);
  if (!ec && consumed == text.size()) parser.finish(ec);
  if (ec) return ec.message() + " at " + std::to_string(consumed);
  return json::write(parser.release());
}

// The same text given to the parser in the pieces that `cuts` end, said the same way; where an
// error stops is said only for the whole text, as Boost's own stop within a sequence cut in two
// lies in the piece that ends it.
std::string as_read_in_pieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  auto read = write_cut(text, cuts, json::LoneSurrogates::kReplace);
  if (!read.ok()) {
    return cuts.empty() ? read.error().message + " at " + std::to_string(read.error().offset)
                        : read.error().message;
  }
  return json::write(*read);
}

// Boost's error without where it stopped.
std::string without_offset(const std::string& read) {
  return read.substr(0, read.rfind(" at "));
}

// `read` of `text` cut in two at each byte, and cut into single bytes, must give `expected`.
void expect_every_cut_reads(const std::string& text,
                            std::string (*read)(std::string_view, const std::vector<std::size_t>&),
                            const std::string& expected) {
  std::vector<std::size_t> every_byte;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    SCOPED_TRACE("cut at " + std::to_string(i));
    EXPECT_EQ(read(text, {i}), expected);
    every_byte.push_back(i);
  }
  EXPECT_EQ(read(text, every_byte), expected);
}

TEST(JsonEventsInPieces, ChecksTheUtf8OfStringsAsBoostDoesWhereverTheTextIsCut) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Pieces well-formed on their own skip Boost's check of their strings: the cuts must not let an
  // ill-formed sequence through, nor refuse a well-formed one cut in two.
  const std::string ascii_run(70, 'a');  // long enough to be read 64 bytes at a time
  const Case cases[] = {
      {"two, three and four bytes", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
      {"past a long ASCII run",
       "{\"" + ascii_run + "\xC3\xA9\":\"" + ascii_run + "\xE2\x82\xAC\"}"},
      {"a stray continuation byte",
       "[\"a\x80"
       "b\"]"},
      {"a lead byte without its end", "[\"a\xE2\x82\"]"},
      {"an overlong form", "[\"\xC0\xAF\"]"},
      {"an overlong three bytes", "[\"\xE0\x80\xAF\"]"},
      {"a surrogate", "[\"\xED\xA0\x80\"]"},
      {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]"},
      {"a bad byte in a key", "{\"k\xFF\":1}"},
      {"a bad byte after an escape", "[\"\\n\xFF\"]"},
      {"a bad byte far into a string", "[\"" + ascii_run + "\xFE\"]"},
      {"a byte past ASCII outside strings", "[1,\xC3\xA9]"},
      {"a text cut within a sequence", "[\"\xE2\x82"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::string expected = as_boost_reads(c.text);
    EXPECT_EQ(as_read_in_pieces(c.text, {}), expected);
    expect_every_cut_reads(c.text, as_read_in_pieces, without_offset(expected));
  });
}

TEST(JsonEventsInPieces, ReadsATextCutAnywhereAsTheWholeTextReads) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"object", R"( {"b":1,"a":[true,null,"x\"y"]} )"},
      {"numbers", "[1.0,2.5,1e21,-0.0,3e23,-9223372036854775808,18446744073709551615,12]"},
      {"a number alone", "12345"},
      {"escapes and surrogate pairs", R"(["\u00e9\n\ud83d\ude00\\"])"},
      {"a lone surrogate", R"(["\ud83d"])"},
      {"a duplicate key", R"({"a":1,"a":2})"},
      {"trailing text", "[1] x"},
      {"a second value", "1 2"},
      {"truncated", R"({"a":[1,2)"},
      {"empty", ""},
      {"overflowing number", "[1,1e400]"},
      {"too deep", std::string(9, '[') + std::string(9, ']')},
      {"deepest allowed", std::string(8, '[') + std::string(8, ']')},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::string expected = whole(c.text);
    EXPECT_EQ(in_pieces(c.text, {}), expected);
    expect_every_cut_reads(c.text, in_pieces, expected);
  });
}

TEST(JsonEventsInPieces, ReadsLongTextPastAsciiAfterAnEscapeWhereverAPieceEnds) {
  struct Case {
    const char* name;
    std::string character;
  };
  // Boost 1.81 reads a string holding an escape through a buffer of 4096 bytes, which a character
  // cut between two pieces overflows: keys and values longer than that and than the client's
  // 64 KiB pieces, cut at every byte around both.
  constexpr std::size_t kBuffer = 4096;
  constexpr std::size_t kPiece = 64 * 1024;
  const Case cases[] = {{"two bytes", "\xC3\xA9"},
                        {"three bytes", "\xE6\x97\xA5"},
                        {"four bytes", "\xF0\x9F\x98\x80"}};
  testing::for_each_case(cases, [&](const Case& c) {
    std::string run;
    while (run.size() < kPiece + kBuffer) run += c.character;
    const std::string key = "said \\\"hi\\\" then " + run;
    const std::string value = "\\n" + run + "\\\\" + run;
    const std::string text = "{\"" + key + "\":[\"" + value + "\"]}";
    // Read whole, the text is written back as it came; the texts are too long to print.
    ASSERT_TRUE(whole(text) == text);
    const std::size_t value_at = key.size() + 6;
    for (const std::size_t place : {2 + kBuffer, value_at + kBuffer, kPiece, value_at + kPiece}) {
      for (std::size_t cut = place - 4; cut <= place + 4; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::vector<std::size_t> cuts{cut};
        while (cuts.back() + kPiece < text.size()) cuts.push_back(cuts.back() + kPiece);
        EXPECT_TRUE(in_pieces(text, {cut}) == text);
        EXPECT_TRUE(in_pieces(text, cuts) == text);
      }
    }
  });
}

TEST(JsonEventsInPieces, ReadsAnEscapeCutInTwoBeforeALongRunAsTheWholeText) {
  // The same buffer overflows when a piece ends inside an escape that the next piece ends and
  // more than its room of plain text follows.
  const std::string run(5000, 'a');
  for (const std::string escape : {"\\n", "\\u00e9", "\\u65e5", "\\ud83d\\ude00"}) {
    const std::string text = "[\"x" + escape + run + "\"]";
    const std::string expected = whole(text);
    for (const auto lone : {json::LoneSurrogates::kReplace, json::LoneSurrogates::kRefuse}) {
      for (std::size_t cut = 3; cut <= 3 + escape.size(); ++cut) {
        SCOPED_TRACE(escape + " cut at " + std::to_string(cut));
        EXPECT_TRUE(in_pieces(text, {cut}, lone) == expected);
      }
    }
  }
}

TEST(JsonEventsInPieces, BuildsAnObjectThatGivesAKeyAgainAsBoostDoes) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Objects of one member or of four to eighteen are built with their keys told apart by prints:
  // a key given again keeps its first place and takes its last value, and long keys alike in
  // their ends and length are still told apart.
  const std::string middle_a = "path-aaaaaaaaaaaaaaaaaaaa-refs";
  const std::string middle_b = "path-aaaaaaaaaabaaaaaaaaa-refs";
  const auto keys = [](int n, const std::string& last) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + last + "}";
  };
  const Case cases[] = {
      {"four, the first again last", R"({"id":1,"uuid":"u","left":2,"id":3})"},
      {"short keys alike in length", R"({"uuid":1,"left":2,"refs":3,"page":4,"left":5,"uuid":6})"},
      {"a key three times", R"({"a":1,"b":2,"a":3,"c":4,"a":{"x":1}})"},
      {"long keys alike at their ends",
       "{\"" + middle_a + "\":1,\"" + middle_b + "\":2,\"c\":3,\"" + middle_a + "\":4}"},
      {"long keys given again", R"({"original-name":1,"journal-day":2,"name":3,"journal-day":4})"},
      {"eighteen, the last given again", keys(17, "\"k16\":true")},
      {"nineteen, the first given again", keys(18, "\"k0\":null")},
      {"empty keys", R"({"":1,"a":2,"b":3,"":4})"},
      {"within a list", R"([{"a":1,"b":2,"c":3,"b":4},{"a":1,"b":2,"c":3,"d":4}])"},
      {"one member, nested and in a list",
       R"([{"id":{"id":1}},{"":[]},{"k":{"a":1,"a":2}},{"original-name":"x"}])"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::string expected = as_boost_reads(c.text);
    EXPECT_EQ(in_pieces(c.text, {}), expected);
    expect_every_cut_reads(c.text, in_pieces, expected);
  });
}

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
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"1", "\"two\"", "[3,[4]]",
                                                    R"({"five":{"six":[]}})", "null"}));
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
