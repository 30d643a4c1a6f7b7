#include "order.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillmap::order
