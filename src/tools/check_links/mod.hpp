// logseq_check_links: checks a [[link]] pass over a text before anything is written. The text
// checks need no graph; every linked term is then looked up in one Datalog query, whatever their
// number, and each is found to name one page, several or none. The answer is one JSON object,
// cut to the result budget by dropping resolved terms from its end.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "resolve/mod.hpp"
#include "resolve/wire.hpp"
#include "result.hpp"
#include "tool.hpp"
#include "tools/check_links/arguments.hpp"
#include "tools/check_links/text.hpp"

namespace quillmap::tools::check_links {

/// The most distinct terms one call looks up: it bounds the one query that resolves them.
inline constexpr std::size_t kMaxTerms = 500;

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// The linked terms of a text.
struct Terms {
  /// The text's references, counted and keyed.
  text::Counts refs;
  /// The distinct reference names exactly as written, in byte order.
  std::vector<std::string> names;
  /// For each name, the index of its term.
  std::vector<std::size_t> term_of;
  /// The distinct keys of the names (trimmed, lower-cased), in the order of the names that first
  /// give them.
  std::vector<std::string> terms;
  /// For each term, the name it is looked up by and answered under: the key lower-cased again.
  std::vector<std::string> lookups;
};

/// The names and terms of `after`.
Terms terms_of(std::string_view after);

/// What the graph says of each term, in term order; none when Logseq gave no answer.
using Lookup = std::optional<std::vector<resolve::Resolution>>;

/// Each term's outcome from the rows of the link-target query: the rows that carry a page and
/// the name they answer, grouped by that name; a term without rows names no page.
std::vector<resolve::Resolution> resolve_terms(const Terms& terms,
                                               std::vector<resolve::wire::LinkTargetRow> rows);

/// The whole answer from the two texts, their terms and what the graph said of them:
/// "hasMore", "warnings", "totals", "ok", "prose", "brackets", "refs", "refsPreserved".
json::object answer(std::string_view before, std::string_view after, const Terms& terms,
                    const Lookup& lookup);

/// Checks the pass: the text checks, then, when `after` links anything, one link-target query.
/// More than `kMaxTerms` terms is an invalid `after`, refused before any question to Logseq; a
/// failed request or an answer of the wrong shape ends the call.
boost::asio::awaitable<Result<json::object, errors::ToolError>> check_links(
    Args args, const client::LogseqClient& client);

/// The answer cut to the result budget: the fewest resolved entries dropped from the end of
/// "refs"."resolved", with a "result_size_truncated" warning. Nothing else is ever cut, so the
/// answer may still be over the budget.
json::object fit_to_budget(json::object answer);

/// The size in characters of the compact JSON answer with its first `kept` resolved entries: cut
/// (with its warning) below the number of entries, else the answer unchanged.
std::uint64_t rendered_size(const json::object& answer, std::uint64_t kept);

/// The answer with only the first `kept` of its `total` resolved entries and the size warning
/// appended to its warnings; `over_budget` when even that answer is over the budget.
json::object cut_resolved(const json::object& answer, std::uint64_t kept, std::uint64_t total,
                          bool over_budget);

/// The tool call from read arguments: the answer fitted to the budget, as compact JSON.
boost::asio::awaitable<tool::Outcome> respond(Args args, const client::LogseqClient& client);

}  // namespace quillmap::tools::check_links
