// The five prompts: ready-made requests that tell the assistant which tools to call, in which
// order and with which arguments, to summarise a week or a month, pick up or research a topic, or
// rank open tasks. One table holds each prompt's definition and its text builder; `get` checks
// the arguments against the row and hands them to the builder. Every failure is a JSON-RPC
// "invalid params" error whose message names the problem.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dates.hpp"
#include "json.hpp"
#include "mcp/types.hpp"
#include "result.hpp"

namespace quillmap::prompts {

/// A prompt's arguments by name, each a text as the client sent it.
using Arguments = std::map<std::string, std::string, std::less<>>;

/// What a text builder gives back: the prompt text, or the -32602 error of a refused argument.
using Text = Result<std::string, mcp::ErrorData>;

/// Writes one prompt's text from its arguments and today's date.
using TextBuilder = Text (*)(const Arguments& arguments, dates::CalendarDate today);

/// One argument of a prompt, as `prompts/list` shows it.
struct PromptArgSpec {
  std::string_view name;
  std::string_view description;
  bool required = false;
};

/// One row of the prompt table: the definition `prompts/list` shows and the text builder.
struct PromptSpec {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::span<const PromptArgSpec> arguments;
  TextBuilder build;

  /// {"name","title","description","arguments":[{"name","description","required"}]}.
  json::object to_json() const;
};

/// The five prompts in table order.
std::span<const PromptSpec> list();

/// The `prompts/get` result of the prompt named exactly `name` (case matters): its description
/// and one user message holding its text. `arguments` is the request's argument object, or
/// nothing when it has none.
Result<json::object, mcp::ErrorData> get(std::string_view name, const json::object* arguments,
                                         dates::CalendarDate today);

/// The text as a JSON string literal: how prompt texts and messages quote a user's value.
std::string quoted(std::string_view text);

/// The trimmed `topic` of the prompt `prompt`: refused when absent, blank or over 200 characters.
Result<std::string, mcp::ErrorData> required_topic(std::string_view prompt,
                                                   const Arguments& arguments);

/// The trimmed argument `name`: nothing when absent or blank, refused over 200 characters.
Result<std::optional<std::string>, mcp::ErrorData> optional_argument(const Arguments& arguments,
                                                                     std::string_view name);

/// The days a weekly or monthly summary covers.
struct SummaryRange {
  std::string label;       // the Monday as YYYY-MM-DD, or the month as YYYY-MM
  std::string end;         // the last day covered, YYYY-MM-DD
  std::int64_t first_day;  // YYYYMMDD
  std::int64_t last_day;   // YYYYMMDD
  bool running;            // the period goes on after today

  friend bool operator==(const SummaryRange&, const SummaryRange&) = default;
};

/// The Monday-to-Friday week of `week` ("this" when nothing, "last", or any day of the week as
/// YYYY-MM-DD or YYYYMMDD, dashes optional), cut at today.
Result<SummaryRange, mcp::ErrorData> resolve_week(std::optional<std::string_view> week,
                                                  dates::CalendarDate today);

/// The month of `month` ("this" when nothing, "last", or YYYY-MM), cut at today.
Result<SummaryRange, mcp::ErrorData> resolve_month(std::optional<std::string_view> month,
                                                   dates::CalendarDate today);

/// The eight lines of rules that end a summary prompt, for the number of signals, the words of
/// each and the words in total.
std::string summary_rules(std::string_view items, std::string_view words, int total);

/// The five text builders.
Text weekly_summary(const Arguments& arguments, dates::CalendarDate today);
Text monthly_summary(const Arguments& arguments, dates::CalendarDate today);
Text continue_on(const Arguments& arguments, dates::CalendarDate today);
Text what_do_i_know(const Arguments& arguments, dates::CalendarDate today);
Text prioritize_tasks(const Arguments& arguments, dates::CalendarDate today);

}  // namespace quillmap::prompts
