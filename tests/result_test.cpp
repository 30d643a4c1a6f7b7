#include "result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmap {
namespace {

Result<int, std::string> number(bool good) {
  if (good) return 2;
  return err(std::string("bad"));
}

Result<void, std::string> check(bool good) {
  if (good) return {};
  return err(std::string("refused"));
}

// Two expansions on one line, as a macro that expands to several gives them: each must name a
// temporary of its own.
Result<int, std::string> sum(bool first, bool second) {
  // clang-format off
  QM_TRY(const int a, number(first)); QM_TRY(const int b, number(second));
  QM_CHECK(check(first)); QM_CHECK(check(second));
  // clang-format on
  return a + b;
}

TEST(Try, TwoOnOneLinePassValuesAndTheFirstError) {
  EXPECT_EQ(sum(true, true).value(), 4);
  EXPECT_EQ(sum(false, true).error(), "bad");
  EXPECT_EQ(sum(true, false).error(), "bad");
}

#ifndef NDEBUG
TEST(ResultDeathTest, ErrorOfASuccessAsserts) {
  using Done = Result<void, std::string>;
  EXPECT_DEATH((void)Done().error(), "error\\(\\) of a successful Result");
  EXPECT_DEATH((void)number(true).error(), "error\\(\\) of a successful Result");
}
#endif

}  // namespace
}  // namespace quillmap
