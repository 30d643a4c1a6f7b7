/*
 * Checks the optional meta block of tips, both as a JSON value and as its written text, and the
 * choice of a page's title. An empty list of tips and a page without a usable name both give no
 * value instead of an empty one, so a caller has to test the result first.
 */
#include "tips.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::tips {
namespace {

TEST(Tips, BlockOfTipsOrNothing) {
  EXPECT_FALSE(tips_value({}).has_value());
  EXPECT_FALSE(tips_content({}).has_value());
  EXPECT_EQ(tips_content({"one"}), R"({"meta":{"tips":["one"]}})");
  EXPECT_EQ(json::write(*tips_value({"b \"q\"", "a"})), R"({"meta":{"tips":["b \"q\"","a"]}})");
}

TEST(PageTitle, FirstNonBlankStringOfTheThreeNames) {
  struct Case {
    const char* name;
    std::string page;
    std::optional<std::string> expected;
  };
  // The lookup order decides, not the order of members in the page: the first case stores name
  // before originalName and still gives Orig.
  const Case cases[] = {
      {"original name", R"({"name":"n","originalName":"Orig"})", "Orig"},
      {"blank original name passes to original-name",
       R"({"originalName":" \u3000","original-name":"Dash","name":"n"})", "Dash"},
      {"returned as stored, not trimmed", R"({"name":"  padded "})", "  padded "},
      {"non-strings and empty texts are passed over",
       R"({"originalName":5,"original-name":"","name":"last"})", "last"},
      {"only a number", R"({"name":5})", std::nullopt},
      {"none", R"({})", std::nullopt},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const json::value page = json::parse(c.page, 8).value();
    EXPECT_EQ(page_title(&page.as_object()), c.expected);
  });
  EXPECT_EQ(page_title(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quillmap::tips
