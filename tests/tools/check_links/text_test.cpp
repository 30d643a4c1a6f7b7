/*
 * Checks the parts of the link checker that look at text alone, without a client or a graph. They
 * share one reading of a link: a pair of double brackets around a name that is not empty and stays
 * on one line, possibly with further links inside. From it come the stripped text, the counts by
 * exact name and by folded key, and the three checks for prose, brackets and preserved references.
 * The last tests write those results as JSON and feed in bytes that are not valid UTF-8.
 */
#include "tools/check_links/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::tools::check_links::text {
namespace {

// The two constants look alike on screen but differ in bytes. The tests below use them to show
// that no step normalises Unicode.
const std::string kCafeComposed = "Caf\u00e9";     // é as one code point
const std::string kCafeDecomposed = "Cafe\u0301";  // e and a combining acute accent

TEST(StripRefs, TakesOutTheBracketsOfReferencesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Only brackets that belong to a finished link go. In "[[a]]]" the first two closing brackets
  // end the link and the third stays, while "[[a" and "[[]]" are no links and stay whole. A tag
  // written as #[[two words]] loses its brackets but keeps the #.
  const Case cases[] = {
      {"one reference", "see [[Foo]] now", "see Foo now"},
      {"nested references lose both pairs", "[[a [[b]]]]", "a b"},
      {"empty pair and a lone opener stay", "[[]] and [[a", "[[]] and [[a"},
      {"an extra closing bracket stays", "[[a]]]", "a]"},
      {"three brackets each side keep one", "[[[a]]]", "[a]"},
      {"a reference broken by a line feed stays", "[[a\nb]]", "[[a\nb]]"},
      {"inside a code span it is a reference all the same", "`[[x]]`", "`x`"},
      {"block references and tags are no page references", "((65a00000)) #tag #[[two words]]",
       "((65a00000)) #tag #two words"},
      {"multi-byte names", "[[" + kCafeComposed + "]] [[東京]]", kCafeComposed + " 東京"},
      {"empty text", "", ""},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(strip_refs(c.text), c.expected); });
}

// Each match uses up both of its characters: "[[[[" holds 2 pairs, not the 3 that overlapping
// matches would give, and "[[[" holds 1 with a bracket left over.
TEST(CountPairs, CountsLeftToRightWithoutOverlap) {
  EXPECT_EQ(count_pairs("[[[", "[["), 1u);
  EXPECT_EQ(count_pairs("[[[[", "[["), 2u);
  EXPECT_EQ(count_pairs("[[a]] ]]]", "]]"), 2u);
  EXPECT_EQ(count_pairs("", "[["), 0u);
}

TEST(Counts, NamesCountByteForByteAndKeysFoldCaseAndBlanks) {
  // Both lists keep the order of first appearance, with an outer link before the one nested in it.
  // Foo twice, foo once and " Foo " once stay three names but add up to 4 under the key foo.
  const std::string text = "[[Foo]] [[foo]] [[Foo]] [[ Foo ]] [[Bar]] [[a [[b]]]]";
  EXPECT_EQ(link_counts(text),
            (std::vector<LinkCount>{
                {"Foo", 2}, {"foo", 1}, {" Foo ", 1}, {"Bar", 1}, {"a [[b]]", 1}, {"b", 1}}));
  EXPECT_EQ(key_counts(text),
            (std::vector<KeyCount>{{"foo", 4}, {"bar", 1}, {"a [[b]]", 1}, {"b", 1}}));
}

TEST(KeyOf, TrimsWhiteSpaceAndLowerCasesFullyWithoutNormalising) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Full lower-casing depends on context and can change the length: a capital sigma at the end of
  // a word becomes ς and not σ, and İ becomes i followed by a combining dot. ß is kept, since
  // turning it into ss would be case folding.
  const Case cases[] = {
      {"ASCII", " Foo\t", "foo"},
      {"Unicode White_Space around", "\u3000Foo\u00a0", "foo"},
      {"final sigma", "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},
      {"dotted capital I", "\u0130stanbul", "i\u0307stanbul"},
      {"sharp s stays", "Stra\u00dfe", "stra\u00dfe"},
      {"composed accent", kCafeComposed, "caf\u00e9"},
      {"decomposed accent stays decomposed", kCafeDecomposed, "cafe\u0301"},
      {"blank", "  ", ""},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(key_of(c.text), c.expected); });
}

TEST(Excerpt, ShowsThePositionWithinItsLine) {
  const std::u32string forty = U"0123456789012345678901234567890123456789";
  struct Case {
    const char* name;
    std::u32string chars;
    // An index in characters into the whole text, not into the line, and it may equal the length
    // of the text. In "one\ntwo\nthree" index 5 is the w, so the excerpt is "two".
    std::size_t at;
    std::string expected;
  };
  // At most 30 characters are shown before the position and 50 from it on, the character at the
  // position included. Dots mark a side only when something was cut there: at index 31 the leading
  // 0 is dropped and "..." takes its place.
  const Case cases[] = {
      {"the whole short line", U"abc", 1, "abc"},
      {"at the end", U"abc", 3, "abc"},
      {"only its own line", U"one\ntwo\nthree", 5, "two"},
      {"a carriage return is ordinary", U"a\rb", 2, "a\rb"},
      {"30 before are shown whole", forty.substr(0, 30) + U"x", 30,
       "012345678901234567890123456789x"},
      {"31 before are cut to 30", forty.substr(0, 31) + U"x", 31,
       "...123456789012345678901234567890x"},
      {"50 after are shown whole", forty + forty.substr(0, 10), 0,
       "01234567890123456789012345678901234567890123456789"},
      {"51 after are cut to 50", forty + forty.substr(0, 11), 0,
       "01234567890123456789012345678901234567890123456789..."},
      {"characters, not bytes", U"\u00e9\u00e9\u00e9", 1, "\u00e9\u00e9\u00e9"},
      {"an empty text", U"", 0, ""},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(excerpt(c.chars, c.at), c.expected); });
}

TEST(CheckProse, FindsTheFirstDifferenceOfTheStrippedTexts) {
  // The difference is at index 40, so the column is 41. The excerpt keeps the last 30 of the 40 x,
  // then the changed letter and 49 of the 60 y, with dots on both sides.
  const std::string long_line(40, 'x');
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::optional<FirstDifference> expected;  // none: the prose is unchanged
  };
  const Case cases[] = {
      {"links added", "see Foo now", "see [[Foo]] now", std::nullopt},
      {"nested links added", "a b", "[[a [[b]]]]", std::nullopt},
      {"links in before and after", "[[a]] b", "[[a]] [[b]]", std::nullopt},
      {"a link taken out keeps the prose", "[[a]] b", "a b", std::nullopt},
      {"a space added", "a b", "a  b", FirstDifference{1, 3, "a b", "a  b"}},
      {"after shorter", "abc", "ab", FirstDifference{1, 3, "abc", "ab"}},
      {"after longer", "ab", "abc", FirstDifference{1, 3, "ab", "abc"}},
      {"a word changed", "the quick fox", "the [[Quick]] fox",
       FirstDifference{1, 5, "the quick fox", "the Quick fox"}},
      {"on the third line, the column within it", "one\ntwo\nthree [[x]] four",
       "one\ntwo\nthree [[x]] five", FirstDifference{3, 10, "three x four", "three x five"}},
      {"the column counts the line without link brackets", "[[a]] b", "[[a]] c",
       FirstDifference{1, 3, "a b", "a c"}},
      {"40 characters into a long line", long_line + "a" + std::string(60, 'y'),
       long_line + "b" + std::string(60, 'y'),
       FirstDifference{1, 41, "..." + std::string(30, 'x') + "a" + std::string(49, 'y') + "...",
                       "..." + std::string(30, 'x') + "b" + std::string(49, 'y') + "..."}},
      {"composed and decomposed accents differ: no normalisation", "the " + kCafeComposed,
       "the [[" + kCafeDecomposed + "]]",
       FirstDifference{1, 8, "the " + kCafeComposed, "the " + kCafeDecomposed}},
      {"characters, not bytes", "\u00e9\u00e9 a", "\u00e9\u00e9 b",
       FirstDifference{1, 4, "\u00e9\u00e9 a", "\u00e9\u00e9 b"}},
      {"a line feed dropped: excerpts hold no line feed", "a\nb", "a b",
       FirstDifference{1, 2, "a", "a b"}},
      {"a reference split over a line loses nothing but is no link", "[[a\nb]]", "[[a\nb]]",
       std::nullopt},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const ProseResult got = check_prose(c.before, c.after);
    // ok and the first difference must agree: a difference is given exactly when the prose
    // changed.
    EXPECT_EQ(got.ok, !c.expected.has_value());
    EXPECT_EQ(got.first_difference, c.expected);
  });
}

TEST(CheckBrackets, CountsPairsAndFindsTheFirstNesting) {
  struct Case {
    const char* name;
    std::string text;
    BracketResult expected;
  };
  // A text passes only if it has as many opening as closing pairs and no link opens inside
  // another, so "[[a [[b]] c]]" fails although it is balanced at 2 and 2. The search for a nested
  // opener ends at a line feed or a single bracket; such texts fail here only because their counts
  // differ.
  const Case cases[] = {
      {"empty", "", {true, 0, 0, std::nullopt}},
      {"balanced", "[[a]] [[b]]", {true, 2, 2, std::nullopt}},
      {"unclosed", "[[a]] and [[b", {false, 2, 1, std::nullopt}},
      {"nested", "[[a [[b]] c]]", {false, 2, 2, Nested{1, "[[a [[b]] c]]"}}},
      {"four brackets each side nest at once", "[[[[x]]]]", {false, 2, 2, Nested{1, "[[[[x]]]]"}}},
      {"an unclosed opener before a line feed does not nest",
       "[[a\n[[b]]",
       {false, 2, 1, std::nullopt}},
      {"a single bracket in between stops the scan", "[[a [b] [[c]]", {false, 2, 1, std::nullopt}},
      {"nesting on a later line",
       "[[a]]\nx [[b [[c]]]]",
       {false, 3, 3, Nested{2, "x [[b [[c]]]]"}}},
      {"only the first nesting",
       "[[a [[b]]]] [[c [[d]]]]",
       {false, 4, 4, Nested{1, "[[a [[b]]]] [[c [[d]]]]"}}},
      {"three brackets count one opener", "[[[a]]]", {true, 1, 1, std::nullopt}},
      {"inside a code span the brackets count",
       "`[[a [[b]]]]`",
       {false, 2, 2, Nested{1, "`[[a [[b]]]]`"}}},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(check_brackets(c.text), c.expected); });
}

// Counts are compared by key, so a change of case or of outer blanks loses nothing, and links that
// only after holds are not reported. For "[[foo]] [[FOO]]" against "[[Foo]]" the key foo drops
// from 2 to 1, and it is reported under foo, the spelling that before used first.
TEST(CheckRefsPreserved, ListsKeysThatAfterHoldsLessOften) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::vector<Removed> removed;
  };
  // When only the outer link of "[[a [[b]]]]" is taken out, b still counts 1 on both sides, so
  // just the outer name is listed.
  const Case cases[] = {
      {"kept", "[[Foo]] and [[Bar]]", "[[Foo]] and [[Bar]] and [[Baz]]", {}},
      {"one of two dropped", "[[Foo]] [[Foo]]", "[[Foo]] Foo", {{"Foo", 2, 1}}},
      {"case and blanks may change", "[[Foo]]", "[[ foo ]]", {}},
      {"dropped altogether", "[[Foo]] [[Foo]] [[Foo]]", "Foo Foo Foo", {{"Foo", 3, 0}}},
      {"in byte order: upper case first",
       "[[beta]] [[Alpha]]",
       "beta Alpha",
       {{"Alpha", 1, 0}, {"beta", 1, 0}}},
      {"the term is the first form written in before",
       "[[foo]] [[FOO]]",
       "[[Foo]]",
       {{"foo", 2, 1}}},
      {"a nested reference dropped", "[[a [[b]]]]", "a [[b]]", {{"a [[b]]", 1, 0}}},
      {"a composed name does not survive as decomposed",
       "[[" + kCafeComposed + "]]",
       "[[" + kCafeDecomposed + "]]",
       {{kCafeComposed, 1, 0}}},
      {"a tag is no page reference", "#Foo [[Foo]]", "#Foo Foo", {{"Foo", 1, 0}}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const RefsPreservedResult got = check_refs_preserved(c.before, c.after);
    EXPECT_EQ(got.removed, c.removed);
    EXPECT_EQ(got.ok, c.removed.empty());
  });
}

// An optional member that is not set is left out altogether, not written as null, so a passing
// prose check is just {"ok":true}.
TEST(ResultJson, WritesTheMembersInOrderAndOptionalOnesOnlyWhenSet) {
  EXPECT_EQ(json::write(to_json(check_prose("a", "a"))), R"({"ok":true})");
  EXPECT_EQ(
      json::write(to_json(check_prose("a b", "a  b"))),
      R"({"ok":false,"firstDifference":{"line":1,"column":3,"before":"a b","after":"a  b"}})");
  EXPECT_EQ(json::write(to_json(check_brackets("[[a]]"))), R"({"ok":true,"opens":1,"closes":1})");
  EXPECT_EQ(json::write(to_json(check_brackets("[[a [[b]] c]]"))),
            R"({"ok":false,"opens":2,"closes":2,"nested":{"line":1,"excerpt":"[[a [[b]] c]]"}})");
  EXPECT_EQ(json::write(to_json(check_refs_preserved("[[a]]", "[[a]]"))),
            R"({"ok":true,"removed":[]})");
  EXPECT_EQ(json::write(to_json(check_refs_preserved("[[a]] [[a]]", "[[a]]"))),
            R"({"ok":false,"removed":[{"term":"a","before":2,"after":1}]})");
}

// Any bytes are taken: ill-formed UTF-8 counts as one character per bad byte.
TEST(Checks, TakeIllFormedBytes) {
  // 0xFF can't occur in UTF-8, and 0xE2 0x82 is a three-byte sequence that lacks its last byte.
  // The opener at the end is never closed, which gives 2 opening pairs against 1 closing pair
  // below.
  const std::string bad = "[[a\xff]] \xe2\x82 [[";
  EXPECT_EQ(strip_refs(bad), "a\xff \xe2\x82 [[");
  EXPECT_FALSE(check_prose(bad, "x").ok);
  EXPECT_EQ(check_brackets(bad), (BracketResult{false, 2, 1, std::nullopt}));
  // The term is reported with its raw bytes, so the bad byte neither splits the name nor gets
  // replaced.
  EXPECT_EQ(check_refs_preserved(bad, "").removed, (std::vector<Removed>{{"a\xff", 1, 0}}));
}

}  // namespace
}  // namespace quillmap::tools::check_links::text
