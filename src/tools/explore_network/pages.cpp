/*
 * Renders one slice of a walked network as JSON or Markdown, with a cursor to the next slice.
 * `Resume::read` turns a cursor back into arguments and a place, `start_of` finds that place in
 * the network at hand, and `View` tries out counts through `size` before `text` writes the chosen
 * one. Both formats take their leading members from `head`. `size` leaves its last rendering for
 * `text` to pick up, so calling them in that order saves work without changing the result.
 */
#include "tools/explore_network/pages.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "cursor.hpp"
#include "markdown.hpp"
#include "markdown_context.hpp"
#include "paging.hpp"
#include "text.hpp"
#include "tool.hpp"

namespace quillmap::tools::explore_network::pages {
namespace {

constexpr std::string_view kNoun = "pages";

errors::ToolError not_a_walk(std::string_view token) {
  return cursor::invalid(token, kToolName, "its arguments are not a walk this tool makes");
}

}  // namespace

// Stores the capped values, so requests for 600 and for 500 pages give the same object. The keys
// must stay ones that `Args` can parse, because `Resume::read` reads this object back from the
// cursor.
json::object stored_arguments(const Args& args, const std::string& page) {
  json::object stored;
  stored["page"] = page;
  stored["max_depth"] = std::min(args.max_depth, kDepthCap);
  stored["max_nodes"] = std::min(args.max_nodes, kPageSizeCap);
  stored["max_fanout"] = std::min(args.max_fanout, warning::kFanoutCap);
  if (args.expand_journals) stored["expand_journals"] = true;
  if (args.with_snippets) stored["with_snippets"] = true;
  if (args.format) {
    stored["format"] = *args.format == output_format::OutputFormat::Markdown ? "markdown" : "json";
  }
  return stored;
}

// A token that decodes is still refused if its position, its anchor or its arguments don't fit a
// walk, so the rest of the call can rely on all three.
Result<Resume, errors::ToolError> Resume::read(std::string_view token) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, kToolName));
  QM_TRY(const cursor::Position::Index index,
         cursor::position_as<cursor::Position::Index>(decoded, token, kToolName,
                                                      "its position is not one page"));
  QM_TRY(const cursor::Anchor::Id anchor,
         cursor::anchor_as<cursor::Anchor::Id>(decoded, token, kToolName,
                                               "its last page is not a page id"));
  auto parsed = tool::parse_args<Args>(&decoded.args);
  if (!parsed.ok()) return err(not_a_walk(token));
  // `stored_arguments` writes a page and neither `to` nor `cursor`, so arguments of another shape
  // were not made by it.
  if (!parsed->page || text::trim(*parsed->page).empty() || parsed->to || parsed->cursor) {
    return err(not_a_walk(token));
  }
  // The stored object is moved only here, after `parse_args` has read it.
  return Resume{std::move(*parsed), index.at, anchor, decoded.snapshot, std::move(decoded.args)};
}

// `position` counts the pages already shown, so the last of them sits at `position - 1`. With
// position 2 and anchor 20, ids 10, 20, 30 give start 2 as expected; 20, 10, 30 give start 1,
// moved; and 10, 30, 40 give start 2, gone. The last case is capped at the number of nodes.
Start start_of(const Network& network, std::uint64_t position, std::int64_t anchor) {
  const std::vector<graph::Node>& nodes = network.nodes;
  if (position >= 1 && position <= nodes.size() && nodes[position - 1].id == anchor) {
    return {position, Stale::None};
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].id == anchor) return {i + 1, Stale::Moved};
  }
  return {std::min<std::uint64_t>(position, nodes.size()), Stale::Gone};
}

View::View(std::shared_ptr<const Network> network, std::uint64_t start, std::uint64_t page_size,
           Stale stale, bool fresh, bool markdown, std::optional<PagingBase> base)
    : network_(std::move(network)),
      start_(start),
      page_size_(page_size),
      stale_(stale),
      fresh_(fresh),
      markdown_(markdown),
      base_(std::move(base)) {
  // Reads `network_` because the parameter has been moved from. The map gives each node's place in
  // the list, which `edges` needs to tell what page an edge belongs to.
  position_.reserve(network_->nodes.size());
  for (std::size_t i = 0; i < network_->nodes.size(); ++i) {
    position_.try_emplace(network_->nodes[i].id, i);
  }
}

std::uint64_t View::pages_left() const {
  const std::uint64_t total = network_->nodes.size();
  // The test keeps the unsigned subtraction from wrapping when the start is at or past the end.
  return start_ >= total ? 0 : total - start_;
}

// An edge goes with the later of its two nodes, so it appears once over all the slices and only
// when both ends have been shown. With slices of two, an edge between places 1 and 2 comes with
// the second slice.
std::vector<graph::EdgeCounts> View::edges(std::uint64_t count) const {
  std::vector<graph::EdgeCounts> out;
  const std::uint64_t end = start_ + count;
  for (const graph::EdgeCounts& edge : network_->edges) {
    const auto a = position_.find(edge.from);
    const auto b = position_.find(edge.to);
    if (a == position_.end() || b == position_.end()) continue;
    const std::uint64_t later = std::max(a->second, b->second);
    if (later >= start_ && later < end) out.push_back(edge);
  }
  return out;
}

// Builds everything but the nodes and edges. `start_ + count` must not exceed the number of nodes,
// as the nodes are indexed without a check.
json::object View::head(std::uint64_t count, State state) const {
  const Network& net = *network_;
  const std::uint64_t total = net.nodes.size();
  std::vector<meta::Warning> warnings;
  if (stale_ != Stale::None)
    warnings.push_back(paging::stale_warning(stale_ == Stale::Gone, kNoun));
  // The walk's warning about hub pages covers the whole network, so it is made anew for the hubs
  // in this slice and left out if there are none.
  for (const meta::Warning& w : net.warnings) {
    if (w.code != "hub_pages_not_expanded") {
      warnings.push_back(w);
      continue;
    }
    if (net.hub_pages.empty() || count == 0) continue;
    std::unordered_set<std::int64_t> shown;
    for (std::uint64_t i = start_; i < start_ + count; ++i) shown.insert(net.nodes[i].id);
    std::vector<HubPage> hubs;
    for (const HubPage& hub : net.hub_pages) {
      if (shown.contains(hub.id)) hubs.push_back(hub);
    }
    if (!hubs.empty()) {
      warnings.push_back(
          warning::hub_pages_not_expanded(hubs, net.hub_estimate != 0, net.hub_estimate));
    }
  }
  std::optional<std::string> next;
  // With a count of 0 there is no last page to anchor to and the cursor would not advance. For
  // start 20 and count 10 the position is 30 and the anchor is the id at place 29, the pair
  // `start_of` checks.
  if (base_ && state != State::End && count > 0) {
    next = cursor::encode(cursor::Cursor{1, std::string(kToolName), base_->stored,
                                         cursor::Position{cursor::Position::Index{start_ + count}},
                                         cursor::Anchor{net.nodes[start_ + count - 1].id},
                                         base_->key});
  }
  if (state != State::End) {
    paging::ListPage page;
    page.code = "pages_truncated";
    page.noun = std::string(kNoun);
    page.start = start_;
    page.listed = count;
    page.total = total;
    page.has_cursor = count > 0 && base_.has_value();
    if (state == State::Full) {
      page.cut = paging::Cut::Limit;
      const std::uint64_t larger = std::min(total, kPageSizeCap);
      // Only a first call can still choose `max_nodes`, since a later one sends the cursor alone.
      // With 120 nodes and a page size of 50, the advice is 120.
      if (fresh_ && larger > page_size_) {
        page.alternative = "set max_nodes to " + std::to_string(larger) +
                           " for a larger page (a result holds at most " +
                           std::to_string(paging::kResultBudget) + " characters).";
      }
    } else {
      // The text was too long here, so a larger page would not help and the advice is to make the
      // network smaller.
      page.cut = state == State::Alone ? paging::Cut::OverBudget : paging::Cut::Budget;
      page.note = "Start from a more specific page, or lower max_depth, to see a smaller network.";
      if (net.with_snippets) page.note += " Leaving out with_snippets also shortens each edge.";
    }
    warnings.push_back(paging::paged_warning(page));
  }

  json::object out;
  out["page"] = net.page;
  if (net.resolved_from) out["resolvedFrom"] = *net.resolved_from;
  if (net.resolved_aliases) {
    json::array names;
    for (const std::string& name : *net.resolved_aliases) names.emplace_back(name);
    out["resolvedAliases"] = std::move(names);
  }
  // `truncated` tells of pages the walk dropped, `hasMore` of pages the cursor still reaches;
  // either can be true without the other.
  out["truncated"] = net.truncated;
  out["hasMore"] = next.has_value();
  if (next) out["nextCursor"] = *next;
  json::array written;
  for (const meta::Warning& w : warnings) written.push_back(w.to_json());
  out["warnings"] = std::move(written);
  return out;
}

// Holds the same members as the JSON that `text` writes by hand, so a member added in one place
// belongs in the other too.
json::object View::value(std::uint64_t count, State state) const {
  const Network& net = *network_;
  json::object out = head(count, state);
  json::array nodes;
  nodes.reserve(count);
  for (std::uint64_t i = start_; i < start_ + count; ++i) {
    nodes.push_back(graph::node_value(net.nodes[i]));
  }
  out["nodes"] = std::move(nodes);
  json::array edges;
  for (const graph::EdgeCounts& edge : this->edges(count)) {
    const auto snippet = net.snippets.find({edge.from, edge.to});
    edges.push_back(
        graph::edge_value(edge, snippet == net.snippets.end() ? nullptr : &snippet->second));
  }
  out["edges"] = std::move(edges);
  return out;
}

std::string View::text(std::uint64_t count, State state) const {
  if (measured_ && measured_->count == count && measured_->state == state) {
    std::string text = std::move(measured_->text);
    // The kept text was just moved out, so the record is cleared; a second call with the same
    // count renders again instead of returning an emptied string.
    measured_.reset();
    return text;
  }
  if (markdown_) {
    const json::value object(value(count, state));
    return markdown::with_footer(markdown_context::render_network(object),
                                 markdown::FooterMeta::of_result(object, {}));
  }
  // The nodes and edges, the bulk of a page and the last of its members, are written straight
  // after the rest rather than built as values first.
  const Network& net = *network_;
  std::string text = json::write(head(count, state));
  // Drops the closing brace so that more members can follow. The comma after it is valid because
  // `head` always writes at least `page`.
  text.pop_back();
  text += R"(,"nodes":[)";
  for (std::uint64_t i = start_; i < start_ + count; ++i) {
    if (i != start_) text += ',';
    graph::write_node(text, net.nodes[i]);
  }
  text += R"(],"edges":[)";
  bool first = true;
  for (const graph::EdgeCounts& edge : this->edges(count)) {
    if (!first) text += ',';
    first = false;
    const auto snippet = net.snippets.find({edge.from, edge.to});
    graph::write_edge(text, edge, snippet == net.snippets.end() ? nullptr : &snippet->second);
  }
  text += "]}";
  return text;
}

// Renders the slice in the state it would be shown in, since the warnings and the cursor count
// towards its length. With 100 nodes and a page size of 50, from start 0 a count of 50 is full and
// 30 is cut, while 40 from start 60 reaches the end.
std::uint64_t View::size(std::uint64_t count) const {
  const std::uint64_t total = network_->nodes.size();
  State state = State::End;
  if (start_ + count < total) {
    state = count == std::min(page_size_, total - start_) ? State::Full : State::Cut;
  }
  measured_ = Measured{count, state, text(count, state)};
  return text::count_chars(measured_->text);
}

}  // namespace quillmap::tools::explore_network::pages
