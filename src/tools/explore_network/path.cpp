/*
 * Walks the links breadth first until a hop reaches the second page or one of its aliases, then
 * follows the recorded parents back to build the chain. `find_path` resolves both names and hands
 * them to `search`, which sends one query per hop, passes each row to `Search::take` while it is
 * read and closes the hop with `Search::end_hop`. Links, parents and names stay in one `Search`
 * for the whole walk, while the list of reached pages is emptied at each hop's end. A walk without
 * a path still gives an answer, whose warnings say why it ended.
 */
#include "tools/explore_network/path.hpp"

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "page_fetch.hpp"
#include "text.hpp"
#include "tool.hpp"
#include "tools/explore_network/mod.hpp"

namespace quillmap::tools::explore_network::path {
namespace {

using errors::ToolError;

std::string hops_text(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " hop" : " hops");
}

// Picks out the failures that concern the connection and not the page asked for; `find_path` uses
// this to choose between two errors.
bool reaches_logseq_not(const ToolError& error) {
  const auto* failure = std::get_if<client::LogseqError>(&error.kind);
  if (failure == nullptr) return false;
  return std::holds_alternative<client::LogseqError::Connect>(failure->kind) ||
         std::holds_alternative<client::LogseqError::Timeout>(failure->kind) ||
         std::holds_alternative<client::LogseqError::Unauthorized>(failure->kind);
}

// A source earlier in this order is the better way to reach a page: a page before a journal
// page, then the stronger link, then the smaller id; ids differ, so the order is total.
template <class Sources, class Weight>
std::int64_t first_source(const Sources& sources,
                          const boost::unordered_flat_map<std::int64_t, ParentEntry>& parents,
                          Weight weight) {
  // Tuples compare field by field with false before true, so the weight is negated to put the
  // strongest link first. With sources 7 and 4 of weight 2 and journal page 9 of weight 5, the
  // keys are (false, -2, 7), (false, -2, 4) and (true, -5, 9), and 4 is chosen.
  std::optional<std::tuple<bool, std::int64_t, std::int64_t>> best;
  std::int64_t chosen = 0;
  for (const std::int64_t source : sources) {
    const auto parent = parents.find(source);
    // The first page has no entry among the parents, so it counts as no journal page here.
    const bool journal = parent != parents.end() && parent->second.journal;
    const auto key = std::tuple(journal, -weight(source), source);
    if (!best || key < *best) {
      best = key;
      chosen = source;
    }
  }
  return chosen;
}

}  // namespace

json::object PathAnswer::to_value() const {
  json::object out;
  out["page"] = page;
  out["to"] = to;
  if (resolved_from) out["resolvedFrom"] = *resolved_from;
  if (resolved_aliases) out["resolvedAliases"] = *resolved_aliases;
  // The key is left out when no path was found, since the node list is then empty; a direct link
  // has two nodes and gives 1.
  if (nodes.size() >= 2) out["hops"] = nodes.size() - 1;
  // True when a warning says how to get more, as `no_path_within` does while a deeper search is
  // still allowed.
  out["hasMore"] = std::any_of(warnings.begin(), warnings.end(), [](const meta::Warning& w) {
    return w.how_to_fetch_all.has_value();
  });
  json::array written;
  for (const meta::Warning& w : warnings) written.push_back(w.to_json());
  out["warnings"] = std::move(written);
  json::array node_values;
  for (const graph::Node& node : nodes) node_values.push_back(graph::node_value(node));
  out["nodes"] = std::move(node_values);
  json::array edge_values;
  for (const graph::EdgeCounts& edge : edges)
    edge_values.push_back(graph::edge_value(edge, nullptr));
  out["edges"] = std::move(edge_values);
  return out;
}

// Refuses a page without a usable id or name, since the walk tells pages apart by id and an id of
// 0 means none here. The node starts at depth 0; for the second page `end_hop` writes a new node
// with its real depth.
Result<graph::Node, ToolError> page_node(std::string_view name, const resolve::ResolvedPage& page) {
  const std::optional<std::int64_t> id = page.page.id ? page.page.id : page.page.db_id;
  std::string display = page.page.display_name();
  if (!id || *id == 0 || display.empty()) {
    return err(ToolError::Message{"Invalid page data for: " + std::string(name)});
  }
  return graph::Node{std::move(display), *id, 0};
}

// Gives nothing when both sides are missing, so that `to_value` leaves the whole key out instead
// of writing an empty object.
std::optional<json::object> keyed(std::optional<json::value> a, std::optional<json::value> b) {
  if (!a && !b) return std::nullopt;
  json::object out;
  if (a) out["page"] = std::move(*a);
  if (b) out["to"] = std::move(*b);
  return out;
}

std::optional<json::value> aliases_value(const resolve::alias::AliasSet& group) {
  const auto names = group.resolved_aliases();
  if (!names) return std::nullopt;
  json::array out;
  for (const std::string& name : *names) out.emplace_back(name);
  return json::value(std::move(out));
}

// The strength of a link regardless of direction: 3 blocks one way and 1 back give 4, and a
// direction without an entry counts 0.
std::int64_t link_between(const graph::Links& links, std::int64_t a, std::int64_t b) {
  return links.get(a, b).value_or(0) + links.get(b, a).value_or(0);
}

std::variant<Found, std::vector<std::int64_t>> Search::hop(
    const std::vector<wire::ConnectedRow>& rows) {
  for (const wire::ConnectedRow& row : rows) {
    take(wire::ConnectedRowView{row.source, row.connected, row.name, row.original_name, row.journal,
                                row.type, row.count, row.content});
  }
  return end_hop();
}

void Search::take(const wire::ConnectedRowView& row) {
  // Dropping rows that lead to the first page or its aliases keeps those out of `parents`, so a
  // chain cannot loop back through its own start.
  if (row.source == row.connected || start_ids.contains(row.connected)) return;
  // Only pages already on a chain can reach further: a row from any other page (which a sound
  // answer never holds) would leave a chain without its way back to the first page.
  if (row.source != from.id && !parents.contains(row.source)) return;
  // A degree row counts what the connected page links to, not the link between the two pages, so
  // it must not set a count or reach a page.
  if (row.type == wire::RowType::Degree) return;
  // Counts are stored from the linking page to the linked one. For source 5 and connected page 8,
  // an outbound row of 3 is kept as 5 to 8, an inbound row of 2 as 8 to 5.
  if (row.type == wire::RowType::Outbound) {
    links.set(row.source, row.connected, row.count);
  } else {
    links.set(row.connected, row.source, row.count);
  }
  // A page with a parent was reached by an earlier hop, so its shorter way stays; only the link
  // count above is new.
  if (parents.contains(row.connected)) return;
  // The size before the append is the index the new entry will get. An index stays right when the
  // vector grows, where a pointer would not.
  const auto [at, fresh] = hop_index.try_emplace(row.connected, hop_reached.size());
  if (fresh) {
    Reached& page = hop_reached.emplace_back();
    page.id = row.connected;
    page.name = keep(row.original_name.empty() ? row.name : row.original_name);
    page.journal = row.journal;
  }
  hop_reached[at->second].sources.push_back(row.source);
}

// Returns an offset and not a view, because a later append may move the text. Keeping "Home" and
// then "Ideas" gives {0, 4} and {4, 5}. A view from `name_at` holds only until the next `keep`.
NameAt Search::keep(std::string_view name) {
  const NameAt kept{names.size(), name.size()};
  names.append(name);
  return kept;
}

std::string_view Search::name_at(NameAt name) const {
  return std::string_view(names).substr(name.at, name.size);
}

std::variant<Found, std::vector<std::int64_t>> Search::end_hop() {
  // The next hop starts afresh.
  std::vector<Reached> reached = std::exchange(hop_reached, {});
  // The index holds places in the vector just moved out, so both must be emptied together.
  hop_index.clear();
  // The binary search needs sorted sources, so this may be asked only of the pages in `hits`,
  // which are sorted below.
  const auto reached_from = [](const Reached& page, std::int64_t source) {
    return std::binary_search(page.sources.begin(), page.sources.end(), source);
  };
  // Only a target's sources are searched: the choice of a parent does not depend on their order,
  // nor on a source given twice.
  std::vector<const Reached*> hits;
  for (Reached& page : reached) {
    if (!target_ids.contains(page.id)) continue;
    std::sort(page.sources.begin(), page.sources.end());
    page.sources.erase(std::unique(page.sources.begin(), page.sources.end()), page.sources.end());
    hits.push_back(&page);
  }
  if (!hits.empty()) {
    // Several members of the target group may be reached in one hop; a source linked to more than
    // one of them is weighed once.
    std::unordered_set<std::int64_t> candidates;
    for (const Reached* hit : hits) {
      for (const std::int64_t s : hit->sources) candidates.insert(s);
    }
    // A source's weight is summed over all the target pages it reached. With 2 links to target 20
    // and 1 to its alias 21 it weighs 3 and beats a source with 2 links to 20 alone, if both or
    // neither are journal pages.
    const std::int64_t chosen = first_source(candidates, parents, [&](std::int64_t s) {
      std::int64_t weight = 0;
      for (const Reached* hit : hits) {
        if (reached_from(*hit, s)) weight += link_between(links, s, hit->id);
      }
      return weight;
    });
    std::int64_t outbound = 0;
    std::int64_t inbound = 0;
    for (const Reached* hit : hits) {
      if (!reached_from(*hit, chosen)) continue;
      outbound += links.get(chosen, hit->id).value_or(0);
      inbound += links.get(hit->id, chosen).value_or(0);
    }
    // Goes back from the last page before the target to the first page. If 9 has parent 4 and 4
    // has parent 1, the first page, the chain is 9, 4, 1 and is then reversed. The lookup cannot
    // miss, because `take` accepts a row only from the first page or one with a parent.
    std::vector<std::int64_t> chain{chosen};
    while (chain.back() != from.id) chain.push_back(parents.at(chain.back()).parent);
    std::reverse(chain.begin(), chain.end());
    Found found;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const std::string_view name =
          chain[i] == from.id ? std::string_view(from.name) : name_at(parents.at(chain[i]).name);
      found.nodes.push_back({std::string(name), chain[i], static_cast<std::int64_t>(i)});
    }
    // The end is shown as the page asked for, even if the hop reached only an alias of it; the
    // last edge carries the summed counts to match.
    found.nodes.push_back({to.name, to.id, static_cast<std::int64_t>(chain.size())});
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      found.edges.push_back({chain[i], chain[i + 1], links.get(chain[i], chain[i + 1]).value_or(0),
                             links.get(chain[i + 1], chain[i]).value_or(0)});
    }
    found.edges.push_back({chosen, to.id, outbound, inbound});
    return found;
  }
  // Ascending ids make the next frontier independent of the order in which rows came.
  std::sort(reached.begin(), reached.end(),
            [](const Reached& a, const Reached& b) { return a.id < b.id; });
  std::vector<std::int64_t> order;
  order.reserve(reached.size());
  for (Reached& page : reached) {
    const std::int64_t parent = first_source(
        page.sources, parents, [&](std::int64_t s) { return link_between(links, s, page.id); });
    // The sources of these pages had their entries before this hop, so writing new ones during the
    // loop does not affect the choice of later parents.
    parents[page.id] = ParentEntry{page.name, parent, page.journal};
    order.push_back(page.id);
  }
  return order;
}

meta::Warning same_page_warning(std::string_view page, std::string_view to) {
  return {"same_page",
          "\"" + std::string(page) + "\" and \"" + std::string(to) +
              "\" are names of the same page, so there is no path to find. Ask about two "
              "different pages.",
          std::nullopt};
}

meta::Warning frontier_truncated(std::uint64_t hop, std::uint64_t size) {
  return {"frontier_truncated",
          "Hop " + std::to_string(hop) + " expanded only " + std::to_string(kFrontierCap) +
              " of the " + std::to_string(size) +
              " pages reached before it, the ones with the lowest ids, so \"no path\" may be a "
              "false negative. Try a smaller max_depth or more specific pages.",
          std::nullopt};
}

meta::Warning path_may_not_be_shortest(std::uint64_t hop, std::uint64_t size, std::uint64_t hops) {
  return {"frontier_truncated",
          "Hop " + std::to_string(hop) + " expanded only " + std::to_string(kFrontierCap) +
              " of the " + std::to_string(size) +
              " pages reached before it, the ones with the lowest ids, so this path of " +
              hops_text(hops) +
              " is real but a shorter one may exist. Start from a more specific page to be sure "
              "of the shortest.",
          std::nullopt};
}

meta::Warning links_unavailable(std::uint64_t hop) {
  return meta::unavailable(
      "links_unavailable",
      "LogSeq returned no answer when looking up the pages linked at hop " + std::to_string(hop) +
          " of the path (possibly no graph open or a re-index in progress), so the walk stopped "
          "there and a path may have been missed. This does not mean the pages are not "
          "connected. ");
}

// Three outcomes: all linked pages were seen, so depth cannot help; the depth ran out below the
// cap, so one more hop is advised (after 2 hops, a max_depth of 3); or the cap itself was reached.
// When the walk ran dry after a cut, no deeper search is advised either.
meta::Warning no_path_within(const NoPath& p) {
  const std::string head = "No path from \"" + p.page + "\" to \"" + p.to + "\"";
  if (p.exhausted && !p.truncated) {
    return {"no_path_within",
            head + ": every page linked within " + hops_text(p.hops_searched) +
                " was reached and none is \"" + p.to + "\". A larger max_depth finds nothing more.",
            std::nullopt};
  }
  std::string message = head + " within " + hops_text(p.hops_searched) + ".";
  if (p.requested_depth > kDepthCap) {
    message += " max_depth " + std::to_string(p.requested_depth) + " was capped at " +
               std::to_string(kDepthCap) + ".";
  }
  std::optional<std::string> how;
  if (!p.exhausted) {
    if (p.hops_searched < kDepthCap) {
      how = "Set max_depth to " + std::to_string(p.hops_searched + 1) +
            " to look one hop further (max " + std::to_string(kDepthCap) + ").";
    } else {
      message += " max_depth is capped at " + std::to_string(kDepthCap) +
                 ", so no longer path can be searched.";
    }
  }
  return {"no_path_within", std::move(message), std::move(how)};
}

PathAnswer Search::answer(std::string_view page, std::string_view to,
                          const std::optional<json::object>& resolved_from,
                          const std::optional<json::object>& resolved_aliases, Found path,
                          std::vector<meta::Warning> warnings) {
  PathAnswer answer;
  answer.page = std::string(page);
  answer.to = std::string(to);
  answer.nodes = std::move(path.nodes);
  answer.edges = std::move(path.edges);
  answer.warnings = std::move(warnings);
  answer.resolved_from = resolved_from;
  answer.resolved_aliases = resolved_aliases;
  return answer;
}

boost::asio::awaitable<Result<PathAnswer, ToolError>> search(const client::LogseqClient& client,
                                                             std::string page, std::string to,
                                                             resolve::ResolvedPage first,
                                                             resolve::ResolvedPage second,
                                                             std::uint64_t depth,
                                                             std::uint64_t requested_depth) {
  QM_CO_TRY(graph::Node from_node, page_node(page, first));
  QM_CO_TRY(graph::Node to_node, page_node(to, second));
  std::vector<resolve::wire::PageRow> ends;
  ends.push_back(first.page);
  ends.push_back(second.page);
  QM_CO_TRY(std::vector<resolve::alias::AliasSet> groups,
            co_await resolve::alias::alias_sets(client, std::move(ends)));
  const std::span<const resolve::alias::AliasSet> all(groups);
  // When both names lead to one page, its group's warnings would otherwise appear twice.
  std::vector<meta::Warning> warnings =
      resolve::alias::alias_set_warnings(from_node.id == to_node.id ? all.first(1) : all);
  const std::optional<json::object> resolved_from =
      keyed(page_fetch::resolved_from(page, first), page_fetch::resolved_from(to, second));
  const std::optional<json::object> resolved_aliases =
      keyed(aliases_value(groups[0]), aliases_value(groups[1]));
  // Moves the warnings out, so it may be called once, as the last step before returning, after all
  // warnings are added.
  const auto answer = [&](Found path) {
    return Search::answer(page, to, resolved_from, resolved_aliases, std::move(path),
                          std::move(warnings));
  };

  Search state;
  state.from = from_node;
  state.to = to_node;
  for (const auto& member : groups[0].members) state.start_ids.insert(member.id);
  state.start_ids.insert(from_node.id);
  // Also catches two aliases of one page, whose ids differ but which share a group.
  if (state.start_ids.contains(to_node.id)) {
    warnings.push_back(same_page_warning(page, to));
    co_return answer({});
  }
  // A page in both groups stays a start page, since `take` drops the rows that lead to it.
  for (const auto& member : groups[1].members) {
    if (!state.start_ids.contains(member.id)) state.target_ids.insert(member.id);
  }
  state.target_ids.insert(to_node.id);
  QM_CO_TRY(const std::vector<std::uint64_t> member_ids, groups[0].ids());
  const bool grouped = groups[0].members.size() > 1;

  state.links.reserve(graph::kHopRoom);
  std::vector<std::int64_t> frontier{from_node.id};
  // The hop and the frontier size of the first cut, the earliest point from which pages may be
  // missed.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cut;
  std::uint64_t searched = 0;
  std::optional<std::uint64_t> unavailable;
  for (std::uint64_t h = 1; h <= depth; ++h) {
    if (frontier.empty()) break;
    if (frontier.size() > kFrontierCap) {
      if (!cut) cut = std::pair(h, frontier.size());
      // The sort must come before the resize, so that the lowest ids stay, as the warnings say. Of
      // 800 pages at hop 3, the lowest 500 are asked about and the cut is kept as (3, 800).
      std::sort(frontier.begin(), frontier.end());
      frontier.resize(kFrontierCap);
    }
    // Only the first hop starts from the alias group; later frontiers hold pages reached by links.
    QM_CO_TRY(edn::Query query,
              hop_query(frontier, member_ids, from_node.id, h == 1 && grouped, false, false));
    state.hop_reached.reserve(graph::kHopRoom);
    state.hop_index.reserve(graph::kHopRoom);
    // Each row is taken as it is read, its texts copied only for the pages it reaches first.
    const auto reader = wire::connected_rows_folder(
        false, [&state](const wire::ConnectedRowView& row) { state.take(row); });
    QM_CO_TRY(auto whole, co_await client.datascript_query_elements(
                              std::move(query.text), std::move(query.inputs), reader));
    QM_CO_TRY(const bool listed, reader->take(std::move(whole)));
    if (!listed) {
      unavailable = h;
      break;
    }
    // Set only after the hop's answer was read, so a hop without an answer does not count as
    // searched.
    searched = h;
    auto step = state.end_hop();
    if (auto* found = std::get_if<Found>(&step)) {
      // A cut in this same hop leaves the path shortest, since the earlier hops were asked in full
      // and found no target. After a cut in hop 2, a path found in hop 3 may hide one of 2 hops
      // through a page left out.
      if (cut && cut->first < h) {
        warnings.push_back(path_may_not_be_shortest(cut->first, cut->second, h));
      }
      co_return answer(std::move(*found));
    }
    frontier = std::move(std::get<std::vector<std::int64_t>>(step));
  }
  if (cut) warnings.push_back(frontier_truncated(cut->first, cut->second));
  // After a missing answer nothing is claimed about the absence of a path; the two warnings
  // exclude each other.
  if (unavailable) {
    warnings.push_back(links_unavailable(*unavailable));
  } else {
    warnings.push_back(no_path_within(NoPath{page, to, searched, requested_depth,
                                             searched > 0 && frontier.empty(), cut.has_value()}));
  }
  co_return answer({});
}

boost::asio::awaitable<Result<PathAnswer, ToolError>> find_path(const client::LogseqClient& client,
                                                                std::string page, std::string to,
                                                                std::uint64_t depth,
                                                                std::uint64_t requested_depth) {
  using namespace boost::asio::experimental::awaitable_operators;
  const auto folded = [](std::string_view s) { return text::to_lower(text::trim(s)); };
  // Names equal but for case and outer spaces need one lookup. `search` then gets the same page
  // twice and answers with the same-page warning.
  if (folded(page) == folded(to)) {
    QM_CO_TRY(resolve::ResolvedPage one, co_await resolve::resolve_page_name(client, page));
    resolve::ResolvedPage copy = one;
    co_return co_await search(client, std::move(page), std::move(to), std::move(one),
                              std::move(copy), depth, requested_depth);
  }
  // Both lookups are in flight together; neither result is looked at before both are done.
  auto [first, second] =
      co_await (resolve::resolve_page_name(client, page) && resolve::resolve_page_name(client, to));
  // With two failures the first page's error is reported, unless only the second is a connection
  // failure: if `page` fails for another reason and `to` times out, the timeout is returned.
  if (!first.ok() && !second.ok()) {
    ToolError page_error = std::move(first).error();
    ToolError to_error = std::move(second).error();
    if (!reaches_logseq_not(page_error) && reaches_logseq_not(to_error)) co_return err(to_error);
    co_return err(page_error);
  }
  if (!first.ok()) co_return err(std::move(first).error());
  if (!second.ok()) co_return err(std::move(second).error());
  co_return co_await search(client, std::move(page), std::move(to), std::move(first).value(),
                            std::move(second).value(), depth, requested_depth);
}

}  // namespace quillmap::tools::explore_network::path
