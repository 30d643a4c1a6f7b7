/*
 * Runs a block search from call to written page. `find_blocks` checks the arguments, then gets the
 * whole listing through `paging::load_listing`, with `search` as the way to make a fresh one: it
 * resolves the names, sends one query and sorts the hits. From that listing one window of hits is
 * cut, read back, given context if asked for, and fitted to a page. The listing is kept while hits
 * remain after the page, and the stored arguments travel on into the view for its next cursor.
 */
#include "tools/find_blocks/mod.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cursor.hpp"
#include "entity.hpp"
#include "resolve/mod.hpp"
#include "slim.hpp"
#include "text.hpp"
#include "tools/find_blocks/filters.hpp"
#include "tools/find_blocks/listing.hpp"
#include "tools/find_blocks/queries.hpp"
#include "tools/find_blocks/render.hpp"
#include "tools/find_blocks/wire.hpp"

namespace quillmap::tools::find_blocks {
namespace {

using errors::ToolError;

// The form in which names are compared: " Alice " and "alice" share a key and so one lookup.
std::string key_of(std::string_view name) {
  return text::to_lower(text::trim(name));
}

// Each distinct name resolved once, then the alias groups of all of them from one query; the
// page scope and the link groups are the ids of those groups.
boost::asio::awaitable<Result<Filters::Scope, ToolError>> resolve_scope(
    const client::LogseqClient& client, Args args) {
  // The page name goes first, then the links as given, repeats included; the loop below drops the
  // repeats.
  std::vector<std::string> names;
  if (args.page) names.push_back(*args.page);
  if (args.links_to) names.insert(names.end(), args.links_to->begin(), args.links_to->end());

  std::vector<std::string> keys;
  std::vector<resolve::ResolvedPage> resolved;
  for (const std::string& name : names) {
    std::string key = key_of(name);
    // Skipping before the lookup saves a request. `keys` and `resolved` grow together, so one
    // index serves both: the page "Atlas" with links "alice" and "ATLAS" gives the keys atlas and
    // alice, and two lookups.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    QM_CO_TRY(resolve::ResolvedPage page, co_await resolve::resolve_page_name(client, name));
    keys.push_back(std::move(key));
    resolved.push_back(std::move(page));
  }
  Filters::Scope scope;
  if (resolved.empty()) co_return scope;

  std::vector<resolve::wire::PageRow> rows;
  for (const resolve::ResolvedPage& page : resolved) rows.push_back(page.page);
  // One row goes in per resolved page, in order. The code below takes `sets[at]` as the group of
  // `resolved[at]`, so the sets must line up with the rows.
  QM_CO_TRY(std::vector<resolve::alias::AliasSet> sets,
            co_await resolve::alias::alias_sets(client, std::move(rows)));

  // A page named twice (under two names) is warned about once.
  std::vector<resolve::alias::AliasSet> distinct;
  for (const resolve::alias::AliasSet& set : sets) {
    const auto same = [&](const resolve::alias::AliasSet& kept) {
      // Empty groups are handled first because `front` may not be called on an empty list. Other
      // groups are taken as the same when their first members share an id.
      if (set.members.empty() || kept.members.empty()) {
        return set.members.empty() && kept.members.empty();
      }
      return set.members.front().id == kept.members.front().id;
    };
    if (std::none_of(distinct.begin(), distinct.end(), same)) distinct.push_back(set);
  }
  // Taken from the distinct groups, while `sets` keeps its repeats so that it can still be indexed
  // by key.
  scope.notes.warnings = resolve::alias::alias_set_warnings(distinct);

  std::vector<std::string> noted;
  // Gives the ids for one name and adds its notes on the way. Each name passed here went through
  // the loop above, so its key is found and `at` is in range.
  const auto alias_ids = [&](const std::string& name) -> Result<scope::NamedIds, ToolError> {
    const std::string key = key_of(name);
    const std::size_t at =
        static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    const resolve::ResolvedPage& page = resolved[at];
    const resolve::alias::AliasSet& set = sets[at];
    // A name given both as page and as link is noted once, but still gets its own `NamedIds` each
    // time.
    if (std::find(noted.begin(), noted.end(), key) == noted.end()) {
      noted.push_back(key);
      if (page.match_kind != resolve::MatchKind::Exact) {
        scope.notes.resolved_from.push_back({name, page.match_kind, page.display_name});
      }
      if (auto aliases = set.resolved_aliases()) {
        // Two names of one page, such as its title and an alias, have different keys and both get
        // this far, so the page's display name is compared as well.
        const bool known = std::any_of(
            scope.notes.resolved_aliases.begin(), scope.notes.resolved_aliases.end(),
            [&](const scope::AliasNote& note) { return note.page == page.display_name; });
        if (!known)
          scope.notes.resolved_aliases.push_back({page.display_name, std::move(*aliases)});
      }
    }
    QM_TRY(std::vector<std::uint64_t> ids, scope::ids_of(set, name));
    return scope::NamedIds{name, std::move(ids)};
  };
  if (args.page) {
    QM_CO_TRY(scope.page, alias_ids(*args.page));
  }
  if (args.links_to) {
    for (const std::string& name : *args.links_to) {
      QM_CO_TRY(scope::NamedIds link, alias_ids(name));
      scope.links.push_back(std::move(link));
    }
  }
  co_return scope;
}

// A fresh search: the names resolved, the one query, its hits newest first.
boost::asio::awaitable<Result<std::shared_ptr<const Listing>, ToolError>> search(
    const client::LogseqClient& client, Args args, Filters filters) {
  QM_CO_TRY(Filters::Scope scope, co_await resolve_scope(client, args));
  // The ids must be in place before the query is built from the filters.
  filters = Filters::scoped(std::move(filters), std::move(scope));
  edn::Query query = queries::find_blocks(filters);
  // A search of a large graph can match tens of thousands of blocks: its rows are read as they
  // arrive.
  const auto texts = std::make_shared<json::WrittenTexts>();
  // A listing serves the pages of the arguments it was made for, slim or not alone.
  const auto reader = std::make_shared<wire::HitsSink>(
      filters.text.has_value(), args.slim_results ? wire::Kept::kSlim : wire::Kept::kWhole, texts);
  QM_CO_TRY(auto whole, co_await client.datascript_query_elements(std::move(query.text),
                                                                  std::move(query.inputs), reader));
  QM_CO_TRY(auto hits, reader->take(std::move(whole)));
  if (hits) sort_newest_first(*hits);
  // The reader shares `texts`, so they are moved out only after `take` has finished. A listing is
  // built even without hits: its notes and description are still there for the answer that says
  // the search was unavailable.
  co_return std::make_shared<const Listing>(
      Listing{filters.notes, filters.describe(), std::move(hits), std::move(*texts)});
}

struct Contexts {
  std::vector<std::optional<HitContext>> of_hits;  // one per hit of the slice
  bool unavailable = false;
};

// The pages of the slice's hits in one query, never one per hit.
boost::asio::awaitable<Result<Contexts, ToolError>> contexts(const client::LogseqClient& client,
                                                             std::span<const json::value> slice) {
  Contexts out;
  // Sized before anything can return early, so the caller can index it by hit in each outcome.
  out.of_hits.resize(slice.size());
  std::vector<std::optional<std::int64_t>> page_of;
  std::vector<std::uint64_t> ids;
  for (const json::value& hit : slice) {
    const std::optional<std::int64_t> id = entity::id_of(entity::page_of(&hit));
    page_of.push_back(id);
    if (!id) continue;
    // One page id below 1 fails the whole call, while a hit without a page id just goes without
    // context.
    if (*id < 1) co_return err(ToolError(edn::InvalidValue{edn::InvalidValue::EntityId{*id}}));
    // Hits often share a page: 100 hits on 3 pages ask for 3 ids.
    if (std::find(ids.begin(), ids.end(), static_cast<std::uint64_t>(*id)) == ids.end()) {
      ids.push_back(static_cast<std::uint64_t>(*id));
    }
  }
  if (ids.empty()) co_return out;
  edn::Query query = queries::pages(ids);
  QM_CO_TRY(json::value answer,
            co_await client.datascript_query(std::move(query.text), std::move(query.inputs)));
  QM_CO_TRY(auto rows, wire::page_rows(std::move(answer)));
  // Without rows the context is marked unavailable rather than returned as an error, so the hits
  // found can still be shown.
  if (!rows) {
    out.unavailable = true;
    co_return out;
  }
  std::unordered_map<std::int64_t, json::object> pages;
  for (const json::value& row : *rows) {
    json::object page = pulled_page_to_entity(row.get_object());
    const json::value* id = page.if_contains("id");
    if (id == nullptr) continue;
    // `id` points into `page`, so the number is copied out before the page is moved into the map.
    if (auto whole = json::whole_number(*id, quillmap::wire::deserializer::kWholeNumberBound)) {
      pages[*whole] = std::move(page);
    }
  }
  // `page_of`, `slice` and `of_hits` share one index. A page absent from the answer leaves its hit
  // without context.
  for (std::size_t i = 0; i < slice.size(); ++i) {
    if (!page_of[i]) continue;
    const auto page = pages.find(*page_of[i]);
    if (page == pages.end()) continue;
    const json::value* content = slice[i].get_object().if_contains("content");
    const std::string_view text =
        content != nullptr && content->is_string() ? std::string_view(content->get_string()) : "";
    // The page is copied, not moved, since later hits may sit on it too. References and tags are
    // taken from the hit's own content, read as empty when it isn't a string.
    out.of_hits[i] =
        HitContext{page->second, slim::extract_page_refs(text), slim::extract_tags(text)};
  }
  co_return out;
}

}  // namespace

tool::Tool definition() {
  return tool::Tool::read_only(
      std::string(kToolName), "Find Blocks",
      "Find blocks, newest first. Filters AND (one or more): text (substring, case-insensitive); "
      "page; links_to (1-5 pages; [[x]] or #x, not plain text); property + value (exact); period "
      "on journals (start_date + end_date, last_n days or preset). Pages of limit (max 500); "
      "hasMore: send only cursor=nextCursor.\n\n**Can't find:** synonyms, stems, ranged values, "
      "or how pages connect (logseq_explore_network).",
      tool::input_schema<Args>());
}

boost::asio::awaitable<tool::Outcome> find_blocks(Call<Args, Resume> call, Services services) {
  // One instant serves both loading and keeping the listing.
  const snapshots::Instant now = snapshots::MonotonicClock::now();
  snapshots::Snapshots& store = services.snapshots;
  const Resume* resume = std::get_if<Resume>(&call);
  const Args args = resume ? resume->args : std::get<Args>(call);

  // A cursor's arguments are checked again like fresh ones. Their period is already stored as
  // days, so today's date doesn't shift it.
  auto checked = Filters::from_args(args, services.clock.today());
  if (!checked.ok()) {
    if (resume) {
      co_return err(cursor::invalid(resume->token, kToolName,
                                    "its arguments are not a search this tool makes"));
    }
    co_return err(std::move(checked).error());
  }
  Filters filters = std::move(checked).value();
  // A resumed call passes the cursor's arguments on unchanged, so each page of a search carries
  // the same ones.
  json::object stored = resume ? resume->cursor.args : stored_arguments(args, filters.period);

  // Captures locals by reference, so it must not outlive this call; it is used up by the
  // `load_listing` awaited below.
  auto gather = [&services, &args, &filters] { return search(services.client, args, filters); };
  std::optional<snapshots::SnapshotKey> key;
  if (resume) key = resume->cursor.snapshot;
  QM_CO_TRY(snapshots::Listing<Listing> listing,
            co_await paging::load_listing<Listing>(store, key, stored, now, std::move(gather)));
  if (!listing.data->hits) {
    co_return tool::text_result(unavailable_texts(*listing.data, resume == nullptr));
  }
  // This reference, and the window cut from it, point into `listing`, which therefore has to stay
  // alive and unchanged until the page is written.
  const std::vector<wire::Hit>& hits = *listing.data->hits;

  // The window's hits are read back into memory that is freed at once: they, and the values of
  // the page that copy parts of them, live only as long as the page is written.
  boost::json::monotonic_resource window_memory;
  // Declared after `window_memory` so that it is destroyed first: its hits may hold values that
  // live in that memory.
  View view;
  if (resume) {
    const Start start = resume_start(hits, resume->at, resume->last_id);
    view.start = start.start;
    view.stale = start.stale;
  }
  view.page_size = args.page_size();
  // The start is clamped because `subspan` may not begin past the end. With 250 hits and pages of
  // 100, a start of 200 gives a window of 50, and a start of 250 an empty one.
  const std::size_t begin = std::min<std::size_t>(view.start, hits.size());
  const std::span<const wire::Hit> window =
      std::span(hits).subspan(begin, std::min<std::size_t>(hits.size() - begin, view.page_size));
  std::vector<std::string_view> texts;
  texts.reserve(window.size());
  for (const wire::Hit& hit : window) texts.push_back(hit.text);
  // A listing serves slim pages or whole ones alone, and keeps its hits' texts as they show.
  const json::array slice = json::read_written(texts, &window_memory);

  Contexts found;
  // The loop below reads one entry per hit even when no context was asked for, so the empty
  // entries have to exist.
  found.of_hits.resize(slice.size());
  if (args.include_context) {
    QM_CO_TRY(found, co_await contexts(services.client, slice));
  }
  for (std::size_t i = 0; i < slice.size(); ++i) {
    const json::object& hit = slice[i].get_object();
    view.page_hits.push_back(args.slim_results ? slim_result(hit, found.of_hits[i])
                                               : full_result(hit, found.of_hits[i]));
    // `slice` was read from `window` in order, so index i is the same hit in both, and each id
    // stays beside its written hit.
    view.ids.push_back(window[i].id);
  }
  view.notes = listing.data->notes;
  view.text = filters.text;
  view.filter_flags = {filters.property.has_value(), filters.period.has_value(),
                       args.page.has_value(), args.links_to.has_value()};
  view.include_context = args.include_context;
  view.slim_results = args.slim_results;
  view.first_call = resume == nullptr;
  view.tips_on = services.tips;
  view.context_unavailable = found.unavailable;
  // `stored` is moved from here; what follows uses the copy in the view.
  view.stored_arguments = std::move(stored);
  view.snapshot_key = listing.key;
  view.total = hits.size();

  const PageFit page = fit(view);
  // The count that fitted decides, not the window's size. Of 250 hits, a page from 200 that fits
  // 30 ends at 230, so the listing is kept for the next call; one that fits all 50 ends the list
  // and nothing is kept.
  if (page.count > 0 && view.start + page.count < view.total) {
    paging::keep_listing(store, listing, view.stored_arguments, now);
  }
  co_return tool::text_result(view.texts(page.count, page.cut));
}

}  // namespace quillmap::tools::find_blocks
