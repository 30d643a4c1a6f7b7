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

}  // namespace
}  // namespace quillmap::text
