/*
 * Pins the exact wording and dates that the week resolver, the month resolver, the prompt getter
 * and the prompt list give for chosen inputs. Today is passed in by the tests as a plain value, so
 * the expected dates stay fixed whenever the tests run. Results are first flattened to one string,
 * by shown for the resolvers and by got or first_line for the getter, so that successes and
 * refusals can sit in one table. Messages and prompt steps are compared as text, so a change of
 * wording in the code under test needs the same change here.
 */
#include "prompts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/table.hpp"

namespace quillmap::prompts {
namespace {

// Dereferences the answer of real without testing it, so the numbers must name a day that exists
// in the calendar. The year may be negative: one week case runs on day(-1, 12, 31).
dates::CalendarDate day(std::int32_t y, std::uint32_t m, std::uint32_t d) {
  return *dates::CalendarDate::real(y, m, d);
}

// "label..end first-last running" or "error: <message>".
template <class R>
std::string shown(const R& r) {
  // The error code stands between the word and the colon, as in "error -32602: ...", so a case
  // fails on a changed code as well as on changed wording.
  if (!r.ok()) return "error " + std::to_string(r.error().code) + ": " + r.error().message;
  // end is text with dashes while last_day is a number, so the same day shows up twice, as
  // 2025-01-08 and as 20250108. Comparing both at once catches a change that cuts one of them at
  // today and leaves the other at the end of the period.
  return r->label + ".." + r->end + " " + std::to_string(r->first_day) + "-" +
         std::to_string(r->last_day) + (r->running ? " running" : "");
}

// A week runs from Monday to Friday and ends at that Friday or at today, whichever is earlier. On
// Wednesday 2025-01-08 "this" gives 01-06 to 01-08, running; on Friday 01-10 it gives the whole
// week and is no longer running, although the day itself is not over. A weekend belongs to the
// week just finished: 2024-06-15 and 2024-06-16 both give 06-10 to 06-14.
TEST(ResolveWeek, MondayToFridayCutAtTodayAcrossYearEdges) {
  struct Case {
    const char* name;
    // The clock of the case. It decides where the week is cut, whether it is running and whether
    // it has started, so the rows place it inside, after and before the week they ask for.
    dates::CalendarDate today;
    // nullopt is an argument left out and gives the same week as "this". The words are matched
    // without regard to case, and a date may have both dashes, either one or none.
    std::optional<std::string_view> week;
    // Holds the full message for a refusal, with the input echoed as given but with its quotes
    // escaped, so Next "Week" appears with a backslash before each inner quote.
    std::string expected;
  };
  // A date stands for the week around it: 2025-01-01 is a Wednesday, so it gives Monday 2024-12-30
  // to Friday 2025-01-03. Whether a week has started depends on its Monday and not on the date
  // given. On 2025-01-08 the date 2025-01-10 is therefore accepted and cut at the 8th, while
  // 2025-01-13, the next Monday, is refused. Where two refusals could apply, as for the year 0
  // week under a clock in year -1, the expected one is that the week has not started, not that it
  // lies outside 1900 to 2100.
  const Case cases[] = {
      {"this week on a Wednesday", day(2025, 1, 8), std::nullopt,
       "2025-01-06..2025-01-08 20250106-20250108 running"},
      {"the word this", day(2025, 1, 8), "this",
       "2025-01-06..2025-01-08 20250106-20250108 running"},
      {"last week starts in the year before", day(2025, 1, 8), "last",
       "2024-12-30..2025-01-03 20241230-20250103"},
      {"LAST is last", day(2025, 1, 8), "LAST", "2024-12-30..2025-01-03 20241230-20250103"},
      {"on a Monday the week has one day", day(2025, 1, 6), "this",
       "2025-01-06..2025-01-06 20250106-20250106 running"},
      {"on a Friday the week is whole", day(2025, 1, 10), "this",
       "2025-01-06..2025-01-10 20250106-20250110"},
      {"on a Saturday the week is over", day(2024, 6, 15), std::nullopt,
       "2024-06-10..2024-06-14 20240610-20240614"},
      {"on a Sunday too", day(2024, 6, 16), "this", "2024-06-10..2024-06-14 20240610-20240614"},
      {"New Year's Day in the middle of a week", day(2026, 1, 1), "this",
       "2025-12-29..2026-01-01 20251229-20260101 running"},
      {"the week before it", day(2026, 1, 1), "last", "2025-12-22..2025-12-26 20251222-20251226"},
      {"a date with dashes", day(2025, 1, 8), "2025-01-01",
       "2024-12-30..2025-01-03 20241230-20250103"},
      {"a date without", day(2025, 1, 8), "20250101", "2024-12-30..2025-01-03 20241230-20250103"},
      {"only the first dash", day(2025, 1, 8), "2025-0101",
       "2024-12-30..2025-01-03 20241230-20250103"},
      {"only the second dash", day(2025, 1, 8), "202501-01",
       "2024-12-30..2025-01-03 20241230-20250103"},
      {"a leap day", day(2025, 1, 8), "2024-02-29", "2024-02-26..2024-03-01 20240226-20240301"},
      {"a date in this week after today", day(2025, 1, 8), "2025-01-10",
       "2025-01-06..2025-01-08 20250106-20250108 running"},
      {"the first week the timeline reads", day(2025, 1, 8), "1900-01-03",
       "1900-01-01..1900-01-05 19000101-19000105"},
      {"the last week it reads, from a clock past it", day(2101, 1, 5), "2100-12-31",
       "2100-12-27..2100-12-31 21001227-21001231"},
      {"the week before the first", day(2025, 1, 8), "1899-12-31",
       "error -32602: The week of 1899-12-31 lies outside the days logseq_explore_timeline "
       "reads, 1900-01-01 to 2100-12-31. Use a date in a week within them."},
      {"a week of year 0, whose Monday falls in the year before", day(2025, 1, 8), "0000-01-01",
       "error -32602: The week of 0000-01-01 lies outside the days logseq_explore_timeline "
       "reads, 1900-01-01 to 2100-12-31. Use a date in a week within them."},
      {"this week on a clock past the last", day(2101, 1, 5), "this",
       "error -32602: The week of 2101-01-05 lies outside the days logseq_explore_timeline "
       "reads, 1900-01-01 to 2100-12-31. Use a date in a week within them."},
      {"next week has not started", day(2025, 1, 8), "2025-01-13",
       "error -32602: The week of 2025-01-13 has not started yet. Use \"this\", \"last\", or a "
       "date in a past or current week."},
      {"not a real day", day(2025, 1, 8), "2023-02-29",
       "error -32602: \"week\" must be \"this\", \"last\", or a date as YYYY-MM-DD or YYYYMMDD "
       "(any day in the week); got \"2023-02-29\"."},
      {"a one-digit month", day(2025, 1, 8), "2025-1-01",
       "error -32602: \"week\" must be \"this\", \"last\", or a date as YYYY-MM-DD or YYYYMMDD "
       "(any day in the week); got \"2025-1-01\"."},
      {"slashes", day(2025, 1, 8), "2025/01/01",
       "error -32602: \"week\" must be \"this\", \"last\", or a date as YYYY-MM-DD or YYYYMMDD "
       "(any day in the week); got \"2025/01/01\"."},
      {"a word shown as given, quoted", day(2025, 1, 8), "Next \"Week\"",
       "error -32602: \"week\" must be \"this\", \"last\", or a date as YYYY-MM-DD or YYYYMMDD "
       "(any day in the week); got \"Next \\\"Week\\\"\"."},
      {"digits that are not ASCII", day(2025, 1, 8),
       "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x95-01-01",
       "error -32602: \"week\" must be \"this\", \"last\", or a date as YYYY-MM-DD or YYYYMMDD "
       "(any day in the week); got \"\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x95-01-01\"."},
      {"a clock before year 0 finds no week that has started", day(-1, 12, 31), "this",
       "error -32602: The week of 0000-01-01 has not started yet. Use \"this\", \"last\", or a "
       "date in a past or current week."},
  };
  testing::for_each_case(
      cases, [](const Case& c) { EXPECT_EQ(shown(resolve_week(c.week, c.today)), c.expected); });
}

// A month's label is YYYY-MM while its end is a day: the month's last day or today, whichever is
// earlier. On 2025-03-15 March gives 20250301-20250315, running, and February is whole up to
// 20250228. When today is the last day, as on 2024-12-31, the month counts as over; on 2026-01-01
// it is a single day and running.
TEST(ResolveMonth, WholeMonthsCutAtTodayAcrossYearEdges) {
  struct Case {
    const char* name;
    dates::CalendarDate today;
    // Stricter than the week argument: besides the words "this" and "last", YYYY-MM is the one
    // form taken. 202503, 2025-3 and the full date 2025-03-01 are refused with the same message as
    // month 13.
    std::optional<std::string_view> month;
    std::string expected;
  };
  // The limits are the same days as for weeks, so 1900-01 and 2100-12 pass and 1899-12 does not.
  // The 2100-12 row needs a clock in 2101, since an earlier one would not give the whole month as
  // over. Under that clock "this" is refused in turn, and the message names the month it worked
  // out, 2101-01, not the word that was passed.
  const Case cases[] = {
      {"this month is running", day(2025, 3, 15), std::nullopt,
       "2025-03..2025-03-15 20250301-20250315 running"},
      {"the same month by name", day(2025, 3, 15), "2025-03",
       "2025-03..2025-03-15 20250301-20250315 running"},
      {"a month of 28 days", day(2025, 3, 15), "2025-02", "2025-02..2025-02-28 20250201-20250228"},
      {"a leap February", day(2025, 3, 15), "2024-02", "2024-02..2024-02-29 20240201-20240229"},
      {"last month in January is December", day(2025, 1, 10), "last",
       "2024-12..2024-12-31 20241201-20241231"},
      {"Last is last", day(2025, 1, 10), "Last", "2024-12..2024-12-31 20241201-20241231"},
      {"on its last day this month is over", day(2024, 12, 31), "this",
       "2024-12..2024-12-31 20241201-20241231"},
      {"the first of January", day(2026, 1, 1), "this",
       "2026-01..2026-01-01 20260101-20260101 running"},
      {"a month after today's", day(2025, 3, 15), "2025-04",
       "error -32602: 2025-04 has not started yet. Use \"this\", \"last\", or a past or current "
       "month."},
      {"next year", day(2025, 12, 31), "2026-01",
       "error -32602: 2026-01 has not started yet. Use \"this\", \"last\", or a past or current "
       "month."},
      {"month 13", day(2025, 3, 15), "2025-13",
       "error -32602: \"month\" must be \"this\", \"last\", or YYYY-MM; got \"2025-13\"."},
      {"month 0", day(2025, 3, 15), "2025-00",
       "error -32602: \"month\" must be \"this\", \"last\", or YYYY-MM; got \"2025-00\"."},
      {"one digit", day(2025, 3, 15), "2025-3",
       "error -32602: \"month\" must be \"this\", \"last\", or YYYY-MM; got \"2025-3\"."},
      {"a whole date", day(2025, 3, 15), "2025-03-01",
       "error -32602: \"month\" must be \"this\", \"last\", or YYYY-MM; got \"2025-03-01\"."},
      {"no dash", day(2025, 3, 15), "202503",
       "error -32602: \"month\" must be \"this\", \"last\", or YYYY-MM; got \"202503\"."},
      {"the first month the timeline reads", day(2025, 3, 15), "1900-01",
       "1900-01..1900-01-31 19000101-19000131"},
      {"the last, from a clock past it", day(2101, 1, 5), "2100-12",
       "2100-12..2100-12-31 21001201-21001231"},
      {"the month before the first", day(2025, 3, 15), "1899-12",
       "error -32602: 1899-12 lies outside the days logseq_explore_timeline reads, 1900-01-01 to "
       "2100-12-31. Use a month within them."},
      {"a month of year 0", day(2025, 3, 15), "0000-01",
       "error -32602: 0000-01 lies outside the days logseq_explore_timeline reads, 1900-01-01 to "
       "2100-12-31. Use a month within them."},
      {"this month on a clock past the last", day(2101, 1, 5), "this",
       "error -32602: 2101-01 lies outside the days logseq_explore_timeline reads, 1900-01-01 to "
       "2100-12-31. Use a month within them."},
  };
  testing::for_each_case(
      cases, [](const Case& c) { EXPECT_EQ(shown(resolve_month(c.month, c.today)), c.expected); });
}

// Runs one prompt request from JSON text and gives back either the error with its code or the
// whole result as JSON. The text null parses to a value that is no object, so if_object yields a
// null pointer and get sees a request without arguments; {} gives it an empty object instead.
std::string got(std::string_view name, const char* arguments, dates::CalendarDate today) {
  // args owns the object that get reads through a pointer, so it has to live until get has
  // returned. It is dereferenced without a check, which means that the arguments of a case must be
  // valid JSON even when the prompt is meant to refuse them.
  auto args = json::parse(arguments, 64);
  const json::object* object = args->if_object();
  auto result = get(name, object, today);
  if (!result.ok()) {
    return "error " + std::to_string(result.error().code) + ": " + result.error().message;
  }
  // The order of the members is part of this text, which is why the expectations for successes
  // start with description and go on to messages.
  return json::write(*result);
}

// The first rule that fails gives the answer, so a request that breaks two rules shows their
// order. {"topic":"x","week":[]} sent to weekly_summary has both a wrong kind and an unknown name,
// and the reply is about the kind of week. With "last" in place of the list, the same request is
// refused for topic.
TEST(Get, ChecksTheNameThenTheKindsThenTheNamesThenThePromptsOwnRules) {
  const std::string topic200(200, 'x');
  // Three blanks surround 201 letters, 204 characters in total. The expected message says 201, so
  // the blanks must be taken off before the length is measured.
  const std::string topic201 = "  " + std::string(201, 'x') + " ";
  // 200 characters of two bytes each are within the limit.
  std::string accents;
  // The finished string has 400 bytes, so a limit checked against size() would refuse a topic that
  // this test expects to be accepted.
  for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
  struct Case {
    const char* name;
    std::string prompt;
    // An owning string, because some rows join literals with topic200, topic201 or accents. A
    // const char* into such a joined temporary would dangle once the table has been built.
    std::string arguments;
    // For a refusal this is the entire message. For a success it stops shortly after the quoted
    // topic, so later edits to the steps of those prompts don't disturb this table.
    std::string expected_prefix;
  };
  // Unknown names are listed in the order of the request, with quotes escaped, and compared by
  // exact case: continue_on knows topic, so "Topic" is reported beside a"b while "topic" is not.
  // Blanks include U+3000, so a topic of a space, a tab and that character counts as empty. The
  // week " soon " is echoed as "soon", which shows that it was trimmed before it was parsed.
  const Case cases[] = {
      {"names are compared exactly", "Weekly_Summary", "null",
       "error -32602: Unknown prompt \"Weekly_Summary\". Available: weekly_summary, "
       "monthly_summary, continue_on, what_do_i_know, prioritize_tasks."},
      {"an argument that is a number", "weekly_summary", R"({"week":3})",
       "error -32602: Argument \"week\" of prompt \"weekly_summary\" must be a string."},
      {"null is no string either", "prioritize_tasks", R"({"focus":null})",
       "error -32602: Argument \"focus\" of prompt \"prioritize_tasks\" must be a string."},
      {"kinds are checked before names", "weekly_summary", R"({"topic":"x","week":[]})",
       "error -32602: Argument \"week\" of prompt \"weekly_summary\" must be a string."},
      {"an argument the prompt lacks", "weekly_summary", R"({"topic":"x","week":"last"})",
       "error -32602: Prompt \"weekly_summary\" has no argument \"topic\". Arguments: week."},
      {"every one it lacks", "continue_on", R"({"a\"b":"1","topic":"x","Topic":"y"})",
       "error -32602: Prompt \"continue_on\" has no argument \"a\\\"b\", \"Topic\". Arguments: "
       "topic."},
      {"no topic", "continue_on", "{}",
       "error -32602: Prompt \"continue_on\" needs a non-empty \"topic\" argument."},
      {"no arguments at all", "what_do_i_know", "null",
       "error -32602: Prompt \"what_do_i_know\" needs a non-empty \"topic\" argument."},
      {"a blank topic", "what_do_i_know", R"({"topic":" \t\u3000"})",
       "error -32602: Prompt \"what_do_i_know\" needs a non-empty \"topic\" argument."},
      {"a topic of 201 characters once trimmed", "continue_on",
       R"({"topic":")" + topic201 + R"("})",
       "error -32602: \"topic\" is 201 characters; the limit is 200. Use a page name or a short "
       "phrase."},
      {"a topic of 200", "continue_on", R"({"topic":")" + topic200 + R"("})",
       R"({"description":"Pick up where I left off on a topic: current state, latest activity, open tasks and a suggested next step.","messages":[{"role":"user","content":{"type":"text","text":"Help me continue where I left off on \")" +
           topic200 + R"(\" in my LogSeq graph.)"},
      {"characters, not bytes, are counted", "what_do_i_know", R"({"topic":")" + accents + R"("})",
       R"({"description":"Research a topic across the graph: notes, connections and gaps, with sources.","messages":[{"role":"user","content":{"type":"text","text":"What do I know about \")" +
           accents + R"(\"?)"},
      {"a week of 201 characters", "weekly_summary",
       R"({"week":")" + std::string(201, '1') + R"("})",
       "error -32602: \"week\" is 201 characters; the limit is 200."},
      {"a focus of 201 characters", "prioritize_tasks",
       R"({"focus":")" + std::string(201, 'f') + R"("})",
       "error -32602: \"focus\" is 201 characters; the limit is 200."},
      {"a bad week after good kinds and names", "weekly_summary", R"({"week":" soon "})",
       "error -32602: \"week\" must be \"this\", \"last\", or a date as YYYY-MM-DD or YYYYMMDD "
       "(any day in the week); got \"soon\"."},
      {"a month not started", "monthly_summary", R"({"month":"2025-04"})",
       "error -32602: 2025-04 has not started yet. Use \"this\", \"last\", or a past or current "
       "month."},
  };
  // The clock is fixed at 2025-03-15 for the whole table, which is what makes 2025-04 a month that
  // has not started.
  testing::for_each_case(cases, [](const Case& c) {
    const std::string answer = got(c.prompt, c.arguments.c_str(), day(2025, 3, 15));
    // substr stops at the end of the answer, so an answer shorter than the prefix fails the
    // comparison instead of throwing.
    EXPECT_EQ(answer.substr(0, c.expected_prefix.size()), c.expected_prefix);
    // The prefix check would accept an error with extra text after the expected message, so errors
    // are compared a second time in full.
    if (c.expected_prefix.starts_with("error")) {
      EXPECT_EQ(answer, c.expected_prefix);
    }
  });
}

// Gives the opening line of the text in the first message, which is where the period is stated.
// Unlike got, it leaves the code out of an error, since these cases expect a success and an error
// would only show up as a mismatch.
std::string first_line(std::string_view prompt, const char* arguments, dates::CalendarDate today) {
  auto args = json::parse(arguments, 64);
  auto result = get(prompt, args->if_object(), today);
  if (!result.ok()) return "error: " + result.error().message;
  // A reference into result, so result must stay alive and unchanged until the text has been
  // copied into its own string on the next line.
  const json::object& message = result->at("messages").as_array().at(0).as_object();
  const std::string text(message.at("content").as_object().at("text").as_string());
  // With no line feed in the text, find gives npos and substr returns the text whole.
  return text.substr(0, text.find('\n'));
}

// The opening line ends with a request to mention the unfinished period only while that period is
// running. On 2025-01-08 the current week gets that extra sentence, while last week stops at
// "through 2025-01-03." A week or focus made of blanks counts as left out and gives the default
// text, whereas a blank topic is refused because continue_on and what_do_i_know need one.
TEST(Get, TheFirstLineSaysWhetherTheWeekOrMonthIsOver) {
  struct Case {
    const char* name;
    const char* prompt;
    const char* arguments;
    dates::CalendarDate today;
    const char* line;
  };
  const Case cases[] = {
      {"a running week", "weekly_summary", "null", day(2025, 1, 8),
       "Write a weekly summary of my LogSeq journal for the work week starting Monday "
       "2025-01-06, through 2025-01-08. The week is not over: say so in the gist."},
      {"a blank week is this week", "weekly_summary", R"({"week":"  "})", day(2025, 1, 8),
       "Write a weekly summary of my LogSeq journal for the work week starting Monday "
       "2025-01-06, through 2025-01-08. The week is not over: say so in the gist."},
      {"last week ends at its Friday's full stop", "weekly_summary", R"({"week":"last"})",
       day(2025, 1, 8),
       "Write a weekly summary of my LogSeq journal for the work week starting Monday "
       "2024-12-30, through 2025-01-03."},
      {"a running month", "monthly_summary", "{}", day(2025, 3, 15),
       "Write a monthly summary of my LogSeq notes for 2025-03, through 2025-03-15. The month "
       "is not over: say so in the gist."},
      {"last month across the year", "monthly_summary", R"({"month":"last"})", day(2025, 1, 31),
       "Write a monthly summary of my LogSeq notes for 2024-12, through 2024-12-31."},
      {"a blank focus is no focus", "prioritize_tasks", R"({"focus":" "})", day(2025, 1, 8),
       "What should I work on? Find my open tasks in LogSeq and recommend an order."},
  };
  testing::for_each_case(
      cases, [](const Case& c) { EXPECT_EQ(first_line(c.prompt, c.arguments, c.today), c.line); });
}

// Passes a null pointer for the arguments and checks the text to the last character. The same
// dates must appear in two forms: with dashes in the opening line and in the page name "Weekly
// 2025-01-06", and as 20250106 and 20250108 in the timeline step, where they are tool arguments.
TEST(Get, TheWeeklyTextOfARunningWeekWhole) {
  auto result = get("weekly_summary", nullptr, day(2025, 1, 8));
  // Ends the test on an error, because the next statement dereferences result.
  ASSERT_TRUE(result.ok());
  const std::string text(result->at("messages")
                             .as_array()
                             .at(0)
                             .as_object()
                             .at("content")
                             .as_object()
                             .at("text")
                             .as_string());
  // Neighbouring literals are joined with nothing between them, so a blank or line feed at a break
  // has to be written inside one of the two. Leaving it out runs two words together and fails the
  // comparison.
  EXPECT_EQ(
      text,
      "Write a weekly summary of my LogSeq journal for the work week starting Monday 2025-01-06, "
      "through 2025-01-08. The week is not over: say so in the gist.\n"
      "If the fernpost skill is available, follow its weekly-summary workflow instead of the "
      "steps below.\n"
      "\n"
      "Steps:\n"
      "1. logseq_explore_timeline with start_date 20250106, end_date 20250108 and max_blocks 200 "
      "(a bigger result can be saved to a file and never shown to you). If the first page has "
      "summary.topConcepts, use it to pick the threads to read closely. While hasMore is true, "
      "call it again with only its nextCursor as cursor. If a result comes back saved to a "
      "file, don't open the file or raise max_blocks: lower it (and keep the lower value for "
      "the pages after), and say in the gist that part of the week went unread.\n"
      "2. For trend context, logseq_find_pages with text \"Weekly\", then logseq_get_page "
      "(detail \"full\") on the 2 or 3 most recent. A long page comes back a page of blocks at "
      "a time: while hasMore is true, call again with only its nextCursor as cursor. Names come "
      "A-Z, oldest first, so the newest are last: while hasMore is true, call again with only "
      "its nextCursor as cursor. The last 3 names are the newest. Read them for trends only, "
      "not for style.\n"
      "3. Find what is still open: look for TODO, DOING and NOW blocks in the week (and any "
      "closed since) with logseq_find_blocks. Report only items still open.\n"
      "4. Write the summary.\n"
      "\n"
      "Rules (hard limits):\n"
      "- Signals: at most 12 items, 10-15 words each, one sentence, 150 words in total, no "
      "em-dashes.\n"
      "- Each signal is the thing plus the number or the stake, then stop. Cut explanations.\n"
      "- Keep what cannot be rebuilt from other systems (how a person works, a boundary, a "
      "judgment call) before ticket counts or figures.\n"
      "- Merge related items before dropping any. Use a flat list with no theme headers.\n"
      "- Mark sparingly with **Win:**, **Frustration:**, **Unusual:** or **Milestone:**. Leave "
      "routine items unmarked.\n"
      "- [[Link]] only significant people and topics. Open items are ((block-uuid)) refs, never "
      "pasted text, and only if still open.\n"
      "- Output: a \"tags::\" line, a 2-sentence gist, then \"## Signals\", \"## Unresolved\" "
      "and \"## Personal\" (all three, even if empty), indented with tabs.\n"
      "\n"
      "Name it \"Weekly 2025-01-06\", tag it [[Weekly Summary]] and link the journal days that "
      "had content. The logseq_* tools only read. Show the result here; write it into the graph "
      "only if I ask and you have file access.");
}

// Fixes both the order of the rows and the order of the members within a row. The names come in
// the same order as in the "Available:" list of the unknown-prompt error. required is true for the
// topic of continue_on and of what_do_i_know, the two prompts that get refuses when the topic is
// blank or left out; the other three arguments are optional.
TEST(List, FivePromptsInTableOrderEachWithOneArgument) {
  json::array all;
  for (const PromptSpec& row : list()) all.push_back(row.to_json());
  EXPECT_EQ(
      json::write(all),
      R"([{"name":"weekly_summary","title":"Weekly summary","description":"Summarize a Monday-to-Friday week of journal entries into a few short signals. Defaults to this week.","arguments":[{"name":"week","description":"\"this\" (default), \"last\", or any date in the week as YYYY-MM-DD or YYYYMMDD","required":false}]},)"
      R"({"name":"monthly_summary","title":"Monthly summary","description":"Summarize a month from its weekly summary pages, stating the trajectory of each thread. Defaults to this month.","arguments":[{"name":"month","description":"\"this\" (default), \"last\", or YYYY-MM","required":false}]},)"
      R"({"name":"continue_on","title":"Continue on a topic","description":"Pick up where I left off on a topic: current state, latest activity, open tasks and a suggested next step.","arguments":[{"name":"topic","description":"Page name or short phrase, e.g. \"project atlas\"","required":true}]},)"
      R"({"name":"what_do_i_know","title":"What do I know about...","description":"Research a topic across the graph: notes, connections and gaps, with sources.","arguments":[{"name":"topic","description":"Topic, page name or question","required":true}]},)"
      R"({"name":"prioritize_tasks","title":"What should I work on","description":"Find open TODO and DOING tasks, spot stale ones and suggest what to do next.","arguments":[{"name":"focus","description":"Optional topic or project to narrow the tasks to","required":false}]}])");
}

}  // namespace
}  // namespace quillmap::prompts
