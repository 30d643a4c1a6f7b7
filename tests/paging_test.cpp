/*
 * Checks the parts that cut a list into pages and resume it from a cursor. paged_warning tells
 * what part of the list is shown and how to get the rest, and stale_warning tells that the list
 * changed between two pages. cursor_alone refuses other arguments beside a cursor, since the
 * cursor already holds those of the first call. alike and same_parts compare two listings strictly
 * enough that a difference in the written JSON counts as a change, even where the JSON library
 * calls the values equal.
 */
#include "paging.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/table.hpp"

namespace quillmap::paging {
namespace {

// Continues the "Showing 5 of 9 blocks" sentence, hence the colon in front; a page cut by its
// limit has a plain full stop there instead.
const std::string kBudget =
    ": the result was cut to fit 30000 characters, since a larger one may be saved to a file by "
    "the host instead of shown.";
// Starts with a space because it is joined straight onto kBudget, before any note.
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
  // A page lists, in order: another way to get the rest, warning code, noun, note, entries before
  // this page, entries shown, total, whether there is a next cursor, and what did the cutting.
  // Positions count from one, so start 10 with 3 shown reads 11-13. The given code is kept for
  // Cut::Limit, while both budget cuts replace it with result_size_truncated. The alternative is
  // capitalised only when it stands alone; after the cursor sentence it follows "Or" unchanged.
  // The sharp s literal is split because the hex escape would otherwise take in the "e" after it.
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

// With true the last entry shown is gone, so there is nothing to resume after and the position has
// to do, at the risk of a gap or a repeat. With false the entry was found elsewhere and the page
// goes on after it. Neither warning has a third member, as the advice is to start afresh.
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

// The check goes through the properties of the schema, not through the arguments. This is why an
// unlisted member such as foo passes, and why uuid is named in the last case although
// include_children comes first in the call.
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
    // Holds the parsed value for as long as the pointer into it is used; left empty, it gives the
    // null pointer that stands for a call without arguments.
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

// Two objects with the same members in another order are equal to the JSON library but differ as
// text. The same rule has to reach JSON held inside optionals, lists and pairs, so the cases
// repeat it there.
TEST(Alike, JsonByItsTextTheRestItemByItemOrByEquality) {
  using json::object;
  using json::value;
  const object ab{{"a", 1}, {"b", 2}};
  const object ba{{"b", 2}, {"a", 1}};
  ASSERT_EQ(value(ab), value(ba));  // why JSON goes by its text
  using Maybe = std::optional<object>;
  using Pairs = std::vector<std::pair<std::string, value>>;
  using Texts = std::map<std::pair<int, int>, std::string>;
  struct Case {
    const char* name;
    // The comparison is already made while the table is built, because the cases compare values of
    // many different types that no single field could hold.
    bool alike;
    bool expected;
  };
  // By text the float 1.0 is not the integer 1, while a signed and an unsigned 7 are both written
  // as 7 and so are alike. A missing object is not alike to an empty one.
  const Case cases[] = {
      {"objects in the same order", alike(ab, object{{"a", 1}, {"b", 2}}), true},
      {"objects in another order", alike(ab, ba), false},
      {"an integer and a float", alike(value(1), value(1.0)), false},
      {"a signed and an unsigned integer", alike(value(std::int64_t{7}), value(std::uint64_t{7})),
       true},
      {"both missing", alike(Maybe(), Maybe()), true},
      {"one missing", alike(Maybe(), Maybe(object{})), false},
      {"both there, in another order", alike(Maybe(ab), Maybe(ba)), false},
      {"both there and alike", alike(Maybe(ab), Maybe(ab)), true},
      {"lists of values in another order", alike(std::vector<value>{ab}, std::vector<value>{ba}),
       false},
      {"lists of another length", alike(std::vector<value>{ab}, std::vector<value>{ab, ab}), false},
      {"pairs alike", alike(Pairs{{"a", 1}}, Pairs{{"a", 1}}), true},
      {"pairs of another key", alike(Pairs{{"a", 1}}, Pairs{{"b", 1}}), false},
      {"pairs of another kind of number", alike(Pairs{{"a", 1}}, Pairs{{"a", 1.0}}), false},
      {"maps alike", alike(Texts{{{1, 2}, "x"}}, Texts{{{1, 2}, "x"}}), true},
      {"maps of another text", alike(Texts{{{1, 2}, "x"}}, Texts{{{1, 2}, "y"}}), false},
      {"texts", alike(std::string("x"), std::string("x")), true},
      {"records by their ==",
       alike(meta::Warning{"c", "m", std::nullopt}, meta::Warning{"c", "m", std::string("how")}),
       false},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(c.alike, c.expected); });
}

TEST(SameParts, EachPartInTurnUntilOneDiffers) {
  struct Listing {
    std::string name;
    json::object head;
    std::optional<json::value> note;
    std::size_t size() const { return name.size(); }
  };
  const Listing kept{"p", {{"a", 1}, {"b", 2}}, json::value(1)};
  // Counts the calls of the last part, which shows whether the comparison got that far.
  int later = 0;
  const auto counted = [&later](const Listing& l) {
    ++later;
    return l.name;
  };
  const auto same = [&](const Listing& other) {
    // A part may be a member function, a data member or any callable taking the listing. The order
    // matters: the size comes first and the counted part last.
    return same_parts(kept, other, &Listing::size, &Listing::name, &Listing::head, &Listing::note,
                      counted);
  };
  EXPECT_TRUE(same(kept));
  // One call for either side of the comparison.
  EXPECT_EQ(later, 2);
  // These five differ in turn in the member order of head, the kind of number in note, the absence
  // of note, the name at equal size, and the size. All stop before the counted part, so the count
  // stays at 2.
  EXPECT_FALSE(same({"p", {{"b", 2}, {"a", 1}}, json::value(1)}));
  EXPECT_FALSE(same({"p", {{"a", 1}, {"b", 2}}, json::value(1.0)}));
  EXPECT_FALSE(same({"p", {{"a", 1}, {"b", 2}}, std::nullopt}));
  EXPECT_FALSE(same({"q", {{"a", 1}, {"b", 2}}, json::value(1)}));
  EXPECT_FALSE(same({"pp", {{"a", 1}, {"b", 2}}, json::value(1)}));
  EXPECT_EQ(later, 2) << "a part after one that differs is not looked at";
}

}  // namespace
}  // namespace quillmap::paging
