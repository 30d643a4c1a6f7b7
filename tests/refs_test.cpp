/*
 * Checks the scanners that find [[page]] references and #tags in text, and the lookup that tells
 * which reference starts at a given offset. Positions are byte offsets, and the written overloads
 * print spans or names as text so that a table row can show a whole result. The last test feeds in
 * about a megabyte of brackets, where a scanner that rescans for each bracket would take far too
 * long.
 */
#include "refs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/table.hpp"

namespace quillmap::refs {
namespace {

// Each reference as name@start-end, joined by " | ".
std::string written(const std::vector<RefSpan>& refs) {
  std::string out;
  for (const RefSpan& r : refs) {
    if (!out.empty()) out += " | ";
    // start is the first opening bracket and end is one past the last closing one, so [[a]] at the
    // beginning of a text prints as a@0-5.
    out += std::string(r.name) + "@" + std::to_string(r.start) + "-" + std::to_string(r.end);
  }
  return out;
}

std::string written(const std::optional<RefSpan>& ref) {
  return ref ? written(std::vector<RefSpan>{*ref}) : "none";
}

std::string written(const std::vector<std::string_view>& names) {
  std::string out;
  // The angle brackets show where a name begins and ends, which keeps the single tag "two words"
  // apart from two tags.
  for (const std::string_view name : names) out += "<" + std::string(name) + ">";
  return out;
}

struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

// Extra brackets stay outside the innermost pair: [[[a]]] gives a@1-6. Nested references are
// listed by start, the outer one first. An outer pair holding nothing but blanks and another
// reference is dropped, though [[ ]] by itself counts.
TEST(PageRefs, PairsBracketsWithNesting) {
  const Case cases[] = {
      {"two references", "[[a]] and [[b]]", "a@0-5 | b@10-15"},
      {"nested: outer then inner", "[[a [[b]]]]", "a [[b]]@0-11 | b@4-9"},
      {"outer with only blanks around the inner is no reference", "[[ [[b]] ]]", "b@3-8"},
      {"three brackets each side", "[[[a]]]", "a@1-6"},
      {"four brackets each side", "[[[[a]]]]", "a@2-7"},
      {"empty brackets", "[[]]", ""},
      {"single closing bracket", "[[a]", ""},
      {"line feed inside", "[[a\nb]]", ""},
      {"single opening bracket inside", "[[a [b]]", ""},
      {"outer never closed", "[[x [[y]]", "y@4-9"},
      {"blank name counts", "[[ ]]", " @0-5"},
      {"repeats kept", "[[a]] [[a]]", "a@0-5 | a@6-11"},
      {"byte offsets", "\u00e9 [[caf\u00e9]]", "caf\u00e9@3-12"},
      {"extra closing bracket", "[[a]]]", "a@0-5"},
      {"carriage return is ordinary", "[[a\rb]]", "a\rb@0-7"},
      {"truncated UTF-8 inside", "[[a\xE2\x82]]", "a\xE2\x82@0-7"},
      {"ends in an opener", "x [[", ""},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(written(page_refs(c.text)), c.expected); });
}

// A tag runs up to white space or the next #, so punctuation stays in it. Brackets allow blanks in
// a name only if they are closed and not empty; otherwise the plain rule applies and #[[two words
// gives [[two.
TEST(Tags, ReadsHashNamesAndBracketedNames) {
  const Case cases[] = {
      {"plain and bracketed", "#one #[[two words]] #three", "<one><two words><three>"},
      {"two hashes in a row", "##", ""},
      {"hash then blank", "# x", ""},
      {"hash at the end", "text#", ""},
      {"no blank needed before", "issue#42", "<42>"},
      {"hash ends a tag", "#a#b", "<a><b>"},
      {"punctuation stays", "#tag, more", "<tag,>"},
      {"unclosed brackets", "#[[two words", "<[[two>"},
      {"empty brackets", "#[[]] x", "<[[]]>"},
      {"Unicode white space ends a tag", "#caf\u00e9\u3000x", "<caf\u00e9>"},
      {"line feed ends a tag", "#a\nb", "<a>"},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(written(tags(c.text)), c.expected); });
}

struct RefAtCase {
  const char* name;
  std::size_t offset;
  std::string expected;
};

// Offsets count from the start of the text, not of the line: the second line begins at 12 and the
// third at 20. Only the first bracket of a paired opener answers, so 13 finds a while 12, the
// spare bracket before it, finds nothing.
TEST(LinesRefAt, AnswersFromTheLinesPairing) {
  const std::string text = "[[a [[b]]]]\n[[[a]]]\n[[ [[c]] ]] [[d";
  // One object serves the whole table, so the rows also check going back to an earlier line after
  // a later one.
  Lines lines(text);
  const RefAtCase cases[] = {
      {"outer reference with its nested one", 0, "a [[b]]@0-11"},
      {"nested one", 4, "b@4-9"},
      {"inside the brackets", 1, "none"},
      {"again on the first line", 0, "a [[b]]@0-11"},
      {"opener without a pair", 12, "none"},
      {"the paired opener", 13, "a@13-18"},
      {"outer of blanks and a reference", 20, "none"},
      {"its reference", 23, "c@23-28"},
      {"unclosed at the end", 32, "none"},
      {"at the end of the text", text.size(), "none"},
      {"past the end of the text", text.size() + 5, "none"},
      {"back on an earlier line", 4, "b@4-9"},
  };
  testing::for_each_case(
      cases, [&](const RefAtCase& c) { EXPECT_EQ(written(lines.ref_at(c.offset)), c.expected); });
}

// Long runs of brackets are the scanners' worst case; these finish only if pairing is linear.
TEST(PageRefs, HandlesMegabyteRunsOfBrackets) {
  constexpr std::size_t kN = 1 << 20;
  EXPECT_TRUE(page_refs(std::string(kN, '[')).empty());
  EXPECT_TRUE(page_refs(std::string(kN, ']')).empty());

  std::string unclosed;
  while (unclosed.size() < kN) unclosed += "[[a ";
  EXPECT_TRUE(page_refs(unclosed).empty());

  const std::string nested = std::string(kN / 2, '[') + "a" + std::string(kN / 2, ']');
  // The letter sits at offset 524288, after as many opening brackets. The innermost pair thus
  // starts two bytes earlier and ends three bytes later, and the brackets around it form no
  // further reference.
  EXPECT_EQ(written(page_refs(nested)), "a@524286-524291");

  std::string many;
  while (many.size() < kN) many += "[[a]]";
  EXPECT_EQ(page_refs(many).size(), many.size() / 5);

  Lines lines(nested);
  std::size_t found = 0;
  // Asks about a thousand times within a single line of a megabyte. Pairing that line again for
  // each call would read about a gigabyte.
  for (std::size_t offset = 0; offset < nested.size(); offset += 997) {
    if (lines.ref_at(offset)) ++found;
  }
  // The one valid opener, at 524286, is not a multiple of 997, so the samples miss it; the next
  // check asks for it directly.
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(written(lines.ref_at(kN / 2 - 2)), "a@524286-524291");
}

}  // namespace
}  // namespace quillmap::refs
