#include "paging.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::paging {
namespace {

const std::string kBudget =
    ": the result was cut to fit 30000 characters, since a larger one may be saved to a file by "
    "the host instead of shown.";
const std::string kOver =
    " Even those are over that size, whether from the entry or from the result around it: an "
    "entry is never cut inside its text.";
const std::string kNext =
    "Pass nextCursor as cursor, with no other argument, to read the next page.";

TEST(PagedWarning, MessageCodeAndHowToFetchAll) {
  struct Case {
    const char* name;
    ListPage page;
    meta::Warning expected;
  };
  const Case cases[] = {
      {"limit, empty note, range",
       {std::nullopt, "pages_truncated", "pages", "", 10, 3, 20, false, Cut::Limit},
       {"pages_truncated", "Showing 11-13 of 20 pages.", std::nullopt}},
      {"limit with a note",
       {std::nullopt, "pages_truncated", "pages", "Ask for more.", 0, 2, 5, false, Cut::Limit},
       {"pages_truncated", "Showing 1-2 of 5 pages. Ask for more.", std::nullopt}},
      {"one entry: a single number",
       {std::nullopt, "c", "blocks", "", 4, 1, 9, true, Cut::Budget},
       {"result_size_truncated", "Showing 5 of 9 blocks" + kBudget, kNext}},
      {"no entry: zero whatever the start",
       {std::nullopt, "c", "blocks", "", 7, 0, 9, false, Cut::Limit},
       {"c", "Showing 0 of 9 blocks.", std::nullopt}},
      {"budget with a note",
       {std::nullopt, "c", "matching blocks", "More below.", 0, 12, 340, true, Cut::Budget},
       {"result_size_truncated", "Showing 1-12 of 340 matching blocks" + kBudget + " More below.",
        kNext}},
      {"over budget puts its sentence before the note",
       {std::nullopt, "c", "blocks", "Note.", 100, 1, 340, true, Cut::OverBudget},
       {"result_size_truncated", "Showing 101 of 340 blocks" + kBudget + kOver + " Note.", kNext}},
      {"cursor and alternative",
       {"set a larger limit", "c", "pages", "", 0, 2, 5, true, Cut::Limit},
       {"c", "Showing 1-2 of 5 pages.", kNext + " Or set a larger limit"}},
      {"alternative alone is capitalised",
       {"set a larger limit", "c", "pages", "", 0, 2, 5, false, Cut::Limit},
       {"c", "Showing 1-2 of 5 pages.", "Set a larger limit"}},
      {"sharp s capitalises to two letters",
       {"\xC3\x9F"
        "e",
        "c", "pages", "", 0, 2, 5, false, Cut::Limit},
       {"c", "Showing 1-2 of 5 pages.", "SSe"}},
      {"empty alternative alone is present but empty",
       {"", "c", "pages", "", 0, 2, 5, false, Cut::Limit},
       {"c", "Showing 1-2 of 5 pages.", ""}},
  };
  testing::for_each_case(cases,
                         [](const Case& c) { EXPECT_EQ(paged_warning(c.page), c.expected); });
}

TEST(StaleWarning, GoneOrMoved) {
  EXPECT_EQ(stale_warning(true, "blocks"),
            (meta::Warning{"cursor_stale",
                           "The blocks changed since the page before was read: the last one it "
                           "showed is gone. This page starts at the same place in the list as "
                           "the cursor said, so one may be missing or repeated. Call again "
                           "without the cursor for a fresh list.",
                           std::nullopt}));
  EXPECT_EQ(stale_warning(false, "related pages"),
            (meta::Warning{"cursor_stale",
                           "The related pages changed since the page before was read: the last "
                           "one it showed is no longer where it was. This page resumes right "
                           "after it, so none is repeated, but any that came before it since "
                           "are not shown. Call again without the cursor for a fresh list.",
                           std::nullopt}));
}

TEST(CursorAlone, RefusesTheFirstOtherArgumentOfTheSchema) {
  const json::object schema =
      json::parse(
          R"({"$schema":"x","properties":{"uuid":{"type":"string"},"cursor":{"type":["string","null"]},)"
          R"("include_children":{"type":"boolean"}},"type":"object"})",
          64)
          .value()
          .as_object();
  struct Case {
    const char* name;
    std::string arguments;  // empty: no argument object
    std::string expected;   // empty: the rule holds
  };
  const Case cases[] = {
      {"cursor alone", R"({"cursor":"abc"})", ""},
      {"no arguments", "", ""},
      {"null counts as absent", R"({"cursor":"abc","include_children":null})", ""},
      {"members the schema does not list are not looked at", R"({"cursor":"abc","foo":1})", ""},
      {"another argument", R"({"cursor":"abc","include_children":true})",
       "Invalid parameter 'include_children': true\n\nExpected: left out when cursor is given: "
       "the cursor holds the arguments of the call that made it, so include_children can't "
       "change\nExample: cursor: \"<nextCursor>\""},
      {"schema order decides which is named",
       R"({"include_children":false,"uuid":"u","cursor":"c"})",
       "Invalid parameter 'uuid': \"u\"\n\nExpected: left out when cursor is given: the cursor "
       "holds the arguments of the call that made it, so uuid can't change\nExample: cursor: "
       "\"<nextCursor>\""},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    std::optional<json::value> arguments;
    if (!c.arguments.empty()) arguments = json::parse(c.arguments, 64).value();
    const auto outcome = cursor_alone(arguments ? &arguments->as_object() : nullptr, schema);
    if (c.expected.empty()) {
      EXPECT_TRUE(outcome.ok());
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error().text(), c.expected);
    }
  });
  EXPECT_TRUE(cursor_alone(nullptr, json::object{}).ok()) << "a schema without properties";
}

}  // namespace
}  // namespace quillmap::paging
