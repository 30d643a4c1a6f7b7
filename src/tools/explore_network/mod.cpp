/*
 * Walks the links around a page one depth at a time and turns the result into an answer text.
 * `run` notes the time and hands over to `call`, which sends a request with `to` to the path
 * search and answers any other from a `Network`. In `walk`, a hop builds its query, lets a
 * `HopTally` add up the rows as the answer is read, and passes the candidates to the selection,
 * whose picks become nodes and the next frontier. Edges and final depths are worked out after the
 * last hop, because they need the full set of nodes.
 */
#include "tools/explore_network/mod.hpp"

#include <algorithm>
#include <boost/unordered/unordered_flat_map.hpp>
#include <limits>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <utility>

#include "markdown.hpp"
#include "markdown_context.hpp"
#include "page_fetch.hpp"
#include "paging.hpp"
#include "resolve/alias.hpp"
#include "resolve/mod.hpp"
#include "snippet.hpp"
#include "text.hpp"
#include "tools/explore_network/arguments.hpp"
#include "tools/explore_network/pages.hpp"
#include "tools/explore_network/path.hpp"
#include "tools/explore_network/queries.hpp"
#include "tools/explore_network/selection.hpp"
#include "tools/explore_network/wire.hpp"

namespace quillmap::tools::explore_network {
namespace {

using errors::ToolError;

// The test comes before the sum because unsigned addition would wrap to a small number. With b =
// 40, an a above the maximum less 40 gives the maximum, so `Network::weight` can't make a huge
// network look light.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

ToolError invalid_id(std::int64_t id) {
  return ToolError(edn::InvalidValue{edn::InvalidValue::EntityId{id}});
}

// `depth` is the hop that got no answer. What earlier hops found stays in the network, so this is
// a warning beside the result and not an error in its place.
meta::Warning links_unavailable(std::uint64_t depth) {
  return meta::unavailable("links_unavailable",
                           "LogSeq returned no answer when looking up the pages linked at depth " +
                               std::to_string(depth) +
                               " of the network (possibly no graph open or a re-index in "
                               "progress), so the walk stopped there and the network may be "
                               "missing pages. This does not mean those pages link to nothing. ");
}

// A page the walk knows before a hop: one of the root's alias group, whose rows are passed over,
// or one already in the network, whose links count but which is no candidate.
enum class Known { AliasMember, InNetwork };

// What one hop's rows add up to, taken row by row as the answer arrives. It belongs to the
// answer's reader, which the client may hold past the walk's frame, so it refers to nothing of the
// walk: the pages it must know are its own copy. The names of its candidates are kept in its own
// memory: it must outlive them.
struct HopTally {
  // Marks the known pages in `place` before the first row is read, so `take` can't make a
  // candidate of one of them.
  HopTally(const boost::unordered_flat_map<std::int64_t, Known>& known, bool snippets)
      : snippets(snippets) {
    candidates.reserve(graph::kHopRoom);
    place.reserve(known.size() + graph::kHopRoom);
    for (const auto& [id, kind] : known) {
      place.try_emplace(id, kind == Known::AliasMember ? kAliasMember : kInNetwork);
    }
    links.reserve(graph::kHopRoom);
  }
  // The names in `candidates` point into `names`, so a copy would hold views into another tally's
  // memory.
  HopTally(const HopTally&) = delete;
  HopTally& operator=(const HopTally&) = delete;

  // Sorts a row by what is known of its connected page: an alias member adds nothing, a page in
  // the network adds a link, and a new page adds a link and feeds its candidate. Two link rows for
  // page 9, with counts 2 and 1, leave two links and one candidate whose total grew by 3.
  void take(const wire::ConnectedRowView& row) {
    // A page linking to itself would otherwise enter `links` with the same page at both ends.
    if (row.source == row.connected) return;
    // One look-up a row tells a known page from a candidate, and makes the candidate of a page
    // first seen.
    const auto [at, fresh] = place.try_emplace(row.connected, candidates.size());
    // `place` was given the size before this append, so the new element lands at exactly the index
    // stored. Appending to `candidates` without an entry in `place` would break that match.
    if (fresh) candidates.emplace_back(row.connected);
    const std::size_t index = at->second;
    // This return comes before the link is noted, so links inside the alias group reach neither
    // the edges nor the candidates.
    if (index == kAliasMember) return;
    const bool degree = row.type == wire::RowType::Degree;
    if (!degree) {
      // Links are stored in the direction they point, not the one walked: an inbound row with
      // source 7 and connected 9 is kept as 9 to 7.
      const bool outbound = row.type == wire::RowType::Outbound;
      // One call of push_back, which is then inlined.
      links.push_back(outbound ? LinkCount{row.source, row.connected, row.count}
                               : LinkCount{row.connected, row.source, row.count});
      // The connected page is enough of a key because snippets are asked for on the first hop
      // only, where the root is the one source. A later row for the same page and direction
      // replaces the earlier text.
      if (snippets && row.content && !row.content->empty()) {
        (outbound ? outbound_snippets : inbound_snippets)[row.connected] =
            snippet::Snippet::of(*row.content);
      }
    }
    if (index == kInNetwork) return;
    // A page's degree row and its link rows come in any order; the one record takes both.
    selection::Candidate& found = candidates[index];
    if (degree) {
      found.degree = row.count;
      return;
    }
    // Tested before `add_links`, so the name and journal flag are taken from the page's first link
    // row and the text is copied once, however many rows follow.
    if (!found.linked()) {
      found.name = keep(row.original_name.empty() ? row.name : row.original_name);
      found.journal = row.journal;
    }
    found.add_links(row.source, row.count);
    found.total += row.count;
  }

  // A copy of the text in the tally's own memory, one allocation for many names.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    // The resource frees its memory only when it is destroyed and takes new blocks instead of
    // moving old ones, so views handed out earlier stay valid while more names are added.
    // Alignment 1 packs the names without gaps.
    char* kept = static_cast<char*>(names.allocate(text.size(), 1));
    std::copy(text.begin(), text.end(), kept);
    return {kept, text.size()};
  }

  struct LinkCount {
    graph::PageId from = 0;
    graph::PageId to = 0;
    std::int64_t count = 0;
  };

  // The place of a known page, marked as one of these, or of a candidate in `candidates`.
  static constexpr std::size_t kAliasMember = static_cast<std::size_t>(-1);
  // Both marks lie at the very top of the range, where no index into `candidates` can reach, so
  // one map value can be either a mark or an index.
  static constexpr std::size_t kInNetwork = static_cast<std::size_t>(-2);

  const bool snippets;
  std::vector<LinkCount> links;  // in row order, as the network's links take them
  std::unordered_map<std::int64_t, std::string> outbound_snippets;
  std::unordered_map<std::int64_t, std::string> inbound_snippets;
  // Every page linked that is not yet in the network, and pages with a degree row alone.
  selection::Candidates candidates;
  boost::unordered_flat_map<std::int64_t, std::size_t> place;
  std::pmr::monotonic_buffer_resource names;
};

}  // namespace

// The schema comes from `Args`, the type `call` reads the arguments into, but the numbers in the
// text are written by hand. The maximum of 500 repeats `kPageSizeCap` and has to change with it.
tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_explore_network", "Explore Network",
      "Explore a page's links as nodes and edges, both ways, max_depth hops, an edge per pair "
      "with a count. With to, the shortest path to another page.\n\n**Caps:** max_nodes per "
      "call (max 500), 15 new per page; journals, roll-ups (over 30 links) last. hasMore: send "
      "only cursor=nextCursor. truncated: rules dropped pages, see warnings.\n**Can't find:** "
      "unlinked pages, or page text (logseq_explore_context).",
      tool::input_schema<Args>());
}

// A resumed call passes on the object its cursor carried instead of building it again, so the
// arguments stay the same from the first page of a listing to the last.
json::object stored_arguments_of(const std::optional<pages::Resume>& resume, const Args& args,
                                 const std::string& page) {
  return resume ? resume->stored : pages::stored_arguments(args, page);
}

// Looks for the names in the order listed and reports the first one given: with both `max_fanout`
// and `max_nodes` sent, the error names `max_nodes`. An explicit null counts as left out, while
// false is a given value and is refused.
Result<void, ToolError> check_combination(const json::object* arguments) {
  if (arguments == nullptr) return {};
  for (const std::string_view name :
       {"max_nodes", "max_fanout", "expand_journals", "with_snippets"}) {
    const json::value* given = arguments->if_contains(name);
    if (given == nullptr || given->is_null()) continue;
    return err(ToolError::InvalidParameter{
        std::string(name), json::write(*given),
        "left out when to is given: " + std::string(name) +
            " sizes the network, and with to the result is one path, at most max_depth hops long",
        "max_depth: 3"});
  }
  return {};
}

Result<std::vector<std::uint64_t>, ToolError> page_ids(std::span<const std::int64_t> frontier) {
  std::vector<std::uint64_t> ids;
  ids.reserve(frontier.size());
  for (const std::int64_t id : frontier) {
    // Checked before the cast, which would turn -1 into 18446744073709551615.
    if (id <= 0) return err(invalid_id(id));
    ids.push_back(static_cast<std::uint64_t>(id));
  }
  return ids;
}

// A grouped hop doesn't read `frontier`: it pairs each member with the root, so members 5 and 8
// with root 5 give (5, 5) and (8, 5). This lets the links of the aliases count as the root's own.
Result<edn::Query, ToolError> hop_query(std::span<const std::int64_t> frontier,
                                        std::span<const std::uint64_t> member_ids,
                                        std::int64_t root, bool grouped_hop, bool degree_rows,
                                        bool snippet_key) {
  if (grouped_hop) {
    // `page_ids` isn't called in this branch, so the root needs its own check before it is cast.
    if (root <= 0) return err(invalid_id(root));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const std::uint64_t id : member_ids) {
      pairs.emplace_back(id, static_cast<std::uint64_t>(root));
    }
    return queries::connected_pages_grouped(pairs, degree_rows, snippet_key);
  }
  QM_TRY(const std::vector<std::uint64_t> ids, page_ids(frontier));
  return queries::connected_pages(ids, degree_rows, snippet_key);
}

// Adds a flat charge per entry to the text lengths. Two nodes with 10-byte names and one edge
// weigh 4096 + 2 * 50 + 32 = 4228. Warnings and aliases are not counted.
std::uint64_t Network::weight() const {
  std::uint64_t weight = 4096;
  for (const graph::Node& node : nodes) weight = saturating_add(weight, node.name.size() + 40);
  for (const HubPage& hub : hub_pages) weight = saturating_add(weight, hub.name.size() + 40);
  for (const auto& [pair, text] : snippets) weight = saturating_add(weight, text.size() + 40);
  return saturating_add(weight, 32 * static_cast<std::uint64_t>(edges.size()));
}

// The list names every field of `Network`. A new field that shows in an answer has to be added
// here too, or two networks that differ in it would count as the same.
bool Network::same_pages(const Network& other) const {
  return paging::same_parts(*this, other, &Network::page, &Network::nodes, &Network::edges,
                            &Network::warnings, &Network::hub_pages, &Network::resolved_aliases,
                            &Network::snippets, &Network::hub_estimate, &Network::truncated,
                            &Network::with_snippets, &Network::resolved_from);
}

// Resolves the name, gathers the alias group, hops until the depth, the frontier or the answers
// run out, and then builds edges, warnings and snippets. A failing step returns its error and no
// partial network. `client` is held by reference while the coroutine is suspended, so it must
// outlive the walk; `page` and `params` are the walk's own.
boost::asio::awaitable<Result<Network, ToolError>> walk(const client::LogseqClient& client,
                                                        std::string page, WalkParams params) {
  // The root becomes a node whatever the limit, so 0 is raised to 1. With a limit of 1 the first
  // hop has no room left for other pages.
  params.walk_limit = std::max<std::uint64_t>(params.walk_limit, 1);
  params.max_fanout = std::max<std::uint64_t>(params.max_fanout, 1);
  QM_CO_TRY(resolve::ResolvedPage resolved, co_await resolve::resolve_page_name(client, page));
  const std::optional<std::int64_t> root_id =
      resolved.page.db_id ? resolved.page.db_id : resolved.page.id;
  std::string root_name = resolved.page.display_name();
  // Both are needed: the id seeds the first frontier and the name labels the root node. An id of
  // zero counts as none.
  if (!root_id || *root_id == 0 || root_name.empty()) {
    co_return err(ToolError::Message{"Invalid root page data for: " + page});
  }
  const std::int64_t root = *root_id;

  graph::Nodes nodes;
  std::vector<HopTally::LinkCount> found;  // every hop's links, in row order
  nodes.insert({std::move(root_name), root, 0});

  resolve::alias::AliasSet group;
  // With a depth of 0 no links query is sent, so the alias look-up is spared and the group is the
  // page alone.
  if (params.max_depth >= 1) {
    QM_CO_TRY(group, co_await resolve::alias::alias_set(client, resolved.page));
  } else {
    group = resolve::alias::AliasSet::single(resolved.page);
  }
  QM_CO_TRY(const std::vector<std::uint64_t> member_ids, group.ids());
  // A group of one needs no pairing, so the plain frontier query serves it.
  const bool grouped = member_ids.size() >= 2;
  boost::unordered_flat_map<std::int64_t, Known> known;
  if (grouped) {
    for (const std::uint64_t id : member_ids) {
      // These marks go in before the loop adds any node, and `try_emplace` keeps the first mark,
      // so a root that belongs to the group stays an alias member on every hop.
      known.try_emplace(static_cast<std::int64_t>(id), Known::AliasMember);
    }
  }

  std::vector<std::int64_t> frontier{root};
  std::unordered_map<std::int64_t, std::string> outbound_snippets;
  std::unordered_map<std::int64_t, std::string> inbound_snippets;
  warning::Truncation truncation;
  truncation.walk_limit = params.walk_limit;
  truncation.max_fanout = params.max_fanout;
  truncation.expand_journals = params.expand_journals;
  std::optional<std::int64_t> first_drop;
  std::optional<std::uint64_t> unavailable;
  bool truncated = false;
  std::uint64_t journal_leaves = 0;
  std::vector<HubPage> hubs;

  // Pages found at the last depth become nodes, but their own links are not asked for. The loop
  // also ends early once a hop leaves no page to follow.
  for (std::uint64_t depth = 1; depth <= params.max_depth && !frontier.empty(); ++depth) {
    // Snippets are attached only to edges that start at the root, so later hops don't ask for
    // them.
    const bool snippets = depth == 1 && params.with_snippets;
    QM_CO_TRY(edn::Query query,
              hop_query(frontier, member_ids, root, depth == 1 && grouped, true, snippets));
    // Has to run before the tally is made, because the tally copies `known`. Otherwise pages
    // chosen on the last hop would come back as new candidates.
    for (const graph::Node& node : nodes.items()) known.try_emplace(node.id, Known::InNetwork);
    const auto tally = std::make_shared<HopTally>(known, snippets);
    const auto reader = wire::connected_rows_folder(
        snippets, [tally](const wire::ConnectedRowView& row) { tally->take(row); });
    QM_CO_TRY(auto whole, co_await client.datascript_query_elements(
                              std::move(query.text), std::move(query.inputs), reader));
    // The tally is complete only after this call, so nothing below may move above it.
    QM_CO_TRY(const bool listed, reader->take(std::move(whole)));
    // A missing answer ends the walk but keeps what was found; at depth 1 that is the root alone.
    if (!listed) {
      unavailable = depth;
      break;
    }

    // The reader is done with the tally: the first hop's links, most of all, are moved, not copied.
    if (found.empty()) {
      found = std::move(tally->links);
    } else {
      found.insert(found.end(), tally->links.begin(), tally->links.end());
    }
    // Without this test a later hop would replace the first hop's snippets with its own empty
    // maps.
    if (snippets) {
      outbound_snippets = std::move(tally->outbound_snippets);
      inbound_snippets = std::move(tally->inbound_snippets);
    }
    // Signed on both sides, so the difference can't wrap to a huge number. With a limit of 500 and
    // 120 nodes, 380 places remain.
    const std::int64_t remaining =
        static_cast<std::int64_t>(params.walk_limit) - static_cast<std::int64_t>(nodes.size());
    // The selection holds pointers to candidates, so the tally must stay alive and its candidates
    // unchanged until the loop below is done.
    selection::Selection chosen =
        selection::select_candidates(tally->candidates, frontier, params.max_fanout, remaining);
    const std::uint64_t dropped = chosen.dropped_by_fanout + chosen.dropped_by_limit;
    if (dropped > 0) {
      truncated = true;
      // Kept from the first hop that drops pages: drops at depths 2 and 3 report 2.
      if (!first_drop) first_drop = static_cast<std::int64_t>(depth);
      truncation.dropped += dropped;
      truncation.dropped_by_fanout += chosen.dropped_by_fanout;
      truncation.dropped_by_limit += chosen.dropped_by_limit;
    }
    std::vector<std::int64_t> next;
    for (const selection::Candidate* chosen_page : chosen.chosen) {
      const selection::Candidate& candidate = *chosen_page;
      const bool leaf = candidate.leaf();
      // The name is copied because the candidate's text lives in this hop's tally and goes away
      // with it.
      nodes.insert({std::string(candidate.name), candidate.id, static_cast<std::int64_t>(depth)});
      if (!leaf || params.expand_journals) {
        next.push_back(candidate.id);
        // A leaf followed from here can only add to drops on later hops. It is therefore noted
        // only while nothing has been dropped, this hop included, and another hop is still to
        // come.
        if (leaf && depth < params.max_depth && !truncated) truncation.hub_followed = true;
      } else if (depth < params.max_depth) {
        // On the last depth no page is followed, so a leaf there was not held back by its kind.
        // Journals are just counted, and the other leaves are listed for the warning.
        if (candidate.journal) {
          ++journal_leaves;
        } else {
          hubs.push_back({std::string(candidate.name), candidate.id, candidate.degree});
        }
      }
    }
    frontier = std::move(next);
  }

  // Most links found lead to pages the walk left out, which neither the depths nor the edges
  // look at: only the others are set, in the order and with the counts they would have had.
  graph::Links links;
  // Asked only after the last hop, because a page passed over at one depth may still be chosen at
  // a later one.
  for (const auto& [from, to, count] : found) {
    if (nodes.contains(from) && nodes.contains(to)) links.set(from, to, count);
  }
  graph::relabel_depths(nodes, root, links);
  Network network;
  network.edges = graph::build_edges(nodes, links);
  network.warnings = resolve::alias::alias_set_warnings(std::span(&group, 1));
  if (truncated) {
    truncation.kept = nodes.size();
    truncation.first_drop_depth = first_drop.value_or(0);
    network.warnings.push_back(warning::network_truncated_warning(truncation));
  }
  std::uint64_t estimate = 0;
  // Estimates the most new pages that following one of the hubs would add, assuming each other
  // node is already linked to it. With 12 nodes, a limit of 500 and a fanout of 15, a hub of
  // degree 40 gives min(40 - 11, 15, 488) = 15, and one of degree 14 gives 3. After a broken-off
  // walk or with journals held back the estimate stays 0, which the warning takes as no figure.
  if (!unavailable && journal_leaves == 0 && !hubs.empty()) {
    const auto n = static_cast<std::int64_t>(nodes.size());
    const std::int64_t room =
        std::max<std::int64_t>(static_cast<std::int64_t>(params.walk_limit) - n, 0);
    for (const HubPage& hub : hubs) {
      std::int64_t adds =
          std::max<std::int64_t>(std::max<std::int64_t>(hub.degree, 0) - (n - 1), 0);
      adds = std::min<std::int64_t>({adds, static_cast<std::int64_t>(params.max_fanout), room});
      estimate = std::max(estimate, static_cast<std::uint64_t>(adds));
    }
  }
  if (!hubs.empty()) {
    network.warnings.push_back(warning::hub_pages_not_expanded(hubs, estimate != 0, estimate));
  }
  if (unavailable) network.warnings.push_back(links_unavailable(*unavailable));
  // The text of an outbound link wins, and that of an inbound link is used only when there is
  // none.
  for (const graph::EdgeCounts& edge : network.edges) {
    if (edge.from != root) continue;
    auto at = outbound_snippets.find(edge.to);
    if (at == outbound_snippets.end()) {
      at = inbound_snippets.find(edge.to);
      if (at == inbound_snippets.end()) continue;
    }
    network.snippets[{root, edge.to}] = at->second;
  }
  network.page = page;
  // `nodes` and `hubs` are emptied from here on, so the edges, warnings and estimate that read
  // them have to be made above.
  network.nodes = std::move(nodes.items());
  network.hub_pages = std::move(hubs);
  network.resolved_aliases = group.resolved_aliases();
  network.resolved_from = page_fetch::resolved_from(page, resolved);
  network.hub_estimate = estimate;
  network.truncated = truncated;
  network.with_snippets = params.with_snippets;
  co_return network;
}

// Reads the arguments or the cursor, branches off for a path, and otherwise loads the network,
// finds the starting place and fits a page into the result budget. `client` and `store` are
// references and must outlive the coroutine.
boost::asio::awaitable<Result<std::string, ToolError>> call(std::optional<json::object> arguments,
                                                            const client::LogseqClient& client,
                                                            snapshots::Snapshots& store,
                                                            snapshots::Instant now) {
  // The network-only arguments are refused in path mode when given at all, even with their
  // default value, so the combination is judged on the object as sent.
  const std::optional<json::object> given = arguments;
  using Front = Call<Args, pages::Resume>;
  QM_CO_TRY(Front front, (tools::read_call<Args, pages::Resume>(std::move(arguments), kToolName)));
  std::optional<pages::Resume> resume;
  Args args;
  if (auto* fresh = std::get_if<Args>(&front)) {
    args = std::move(*fresh);
  } else {
    resume = std::move(std::get<pages::Resume>(front));
    // Copied, not moved out, since `resume` is read again below for its stored arguments, key,
    // position and anchor.
    args = resume->arguments;
  }
  if (!args.page) co_return err(needs_page());
  const std::string page = *args.page;
  const bool markdown = args.format == output_format::OutputFormat::Markdown;
  const std::uint64_t depth = std::min(args.max_depth, kDepthCap);

  if (args.to) {
    QM_CO_CHECK(check_combination(given ? &*given : nullptr));
    QM_CO_TRY(path::PathAnswer answer,
              co_await path::find_path(client, page, *args.to, depth, args.max_depth));
    const json::value value(answer.to_value());
    if (markdown) {
      co_return markdown::with_footer(markdown_context::render_path(value),
                                      markdown::FooterMeta::of_result(value, {}));
    }
    co_return json::write(value);
  }

  // The walk is bounded by `kWalkLimit` and not by `max_nodes`, which only sets how much of the
  // network one answer shows.
  const WalkParams params{depth, kWalkLimit, std::min(args.max_fanout, warning::kFanoutCap),
                          args.expand_journals, args.with_snippets};
  const std::uint64_t page_size = std::min(args.max_nodes, kPageSizeCap);
  const json::object stored = stored_arguments_of(resume, args, page);

  // Handed over uncalled, so `load_listing` decides whether a walk is needed. The references it
  // captures stay valid because this frame waits for the result.
  auto gather = [&client, &page, &params] { return walk(client, page, params); };
  std::optional<snapshots::SnapshotKey> key;
  if (resume) key = resume->key;
  QM_CO_TRY(snapshots::Listing<Network> listing,
            co_await paging::load_listing<Network>(store, key, stored, now, std::move(gather)));
  // The network may have been walked again since the last page, so a resumed call looks its place
  // up instead of trusting the number in the cursor.
  const pages::Start start =
      resume ? pages::start_of(*listing.data, resume->position, resume->anchor) : pages::Start{};
  const pages::View view(listing.data, start.index, page_size, start.stale, !resume, markdown,
                         pages::PagingBase{stored, listing.key});
  // With 5 pages left and a page size of 1, the fit is one page cut by the limit; with 1 left it
  // is one page with no cut, and with none left it is zero.
  const std::uint64_t left = view.pages_left();
  // A page of one is shown unmeasured: there is nothing to cut it to.
  const paging::Fit fit =
      std::min(left, page_size) < 2
          ? paging::Fit{std::min(left, page_size),
                        page_size < left ? std::optional(paging::Cut::Limit) : std::nullopt}
          : paging::fit(left, page_size, [&](std::uint64_t count) {
              // Each trial renders the whole page. `View` keeps the latest text, and `view.text`
              // below reuses it if count and state match.
              return view.size(count) <= paging::kResultBudget;
            });
  pages::State state = pages::State::End;
  if (fit.cut == paging::Cut::Limit) state = pages::State::Full;
  if (fit.cut == paging::Cut::Budget) state = pages::State::Cut;
  if (fit.cut == paging::Cut::OverBudget) state = pages::State::Alone;
  // An answer that reaches the end carries no cursor, so no later call would ask for this listing.
  if (state != pages::State::End) paging::keep_listing(store, listing, stored, now);
  co_return view.text(fit.count, state);
}

boost::asio::awaitable<tool::Outcome> run(std::string, std::optional<json::object> arguments,
                                          Services services) {
  // Read before the first suspension, so snapshots are judged by when the call began and not by
  // when the walk ended.
  const snapshots::Instant now = snapshots::MonotonicClock::now();
  QM_CO_TRY(std::string text,
            co_await call(std::move(arguments), services.client, services.snapshots, now));
  co_return tool::text_result(std::move(text));
}

}  // namespace quillmap::tools::explore_network
