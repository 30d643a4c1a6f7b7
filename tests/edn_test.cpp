/*
 * Checks the values that go into Datalog queries and the EDN text written for them. JournalDay and
 * BlockUuid can refuse their input, and the tables compare either the stored value or the full
 * error text. DatalogInput then writes each kind of value as EDN, while ground_ids() and
 * ground_uuids() write whole lists into a clause that binds a variable. A refused value is an
 * ordinary error, but a malformed variable name ends the process, which the death test covers.
 */
#include "edn.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/table.hpp"

namespace quillmap::edn {
namespace {

// A year needs exactly four digits, 1000 to 9999, so that the day number has eight. The error pads
// the year to four digits and month and day to two, which shows 999-1-1 as 09990101. These are
// least widths: longer numbers are written in full, so the largest ones simply stand one after
// another.
TEST(JournalDay, AcceptsRealDatesAndNamesTheRefusedOnesPadded) {
  struct Case {
    const char* name;
    std::uint32_t year, month, day;
    std::string expected;  // the day number, or the error's text
  };
  const std::string tail = " (expected a calendar date as YYYYMMDD)";
  const Case cases[] = {
      {"leap day", 2024, 2, 29, "20240229"},
      {"leap day of 2000", 2000, 2, 29, "20000229"},
      {"last day of the year", 9999, 12, 31, "99991231"},
      {"first possible day", 1000, 1, 1, "10000101"},
      {"not a leap year", 2023, 2, 29, "Invalid journal day: 20230229" + tail},
      {"century without leap day", 1900, 2, 29, "Invalid journal day: 19000229" + tail},
      {"year of three digits", 999, 1, 1, "Invalid journal day: 09990101" + tail},
      {"year of five digits", 10000, 1, 1, "Invalid journal day: 100000101" + tail},
      {"month zero", 2024, 0, 5, "Invalid journal day: 20240005" + tail},
      {"month thirteen", 2024, 13, 1, "Invalid journal day: 20241301" + tail},
      {"day zero", 2024, 1, 0, "Invalid journal day: 20240100" + tail},
      {"31st of April", 2024, 4, 31, "Invalid journal day: 20240431" + tail},
      {"largest numbers", 4294967295u, 4294967295u, 4294967295u,
       "Invalid journal day: 429496729542949672954294967295" + tail},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto day = JournalDay::from_ymd(c.year, c.month, c.day);
    // Folds success and failure into one string, so one table covers both; no day number looks
    // like an error text.
    EXPECT_EQ(day.ok() ? std::to_string(day->number()) : day.error().text(), c.expected);
  });
}

// Case is folded only in an accepted uuid; the error repeats the input's own letters, with quotes
// and control characters escaped.
TEST(BlockUuid, AcceptsEitherCaseAndKeepsRefusedTextAsGiven) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the stored uuid, or the error's text
  };
  const std::string tail = " (expected 8-4-4-4-12 hex digits)";
  // Several refused texts have the right length of 36 and fail on another rule. The one with a
  // non-ASCII letter has 34 plain characters and a letter of two bytes, and the one of dashes only
  // has its dashes in the right places but no hex digits between them.
  const Case cases[] = {
      {"lower case", "0123abcd-4567-89ef-0123-456789abcdef",
       "0123abcd-4567-89ef-0123-456789abcdef"},
      {"upper case is lowered", "0123ABCD-4567-89EF-0123-456789ABCDEF",
       "0123abcd-4567-89ef-0123-456789abcdef"},
      {"dash moved", "0123ABC-D4567-89ef-0123-456789abcdef",
       "Invalid block uuid: \"0123ABC-D4567-89ef-0123-456789abcdef\"" + tail},
      {"35 characters", "0123abcd-4567-89ef-0123-456789abcde",
       "Invalid block uuid: \"0123abcd-4567-89ef-0123-456789abcde\"" + tail},
      {"37 characters", "0123abcd-4567-89ef-0123-456789abcdef0",
       "Invalid block uuid: \"0123abcd-4567-89ef-0123-456789abcdef0\"" + tail},
      {"letter past f", "0123abcg-4567-89ef-0123-456789abcdef",
       "Invalid block uuid: \"0123abcg-4567-89ef-0123-456789abcdef\"" + tail},
      {"36 bytes with a non-ASCII character", "0123abcd-4567-89ef-0123-456789abcd\xC3\xA9",
       "Invalid block uuid: \"0123abcd-4567-89ef-0123-456789abcd\xC3\xA9\"" + tail},
      {"dashes only", std::string(36, '-'),
       "Invalid block uuid: \"------------------------------------\"" + tail},
      {"control characters escaped", "a\n\"b", "Invalid block uuid: \"a\\n\\\"b\"" + tail},
      {"empty", "", "Invalid block uuid: \"\"" + tail},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto uuid = BlockUuid::parse(c.text);
    EXPECT_EQ(uuid.ok() ? uuid->text() : uuid.error().text(), c.expected);
  });
}

TEST(InvalidValue, EntityIdText) {
  // Builds the error directly. DatalogInput does no such check: it writes the same -3 as it is, as
  // a case below shows.
  EXPECT_EQ(InvalidValue{InvalidValue::EntityId{-3}}.text(),
            "Invalid entity id: -3 (expected a positive integer)");
}

TEST(DatalogInput, WritesEachKindAsEdn) {
  struct Case {
    const char* name;
    DatalogInput input;
    std::string expected;
  };
  // Quotes, backslashes and line feeds are escaped so that a text can't end its own string
  // literal; slashes and non-ASCII bytes stay as they are. A namespace leaf gets a slash in front,
  // so "x" becomes "/x".
  const Case cases[] = {
      {"text with a quote and a backslash", {DatalogInput::Text{"a\"b\\c"}}, R"("a\"b\\c")"},
      {"text with a line feed and a slash", {DatalogInput::Text{"x\n/y"}}, R"("x\n/y")"},
      {"text with non-ASCII", {DatalogInput::Text{"\xC3\xA9t\xC3\xA9"}}, "\"\xC3\xA9t\xC3\xA9\""},
      {"name", {DatalogInput::Name{"my page"}}, R"("my page")"},
      {"no texts", {DatalogInput::Texts{}}, "[]"},
      {"texts", {DatalogInput::Texts{{"a", "b\"c"}}}, R"(["a","b\"c"])"},
      {"journal day", {DatalogInput::JournalDay{*JournalDay::from_ymd(2024, 1, 31)}}, "20240131"},
      {"negative entity id", {DatalogInput::EntityId{-3}}, "-3"},
      {"largest entity id", {DatalogInput::EntityId{INT64_MAX}}, "9223372036854775807"},
      {"namespace leaf", {DatalogInput::NamespaceLeaf{"x"}}, R"("/x")"},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(c.input.to_edn(), c.expected); });
}

TEST(Ground, WritesIdsAndUuidsIntoTheClause) {
  // The largest unsigned number shows that ids are not passed through a signed type, which would
  // print it as -1.
  const std::vector<std::uint64_t> ids = {5, 12, UINT64_MAX};
  EXPECT_EQ(ground_ids(ids, "?p"), "[(ground [5 12 18446744073709551615]) [?p ...]]");
  // An empty list still gives a complete clause with an empty vector, so callers need no special
  // case to keep the query well formed.
  EXPECT_EQ(ground_ids({}, "?p"), "[(ground []) [?p ...]]");
  EXPECT_EQ(ground_ids(ids, "?Ref_2-b"), "[(ground [5 12 18446744073709551615]) [?Ref_2-b ...]]");

  // The first uuid goes in with capitals and comes out in lower case, since parse() has already
  // folded it.
  const std::vector<BlockUuid> uuids = {*BlockUuid::parse("0123ABCD-4567-89ef-0123-456789abcdef"),
                                        *BlockUuid::parse("ffffffff-0000-0000-0000-000000000000")};
  EXPECT_EQ(ground_uuids(uuids, "?b"),
            "[(ground [#uuid \"0123abcd-4567-89ef-0123-456789abcdef\" "
            "#uuid \"ffffffff-0000-0000-0000-000000000000\"]) [?b ...]]");
  EXPECT_EQ(ground_uuids({}, "?u"), "[(ground []) [?u ...]]");
}

// EXPECT_DEATH runs the call in a child process and matches what it writes to stderr. GoogleTest
// runs suites whose name ends in DeathTest before the others.
TEST(GroundDeathTest, StopsOnAVariableThatCouldBreakTheQuery) {
  // A name needs a question mark and at least one character after it; blanks and brackets are
  // refused. The variable is written into the clause without quotes, so "?p]" would close the
  // binding early.
  for (const char* variable : {"p", "?", "? p", "?p]", ""}) {
    SCOPED_TRACE(variable);
    EXPECT_DEATH(ground_ids({}, variable), "a Datalog variable is written in the query: ");
  }
  // The expected text is a regular expression, so the question mark has to be escaped to stand for
  // itself.
  EXPECT_DEATH(ground_uuids({}, "?a b"), "a Datalog variable is written in the query: \"\\?a b\"");
}

}  // namespace
}  // namespace quillmap::edn
