#include "resolve/mod.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolve/queries.hpp"
#include "support/logseq.hpp"
#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::resolve {
namespace {

// Surrounding white space, including the ideographic space U+3000, is dropped before the ten
// characters are checked. What remains must be ASCII digits and dashes: the fullwidth case also
// has ten characters, but takes 18 bytes in UTF-8. A year below 1000 is refused even when padded
// to four digits.
TEST(IsoDate, OnlyTenCharactersOfARealDate) {
  struct Case {
    const char* name;
    std::string text;
    // The day as one number, year * 10000 + month * 100 + day, so 2024-02-29 is 20240229; nullopt
    // means the text must be refused.
    std::optional<std::uint32_t> day;
  };
  const Case cases[] = {
      {"leap day", "2024-02-29", 20240229},
      {"White_Space around", "\u3000 2024-01-05\n", 20240105},
      {"no leap day", "2023-02-29", std::nullopt},
      {"no such day", "2024-02-30", std::nullopt},
      {"three-digit year", "0999-01-01", std::nullopt},
      {"unpadded", "2024-1-5", std::nullopt},
      {"no dashes", "20240105", std::nullopt},
      {"slashes", "2024/01/05", std::nullopt},
      {"a letter", "2024-01-0a", std::nullopt},
      {"a sign", "+024-01-05", std::nullopt},
      {"fullwidth digits", "\uff12\uff10\uff12\uff14-01-05", std::nullopt},
      {"trailing text", "2024-01-05x", std::nullopt},
      {"empty", "", std::nullopt},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto day = iso_date_to_journal_day(c.text);
    // Unwraps the journal day into its number so that both sides are optionals, and a refused text
    // compares equal to nullopt.
    EXPECT_EQ(day ? std::optional(day->number()) : std::nullopt, c.day);
  });
}

// Builds a page the way a graph stores it: the lower-cased name is the key for lookups and the
// original name is the one for display. An id of nullopt leaves the name as the only thing that
// tells pages apart.
wire::PageRow page(std::optional<std::int64_t> id, std::string original, bool file = true) {
  wire::PageRow row;
  row.id = id;
  // Has to come before the move below, which leaves original without a dependable value.
  row.name = text::to_lower(original);
  row.original_name = std::move(original);
  row.has_file = file;
  return row;
}

// Pairs a page with the way it was matched, such as "name", "alias" or "journal-date". nullopt
// stands for an answer that lacks this column.
wire::ResolverRow row(wire::PageRow page, std::optional<std::string> via) {
  return {std::move(page), std::move(via)};
}

// Gives, for example, "alias: Green Tea (fetch green tea)". The fetch name is part of the text
// because it follows its own rule: the name as typed for a match by name, the page's lower-cased
// name for the other kinds.
std::string describe(const ResolvedPage& found) {
  return std::string(matched_by(found.match_kind)) + ": " + found.display_name + " (fetch " +
         found.fetch_name + ")";
}

// An ambiguous outcome is rendered by its own error text, so the expected strings below also pin
// the wording and the order of the candidates.
std::string describe(const Resolution& resolution) {
  if (const auto* found = std::get_if<ResolvedPage>(&resolution)) return describe(*found);
  if (const auto* ambiguous = std::get_if<errors::AmbiguousPage>(&resolution)) {
    return ambiguous->text();
  }
  // Reached when neither a page nor an ambiguity is held, which is how resolve_from_rows says that
  // the rows settle nothing.
  return "no match";
}

// Used by the tests that make requests, where not found, ambiguous and failed lookups all arrive
// as errors.
std::string describe(const Result<ResolvedPage, errors::ToolError>& outcome) {
  return outcome.ok() ? describe(outcome.value()) : outcome.error().text();
}

// The order of preference is a filed page of that name, then aliases, then the journal page, then
// the unfiled page of that name. Having a file matters among aliases but not between the groups:
// the unfiled White Tea as an alias still wins over the filed journal page.
TEST(ResolveFromRows, PrefersAFiledNameThenAliasesThenTheJournalDay) {
  struct Case {
    const char* name;
    std::vector<wire::ResolverRow> rows;
    std::string expected;
  };
  const wire::PageRow tea = page(1, "tea");
  // Shares id 1 with tea, so the missing file is the one difference. The id is also what shows
  // that an alias or journal row points back at the named page itself, in which case the match
  // stays a match by name.
  const wire::PageRow stub = page(1, "tea", false);
  const wire::PageRow green = page(2, "Green Tea");
  const wire::PageRow black = page(3, "Black Tea");
  const wire::PageRow white = page(4, "White Tea", false);
  const wire::PageRow journal = page(5, "May 1st, 2024");
  // Rows are given in an order that differs from the expected one where order matters: Green Tea
  // comes before Black Tea, yet the text lists Black Tea first. In the case without ids, "B", "a"
  // and "b" have the lower-cased names b, a and b, so the third row repeats the first and two
  // pages remain, shown as "a" and "B".
  const Case cases[] = {
      {"a filed page of the name wins over an alias",
       {row(green, "alias"), row(tea, "name")},
       "name: tea (fetch TEA)"},
      {"a row without how counts as the name", {row(tea, std::nullopt)}, "name: tea (fetch TEA)"},
      {"the first name row wins", {row(tea, "name"), row(green, "name")}, "name: tea (fetch TEA)"},
      {"an unfiled name gives way to its alias",
       {row(stub, "name"), row(green, "alias")},
       "alias: Green Tea (fetch green tea)"},
      {"several aliases are ambiguous, in name order",
       {row(green, "alias"), row(black, "alias")},
       "\"TEA\" matches 2 pages: \"Black Tea\" (declares alias \"TEA\"); \"Green Tea\" (declares "
       "alias \"TEA\"). Repeat the call with the exact name of one of them."},
      {"aliases with a file are preferred",
       {row(white, "alias"), row(green, "alias")},
       "alias: Green Tea (fetch green tea)"},
      {"aliases without a file are all kept when none has one",
       {row(white, "alias"), row(page(6, "Oolong", false), "alias")},
       "\"TEA\" matches 2 pages: \"Oolong\" (declares alias \"TEA\"); \"White Tea\" (declares "
       "alias \"TEA\"). Repeat the call with the exact name of one of them."},
      {"the same alias page twice is one page",
       {row(green, "alias"), row(green, "alias")},
       "alias: Green Tea (fetch green tea)"},
      {"the unfiled page itself as alias leaves it found",
       {row(stub, "name"), row(stub, "alias")},
       "name: tea (fetch TEA)"},
      {"an unfiled name gives way to the journal page",
       {row(stub, "name"), row(journal, "journal-date")},
       "journal-date: May 1st, 2024 (fetch may 1st, 2024)"},
      {"the unfiled journal page itself is the name",
       {row(stub, "name"), row(stub, "journal-date")},
       "name: tea (fetch TEA)"},
      {"the journal page alone",
       {row(journal, "journal-date")},
       "journal-date: May 1st, 2024 (fetch may 1st, 2024)"},
      {"an alias wins over the journal page",
       {row(journal, "journal-date"), row(white, "alias")},
       "alias: White Tea (fetch white tea)"},
      {"other ways are ignored", {row(tea, "tag")}, "no match"},
      {"no rows", {}, "no match"},
      {"pages without ids differ by name",
       {row(page(std::nullopt, "B"), "alias"), row(page(std::nullopt, "a"), "alias"),
        row(page(std::nullopt, "b"), "alias")},
       "\"TEA\" matches 2 pages: \"a\" (declares alias \"TEA\"); \"B\" (declares alias \"TEA\"). "
       "Repeat the call with the exact name of one of them."},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // The name is typed in capitals so that the fetch name reveals its source: "TEA" is the typed
    // text, "green tea" comes from the page.
    EXPECT_EQ(describe(resolve_from_rows("TEA", c.rows)), c.expected);
  });
}

// The list is cut to ten only after sorting. The rows arrive as 12 down to 1, so cutting first
// would keep 12 to 03 and the first candidate would be "Member 03" instead of "Member 01".
TEST(ResolveFromRows, ListsTenCandidatesOfTwelveInNameOrder) {
  std::vector<wire::ResolverRow> rows;
  for (int i = 12; i >= 1; --i) {
    // The leading zero makes text order agree with number order; without it "Member 10" would sort
    // before "Member 2".
    rows.push_back(
        row(page(i, "Member " + std::string(i < 10 ? "0" : "") + std::to_string(i)), "alias"));
  }
  const Resolution resolution = resolve_from_rows("Crowd", rows);
  const auto* ambiguous = std::get_if<errors::AmbiguousPage>(&resolution);
  // Stops the test here if the outcome is of another kind, since the lines below dereference the
  // pointer.
  ASSERT_NE(ambiguous, nullptr);
  // The total counts the pages before the cut, which lets the message say how many were left out.
  EXPECT_EQ(ambiguous->total, 12u);
  ASSERT_EQ(ambiguous->candidates.size(), 10u);
  EXPECT_EQ(ambiguous->candidates.front(),
            (Candidate{"member 01", "Member 01", "declares alias \"Crowd\"", MatchKind::Alias}));
  EXPECT_EQ(ambiguous->candidates.back().original_name, "Member 10");
}

// Pages are the same when their ids are equal, or, without ids, when their names are. So "renamed"
// is dropped as a repeat of id 2 although its name differs, and the second unnamed page is dropped
// as a repeat of the empty name.
TEST(DistinctPages, KeepsTheFirstOfEachPageInStableNameOrder) {
  const wire::PageRow b = page(2, "b");
  const wire::PageRow b_again = page(2, "renamed");
  const wire::PageRow apple = page(3, "apple");
  const wire::PageRow upper_apple = page(4, "APPLE");
  const wire::PageRow unnamed = page(std::nullopt, "");
  const wire::PageRow unnamed_again = page(std::nullopt, "");
  // Holds pointers to the rows above, which therefore have to outlive it and the result.
  const std::vector<const wire::PageRow*> pages = {&b,       &upper_apple, &b_again,
                                                   &unnamed, &apple,       &unnamed_again};
  // "APPLE" and "apple" both lower-case to apple: equal names keep their order.
  EXPECT_EQ(distinct_pages(pages),
            (std::vector<const wire::PageRow*>{&unnamed, &upper_apple, &apple, &b}));
}

TEST(Pick, OnePageIsFoundByItsLowerCasedName) {
  const wire::PageRow istanbul = page(9, "\u0130stanbul");
  const std::vector<const wire::PageRow*> one = {&istanbul};
  // With a single page there is nothing to choose between, so neither of the two texts passed here
  // shows up in the result.
  auto picked = pick(one, MatchKind::NamespaceLeaf, "dropped", "x");
  ASSERT_TRUE(picked.ok());
  EXPECT_EQ(describe(picked.value()), "namespace-leaf: \u0130stanbul (fetch i\u0307stanbul)");
  // The description leaves out the id, so this checks separately that the row itself came along.
  EXPECT_EQ(picked->page.id, 9);
}

// The two ways of quoting differ. The lookup message puts the name between quotes unchanged, while
// json_string escapes the quote, the backslash and the newline and leaves the slash and the
// accented letter as they are.
TEST(Texts, NoAnswerAndJsonString) {
  EXPECT_EQ(lookup_unavailable("Te\"a").text(),
            "LogSeq returned no answer when looking up the page \"Te\"a\" (possibly no graph open "
            "or a re-index in progress), so it can't tell whether the page exists. Retry in a "
            "moment, or call logseq_get_graph to check which graph is open.");
  EXPECT_EQ(json_string("/a\"b\\c\n\u00e9"), "\"/a\\\"b\\\\c\\n\u00e9\"");
}

// A name as the user types it, blanks included, and the describe text it must lead to, be it a
// page or an error.
struct NameCase {
  const char* name;
  std::string given;
  std::string expected;
};

// Starts with a space because it is appended directly to the full stop of "No page ..." or of the
// list of closest names.
constexpr const char* kTryTheSearch =
    " Try logseq_find_blocks to find it by content, or logseq_find_pages (text) to browse names.";

// Resolution as real datascript answers it on the sample graph.
class ResolveOnSampleGraph : public testing::StandinSuite {
 protected:
  void TearDown() override {
    if (standin().is_real_logseq()) return;
    standin().clear_faults();
    standin().set_spelling("logseq");
  }

  // Runs the whole lookup to its end before returning, so the local client lives long enough. The
  // timeout is a parameter for the test that has to exceed it.
  std::string resolve(const std::string& name, std::uint64_t timeout_ms = 10000) {
    const auto client = testing::client_for(standin(), timeout_ms);
    return describe(testing::run(resolve_page_name(client, name)));
  }

  // The method of every request since the last call, and for queries their first input.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const json::value& record : standin().requests()) {
      const json::array& args = record.at("args").as_array();
      std::string line(record.at("method").as_string());
      // args[0], the query text, is left out to keep the lines short. A second input is added as
      // well, so a date gives: logseq.DB.datascriptQuery "2024-05-01" 20240501.
      if (args.size() > 1) line += " " + std::string(args[1].as_string());
      if (args.size() > 2) line += " " + std::string(args[2].as_string());
      out.push_back(line);
    }
    return out;
  }
};

// Shared by the tests for both attribute spellings, which must give identical texts. "Atlas" shows
// the preference on real data: an unfiled page of that name exists, but Project Atlas declares it
// as an alias and wins. Names are lower-cased, not folded, so "STRASSE" becomes "strasse" and
// misses the page stored with a sharp s. Trimming affects the lookup alone; a not-found message
// repeats the blanks as typed.
const std::vector<NameCase>& sample_cases() {
  static const std::vector<NameCase> cases = {
      {"exact name", "Project Atlas", "name: Project Atlas (fetch Project Atlas)"},
      {"any case, trimmed; fetched as typed", " \tproject ATLAS\u3000",
       "name: Project Atlas (fetch project ATLAS)"},
      {"alias of a page", "Atlas", "alias: Project Atlas (fetch project atlas)"},
      {"second alias", "pa", "alias: Project Atlas (fetch project atlas)"},
      {"alias clash", "Squad",
       "\"Squad\" matches 2 pages: \"Alpha Team\" (declares alias \"Squad\"); \"Beta Team\" "
       "(declares alias \"Squad\"). Repeat the call with the exact name of one of them."},
      {"a filed page wins over the page declaring it", "READING", "name: Reading (fetch READING)"},
      {"alias chain: the middle page has a file", "chain b", "name: Chain B (fetch chain b)"},
      {"alias chain: the end is declared by the middle", "Chain C",
       "alias: Chain B (fetch chain b)"},
      {"a page without a file that nothing declares", "design notes",
       "name: Design Notes (fetch design notes)"},
      {"journal date in ISO form", "2024-01-05",
       "journal-date: Jan 5th, 2024 (fetch jan 5th, 2024)"},
      {"journal date with blanks", " 2024-02-29 ",
       "journal-date: Feb 29th, 2024 (fetch feb 29th, 2024)"},
      {"a date without a journal page", "2024-05-01",
       std::string("No page \"2024-05-01\".") + kTryTheSearch},
      {"namespace leaf", "rust", "namespace-leaf: Tech/Languages/Rust (fetch tech/languages/rust)"},
      {"namespace tail of two segments", "Languages/Rust",
       "namespace-leaf: Tech/Languages/Rust (fetch tech/languages/rust)"},
      {"namespace leaf of two pages", "Notes",
       "\"Notes\" matches 2 pages: \"Home/Notes\" (namespace page ending in \"/Notes\"); "
       "\"Work/Notes\" (namespace page ending in \"/Notes\"). Repeat the call with the exact name "
       "of one of them."},
      {"not found with close names", "Projet Atlas",
       std::string("No page \"Projet Atlas\". Closest: Project Atlas.") + kTryTheSearch},
      {"not found keeps the blanks as given", "  Tea ",
       std::string("No page \"  Tea \". Closest: Beta Team, Alpha Team, Tech/Languages.") +
           kTryTheSearch},
      {"quotes", "quote \"marks\"", "name: Quote \"Marks\" (fetch quote \"marks\")"},
      {"backslash", "BACK\\SLASH", "name: Back\\slash (fetch BACK\\SLASH)"},
      {"regex characters", "C++ (regex?) $1.*",
       "name: C++ (regex?) $1.* (fetch C++ (regex?) $1.*)"},
      {"brackets", "[draft] plan", "name: [Draft] Plan (fetch [draft] plan)"},
      {"regex characters match only themselves", "C.. (regex?) $1.*",
       std::string("No page \"C.. (regex?) $1.*\".") + kTryTheSearch},
      {"a dotted capital I lower-cases to two characters", "\u0130STANBUL",
       "name: \u0130stanbul (fetch \u0130STANBUL)"},
      {"a capital sharp s lower-cases to sharp s", "STRA\u1E9EE",
       "name: Stra\u00dfe (fetch STRA\u1E9EE)"},
      {"sharp s is not ss", "STRASSE", std::string("No page \"STRASSE\".") + kTryTheSearch},
      {"CJK", "\u6771\u4eac", "name: \u6771\u4eac (fetch \u6771\u4eac)"},
  };
  return cases;
}

TEST_F(ResolveOnSampleGraph, EveryWayANameFindsItsPage) {
  testing::for_each_case(sample_cases(),
                         [&](const NameCase& c) { EXPECT_EQ(resolve(c.given), c.expected); });
}

TEST_F(ResolveOnSampleGraph, ReadsTheOtherSpellingOfPulledAttributes) {
  QM_REQUIRE_STANDIN(standin());
  // Changes how attributes are spelled in the answers; the queries and the expected texts stay the
  // same.
  standin().set_spelling("alt");
  testing::for_each_case(sample_cases(),
                         [&](const NameCase& c) { EXPECT_EQ(resolve(c.given), c.expected); });
}

// Resolution goes from the name query to the namespace query to the page listing and stops at the
// first step that settles the matter. A real date ends after the first step even when nothing is
// found. 2024-02-30 is no real date, so it is sent without a day and goes through all three.
TEST_F(ResolveOnSampleGraph, AsksOnlyAsFarAsNeeded) {
  QM_REQUIRE_STANDIN(standin());
  // The space at the end matches the one requests() puts between the method and the first input.
  const std::string query = "logseq.DB.datascriptQuery ";
  struct Case {
    const char* name;
    std::string given;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {"found at once", "Atlas", {query + "\"atlas\""}},
      {"a date: no namespace step, no listing", "2024-05-01", {query + "\"2024-05-01\" 20240501"}},
      {"no date, not found: all three",
       "2024-02-30",
       {query + "\"2024-02-30\"", query + "\"/2024-02-30\"", "logseq.Editor.getAllPages"}},
      {"a namespace leaf: two", "Rust", {query + "\"rust\"", query + "\"/rust\""}},
  };
  // Empties the log, so that requests made before this point don't count towards the first case.
  standin().requests();
  testing::for_each_case(cases, [&](const Case& c) {
    resolve(c.given);
    EXPECT_EQ(requests(), c.requests);
  });
}

// A null answer to either query must not pass for "not found", because the page may well exist.
// The listing merely supplies suggestions, so a refusal, bad JSON or null there costs no more than
// the closest names. An answer of the wrong shape is reported in both places, with the path to the
// offending value.
TEST_F(ResolveOnSampleGraph, FailuresOfLogseqAndOfItsAnswers) {
  QM_REQUIRE_STANDIN(standin());
  const std::string no_answer =
      "LogSeq returned no answer when looking up the page \"%\" (possibly no graph open or a "
      "re-index in progress), so it can't tell whether the page exists. Retry in a moment, or call "
      "logseq_get_graph to check which graph is open.";
  // Puts the name where the % stands: the text before it, the name, then the text from one
  // character after it. The template alone is searched, so a % inside a name would do no harm.
  const auto no_answer_for = [&](const std::string& name) {
    return no_answer.substr(0, no_answer.find('%')) + name +
           no_answer.substr(no_answer.find('%') + 1);
  };
  struct Case {
    const char* name;
    std::string fault;
    std::string given;
    std::string expected;
  };
  const Case cases[] = {
      {"a null answer is no answer, even for a page that exists",
       R"({"method":"logseq.DB.datascriptQuery","answer":"null"})", " Project Atlas ",
       no_answer_for(" Project Atlas ")},
      {"a null namespace answer is no answer",
       R"({"method":"logseq.DB.datascriptQuery","argContains":"ends-with?","answer":"null"})",
       "Nothing Here", no_answer_for("Nothing Here")},
      {"a refused query",
       R"({"method":"logseq.DB.datascriptQuery","answer":"error","error":"boom"})", "Atlas",
       "LogSeq API error: boom"},
      {"an answer of another shape",
       R"({"method":"logseq.DB.datascriptQuery","answer":"body","body":[[{"id":"1"},"name"]]})",
       "Atlas",
       "LogSeq answered logseq.DB.datascriptQuery in a shape this server can't read: "
       "answer[0][0].id: expected a whole number, got a string\n\nSteps to fix:\n1. Check which "
       "LogSeq version is running. This server is tested against LogSeq 0.10.x, and a different "
       "version may name or type fields differently\n2. If the version is right, report this on "
       "the project's GitHub issues with the method name and the path above (leave out page names "
       "and block text)"},
      {"a listing refused with a status only costs the close names",
       R"({"method":"logseq.Editor.getAllPages","answer":"status","status":500})", "Projet Atlas",
       std::string("No page \"Projet Atlas\".") + kTryTheSearch},
      {"a listing that is not JSON only costs the close names",
       R"({"method":"logseq.Editor.getAllPages","answer":"notJson"})", "Projet Atlas",
       std::string("No page \"Projet Atlas\".") + kTryTheSearch},
      {"a null listing gives no close names",
       R"({"method":"logseq.Editor.getAllPages","answer":"null"})", "Projet Atlas",
       std::string("No page \"Projet Atlas\".") + kTryTheSearch},
      {"pages without an original name are not suggested",
       R"({"method":"logseq.Editor.getAllPages","answer":"body","body":[{"name":"project atlas"},{"originalName":"Project Atlas 2"}]})",
       "Projet Atlas",
       std::string("No page \"Projet Atlas\". Closest: Project Atlas 2.") + kTryTheSearch},
      {"a listing element that is no object",
       R"({"method":"logseq.Editor.getAllPages","answer":"body","body":[{"originalName":"A"},5]})",
       "Projet Atlas",
       "LogSeq answered logseq.Editor.getAllPages in a shape this server can't read: answer[1]: "
       "expected an object, got a number\n\nSteps to fix:\n1. Check which LogSeq version is "
       "running. This server is tested against LogSeq 0.10.x, and a different version may name or "
       "type fields differently\n2. If the version is right, report this on the project's GitHub "
       "issues with the method name and the path above (leave out page names and block text)"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    standin().set_fault(json::parse(c.fault, 16).value());
    // EXPECT and not ASSERT, so that a mismatch doesn't leave the lambda before the fault is
    // cleared for the next case.
    EXPECT_EQ(resolve(c.given), c.expected);
    standin().clear_faults();
  });
}

// In contrast to a refused listing, a dropped connection or a timeout while listing becomes the
// result, although both queries before it were answered.
TEST_F(ResolveOnSampleGraph, AListingLogseqCannotBeReachedForIsReported) {
  QM_REQUIRE_STANDIN(standin());
  standin().set_fault(
      json::parse(R"({"method":"logseq.Editor.getAllPages","answer":"close"})", 8).value());
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with";
  // the rest of the message is left open.
  EXPECT_EQ(resolve("Projet Atlas").rfind("Cannot connect to LogSeq at " + standin().url(), 0), 0u);
  // The answer takes 3000 ms and the client waits 1000 ms, so the timeout strikes first. Only the
  // listing is delayed.
  standin().set_fault(
      json::parse(R"({"method":"logseq.Editor.getAllPages","delayMs":3000})", 8).value());
  EXPECT_EQ(resolve("Projet Atlas", 1000)
                .rfind("LogSeq at " + standin().url() + " did not respond within 1000ms", 0),
            0u);
}

// Resolution on a graph of awkward names, big ambiguities and pages named like journal days.
constexpr char kNamesGraph[] = "tests/fixtures/names";
// The path is a template argument, which can't be a string literal, hence the named array above.
class ResolveOnNamesGraph : public testing::GraphSuite<kNamesGraph> {
 protected:
  std::string resolve(const std::string& name) {
    const auto client = testing::client_for(standin());
    return describe(testing::run(resolve_page_name(client, name)));
  }
};

// 2005 characters but 4005 bytes in UTF-8, as each of the 2000 added letters takes two. It tests
// that a long name is neither cut short nor matched by one a letter longer.
const std::string kLongName = "Long " + [] {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "\u00fc";
  return s;
}();

TEST_F(ResolveOnNamesGraph, NamesBuiltToBreakAQueryFindOnlyTheirOwnPage) {
  QM_REQUIRE_STANDIN(standin());
  // Names of existing pages, typed exactly as stored, so the displayed name and the fetch name are
  // both equal to the input.
  const std::string own[] = {
      "Close \"] [?page :block/name ?any] ;comment",
      "Back\\\"slash \\\\ end\\",
      "#{:find ?p} #\"re\" (or-join) nil",
      "^(a|b)+ .* [x-z]{2,} \\d $",
      kLongName,
  };
  standin().requests();
  for (const std::string& name : own) {
    SCOPED_TRACE(name.substr(0, 40));
    EXPECT_EQ(resolve(name), "name: " + name + " (fetch " + name + ")");
    // The name travels as the query's input, the text is the fixed one.
    const json::array records = standin().requests();
    // A match by name needs one query and no more; the check also guards the access to records[0].
    ASSERT_EQ(records.size(), 1u);
    const json::array& args = records[0].at("args").as_array();
    // Built with the lower-cased name and without a day, since none of these names is a date. The
    // request carries the query text first and the inputs after it.
    const edn::Query expected = queries::resolve_page(text::to_lower(name), std::nullopt);
    EXPECT_EQ(args[0].as_string(), expected.text);
    EXPECT_EQ(args[1].as_string(), expected.inputs[0].to_edn());
  }
  // Pieces of query syntax, wildcards, and near misses of the names above: a beginning of one, or
  // one with a letter added. Finding any page for them would mean that the name was read as a
  // pattern or as part of the query.
  const std::string strangers[] = {
      "\"] [?page :block/name ?any] [\"",
      "?any",
      "_",
      "*",
      ".*",
      "[*]",
      "nil",
      "\"",
      "\\",
      "]",
      "\\\"",
      "%",
      "$",
      "Close \"]",
      own[0] + "x",
      own[1] + "x",
      kLongName + "\u00fc",
      "a\nb\t\x01\u2028c",
      std::string(100000, 'x'),
  };
  for (const std::string& name : strangers) {
    SCOPED_TRACE(name.substr(0, 40));
    const auto client = testing::client_for(standin());
    const auto outcome = testing::run(resolve_page_name(client, name));
    // The streamed text is evaluated only when the assertion fails, which is exactly when there is
    // a page to describe.
    ASSERT_FALSE(outcome.ok()) << describe(outcome.value());
    // Checks the kind of error and not its text, which may list closest names.
    EXPECT_TRUE(std::holds_alternative<errors::PageNotFound>(outcome.error().kind))
        << outcome.error().text();
  }
}

TEST_F(ResolveOnNamesGraph, OtherPreferencesOnRealData) {
  // In the last case the page's own name contains a slash, in ":block/name", so what follows that
  // slash counts as its namespace leaf. The two day cases differ by the file alone: the unfiled
  // page 2024-03-15 yields to the journal page, the filed page 2024-03-16 does not.
  const NameCase cases[] = {
      {"twelve pages declaring one alias", "crowd",
       "\"crowd\" matches 12 pages: \"Member 01\" (declares alias \"crowd\"); \"Member 02\" "
       "(declares alias \"crowd\"); \"Member 03\" (declares alias \"crowd\"); \"Member 04\" "
       "(declares alias \"crowd\"); \"Member 05\" (declares alias \"crowd\"); \"Member 06\" "
       "(declares alias \"crowd\"); \"Member 07\" (declares alias \"crowd\"); \"Member 08\" "
       "(declares alias \"crowd\"); \"Member 09\" (declares alias \"crowd\"); \"Member 10\" "
       "(declares alias \"crowd\") and 2 more. Showing 10 of 12, the most this lists; the rest "
       "can't be fetched in one call. To narrow it down, call logseq_find_pages with text set to "
       "part of the page name you mean, or use its full namespaced name. Repeat the call with the "
       "exact name of one of them."},
      {"a page without a file named like a day gives way to its journal page", "2024-03-15",
       "journal-date: Mar 15th, 2024 (fetch mar 15th, 2024)"},
      {"a page with a file named like a day wins", "2024-03-16",
       "name: 2024-03-16 (fetch 2024-03-16)"},
      {"a final capital sigma lower-cases to the final sigma", "\u039f\u0394\u038c\u03a3",
       "name: \u039f\u03b4\u03cc\u03c2 (fetch \u039f\u0394\u038c\u03a3)"},
      {"a leaf holding brackets and quotes", "name ?any] ;comment",
       "namespace-leaf: Close \"] [?page :block/name ?any] ;comment (fetch close \"] [?page "
       ":block/name ?any] ;comment)"},
  };
  testing::for_each_case(cases,
                         [&](const NameCase& c) { EXPECT_EQ(resolve(c.given), c.expected); });
}

}  // namespace
}  // namespace quillmap::resolve
