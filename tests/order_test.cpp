#include "order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/table.hpp"

namespace quillmap::order {
namespace {

struct Case {
  const char* name;
  std::string before;
  std::string after;
};

TEST(ByName, OrdersOnLowerCaseThenBytes) {
  const Case cases[] = {
      {"case does not separate", "apple", "Banana"},
      {"case does not separate, again", "Banana", "cherry"},
      {"accent is not folded", "zoe", "zo\u00eb"},
      {"equal lower case: byte order", "Apple", "apple"},
      {"prefix first", "app", "apple"},
      {"code point order, no accent folding", "b", "\u00e4"},
      {"two-character mapping of capital I with dot", "i", "\u0130"},
      {"mapping compared before bytes", "\u0130", "j"},
      {"empty first", "", "a"},
      {"ill-formed bytes are ordered too", "a\xC3", "a\xC4"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(by_name(c.before, c.after), std::strong_ordering::less);
    EXPECT_EQ(by_name(c.after, c.before), std::strong_ordering::greater);
  });
  EXPECT_EQ(by_name("Same", "Same"), std::strong_ordering::equal);
}

// Expects sorted_by_name to give the names' order under a stable sort by by_name.
void expect_sorted_as_by_name(const std::vector<std::string>& names) {
  std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::size_t> expected(names.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](std::size_t a, std::size_t b) { return by_name(names[a], names[b]) < 0; });
  EXPECT_EQ(sorted_by_name(views), expected);
}

TEST(SortedByName, AgreesWithByNameAndKeepsEqualNamesInOrder) {
  // Long shared prefixes (past eight bytes of key), keys that differ only in trailing NULs,
  // characters whose mapping grows or that are ill-formed, and repeats.
  const std::vector<std::string> names = {
      "Project notes 10",
      "project notes 1",
      "PROJECT NOTES 1",
      "project notes 1",
      "\u0130stanbul",
      "istanbul",
      "i\u0307stanbul",
      "ab",
      std::string("ab\0", 3),
      std::string("ab\0\0", 4),
      "Ab",
      "zo\u00eb",
      "zoe",
      "a\xC3",
      "a\xC4",
      "",
      "\u00c4pfel",
      "apfel",
      "Stra\u00dfe",
      "strasse",
      "project notes 1 and more words past the first chunks",
      "project notes 1 and more words",
      // Capitals and the characters beside them, in every place of a word of eight bytes.
      "abcdefgZ",
      "abcdefga",
      "abcdefghijklmnoZ",
      "abcdefghijklmnoa",
      "abcdefghZ",
      "abcdefgha",
      "@[`{",
      "@[`{Z",
      "@[`{b",
  };
  expect_sorted_as_by_name(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = 0; j < names.size(); ++j) {
      const auto by_keys = sort_key(names[i]) == sort_key(names[j])
                               ? names[i] <=> names[j]
                               : sort_key(names[i]) <=> sort_key(names[j]);
      EXPECT_EQ(by_keys, by_name(names[i], names[j])) << i << " " << j;
    }
  }
  EXPECT_TRUE(sorted_by_name({}).empty());
}

TEST(SortedByName, SortsLongListsByTheirBytesAsByName) {
  // Enough names that they are dealt by their keys' bytes rather than compared: few letters, so
  // that bytes, chunks and whole keys are shared at every depth; cases and a two-byte character
  // whose keys differ from the names; repeats, which keep their order.
  const std::string_view parts[] = {"a", "B", "ab", "ab ", "Ä", "b", "a b", "A", "", "z9"};
  std::vector<std::string> names;
  unsigned seed = 7;
  for (std::size_t i = 0; i < 3000; ++i) {
    std::string name;
    const std::size_t count = i % 12;
    for (std::size_t k = 0; k < count; ++k) {
      seed = seed * 1103515245u + 12345u;
      name += parts[(seed >> 16) % std::size(parts)];
    }
    names.push_back(name);
  }
  expect_sorted_as_by_name(names);
}

TEST(SortedByName, MergesNamesThatComeMostlyInOrderWithTheOthers) {
  // Names in order but for a few out of place, some that sort first or last, equal ones among
  // them; with more of them out of place, all are sorted alike.
  for (const std::size_t every : {7, 3, 2}) {
    SCOPED_TRACE(every);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 2000; ++i) {
      const std::size_t n = i % every == 0 ? (i * 7919) % 2100 : i;
      names.push_back((n % 5 == 0 ? "Page " : "page ") + std::to_string(100000 + n));
    }
    names.insert(names.begin() + 1000, "a before all");
    names.insert(names.begin(), "");
    names.push_back("zz past all");
    names.push_back("a last");
    expect_sorted_as_by_name(names);
  }
}

}  // namespace
}  // namespace quillmap::order
