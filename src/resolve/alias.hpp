// Alias sets: a page together with the pages linked to it through aliases, at most two alias
// links away in either direction, so that the tools can search a page under all its names. One
// Datalog query serves any number of pages; a group is cut to the page and 49 aliases.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client.hpp"
#include "errors.hpp"
#include "meta.hpp"
#include "resolve/wire.hpp"
#include "result.hpp"

namespace quillmap::resolve::alias {

/// The most aliases a set keeps besides the page itself.
inline constexpr std::size_t kMaxAliases = 49;

/// One page of an alias set.
struct AliasMember {
  std::string name;     // the lower-cased page name; empty when the page has none
  std::string display;  // its original name when not empty, else its name, else empty
  std::int64_t id = 0;

  /// The member for a page row; none when the row has no entity id.
  static std::optional<AliasMember> of(const wire::PageRow& page);

  friend bool operator==(const AliasMember&, const AliasMember&) = default;
};

/// The alias set of one page.
struct AliasSet {
  /// The page first, then its aliases in name order; empty only for a page without an entity id.
  std::vector<AliasMember> members;
  /// The page's display name when Logseq gave no answer to the alias query (the set then holds
  /// the page alone).
  std::optional<std::string> unavailable;
  /// The group had more than 50 pages and only the page and 49 aliases were kept.
  bool truncated = false;

  /// The page alone, for tools that need no aliases.
  static AliasSet single(const wire::PageRow& page);

  /// The members' entity ids in member order, or the invalid entity-id error for the first that
  /// is not positive.
  Result<std::vector<std::uint64_t>, errors::ToolError> ids() const;

  /// None for a set of fewer than two members; else every member's display name, the page's own
  /// included, in name order.
  std::optional<std::vector<std::string>> resolved_aliases() const;

  friend bool operator==(const AliasSet&, const AliasSet&) = default;
};

/// One set per page, in the order of the pages, from at most one query. Only pages that declare
/// an alias themselves are looked up; the others keep their page alone. A null answer is no
/// error: the sets asked about are marked unavailable.
boost::asio::awaitable<Result<std::vector<AliasSet>, errors::ToolError>> alias_sets(
    const client::LogseqClient& client, std::vector<wire::PageRow> pages);

/// The set of one page.
boost::asio::awaitable<Result<AliasSet, errors::ToolError>> alias_set(
    const client::LogseqClient& client, wire::PageRow page);

/// The set of a page and the members found for its group (answer order): the page itself and
/// repeats dropped (a later repeat takes the earlier one's place), sorted by name and then id,
/// and cut to 49 when 50 or more remain.
AliasSet build_set(AliasMember page, std::vector<AliasMember> aliases);

/// At most one warning per set, in set order: "alias_lookup_unavailable" for a set that got no
/// answer, else "alias_set_truncated" for a cut one.
std::vector<meta::Warning> alias_set_warnings(std::span<const AliasSet> sets);

}  // namespace quillmap::resolve::alias
