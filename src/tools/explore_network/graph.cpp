#include "tools/explore_network/graph.hpp"

#include <algorithm>
#include <boost/unordered/unordered_flat_set.hpp>
#include <deque>

namespace quillmap::tools::explore_network::graph {

void Links::reserve(std::size_t more) {
  pairs_.reserve(pairs_.size() + more);
  counts_.reserve(counts_.size() + more);
}

void Links::set(PageId from, PageId to, std::int64_t count) {
  auto [at, inserted] = counts_.try_emplace({from, to}, count);
  if (inserted) {
    pairs_.emplace_back(from, to);
  } else {
    at->second = count;
  }
}

std::optional<std::int64_t> Links::get(PageId from, PageId to) const {
  const auto at = counts_.find({from, to});
  if (at == counts_.end()) return std::nullopt;
  return at->second;
}

void Nodes::insert(Node node) {
  const auto [at, inserted] = index_.try_emplace(node.id, items_.size());
  if (inserted) {
    items_.push_back(std::move(node));
  } else {
    items_[at->second] = std::move(node);
  }
}

const Node* Nodes::get(PageId id) const {
  const auto at = index_.find(id);
  return at == index_.end() ? nullptr : &items_[at->second];
}

void relabel_depths(Nodes& nodes, PageId root, const Links& links) {
  boost::unordered_flat_map<PageId, std::vector<PageId>> adjacent;
  for (const auto& [from, to] : links.pairs()) {
    if (!nodes.contains(from) || !nodes.contains(to)) continue;
    adjacent[from].push_back(to);
    adjacent[to].push_back(from);
  }
  boost::unordered_flat_map<PageId, std::int64_t> distance{{root, 0}};
  std::deque<PageId> queue{root};
  while (!queue.empty()) {
    const PageId page = queue.front();
    queue.pop_front();
    const auto next = adjacent.find(page);
    if (next == adjacent.end()) continue;
    const std::int64_t here = distance[page];
    for (const PageId neighbour : next->second) {
      if (distance.try_emplace(neighbour, here + 1).second) queue.push_back(neighbour);
    }
  }
  for (Node& node : nodes.items()) {
    const auto at = distance.find(node.id);
    if (at != distance.end()) node.depth = at->second;
  }
}

std::vector<EdgeCounts> build_edges(const Nodes& nodes, const Links& links) {
  boost::unordered_flat_set<Pair, PairHash> seen;
  std::vector<EdgeCounts> edges;
  for (const auto& [a, b] : links.pairs()) {
    // Most pairs found lead to pages the walk left out: they are passed over before being kept.
    const Node* na = nodes.get(a);
    const Node* nb = nodes.get(b);
    if (na == nullptr || nb == nullptr) continue;
    if (!seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
    const bool a_first = na->depth < nb->depth || (na->depth == nb->depth && a < b);
    const PageId from = a_first ? a : b;
    const PageId to = a_first ? b : a;
    edges.push_back({from, to, links.get(from, to).value_or(0), links.get(to, from).value_or(0)});
  }
  std::sort(edges.begin(), edges.end(), [](const EdgeCounts& x, const EdgeCounts& y) {
    return std::pair(x.from, x.to) < std::pair(y.from, y.to);
  });
  return edges;
}

json::object node_value(const Node& node) {
  return json::object{{"id", node.id}, {"name", node.name}, {"depth", node.depth}};
}

json::object edge_value(const EdgeCounts& edge, const std::string* snippet) {
  json::object out{{"from", edge.from},
                   {"to", edge.to},
                   {"type", edge.outbound > 0 ? "reference" : "backlink"},
                   {"count", edge.outbound + edge.inbound},
                   {"outbound", edge.outbound},
                   {"inbound", edge.inbound}};
  if (snippet != nullptr) out["snippet"] = *snippet;
  return out;
}

namespace {

void append_member(std::string& out, std::string_view key, std::int64_t number) {
  out += key;
  out += std::to_string(number);
}

}  // namespace

void write_node(std::string& out, const Node& node) {
  append_member(out, R"({"id":)", node.id);
  out += R"(,"name":)";
  json::append_quoted(out, node.name);
  append_member(out, R"(,"depth":)", node.depth);
  out += '}';
}

void write_edge(std::string& out, const EdgeCounts& edge, const std::string* snippet) {
  append_member(out, R"({"from":)", edge.from);
  append_member(out, R"(,"to":)", edge.to);
  out += edge.outbound > 0 ? R"(,"type":"reference")" : R"(,"type":"backlink")";
  append_member(out, R"(,"count":)", edge.outbound + edge.inbound);
  append_member(out, R"(,"outbound":)", edge.outbound);
  append_member(out, R"(,"inbound":)", edge.inbound);
  if (snippet != nullptr) {
    out += R"(,"snippet":)";
    json::append_quoted(out, *snippet);
  }
  out += '}';
}

}  // namespace quillmap::tools::explore_network::graph
