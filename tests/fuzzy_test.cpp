/*
 * Checks name suggestions from folding to ranking. normalize and NameFolder bring names to a
 * common form, match_score rates a query against a text, ranks_before orders the hits, and go
 * joins these steps and returns positions in the given list, best first. The tests cover each step
 * by itself and also hold NameFolder to the result of normalize, so a change to the folding has to
 * be made in both.
 */
#include "fuzzy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::fuzzy {
namespace {

struct FoldCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(Normalize, TrimsDecomposesDropsMarksAndLowerCases) {
  // Decomposition is canonical only: é splits into e and a mark that is dropped, but the ligature
  // and the sharp s have no such split and stay. White space is trimmed at the ends only, so an
  // inner no-break space remains.
  const FoldCase cases[] = {
      {"accents and blanks", "  Caf\u00e9 \u00dcn\u00efcode ", "cafe unicode"},
      {"capitals", "\u00c9COLE", "ecole"},
      {"already decomposed", "e\u0301t\u0308e", "ete"},
      {"capital I with dot above", "\u0130", "i"},
      {"ligature kept", "\uFB01le", "\uFB01le"},
      {"sharp s kept", "Stra\u00dfe", "stra\u00dfe"},
      {"Unicode white space trimmed, inner kept", "\u3000a\u00a0b\u2029", "a\u00a0b"},
      {"blank", " \t\n", ""},
  };
  testing::for_each_case(cases,
                         [](const FoldCase& c) { EXPECT_EQ(normalize(c.text), c.expected); });
}

struct GoCase {
  const char* name;
  std::string query;
  std::vector<std::string> names;
  std::size_t limit;
  // Positions in names, not the names themselves, so equal texts can be told apart.
  std::vector<std::size_t> expected;
};

TEST(Go, RanksEqualThenPrefixThenFuzzyScore) {
  // Repeats are judged by the exact text: of "cafe", "CAFE" and a second "cafe", only the last is
  // passed over. Words of a query may match in another order, but each must match, so "alpha proj"
  // finds "Project Alpha" and not "Alpha". The limit applies after ranking: for "a" with limit 2,
  // the equal name at 1 comes first, then "ab" at 0, and "abc" is cut.
  const GoCase cases[] = {
      {"equal in list order, then prefix", "proj", {"Project Alpha", "Proj", "proj"}, 3, {1, 2, 0}},
      {"repeat passed over", "Caf\u00e9", {"cafe", "CAFE", "Cafeteria", "cafe"}, 3, {0, 1, 2}},
      {"different texts both suggested", "cafe", {"Caf\u00e9", "Cafe"}, 3, {0, 1}},
      {"sharp s is not ss", "stra\u00dfe", {"strasse", "STRASSE"}, 3, {}},
      {"ligature is not f and i", "\uFB01le", {"file"}, 3, {}},
      {"two words must both match", "alpha proj", {"Project Alpha", "Alpha", "proj"}, 3, {0}},
      {"whole two-word query as prefix", "project alpha", {"Project Alpha Extra"}, 3, {0}},
      {"empty name never suggested", "a", {"", "a"}, 3, {1}},
      {"blank query", " \u3000 ", {"a"}, 3, {}},
      {"limit 0", "a", {"a"}, 0, {}},
      {"limit cuts", "a", {"ab", "a", "abc"}, 2, {1, 0}},
      {"equal scores: shorter first", "ab", {"zazbzz", "zazb"}, 3, {1, 0}},
      {"equal scores and length: list order", "ab", {"zazb", "yayb"}, 3, {0, 1}},
      {"a repeated word ranks as the word once", "ab ab  ab", {"zazbzz", "zazb", "ba"}, 3, {1, 0}},
      {"consecutive beats scattered", "abc", {"xaxbxc", "xxabcx"}, 3, {1, 0}},
      {"white space, then delimiter, then punctuation boundaries",
       "bar",
       {"foobar", "foo-bar", "foo/bar", "foo bar"},
       4,
       {3, 2, 1, 0}},
      {"no match", "xyz", {"abc"}, 3, {}},
  };
  testing::for_each_case(
      cases, [](const GoCase& c) { EXPECT_EQ(go(c.query, c.names, c.limit), c.expected); });
}

// The fields are length, score, tier and position. Each hit wins on one criterion while being
// worse on later ones where possible: the equal hit has length 9 and position 5, yet precedes a
// prefix hit of length 1 at position 0. Both directions are tested, so a tie reported as "before"
// would fail.
TEST(RanksBefore, ComparesTierScoreLengthThenPosition) {
  const Hit equal{9, 0, Tier::Equal, 5};
  const Hit prefix{1, 0, Tier::Prefix, 0};
  const Hit strong{9, 50, Tier::Fuzzy, 4};
  const Hit weak_short{1, 40, Tier::Fuzzy, 0};
  const Hit weak_long{2, 40, Tier::Fuzzy, 0};
  const Hit weak_long_later{2, 40, Tier::Fuzzy, 1};
  const Hit ordered[] = {equal, prefix, strong, weak_short, weak_long, weak_long_later};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_TRUE(ranks_before(ordered[i], ordered[i + 1])) << i;
    EXPECT_FALSE(ranks_before(ordered[i + 1], ordered[i])) << i;
  }
}

TEST(MatchScore, NeedsTheCharactersInOrder) {
  EXPECT_EQ(match_score(U"ba", U"abc"), std::nullopt);
  // Case counts here, so both texts have to be folded before they are scored.
  EXPECT_EQ(match_score(U"A", U"a"), std::nullopt);
  EXPECT_EQ(match_score(U"abcd", U"abc"), std::nullopt);
  EXPECT_NE(match_score(U"ac", U"abc"), std::nullopt);
}

TEST(MatchScore, FindsTheBestAlignmentNotTheFirst) {
  // The leftmost "a" is mid-word and far from the "b"; the word "ab" later scores as "ab" alone.
  EXPECT_EQ(match_score(U"ab", U"xa ab"), match_score(U"ab", U"ab"));
  // In both texts the first "a" is at index 1 and the "b" at index 4. Only "xa ab" has a second
  // "a" at index 3, right beside the "b", and the higher score comes from using it.
  EXPECT_GT(*match_score(U"ab", U"xa ab"), *match_score(U"ab", U"xa xb"));
}

// Beyond the alignment search's size the found match is scored directly; it must still match.
TEST(MatchScore, ScoresVeryLongTextsWithoutTheFullSearch) {
  const std::u32string text = std::u32string(1000, U'b') + std::u32string(3000, U'a');
  EXPECT_NE(match_score(std::u32string(2000, U'a'), text), std::nullopt);
  EXPECT_NE(match_score(U"ba", std::u32string(1 << 20, U'b') + U"a"), std::nullopt);
  // The only "b"s stand before the "a"s, so none is left once the "a"s are matched.
  EXPECT_EQ(match_score(std::u32string(2000, U'a') + U"b", text), std::nullopt);
}

}  // namespace
}  // namespace quillmap::fuzzy

namespace quillmap::fuzzy {
namespace {

std::u32string code_points_of(std::string_view s) {
  std::u32string out;
  // next_code_point moves pos forward itself, which is why the loop has no step of its own.
  for (std::size_t pos = 0; pos < s.size();) out += text::next_code_point(s, pos);
  return out;
}

TEST(NameFolder, FoldsEveryNameAsNormalizeDoes) {
  std::vector<std::string> names = {
      "  Caf\u00e9 \u00dcn\u00efcode ", "\u00c9COLE", "e\u0301t\u0308e", "\u0130stanbul",
      "\uFB01le", "Stra\u00dfe", "\u3000a\u00a0b\u2029", " \t\n", "",
      // Sigma: final form at the end of a word, and the marks canonical ordering sorts.
      "\u039f\u0394\u039f\u03a3", "\u03a3\u03a3 \u03a3a", "a\u0327\u0301b", "a\u0301\u0327b",
      "\u1100\u1161\uac00 \ud55c\uae00", "\u01c4\u01c5\u01c6", "\u2126\u212a\u212b",
      "Tech/Languages/Rust", "\u6771\u4eac", "x\u0345y\u0e48", "\u0958\u0f73"};
  // Every code point of the Basic Multilingual Plane outside the surrogates, alone and between
  // letters, so that a code point folded alone is checked against the whole-text road.
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    // Surrogates are not characters on their own and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    text::append_utf8(one, c);
    names.push_back(one);
    names.push_back("A" + one + "b");
  }
  NameFolder folder;
  // The same folder and buffer serve all names, so anything left over from an earlier name would
  // show up in a later comparison.
  std::u32string folded;
  for (const std::string& name : names) {
    folder.fold(name, folded);
    // Stops at the first mismatch; the loop above alone adds over 120,000 names, and a broken rule
    // could otherwise flood the output.
    ASSERT_EQ(folded, code_points_of(normalize(name))) << name;
  }
}

// "notes" at 4 equals the query and leads. The two prefix hits have the same length, so they keep
// list order, 0 before 1, although "Notes a" sorts first by letter. The limit of 5 isn't filled up
// with the repeats at 2 and 3.
TEST(Go, ARepeatedNameCountsAtItsFirstPlaceOnly) {
  const std::vector<std::string> names = {"Notes b", "Notes a", "Notes b", "Notes a", "notes"};
  EXPECT_EQ(go("notes", names, 5), (std::vector<std::size_t>{4, 0, 1}));
}

}  // namespace
}  // namespace quillmap::fuzzy
