// Page name resolution: a name typed by a person or an assistant (a page name in any letter case,
// an alias, an ISO date or the last segment of a namespaced name) turned into exactly one page of
// the graph, or into a page-name failure the assistant can act on: no such page (with close
// names), or several pages (with candidates). Also the rule that picks one page out of rows
// tagged with how they matched, which link targets use as well.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client.hpp"
#include "edn.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "resolve/candidate.hpp"
#include "resolve/wire.hpp"
#include "result.hpp"

namespace quillmap::resolve {

/// The page a name resolved to.
struct ResolvedPage {
  wire::PageRow page;
  std::string display_name;  // its original name when not empty, else its name, else empty
  /// The name to fetch the page by afterwards: for an exact match the name as given (letter case
  /// kept), otherwise the page's lower-cased name.
  std::string fetch_name;
  MatchKind match_kind = MatchKind::Exact;
};

/// No row fitted the name.
struct NoMatch {};

/// What the rows of a name give: one page, several, or none.
using Resolution = std::variant<ResolvedPage, errors::AmbiguousPage, NoMatch>;

/// The most candidates an ambiguous name lists; the rest are only counted.
inline constexpr std::size_t kMaxCandidates = 10;
/// The most close names a name that matches nothing is given.
inline constexpr std::size_t kMaxClosestNames = 3;

/// Turns a name into one page. One resolution query always; the namespace-leaf query only when
/// nothing matched and the name is no ISO date; the listing of all pages (for close names) only
/// when the name is finally not found and is no ISO date. Fails with `PageNotFound`,
/// `AmbiguousPage`, the no-answer `Message`, a Logseq failure or an unexpected answer shape.
boost::asio::awaitable<Result<ResolvedPage, errors::ToolError>> resolve_page_name(
    const client::LogseqClient& client, std::string name);

/// The journal day an ISO date (YYYY-MM-DD, White_Space around it ignored) spells; none for any
/// other text and for dates that do not exist.
std::optional<edn::JournalDay> iso_date_to_journal_day(std::string_view text);

/// Sends one query and gives back Logseq's answer, null included; a failed call is the `Logseq`
/// error.
boost::asio::awaitable<Result<json::value, errors::ToolError>> query_rows(
    const client::LogseqClient& client, edn::Query query);

/// Picks the page the rows of one name mean: a page of that exact name with a file; else the
/// pages declaring the name as an alias (those with a file preferred); else, when the named page
/// has no file, the journal page of the date (or the named page itself when there is none);
/// else the journal page. `name` is only written into the records, not matched again.
Resolution resolve_from_rows(std::string_view name, std::span<const wire::ResolverRow> rows);

/// The distinct pages (by entity id, or by lower-cased name for pages without one), first
/// occurrence kept, in name order (stable).
std::vector<const wire::PageRow*> distinct_pages(std::span<const wire::PageRow* const> pages);

/// One page gives it, with its lower-cased name to fetch it by; several give the ambiguity with
/// the first ten as candidates and their number as total. `pages` must not be empty.
Result<ResolvedPage, errors::AmbiguousPage> pick(std::span<const wire::PageRow* const> pages,
                                                 MatchKind kind, std::string reason,
                                                 std::string_view name);

/// The error of a lookup that Logseq gave no answer to (no graph open, a re-index running):
/// it cannot tell whether the page exists.
errors::ToolError lookup_unavailable(std::string_view name);

/// The text as a JSON string literal.
std::string json_string(std::string_view text);

}  // namespace quillmap::resolve
