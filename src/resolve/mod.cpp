/*
 * Finds the page a typed name means in stages that end at the first hit: one query for name, alias
 * and journal date, then one for namespace leaves, then a page listing that only supplies close
 * names for the error. Rows of a stage are made distinct and sorted by distinct_pages, and pick
 * turns them into one page or an ambiguity. In between, pages travel as pointers into the row
 * vector, which must stay alive and unchanged until a ResolvedPage or Candidate has copied what it
 * needs. No state is kept between calls.
 */
#include "resolve/mod.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "fuzzy.hpp"
#include "order.hpp"
#include "resolve/queries.hpp"
#include "text.hpp"

namespace quillmap::resolve {
namespace {

using errors::ToolError;

constexpr std::string_view kGetAllPages = "logseq.Editor.getAllPages";

ResolvedPage resolved(const wire::PageRow& page, std::string fetch_name, MatchKind kind) {
  return ResolvedPage{page, page.display_name(), std::move(fetch_name), kind};
}

// Widens pick's two outcomes to a Resolution. NoMatch cannot arise here; the caller has to rule
// out an empty list first.
Resolution from_pick(Result<ResolvedPage, errors::AmbiguousPage> picked) {
  if (picked.ok()) return std::move(picked).value();
  return std::move(picked).error();
}

// The pointers hold only while `pages` lives and is not resized.
std::vector<const wire::PageRow*> addresses(const std::vector<wire::PageRow>& pages) {
  std::vector<const wire::PageRow*> out;
  out.reserve(pages.size());
  for (const wire::PageRow& page : pages) out.push_back(&page);
  return out;
}

// Pages without an entity id count as the same page here, whatever their names, because same_id
// takes two absent ids as equal.
void remove_same_page(std::vector<const wire::PageRow*>& pages, const wire::PageRow& page) {
  std::erase_if(pages, [&](const wire::PageRow* p) { return p->same_id(page); });
}

// The close names to offer for a name that matched nothing. Listing every page is the expensive
// call of resolution, so it is made only here. A date names one journal day, so names that merely
// look alike would mislead; it gets none. Logseq refusing the listing (an HTTP status, an API
// error, a body that is not JSON) only costs the suggestions; not reaching Logseq at all is
// reported, as it would fail the next call too.
boost::asio::awaitable<Result<std::vector<std::string>, ToolError>> closest_names(
    const client::LogseqClient& client, std::string name) {
  if (iso_date_to_journal_day(name)) co_return std::vector<std::string>();
  auto answer = co_await client.request(std::string(kGetAllPages), json::array());
  if (!answer.ok()) {
    using Error = client::LogseqError;
    const auto& kind = answer.error().kind;
    // Unauthorized is passed on too, although Logseq did answer: the next call would be refused in
    // the same way.
    if (std::holds_alternative<Error::Connect>(kind) ||
        std::holds_alternative<Error::Timeout>(kind) ||
        std::holds_alternative<Error::Unauthorized>(kind)) {
      co_return err(ToolError(std::move(answer).error()));
    }
    co_return std::vector<std::string>();
  }
  // A listing of an unexpected shape is returned as an error, not as lost suggestions; a null
  // listing just leaves `names` empty.
  QM_CO_TRY(auto listed, wire::page_names(answer.value(), kGetAllPages));
  std::vector<std::string> names;
  if (listed) {
    names.reserve(listed->size());
    for (std::optional<std::string>& original : *listed) {
      if (original) names.push_back(std::move(*original));
    }
  }
  std::vector<std::string> closest;
  // The search gives positions in `names`, not texts, so each text can be moved out. A position
  // given twice would yield a moved-from string.
  for (const std::size_t position : fuzzy::go(name, names, kMaxClosestNames)) {
    closest.push_back(std::move(names[position]));
  }
  co_return closest;
}

// The pages of a namespace whose last segment is the name; nothing when there are none.
boost::asio::awaitable<Result<std::optional<ResolvedPage>, ToolError>> namespace_leaf(
    const client::LogseqClient& client, std::string name, std::string trimmed,
    std::string lowered) {
  QM_CO_TRY(auto answer, co_await query_rows(client, queries::namespace_leaf_pages(lowered)));
  QM_CO_TRY(auto rows, wire::page_rows(answer));
  // Null means that Logseq could not tell, while an empty list is a real "no such leaf" and lets
  // resolution go on to the close names.
  if (!rows) co_return err(lookup_unavailable(name));
  // `leaves` points into `rows`, which lives in this coroutine's frame until pick has copied the
  // page or the candidates.
  const std::vector<const wire::PageRow*> leaves = distinct_pages(addresses(*rows));
  if (leaves.empty()) co_return std::optional<ResolvedPage>();
  auto picked = pick(leaves, MatchKind::NamespaceLeaf,
                     "namespace page ending in " + json_string("/" + trimmed), trimmed);
  if (!picked.ok()) co_return err(ToolError(std::move(picked).error()));
  co_return std::optional(std::move(picked).value());
}

}  // namespace

boost::asio::awaitable<Result<ResolvedPage, ToolError>> resolve_page_name(
    const client::LogseqClient& client, std::string name) {
  // For " Foo " the query gets "foo", while an exact match is fetched as "Foo". The not-found and
  // no-answer errors carry the name untrimmed, as it was given.
  const std::string trimmed(text::trim(name));
  const std::optional<edn::JournalDay> day = iso_date_to_journal_day(trimmed);
  const std::string lowered = text::to_lower(trimmed);

  QM_CO_TRY(auto answer, co_await query_rows(client, queries::resolve_page(lowered, day)));
  QM_CO_TRY(auto rows, wire::resolver_rows(answer));
  // Without this check a null answer would pass for an empty one and end as "page not found", a
  // claim nobody has verified.
  if (!rows) co_return err(lookup_unavailable(name));
  Resolution resolution = resolve_from_rows(trimmed, *rows);
  if (auto* found = std::get_if<ResolvedPage>(&resolution)) co_return std::move(*found);
  if (auto* ambiguous = std::get_if<errors::AmbiguousPage>(&resolution)) {
    co_return err(ToolError(std::move(*ambiguous)));
  }

  // A date that matched nothing is no namespace leaf: no page name ends in "/2024-05-01".
  if (!day) {
    QM_CO_TRY(auto leaf, co_await namespace_leaf(client, name, trimmed, lowered));
    if (leaf) co_return std::move(*leaf);
  }
  // closest_names gets its own copy, as `name` is moved into the error afterwards.
  QM_CO_TRY(auto closest, co_await closest_names(client, name));
  co_return err(ToolError(errors::PageNotFound{std::move(name), std::move(closest)}));
}

std::optional<edn::JournalDay> iso_date_to_journal_day(std::string_view text) {
  const std::string_view date = text::trim(text);
  // Length and dash positions are settled before any digit is read, so `part` stays within 0 to 2
  // and no number exceeds 9999.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  std::uint32_t numbers[3] = {0, 0, 0};
  std::size_t part = 0;
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (i == 4 || i == 7) {
      ++part;
      continue;
    }
    if (date[i] < '0' || date[i] > '9') return std::nullopt;
    // "2024-05-01" builds 2, 20, 202, 2024 in the first slot, then 5 and 1 in the others once a
    // dash has moved `part` on.
    numbers[part] = numbers[part] * 10 + static_cast<std::uint32_t>(date[i] - '0');
  }
  auto day = edn::JournalDay::from_ymd(numbers[0], numbers[1], numbers[2]);
  // Well-formed text can still name no day, as "2023-02-30" does; it then counts as an ordinary
  // name.
  if (!day.ok()) return std::nullopt;
  return day.value();
}

boost::asio::awaitable<Result<json::value, ToolError>> query_rows(
    const client::LogseqClient& client, edn::Query query) {
  QM_CO_TRY(auto answer,
            co_await client.datascript_query(std::move(query.text), std::move(query.inputs)));
  co_return answer;
}

Resolution resolve_from_rows(std::string_view name, std::span<const wire::ResolverRow> rows) {
  const wire::PageRow* exact = nullptr;
  std::vector<const wire::PageRow*> by_alias;
  std::vector<const wire::PageRow*> by_date;
  for (const wire::ResolverRow& row : rows) {
    // A row with a tag other than these three is ignored. Of several "name" rows the first one
    // counts.
    const std::string_view via = row.via ? std::string_view(*row.via) : "name";
    if (via == "name") {
      if (exact == nullptr) exact = &row.page;
    } else if (via == "alias") {
      by_alias.push_back(&row.page);
    } else if (via == "journal-date") {
      by_date.push_back(&row.page);
    }
  }
  // A page with a file wins at once, even when other pages declare its name as an alias.
  if (exact != nullptr && exact->has_file) {
    return resolved(*exact, std::string(name), MatchKind::Exact);
  }

  // A page without a file only exists because something links to it, often as an alias; the
  // pages declaring that alias are what the name means.
  std::vector<const wire::PageRow*> aliases = distinct_pages(by_alias);
  // A page that lists its own name as an alias must not become a candidate for itself.
  if (exact != nullptr) remove_same_page(aliases, *exact);
  // Pages without a file are dropped only when one with a file remains. One of each gives the page
  // with the file; two without a file both stay and make the name ambiguous.
  if (std::any_of(aliases.begin(), aliases.end(), [](auto* p) { return p->has_file; })) {
    std::erase_if(aliases, [](const wire::PageRow* p) { return !p->has_file; });
  }
  if (!aliases.empty()) {
    return from_pick(pick(aliases, MatchKind::Alias, "declares alias " + json_string(name), name));
  }

  std::vector<const wire::PageRow*> journals = distinct_pages(by_date);
  if (exact != nullptr) {
    remove_same_page(journals, *exact);
    // The named page without a file is the last resort, taken only when neither an alias nor
    // another journal page fits. If "2024-05-01" is such a page and the journal page of that day
    // is "may 1st, 2024", the journal page wins and is fetched by that name.
    if (journals.empty()) return resolved(*exact, std::string(name), MatchKind::Exact);
  }
  if (!journals.empty()) {
    return from_pick(
        pick(journals, MatchKind::JournalDate, "journal page for " + std::string(name), name));
  }
  return NoMatch{};
}

std::vector<const wire::PageRow*> distinct_pages(std::span<const wire::PageRow* const> pages) {
  // Keeps the lower-cased name beside the page, so that sorting does not build it anew for each
  // comparison.
  struct Kept {
    std::string lower_name;
    const wire::PageRow* page;
  };
  std::unordered_set<std::int64_t> seen_ids;
  std::unordered_set<std::string> seen_names;  // of pages without an entity id
  std::vector<Kept> kept;
  for (const wire::PageRow* page : pages) {
    std::string lower_name = page->lower_name();
    const std::optional<std::int64_t> id = page->entity_id();
    // An id decides alone when there is one: rows with ids 7, 7 and 9, all named "a", keep two
    // pages. The name is copied into the set, so it can still be moved into `kept` below.
    const bool first = id ? seen_ids.insert(*id).second : seen_names.insert(lower_name).second;
    if (first) kept.push_back({std::move(lower_name), page});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return order::by_name(a.lower_name, b.lower_name) < 0;
  });
  std::vector<const wire::PageRow*> out;
  out.reserve(kept.size());
  for (const Kept& k : kept) out.push_back(k.page);
  return out;
}

Result<ResolvedPage, errors::AmbiguousPage> pick(std::span<const wire::PageRow* const> pages,
                                                 MatchKind kind, std::string reason,
                                                 std::string_view name) {
  assert(!pages.empty() && "pick needs at least one page");
  // The fetch name is the page's own name, not the one asked for, since that may be an alias, a
  // date or a last segment.
  if (pages.size() == 1) return resolved(*pages[0], pages[0]->lower_name(), kind);
  // The total is taken before the cut, so 12 pages give 10 candidates and a total of 12. Which ten
  // are listed depends on the order of `pages`; distinct_pages makes that name order.
  errors::AmbiguousPage ambiguous{std::string(name), {}, pages.size()};
  const std::size_t listed = std::min(pages.size(), kMaxCandidates);
  ambiguous.candidates.reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) {
    ambiguous.candidates.push_back(
        Candidate{pages[i]->lower_name(), pages[i]->display_name(), reason, kind});
  }
  return err(std::move(ambiguous));
}

ToolError lookup_unavailable(std::string_view name) {
  return ToolError::Message{
      "LogSeq returned no answer when looking up the page \"" + std::string(name) +
      "\" (possibly no graph open or a re-index in progress), so it can't tell whether the page "
      "exists. Retry in a moment, or call logseq_get_graph to check which graph is open."};
}

std::string json_string(std::string_view text) {
  return json::quote(text);
}

}  // namespace quillmap::resolve
