/*
 * Checks that the set keeps each distinct string at the place of its first insertion, counting the
 * empty string as one.
 */
#include "resolve_refs/ordered_set.hpp"

#include <gtest/gtest.h>

namespace quillmap::resolve_refs {
namespace {

TEST(OrderedSet, KeepsFirstInsertionOrderWithoutRepeats) {
  OrderedSet set;
  EXPECT_TRUE(set.empty());
  for (const char* text : {"a", "b", "a", "", "b", ""}) set.insert(text);
  EXPECT_EQ(set.items(), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_FALSE(set.empty());
}

}  // namespace
}  // namespace quillmap::resolve_refs
