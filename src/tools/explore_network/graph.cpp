/*
 * Gathers link counts and pages, then turns them into edges and JSON. Links and Nodes each pair a
 * vector, which fixes the order, with a hash map for look-up. relabel_depths overwrites the depths
 * in Nodes, and build_edges reads them to choose each edge's direction, so relabelling has to come
 * first for edges to follow the final depths. Nodes and edges then leave either as JSON objects or
 * as text appended directly to a string, and the two forms must be changed together.
 */
#include "tools/explore_network/graph.hpp"

#include <algorithm>
#include <array>
#include <boost/unordered/unordered_flat_set.hpp>
#include <charconv>

namespace quillmap::tools::explore_network::graph {

void Links::reserve(std::size_t more) {
  pairs_.reserve(pairs_.size() + more);
  counts_.reserve(counts_.size() + more);
}

void Links::set(PageId from, PageId to, std::int64_t count) {
  // try_emplace leaves an existing count alone, so a repeat is overwritten below without a second
  // pair: setting (1, 2) to 3, then to 5, leaves one pair with count 5.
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
  const std::size_t bit = bit_of(node.id);
  seen_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  // The size before the append is the index the new page will have.
  const auto [at, inserted] = index_.try_emplace(node.id, items_.size());
  if (inserted) {
    items_.push_back(std::move(node));
  } else {
    items_[at->second] = std::move(node);
  }
}

// The pointer leads into the vector, so an insert that appends may invalidate it.
const Node* Nodes::get(PageId id) const {
  const auto at = index_.find(id);
  return at == index_.end() ? nullptr : &items_[at->second];
}

void relabel_depths(Nodes& nodes, PageId root, const Links& links) {
  // Pages are known by their place among the nodes, and each one's neighbours lie together in one
  // list: no map and no list of its own per page. Distances found breadth first do not depend on
  // the order neighbours are visited in.
  const std::vector<Node>& items = nodes.items();
  const auto place = [&](PageId id) -> std::optional<std::size_t> {
    const Node* node = nodes.get(id);
    if (node == nullptr) return std::nullopt;
    return static_cast<std::size_t>(node - items.data());
  };
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  // Links with an end outside the network are dropped, so no path can run through a missing page.
  for (const auto& [from, to] : links.pairs()) {
    const std::optional<std::size_t> a = place(from);
    const std::optional<std::size_t> b = place(to);
    if (a && b) ends.emplace_back(*a, *b);
  }
  // Counts are stored one place late, so that running sums turn them into starts. For three pages
  // with ends (0, 1) and (0, 2), the counts 0, 2, 1, 1 become 0, 2, 3, 4: page 0 owns slots 0 and
  // 1, page 1 slot 2, page 2 slot 3.
  std::vector<std::size_t> first(items.size() + 1, 0);  // where each page's neighbours begin
  for (const auto& [a, b] : ends) {
    ++first[a + 1];
    ++first[b + 1];
  }
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<std::size_t> neighbours(first.back());
  // A separate copy advances as slots fill, since the search still needs the starts unchanged.
  std::vector<std::size_t> filled(first.begin(), first.end() - 1);
  for (const auto& [a, b] : ends) {
    neighbours[filled[a]++] = b;
    neighbours[filled[b]++] = a;
  }
  const std::optional<std::size_t> start = place(root);
  // Without the root among the nodes, all depths stay as they were.
  if (!start) return;
  constexpr std::int64_t kUnreached = -1;
  std::vector<std::int64_t> distance(items.size(), kUnreached);
  distance[*start] = 0;
  std::vector<std::size_t> queue{*start};
  // The queue grows inside the loop, so it is walked by index; iterators could dangle after a
  // push.
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const std::size_t page = queue[next];
    for (std::size_t i = first[page]; i < first[page + 1]; ++i) {
      const std::size_t neighbour = neighbours[i];
      if (distance[neighbour] != kUnreached) continue;
      distance[neighbour] = distance[page] + 1;
      queue.push_back(neighbour);
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (distance[i] != kUnreached) nodes.items()[i].depth = distance[i];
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
    // Links 7 to 3 and 3 to 7 both reduce to (3, 7), so the second is skipped.
    if (!seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
    // Equal depths fall back to the smaller id, which keeps the direction independent of the order
    // links were found.
    const bool a_first = na->depth < nb->depth || (na->depth == nb->depth && a < b);
    const PageId from = a_first ? a : b;
    const PageId to = a_first ? b : a;
    // A direction never set counts as 0. With only 7 to 3 set to 2, and page 3 nearer the root,
    // the edge runs from 3 to 7 with outbound 0 and inbound 2, hence a "backlink".
    edges.push_back({from, to, links.get(from, to).value_or(0), links.get(to, from).value_or(0)});
  }
  // No two edges share both ends, so the unstable sort still gives one fixed order.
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

// The number is written in place rather than made a string first: a page of a network writes
// thousands of them.
void append_member(std::string& out, std::string_view key, std::int64_t number) {
  // The longest 64-bit value, the minimum, takes 19 digits and a sign, exactly 20 characters, so
  // the conversion cannot run out of room.
  std::array<char, 20> digits;
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  out += key;
  out.append(digits.data(), static_cast<std::size_t>(written - digits.data()));
}

}  // namespace

void write_node(std::string& out, const Node& node) {
  append_member(out, R"({"id":)", node.id);
  out += R"(,"name":)";
  // Names are free text and need quoting and escaping, unlike the numbers.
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
