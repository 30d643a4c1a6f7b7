/*
 * Checks how lone surrogate escapes in JSON text are replaced, by mend_lone_surrogates for a whole
 * text and by PieceFilter for one that comes in pieces. The whole-text result is first pinned by a
 * table, then serves as the yardstick: the same rows and random texts go through the filter and
 * must come out equal. A filter is driven by one pass for each piece, its results joined in order,
 * then one finish for the bytes still held. The parser is checked for what it reads and where it
 * fails.
 */
#include "json_surrogates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::json {
namespace {

// Stands for an empty optional, so a row can tell "nothing rewritten" from a mended text.
constexpr const char* kUnchanged = "(unchanged)";

// Whether the well-formed UTF-8 text ends before the last of its characters does, read from the
// front, each lead byte telling how many bytes its character takes.
bool ends_inside_a_character(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The highest bound comes first, since a lead byte of 0xF0 also passes the lower ones. For
    // "\xE6\x97" the lead adds 3 and passes the size of 2, so the text is cut; "\xC3\xA9" lands
    // exactly on its size.
    at += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  return at > text.size();
}

TEST(LoneSurrogates, EachLoneEscapeBecomesTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::string mended;  // kUnchanged when nothing is rewritten
  };
  const Case cases[] = {
      {"a high one at the end of a string", R"("\ud83d")", R"("\uFFFD")"},
      {"a low one alone", R"("\udc00x")", R"("\uFFFDx")"},
      {"upper-case digits", R"("\uD83D\uDBFF")", R"("\uFFFD\uFFFD")"},
      {"a high one before another escape", R"("\ud83d\u0041\n")", R"("\uFFFD\u0041\n")"},
      {"a high one before a pair", R"("\ud83d\ud83d\ude00")", R"("\uFFFD\ud83d\ude00")"},
      {"low before high", R"("\ude00\ud83d")", R"("\uFFFD\uFFFD")"},
      {"a pair between lone ones", R"(["\udfff\uD800\uDC00\ud800"])",
       R"(["\uFFFD\uD800\uDC00\uFFFD"])"},
      {"a pair", R"("\ud83d\ude00")", kUnchanged},
      {"the range's edges", R"("\ud7ff\ue000")", kUnchanged},
      {"an escaped backslash before the letters", R"("\\ud83d")", kUnchanged},
      {"an escape after an escaped backslash", R"("\\\ud83d")", R"("\\\uFFFD")"},
      {"an escaped quote", R"("\"\udc00")", R"("\"\uFFFD")"},
      {"a member name", R"({"\ud83d":1})", R"({"\uFFFD":1})"},
      {"a high one before a broken escape", R"("\ud83d\udc0g")", R"("\uFFFD\udc0g")"},
      {"a broken escape", R"("\ud83g")", kUnchanged},
      {"the text ends in a high one", R"("\ud83d)", R"("\uFFFD)"},
      {"the text ends inside the escape after a high one", R"("\ud83d\udc)", R"("\uFFFD\udc)"},
      {"the text ends inside an escape", R"("\ud8)", kUnchanged},
      {"the text ends in a backslash", "\"\\", kUnchanged},
      {"no escapes", "{\"a\":[1,2]}", kUnchanged},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::optional<std::string> mended = mend_lone_surrogates(c.text);
    EXPECT_EQ(mended.value_or(kUnchanged), c.mended);
    std::string piecewise;
    std::string spare;
    PieceFilter filter(true);
    // One byte at a time cuts every escape at every place, so a pair has to be recognized across
    // calls.
    for (const char byte : c.text) piecewise += filter.pass(std::string_view(&byte, 1), spare);
    filter.finish(piecewise);
    // Falls back to the text itself, not the marker, because the filter gives out text even where
    // nothing is rewritten.
    EXPECT_EQ(piecewise, mended.value_or(c.text));
  });
}

TEST(LoneSurrogates, ParsingReadsThemAsTheReplacementCharacter) {
  const auto read = parse(R"({"name":"Broken \ud83d","\udc00":["\ud83d\ude00"]})", 8);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(write(*read),
            "{\"name\":\"Broken \xEF\xBF\xBD\",\"\xEF\xBF\xBD\":[\"\xF0\x9F\x98\x80\"]}");

  // A text that fails elsewhere fails at the same offset as it would with a pair in its place.
  const auto lone = parse(R"(["\ud83d", x])", 8);
  const auto pair = parse(R"(["\ud83d\ude00", x])", 8);
  ASSERT_FALSE(lone.ok());
  ASSERT_FALSE(pair.ok());
  // The replacement escape is as long as the lone one, so x keeps its place at 11; the pair takes
  // six bytes more, which gives 17.
  EXPECT_EQ(lone.error().offset, 11u);
  EXPECT_EQ(pair.error().offset, 17u);

  EXPECT_FALSE(parse(R"("\ud83d")", 8, LoneSurrogates::kRefuse).ok());
  EXPECT_TRUE(parse(R"("\ud83d\ude00")", 8, LoneSurrogates::kRefuse).ok());
}

// Pieces split anywhere give what the whole text gives, and the tail held back stays short.
TEST(PieceFilter, PiecesGiveWhatTheWholeGivesAndNeverEndInsideACharacter) {
  static const std::vector<std::string> kTokens = {"\\",
                                                   "u",
                                                   "d",
                                                   "D",
                                                   "8",
                                                   "b",
                                                   "c",
                                                   "f",
                                                   "0",
                                                   "\"",
                                                   "x",
                                                   "\\ud83d",
                                                   "\\udc00",
                                                   "\\uDBFF",
                                                   "\\uDFFF",
                                                   "\\\\",
                                                   "\\n",
                                                   "\\u0041",
                                                   "\xC3\xA9",
                                                   "\xE6\x97\xA5",
                                                   "\xF0\x9F\x98\x80"};
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 random(2026);
  for (const bool mend : {true, false}) {
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      const std::size_t tokens = random() % 24;
      for (std::size_t t = 0; t < tokens; ++t) text += kTokens[random() % kTokens.size()];
      const std::string whole = mend ? mend_lone_surrogates(text).value_or(text) : text;

      // Both ends are always cuts, so the pieces cover the text. Equal cuts give empty pieces, and
      // sorting keeps the piece lengths from wrapping below zero.
      std::vector<std::size_t> cuts{0, text.size()};
      for (std::size_t k = random() % 6; k > 0; --k) cuts.push_back(random() % (text.size() + 1));
      std::sort(cuts.begin(), cuts.end());
      std::string piecewise;
      std::string spare;
      PieceFilter filter(mend);
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        piecewise +=
            filter.pass(std::string_view(text).substr(cuts[k], cuts[k + 1] - cuts[k]), spare);
        ASSERT_LE(filter.held(), 11u) << text;
        ASSERT_FALSE(ends_inside_a_character(piecewise)) << text;
      }
      filter.finish(piecewise);
      ASSERT_EQ(piecewise, whole) << text;
      ASSERT_EQ(filter.held(), 0u);
    }
  }
}

TEST(PieceFilter, HandsOnATextCutInsideACharacterAsItEnds) {
  // A body that ends inside a character is refused as a whole text would be, so the bytes held
  // for the next piece go in at the end as they are.
  for (const bool mend : {true, false}) {
    PieceFilter filter(mend);
    std::string spare;
    // The character lacks its third byte, so only the two bytes before it are handed on, even with
    // mending off.
    std::string read(filter.pass("[\"\xE6\x97", spare));
    EXPECT_EQ(read, "[\"");
    filter.finish(read);
    EXPECT_EQ(read, "[\"\xE6\x97");
  }
}

}  // namespace
}  // namespace quillmap::json
