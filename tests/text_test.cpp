// The Unicode mappings of text come from the tables compiled into libicuuc; the program links no
// ICU data package, so these cases also fail if one of them ever needs it.
#include "text.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::text {
namespace {

struct MappingCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(TextToLower, AppliesFullMappingsAndContext) {
  const MappingCase cases[] = {
      {"final sigma", "ΟΔΟΣ ΣΑΣ", "οδος σας"},
      {"dotted capital I keeps its dot", "İstanbul", "i\u0307stanbul"},
      {"title-case digraph", "ǅemal", "ǆemal"},
      {"no case", "日本 123", "日本 123"},
      {"ASCII byte by byte", "Hello [World] @Z_a\x7f", "hello [world] @z_a\x7f"},
  };
  testing::for_each_case(cases,
                         [](const MappingCase& c) { EXPECT_EQ(to_lower(c.text), c.expected); });
}

TEST(TextLowerMapping, MapsOneCharacterWithoutContext) {
  EXPECT_EQ(lower_mapping(U'Σ'), U"σ");
  EXPECT_EQ(lower_mapping(U'İ'), U"i\u0307");
  EXPECT_EQ(lower_mapping(U'ß'), U"ß");
  // The same as the full mapping of the character alone, for every character.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string alone;
    append_utf8(alone, c);
    std::string mapped;
    for (const char32_t m : lower_mapping(c)) append_utf8(mapped, m);
    ASSERT_EQ(mapped, to_lower(alone)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(TextToNfd, DecomposesCanonically) {
  const MappingCase cases[] = {
      {"precomposed letter", "é", "e\u0301"},
      {"marks reordered by combining class", "e\u0301\u0323", "e\u0323\u0301"},
      {"Hangul syllable", "한", "\u1112\u1161\u11ab"},
      {"compatibility character kept", "ﬃ", "ﬃ"},
  };
  testing::for_each_case(cases,
                         [](const MappingCase& c) { EXPECT_EQ(to_nfd(c.text), c.expected); });
}

TEST(TextUpperFirst, UsesTheFullUpperCaseMapping) {
  const MappingCase cases[] = {
      {"sharp s", "ßtraße", "SStraße"},
      {"ligature", "ﬃx", "FFIx"},
      {"digraph", "ǆemal", "Ǆemal"},
      {"empty", "", ""},
  };
  testing::for_each_case(cases,
                         [](const MappingCase& c) { EXPECT_EQ(upper_first(c.text), c.expected); });
}

TEST(TextIsMark, FollowsTheGeneralCategory) {
  EXPECT_TRUE(is_mark(0x0301));  // Mn
  EXPECT_TRUE(is_mark(0x0903));  // Mc
  EXPECT_TRUE(is_mark(0x20DD));  // Me
  EXPECT_FALSE(is_mark(U'e'));
  EXPECT_FALSE(is_mark(0x02B0));  // a modifier letter, not a mark
}

// ASCII runs are counted eight bytes at a time: a character beyond ASCII, whole or cut, counts
// the same wherever it falls against a word.
TEST(TextCountChars, CountsCodePointsWhereverTheyFall) {
  for (const std::string_view other : {"\xC3\xA9", "\xF0\x9F\x98\x80", "\xE2\x82", "\xFF"}) {
    for (std::size_t length = 0; length < 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string text =
            std::string(at, 'a') + std::string(other) + std::string(length - at, 'b');
        EXPECT_EQ(count_chars(text), code_points(text).size()) << length << " " << at;
      }
      EXPECT_EQ(count_chars(std::string(length, 'a')), length);
    }
  }
}

}  // namespace
}  // namespace quillmap::text
