/*
 * Serves a fixed table of prompts that tell an assistant how to summarize or search a LogSeq graph
 * with the logseq_* tools. list hands out the table and get runs one request: it finds the row,
 * has read_arguments check types and names, then calls the row's builder with the arguments and
 * today's date. Builders check the values through required_topic or optional_argument, the two
 * summaries resolve a week or month into a SummaryRange, and join assembles the text. No tool is
 * called here; the result is instructions for the assistant.
 */
#include "prompts.hpp"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "mcp/jsonrpc.hpp"
#include "mcp_error.hpp"
#include "text.hpp"

namespace quillmap::prompts {
namespace {

// Longer arguments are refused rather than cut: a topic is a page name or a short phrase, and a
// prompt that quietly worked on part of what was asked would mislead.
constexpr std::size_t kMaxArgumentChars = 200;

// Refusals go through here, so they share the one JSON-RPC code. The bare Err converts to
// whichever Result the calling function returns.
Err<mcp::ErrorData> invalid(std::string message) {
  return err(mcp_error::mcp_error(mcp::jsonrpc::kInvalidParams, message));
}

// Puts a newline between pieces and none at the end; an empty piece gives a blank line. The pieces
// are views, often of temporaries that live until the call's full expression ends, so the text is
// copied here and no view may be kept.
std::string join(std::initializer_list<std::string_view> lines) {
  std::string out;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

std::string sibling_skill(std::string_view workflow) {
  return "If the fernpost skill is available, follow its " + std::string(workflow) +
         " workflow instead of the steps below.";
}

constexpr std::string_view kReadOnly =
    "The logseq_* tools only read. Show the result here; write it into the graph only if I ask "
    "and you have file access.";
constexpr std::string_view kLongPage =
    "A long page comes back a page of blocks at a time: while hasMore is true, call again with "
    "only its nextCursor as cursor.";
constexpr std::string_view kBusyPage =
    "A busy page comes back a page at a time: while hasMore is true, call again with only its "
    "nextCursor as cursor.";

// newest is how many pages the calling step asks to have read: 3 for weekly, 2 for monthly. Keep
// the two in step, or the text would point at a different number of names than it asks for.
std::string name_order(int newest) {
  return "Names come A-Z, oldest first, so the newest are last: while hasMore is true, call again "
         "with only its nextCursor as cursor. The last " +
         std::to_string(newest) + " names are the newest.";
}

// Years below 1000 keep four digits, as journal page names write them; a year past 9999 (only a
// clock set far ahead gives one) gets as many as it needs.
std::string iso_month(std::int64_t year, std::uint32_t month) {
  // Room for the widest values the types allow: 20 characters of year, a hyphen, 10 digits of
  // month and the terminator make 32.
  char out[32];
  std::snprintf(out, sizeof out, "%04lld-%02u", static_cast<long long>(year), month);
  return out;
}

std::string iso_date(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  char out[8];
  std::snprintf(out, sizeof out, "-%02u", day);
  return iso_month(year, month) + out;
}

std::string iso_date(dates::CalendarDate date) {
  return iso_date(date.year(), date.month(), date.day());
}

// Splits a YYYYMMDD number by division: 20251115 gives year 2025, then 202511 % 100 = 11 and
// 20251115 % 100 = 15.
std::string iso_day_number(std::int64_t day_number) {
  return iso_date(day_number / 10000, static_cast<std::uint32_t>(day_number / 100 % 100),
                  static_cast<std::uint32_t>(day_number % 100));
}

// A range the timeline tool would refuse is refused here, before the text sends the assistant
// to it with those days.
bool tool_reads(const SummaryRange& range) {
  // Both ends must fit, so a week or month that straddles a limit is refused whole and not
  // trimmed.
  return range.first_day >= dates::kFirstDay && range.last_day <= dates::kLastDay;
}

std::string outside_tool_days(std::string_view what, std::string_view instead) {
  return std::string(what) + " lies outside the days logseq_explore_timeline reads, " +
         iso_day_number(dates::kFirstDay) + " to " + iso_day_number(dates::kLastDay) + ". " +
         std::string(instead);
}

// True for an empty text as well, so callers check the length themselves.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Expects digits only, and few enough for 32 bits; the callers pass two or four. An empty text
// gives 0.
std::uint32_t number_of(std::string_view digits) {
  std::uint32_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n;
}

// Four digits, an optional "-", two digits, an optional "-", two digits, naming a real day.
std::optional<dates::CalendarDate> read_day(std::string_view s) {
  // The length is tested first so that the four-character prefix is complete. Lengths 8 to 10
  // cover 20251115, 2025-11-15 and the forms with one hyphen.
  if (s.size() < 8 || s.size() > 10 || !all_digits(s.substr(0, 4))) return std::nullopt;
  std::string_view rest = s.substr(4);
  if (rest.starts_with('-')) rest.remove_prefix(1);
  // At least two month digits and two more characters must remain; for 2025-11-15 rest is 11-15
  // here, then -15, then 15.
  if (rest.size() < 4 || !all_digits(rest.substr(0, 2))) return std::nullopt;
  const std::string_view month = rest.substr(0, 2);
  rest.remove_prefix(2);
  if (rest.starts_with('-')) rest.remove_prefix(1);
  // Exactly two digits may be left, which turns away 202511150: its rest after the month is 150.
  if (rest.size() != 2 || !all_digits(rest)) return std::nullopt;
  // The shape is right by now, but the day may not exist; 20250230 comes back empty from real, the
  // same as a malformed text.
  return dates::CalendarDate::real(static_cast<std::int32_t>(number_of(s.substr(0, 4))),
                                   number_of(month), number_of(rest));
}

constexpr PromptArgSpec kWeek[] = {
    {"week", "\"this\" (default), \"last\", or any date in the week as YYYY-MM-DD or YYYYMMDD",
     false}};
constexpr PromptArgSpec kMonth[] = {{"month", "\"this\" (default), \"last\", or YYYY-MM", false}};
// The trailing true marks topic as required in the listing. read_arguments doesn't enforce the
// flag; the builder does, through required_topic.
constexpr PromptArgSpec kContinueTopic[] = {
    {"topic", "Page name or short phrase, e.g. \"project atlas\"", true}};
constexpr PromptArgSpec kResearchTopic[] = {{"topic", "Topic, page name or question", true}};
constexpr PromptArgSpec kFocus[] = {
    {"focus", "Optional topic or project to narrow the tasks to", false}};

// One row holds a prompt's name, title, description, declared arguments and builder. Lookup,
// listing and the error texts read this table, so a new row is enough to offer a prompt. The
// argument names must match what the builder looks up: a misspelt one would make read_arguments
// refuse the name the builder expects.
constexpr PromptSpec kPrompts[] = {
    {"weekly_summary", "Weekly summary",
     "Summarize a Monday-to-Friday week of journal entries into a few short signals. Defaults to "
     "this week.",
     kWeek, weekly_summary},
    {"monthly_summary", "Monthly summary",
     "Summarize a month from its weekly summary pages, stating the trajectory of each thread. "
     "Defaults to this month.",
     kMonth, monthly_summary},
    {"continue_on", "Continue on a topic",
     "Pick up where I left off on a topic: current state, latest activity, open tasks and a "
     "suggested next step.",
     kContinueTopic, continue_on},
    {"what_do_i_know", "What do I know about...",
     "Research a topic across the graph: notes, connections and gaps, with sources.",
     kResearchTopic, what_do_i_know},
    {"prioritize_tasks", "What should I work on",
     "Find open TODO and DOING tasks, spot stale ones and suggest what to do next.", kFocus,
     prioritize_tasks},
};

std::string table_names() {
  std::string names;
  for (const PromptSpec& row : kPrompts) {
    if (!names.empty()) names += ", ";
    names += row.name;
  }
  return names;
}

std::string declared_names(const PromptSpec& row) {
  std::string names;
  for (const PromptArgSpec& argument : row.arguments) {
    if (!names.empty()) names += ", ";
    names += argument.name;
  }
  return names.empty() ? "(none)" : names;
}

bool declares(const PromptSpec& row, std::string_view name) {
  for (const PromptArgSpec& argument : row.arguments) {
    if (argument.name == name) return true;
  }
  return false;
}

// The argument object as the row's builder reads it: every member a text, every name declared.
Result<Arguments, mcp::ErrorData> read_arguments(const PromptSpec& row,
                                                 const json::object* arguments) {
  Arguments map;
  if (arguments == nullptr) return map;
  // Types are checked for the whole object before names, so {"wek": 3} is refused for not being a
  // string and not for being undeclared.
  for (const auto& member : *arguments) {
    if (!member.value().is_string()) {
      return invalid("Argument " + quoted(member.key()) + " of prompt " + quoted(row.name) +
                     " must be a string.");
    }
    map.emplace(std::string(member.key()), std::string(member.value().get_string()));
  }
  // Undeclared names are gathered before refusing, so one error lists them together, with the
  // declared ones beside them.
  std::string others;
  for (const auto& member : *arguments) {
    if (declares(row, member.key())) continue;
    if (!others.empty()) others += ", ";
    others += quoted(member.key());
  }
  if (!others.empty()) {
    return invalid("Prompt " + quoted(row.name) + " has no argument " + others +
                   ". Arguments: " + declared_names(row) + ".");
  }
  return map;
}

}  // namespace

json::object PromptSpec::to_json() const {
  json::array args;
  for (const PromptArgSpec& argument : arguments) {
    args.push_back(json::object{{"name", argument.name},
                                {"description", argument.description},
                                {"required", argument.required}});
  }
  return json::object{{"name", name},
                      {"title", title},
                      {"description", description},
                      {"arguments", std::move(args)}};
}

std::span<const PromptSpec> list() {
  return kPrompts;
}

// Stops at the first failure, in this order: unknown name, wrong argument type, undeclared
// argument, then whatever the builder refuses. today is handed on so that words such as "last" are
// resolved against the caller's day.
Result<json::object, mcp::ErrorData> get(std::string_view name, const json::object* arguments,
                                         dates::CalendarDate today) {
  const PromptSpec* row = nullptr;
  for (const PromptSpec& candidate : kPrompts) {
    // Names in the table must be distinct: there's no early exit, so the last of two equal names
    // would win.
    if (candidate.name == name) row = &candidate;
  }
  if (row == nullptr) {
    return invalid("Unknown prompt " + quoted(name) + ". Available: " + table_names() + ".");
  }
  QM_TRY(const Arguments map, read_arguments(*row, arguments));
  QM_TRY(std::string text, row->build(map, today));
  json::object message{{"role", "user"},
                       {"content", json::object{{"type", "text"}, {"text", std::move(text)}}}};
  return json::object{{"description", row->description},
                      {"messages", json::array{std::move(message)}}};
}

std::string quoted(std::string_view text) {
  return json::quote(text);
}

// A missing topic and one of spaces alone end in the same error. The prompt's name is a parameter
// because two builders share this function and the message has to say which one was asked.
Result<std::string, mcp::ErrorData> required_topic(std::string_view prompt,
                                                   const Arguments& arguments) {
  const auto found = arguments.find(std::string_view("topic"));
  const std::string_view topic = found == arguments.end() ? "" : text::trim(found->second);
  if (topic.empty()) {
    return invalid("Prompt " + quoted(prompt) + " needs a non-empty \"topic\" argument.");
  }
  // Measured after trimming, so outer spaces don't count, and exactly 200 passes. The message
  // spells out 200, so it must change together with kMaxArgumentChars, as must the one in
  // optional_argument.
  if (const std::size_t count = text::count_chars(topic); count > kMaxArgumentChars) {
    return invalid("\"topic\" is " + std::to_string(count) +
                   " characters; the limit is 200. Use a page name or a short phrase.");
  }
  return std::string(topic);
}

// Yields no value for a missing or blank argument, so {"focus": " "} acts as if focus had been
// left out; too long a text is still an error.
Result<std::optional<std::string>, mcp::ErrorData> optional_argument(const Arguments& arguments,
                                                                     std::string_view name) {
  const auto found = arguments.find(name);
  if (found == arguments.end()) return std::optional<std::string>();
  const std::string_view value = text::trim(found->second);
  if (value.empty()) return std::optional<std::string>();
  if (const std::size_t count = text::count_chars(value); count > kMaxArgumentChars) {
    return invalid("\"" + std::string(name) + "\" is " + std::to_string(count) +
                   " characters; the limit is 200.");
  }
  return std::optional<std::string>(std::string(value));
}

// Finds the Monday of the requested week and ends the range on Friday or today, whichever comes
// first. Counting in days since the epoch lets the week cross a month or year end with plain
// addition. On Wednesday 2025-11-19, "this" gives 20251117 to 20251119 with running true.
Result<SummaryRange, mcp::ErrorData> resolve_week(std::optional<std::string_view> week,
                                                  dates::CalendarDate today) {
  const std::string word = week ? text::to_lower(*week) : "this";
  const std::int64_t now = dates::days_since_epoch(today);
  std::int64_t day = now;
  if (word == "last") {
    day = now - 7;
  } else if (word != "this") {
    const auto given = read_day(word);
    if (!given) {
      return invalid(
          "\"week\" must be \"this\", \"last\", or a date as YYYY-MM-DD or YYYYMMDD (any day in "
          "the week); got " +
          quoted(*week) + ".");
    }
    day = dates::days_since_epoch(*given);
  }
  // The first Monday of year 0 falls after New Year's Day; the days before it have no Monday of
  // their own that four digits could write.
  const std::int64_t first_day = dates::days_since_epoch(*dates::CalendarDate::real(0, 1, 1));
  const std::int64_t monday = std::max(dates::monday_on_or_before(day), first_day);
  // Any Monday after today is in a year a CalendarDate holds, since today is.
  const dates::CalendarDate monday_date = *dates::date_at(std::min(monday, now));
  // Tests the week's Monday, not the day asked for, so a later day of the current week is
  // accepted: on a Wednesday, that week's Friday still means this week.
  if (monday > now) {
    const dates::CalendarDate later = *dates::date_at(monday);
    return invalid("The week of " + iso_date(later) +
                   " has not started yet. Use \"this\", \"last\", or a date in a past or current "
                   "week.");
  }
  const std::int64_t friday = monday + 4;
  // Asked for at a weekend, the week still ends on its Friday, and running is false because now is
  // past it; on the Friday itself running is false as well.
  const dates::CalendarDate last = *dates::date_at(std::min(friday, now));
  SummaryRange range{iso_date(monday_date), iso_date(last), monday_date.day_number(),
                     last.day_number(), now < friday};
  // Named by the day asked for: a Monday before year 0 has no four-digit date.
  if (!tool_reads(range)) {
    return invalid(outside_tool_days("The week of " + iso_date(*dates::date_at(day)),
                                     "Use a date in a week within them."));
  }
  return range;
}

// Works on year and month numbers and covers the first of the month to its last day or today. On
// 2025-11-20, "this" gives 20251101 to 20251120, with running true because 20 is below 30.
Result<SummaryRange, mcp::ErrorData> resolve_month(std::optional<std::string_view> month,
                                                   dates::CalendarDate today) {
  const std::string word = month ? text::to_lower(*month) : "this";
  std::int64_t year = today.year();
  std::uint32_t number = today.month();
  if (word == "last") {
    // The year is stepped first because it tests the month before that changes: in January 2026,
    // month 1 gives year 2025, then month 12.
    year = number == 1 ? year - 1 : year;
    number = number == 1 ? 12 : number - 1;
  } else if (word != "this") {
    // The length is tested before word[4] and the substrings are touched. A wrong shape becomes 0,
    // so 2025/11 and 2025-13 fail the same range check and share one message.
    const std::uint32_t m = word.size() == 7 && word[4] == '-' && all_digits(word.substr(0, 4)) &&
                                    all_digits(word.substr(5))
                                ? number_of(std::string_view(word).substr(5))
                                : 0;
    if (m < 1 || m > 12) {
      return invalid("\"month\" must be \"this\", \"last\", or YYYY-MM; got " + quoted(*month) +
                     ".");
    }
    year = number_of(std::string_view(word).substr(0, 4));
    number = m;
  }
  const std::string label = iso_month(year, number);
  const auto this_month = std::pair(std::int64_t{today.year()}, today.month());
  if (std::pair(year, number) > this_month) {
    return invalid(label +
                   " has not started yet. Use \"this\", \"last\", or a past or current month.");
  }
  // A month before this one is over; this one is cut at today.
  const std::uint32_t month_days = dates::days_in_month(year, number);
  const std::uint32_t last_day = std::pair(year, number) == this_month ? today.day() : month_days;
  // Builds YYYYMMDD numbers by hand: 2025 * 10000 + 11 * 100 + 1 = 20251101. running compares the
  // last covered day with the month's length, so it's false on the month's last day.
  SummaryRange range{label, iso_date(year, number, last_day),
                     year * 10000 + std::int64_t{number} * 100 + 1,
                     year * 10000 + std::int64_t{number} * 100 + last_day, last_day < month_days};
  if (!tool_reads(range)) return invalid(outside_tool_days(label, "Use a month within them."));
  return range;
}

// Rules shared by both summaries. items and words are texts since they hold wording such as "at
// most 12" and "10-15"; total is the word limit for the signals together.
std::string summary_rules(std::string_view items, std::string_view words, int total) {
  return join({
      "Rules (hard limits):",
      "- Signals: " + std::string(items) + " items, " + std::string(words) +
          " words each, one sentence, " + std::to_string(total) + " words in total, no em-dashes.",
      "- Each signal is the thing plus the number or the stake, then stop. Cut explanations.",
      "- Keep what cannot be rebuilt from other systems (how a person works, a boundary, a "
      "judgment call) before ticket counts or figures.",
      "- Merge related items before dropping any. Use a flat list with no theme headers.",
      "- Mark sparingly with **Win:**, **Frustration:**, **Unusual:** or **Milestone:**. Leave "
      "routine items unmarked.",
      "- [[Link]] only significant people and topics. Open items are ((block-uuid)) refs, never "
      "pasted text, and only if still open.",
      "- Output: a \"tags::\" line, a 2-sentence gist, then \"## Signals\", \"## Unresolved\" and "
      "\"## Personal\" (all three, even if empty), indented with tabs.",
  });
}

// The range supplies both forms of its dates: label and end for the sentences and the page name,
// and the day numbers for the timeline call. The page name built from label, such as "Weekly
// 2025-11-17", is what monthly_summary searches for by its "Weekly 2025-11" beginning, so the two
// formats must stay alike.
Text weekly_summary(const Arguments& arguments, dates::CalendarDate today) {
  QM_TRY(const auto week, optional_argument(arguments, "week"));
  QM_TRY(const SummaryRange range, resolve_week(week, today));
  const std::string running = range.running ? " The week is not over: say so in the gist." : "";
  // In these lists a comma ends a line of the prompt, while adjacent literals and + carry the same
  // line on. A dropped comma could silently merge two steps.
  return join({
      "Write a weekly summary of my LogSeq journal for the work week starting Monday " +
          range.label + ", through " + range.end + "." + running,
      sibling_skill("weekly-summary"),
      "",
      "Steps:",
      "1. logseq_explore_timeline with start_date " + std::to_string(range.first_day) +
          ", end_date " + std::to_string(range.last_day) +
          " and max_blocks 200 (a bigger result can be saved to a file and never shown to you). "
          "If the first page has summary.topConcepts, use it to pick the threads to read "
          "closely. While hasMore is true, call it again with only its nextCursor as cursor. If "
          "a result comes back saved to a file, don't open the file or raise max_blocks: lower "
          "it (and keep the lower value for the pages after), and say in the gist that part of "
          "the week went unread.",
      "2. For trend context, logseq_find_pages with text \"Weekly\", then logseq_get_page "
      "(detail \"full\") on the 2 or 3 most recent. " +
          std::string(kLongPage) + " " + name_order(3) +
          " Read them for trends only, not for style.",
      "3. Find what is still open: look for TODO, DOING and NOW blocks in the week (and any "
      "closed since) with logseq_find_blocks. Report only items still open.",
      "4. Write the summary.",
      "",
      summary_rules("at most 12", "10-15", 150),
      "",
      "Name it \"Weekly " + range.label +
          "\", tag it [[Weekly Summary]] and link the journal days that had content. " +
          std::string(kReadOnly),
  });
}

// label is YYYY-MM here, which makes "Weekly " + label the common start of the weekly pages whose
// Mondays fall in the month. Those pages are the main source; the timeline range serves the spot
// checks.
Text monthly_summary(const Arguments& arguments, dates::CalendarDate today) {
  QM_TRY(const auto month, optional_argument(arguments, "month"));
  QM_TRY(const SummaryRange range, resolve_month(month, today));
  const std::string running = range.running ? " The month is not over: say so in the gist." : "";
  return join({
      "Write a monthly summary of my LogSeq notes for " + range.label + ", through " + range.end +
          "." + running,
      sibling_skill("monthly-summary"),
      "",
      "A monthly summary diffs weeks against earlier months. Listing what happened is the "
      "failure mode.",
      "",
      "Steps:",
      "1. logseq_find_pages with text \"Weekly " + range.label +
          "\", then logseq_get_page (detail \"full\") on each. " + std::string(kLongPage) +
          " If a week is missing, say so; do not invent it.",
      "2. logseq_find_pages with text \"Monthly\", then logseq_get_page on the 1 or 2 most "
      "recent, for trajectory context only. " +
          name_order(2),
      "3. Spot-check the busiest days in the raw journal: logseq_explore_timeline with "
      "start_date " +
          std::to_string(range.first_day) + ", end_date " + std::to_string(range.last_day) +
          ", include_content false, top_concepts_limit 20 and max_blocks 500 for the shape (the "
          "first page's summary covers the whole month), then a narrow range with content and "
          "max_blocks 200 for any day a weekly flagged. While hasMore is true on either call, "
          "call it again with only its nextCursor as cursor, until a result has no nextCursor "
          "or you have what the step needs. If a result is saved to a file, don't open the file "
          "or raise max_blocks: lower it, and say in the gist that part of the month went "
          "unread.",
      "4. For each candidate signal, state its trajectory against earlier months in the text: "
      "escalating, improving, unchanged, resolved or new. A candidate with no trajectory gets "
      "merged or dropped.",
      "5. Verify open items against the journal, past the end of the month, before listing any "
      "as unresolved.",
      "",
      summary_rules("at most 12", "12-18", 200),
      "",
      "Name it \"Monthly " + range.label +
          "\", tag it [[Monthly Summary]] and link each [[Weekly YYYY-MM-DD]] page that had "
          "content. " +
          std::string(kReadOnly),
  });
}

// Takes no date into account, but keeps the parameter, unnamed, since builders share one
// signature.
Text continue_on(const Arguments& arguments, dates::CalendarDate) {
  QM_TRY(const std::string topic, required_topic("continue_on", arguments));
  const std::string q = quoted(topic);
  return join({
      "Help me continue where I left off on " + q + " in my LogSeq graph.",
      "",
      "Steps:",
      "1. logseq_explore_context with page " + q + " (include_temporal_context true). " +
          std::string(kBusyPage) +
          " If no page matches, try logseq_find_pages with text, or logseq_find_blocks for the "
          "words.",
      "2. logseq_find_blocks for " + q +
          ", limit 10, to catch recent mentions in journals that the page itself lacks. Results "
          "are newest first.",
      "3. Note any TODO or DOING blocks that mention it, and how old they are.",
      "",
      "Then answer in under 200 words: where things stand, what changed most recently (with "
      "dates), what is still open, and the one or two obvious next steps. Cite page names. If a "
      "call returns hasMore or warnings, say what may be missing.",
      kReadOnly,
  });
}

// Like continue_on, needs a topic, and names itself to required_topic so that the error points at
// the right prompt. The name is typed here by hand and has to match the row in kPrompts.
Text what_do_i_know(const Arguments& arguments, dates::CalendarDate) {
  QM_TRY(const std::string topic, required_topic("what_do_i_know", arguments));
  const std::string q = quoted(topic);
  return join({
      "What do I know about " + q + "? Research my LogSeq graph.",
      sibling_skill("research assistant"),
      "",
      "Steps:",
      "1. logseq_explore_context with page " + q +
          " for the page, its blocks, related pages and references. " + std::string(kBusyPage) +
          " If the topic spans several pages, call it once per page, in parallel.",
      "2. logseq_find_blocks for " + q +
          " (limit 15) for mentions outside the main page. Search is literal, so try one or two "
          "spelling variants if it comes back thin.",
      "3. logseq_explore_context on the one or two most relevant related pages to follow the "
      "connections, in parallel.",
      "",
      "Then synthesize, do not dump: the main points, how the notes connect, and gaps. Name the "
      "pages each point came from. Say if a result was cut (hasMore, warnings).",
      kReadOnly,
  });
}

// focus changes two places, the opening and step 3, while the block searches stay the same. Both
// versions of step 3 carry their number, so the list stays complete without a focus.
Text prioritize_tasks(const Arguments& arguments, dates::CalendarDate) {
  QM_TRY(const auto focus, optional_argument(arguments, "focus"));
  const std::string opening =
      "What should I work on? Find my open tasks in LogSeq and recommend an order." +
      (focus ? " Only tasks related to " + quoted(*focus) + "." : std::string());
  const std::string check =
      focus ? "3. Keep only the tasks tied to " + quoted(*focus) +
                  " (check with logseq_explore_context if a task is unclear)."
            : "3. Check unclear tasks with logseq_explore_context before ranking them.";
  return join({
      opening,
      sibling_skill("task prioritization"),
      "",
      "Steps:",
      "1. logseq_find_blocks for \"TODO\" and for \"DOING\" (limit 20 each).",
      "2. logseq_find_blocks with property \"priority\" and value \"high\", and again with "
      "property \"status\" and value \"doing\".",
      check,
      "",
      "Then give a short ranked list: what is in progress, what is high priority, what looks "
      "stale (no activity in weeks) and could be dropped or revisited. Cite the page for each. "
      "Say if a result was cut.",
      kReadOnly,
  });
}

}  // namespace quillmap::prompts
