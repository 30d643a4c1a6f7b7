/*
 * Expands pages into the groups of names they are known by, so that a search can cover a page's
 * aliases too. `alias_sets` starts with one single-member set per page, asks for the groups of the
 * pages that declare an alias in one query, and replaces those sets with the output of
 * `build_set`. The sets stay in the order of the pages given, and the page itself is the first
 * member of its set, which the later steps rely on. A lookup without an answer is recorded on the
 * set instead of failing the call, and `alias_set_warnings` turns that and truncation into
 * messages.
 */
#include "resolve/alias.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "order.hpp"
#include "resolve/mod.hpp"
#include "resolve/queries.hpp"

namespace quillmap::resolve::alias {
namespace {

using errors::ToolError;

ToolError invalid_id(std::int64_t id) {
  return ToolError(edn::InvalidValue{edn::InvalidValue::EntityId{id}});
}

}  // namespace

std::optional<AliasMember> AliasMember::of(const wire::PageRow& page) {
  const std::optional<std::int64_t> id = page.entity_id();
  if (!id) return std::nullopt;
  return AliasMember{page.lower_name(), page.display_name(), *id};
}

// A page without an entity id gives an empty set, so callers must check `members` before using
// `front()`.
AliasSet AliasSet::single(const wire::PageRow& page) {
  AliasSet set;
  if (auto member = AliasMember::of(page)) set.members.push_back(std::move(*member));
  return set;
}

Result<std::vector<std::uint64_t>, ToolError> AliasSet::ids() const {
  std::vector<std::uint64_t> ids;
  ids.reserve(members.size());
  for (const AliasMember& member : members) {
    // Checked before the cast, which would turn a negative id into a huge unsigned one; the first
    // such id fails the whole list.
    if (member.id <= 0) return err(invalid_id(member.id));
    ids.push_back(static_cast<std::uint64_t>(member.id));
  }
  return ids;
}

std::optional<std::vector<std::string>> AliasSet::resolved_aliases() const {
  // A page alone has no aliases to report. Otherwise the list includes the page's own display
  // name, sorted among the others rather than kept first.
  if (members.size() < 2) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(members.size());
  for (const AliasMember& member : members) names.push_back(member.display);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return order::by_name(a, b) < 0;
  });
  return names;
}

// Drops the page itself from its aliases and keeps one member per id, then sorts and caps them.
AliasSet build_set(AliasMember page, std::vector<AliasMember> aliases) {
  std::vector<AliasMember> kept;
  std::unordered_map<std::int64_t, std::size_t> place_of_id;
  for (AliasMember& alias : aliases) {
    if (alias.id == page.id) continue;
    // `kept.size()` is the index the alias will take if its id is new. For a repeated id the later
    // row overwrites the earlier one in place, so ids 7, 9, 7 leave two members, with 7 from the
    // last row.
    const auto [place, first] = place_of_id.try_emplace(alias.id, kept.size());
    if (first) {
      kept.push_back(std::move(alias));
    } else {
      kept[place->second] = std::move(alias);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const AliasMember& a, const AliasMember& b) {
    const auto by_name = order::by_name(a.name, b.name);
    // The id breaks ties between equal names, so which aliases survive the cap does not depend on
    // the order of the rows.
    return by_name != 0 ? by_name < 0 : a.id < b.id;
  });

  AliasSet set;
  // Every member becomes a name the tools search under, so the cap bounds their queries and
  // results whatever the graph holds; the first names in order stand for the group.
  set.truncated = kept.size() > kMaxAliases;
  // Must follow the sort, or the cut would keep whichever rows came first. The page is added
  // afterwards and does not count towards the cap, so a full set has `kMaxAliases` + 1 members.
  if (set.truncated) kept.resize(kMaxAliases);
  set.members.reserve(kept.size() + 1);
  set.members.push_back(std::move(page));
  std::move(kept.begin(), kept.end(), std::back_inserter(set.members));
  return set;
}

boost::asio::awaitable<Result<std::vector<AliasSet>, ToolError>> alias_sets(
    const client::LogseqClient& client, std::vector<wire::PageRow> pages) {
  std::vector<AliasSet> sets;
  sets.reserve(pages.size());
  for (const wire::PageRow& page : pages) sets.push_back(AliasSet::single(page));

  // Only a page that declares an alias itself is looked up: a page that is merely named as
  // another's alias is searched under its own name alone.
  std::vector<std::int64_t> asked;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (sets[i].members.empty() || !pages[i].has_alias) continue;
    const std::int64_t id = sets[i].members.front().id;
    // A page given twice is asked about once; both of its sets are filled from the same group
    // later.
    if (std::find(asked.begin(), asked.end(), id) == asked.end()) asked.push_back(id);
  }
  if (asked.empty()) co_return sets;
  std::vector<std::uint64_t> ids;
  ids.reserve(asked.size());
  for (const std::int64_t id : asked) {
    // One id that is zero or negative fails the whole call before any query is sent.
    if (id <= 0) co_return err(invalid_id(id));
    ids.push_back(static_cast<std::uint64_t>(id));
  }

  QM_CO_TRY(auto answer, co_await query_rows(client, queries::alias_sets(ids)));
  QM_CO_TRY(auto rows, wire::alias_set_rows(answer));
  const auto was_asked = [&](const AliasSet& set) {
    return !set.members.empty() &&
           std::find(asked.begin(), asked.end(), set.members.front().id) != asked.end();
  };
  // Having no rows at all differs from an empty list: here the asked sets keep their single page
  // and are marked with its display name, while an empty list leaves them unmarked.
  if (!rows) {
    for (AliasSet& set : sets) {
      if (was_asked(set)) set.unavailable = set.members.front().display;
    }
    co_return sets;
  }

  std::unordered_map<std::int64_t, std::vector<AliasMember>> groups;
  // `start` is the id of the page whose group the row belongs to; rows whose page has no id are
  // skipped.
  for (const wire::AliasRow& row : *rows) {
    if (auto member = AliasMember::of(row.page)) groups[row.start].push_back(std::move(*member));
  }
  for (AliasSet& set : sets) {
    if (set.members.empty()) continue;
    const auto group = groups.find(set.members.front().id);
    // The page and the group are copied, not moved: `set` is being overwritten, and another set
    // with the same id may still need the group.
    if (group != groups.end()) set = build_set(set.members.front(), group->second);
  }
  co_return sets;
}

boost::asio::awaitable<Result<AliasSet, ToolError>> alias_set(const client::LogseqClient& client,
                                                              wire::PageRow page) {
  std::vector<wire::PageRow> pages;
  pages.push_back(std::move(page));
  QM_CO_TRY(auto sets, co_await alias_sets(client, std::move(pages)));
  // `front()` is valid because one page in gives exactly one set out.
  co_return std::move(sets.front());
}

std::vector<meta::Warning> alias_set_warnings(std::span<const AliasSet> sets) {
  std::vector<meta::Warning> warnings;
  for (const AliasSet& set : sets) {
    // A set yields at most one warning, and a failed lookup takes precedence over truncation.
    if (set.unavailable) {
      warnings.push_back(meta::Warning{
          "alias_lookup_unavailable",
          "LogSeq returned no answer when looking up the aliases of \"" + *set.unavailable +
              "\" (possibly no graph open or a re-index in progress), so references written "
              "under its other names may be missing. This does not mean it has no aliases. Retry "
              "in a moment, or call logseq_get_graph to check which graph is open.",
          std::nullopt});
    } else if (set.truncated) {
      const std::string page = set.members.empty() ? std::string() : set.members.front().display;
      warnings.push_back(meta::Warning{
          "alias_set_truncated",
          "The alias group of \"" + page + "\" has more than " + std::to_string(kMaxAliases + 1) +
              " pages; only the page itself and " + std::to_string(kMaxAliases) +
              " aliases were used, so references written under the other names are missing. The "
              "maximum cannot be raised.",
          std::nullopt});
    }
  }
  return warnings;
}

}  // namespace quillmap::resolve::alias
