// The Markdown of the network tool's two answers: a walked network and a path.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "entity.hpp"
#include "js.hpp"
#include "markdown.hpp"
#include "markdown_context.hpp"

namespace quillmap::markdown_context {
namespace {

using NameMap = std::unordered_map<std::int64_t, std::string>;

// A member read as a signed 64-bit integer; missing, a float or anything else counts as 0.
std::int64_t integer_of(const json::object& object, std::string_view key) {
  // The pointer is null when the key is absent, so a missing count or id needs no special case in
  // edge_line: it simply reads as 0.
  const json::value* v = object.if_contains(key);
  if (v == nullptr) return 0;
  if (v->is_int64()) return v->get_int64();
  // An unsigned value above INT64_MAX would turn negative in the cast, so it is kept out here and
  // counts as 0.
  if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(v->get_uint64());
  }
  return 0;
}

// A member that is an integer (not a float), as a signed 64-bit value.
std::optional<std::int64_t> exact_integer(const json::object& object, std::string_view key) {
  // Unlike integer_of, this tells an absent value from 0. render_network needs that: depth 0 marks
  // the root, and a node without a depth must not pass for it.
  const json::value* v = object.if_contains(key);
  if (v == nullptr) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(v->get_uint64());
  }
  return std::nullopt;
}

// Accepts null so that callers can pass if_object() straight in. A null object, a missing key and
// a value that is not a string all give the empty string, which link then shows as "[[]]".
std::string text_of(const json::object* object, std::string_view key) {
  if (object == nullptr) return "";
  const json::value* v = object->if_contains(key);
  return v != nullptr && v->is_string() ? std::string(v->get_string()) : std::string();
}

// The result points into the object and is valid only as long as that object lives unchanged. Null
// covers a null object, a missing key and a value of another type.
const json::array* array_of(const json::object* object, std::string_view key) {
  if (object == nullptr) return nullptr;
  const json::value* v = object->if_contains(key);
  return v != nullptr ? v->if_array() : nullptr;
}

std::string link(std::string_view name) {
  return "[[" + std::string(name) + "]]";
}

// Maps each node's id to its name for edge_line. A node without an id is left out, so no edge can
// refer to it; a node without a name stays in with an empty one. When two nodes share an id, the
// later name wins.
NameMap names_of(const json::array& nodes) {
  NameMap names;
  for (const json::value& node : nodes) {
    const json::object* object = node.if_object();
    const std::optional<std::int64_t> id = entity::id_of(&node);
    if (!id) continue;
    names[*id] = text_of(object, "name");
  }
  return names;
}

// Gives no line when the edge is not an object or when either end is not among the nodes, since
// there would be no name to show for it.
std::optional<std::string> edge_line(const json::value& edge, const NameMap& names) {
  const json::object* object = edge.if_object();
  if (object == nullptr) return std::nullopt;
  const auto from = names.find(integer_of(*object, "from"));
  const auto to = names.find(integer_of(*object, "to"));
  if (from == names.end() || to == names.end()) return std::nullopt;
  const std::int64_t out = integer_of(*object, "outbound");
  const std::int64_t in = integer_of(*object, "inbound");
  std::string relation;
  // The counts choose the arrow. From A to B, 2 outbound and 1 inbound give "- [[A]] <-> [[B]]
  // (2/1)"; 2 and 0 give "- [[A]] -> [[B]] (2)"; 0 and 3 give "- [[A]] <- [[B]] (3)". The last
  // branch takes every edge without outbound links, whatever its inbound count.
  if (out >= 1 && in >= 1) {
    relation =
        "<-> " + link(to->second) + " (" + std::to_string(out) + "/" + std::to_string(in) + ")";
  } else if (out >= 1) {
    relation = "-> " + link(to->second) + " (" + std::to_string(out) + ")";
  } else {
    relation = "<- " + link(to->second) + " (" + std::to_string(in) + ")";
  }
  std::string line = "- " + link(from->second) + " " + relation;
  const std::string snippet = text_of(object, "snippet");
  // The colon is added only with a snippet, so a line without one does not end in a bare ": ".
  if (!snippet.empty()) line += ": " + snippet;
  return line;
}

// Lets the renderers close every section with an empty line without caring which one is last. The
// lines "a", "", "b", "" join to "a\n\nb\n", are trimmed to "a\n\nb" and end with the one line
// feed added back.
std::string finish(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += lines[i];
  }
  std::string trimmed(js::trim_end(out));
  trimmed += "\n";
  return trimmed;
}

}  // namespace

// Keeps the order of the edges. The result can be shorter than the input, because edges that
// edge_line gives up on are left out.
std::vector<std::string> edge_lines(const json::array& nodes, const json::array& edges) {
  const NameMap names = names_of(nodes);
  std::vector<std::string> lines;
  for (const json::value& edge : edges) {
    if (auto line = edge_line(edge, names)) lines.push_back(std::move(*line));
  }
  return lines;
}

// Groups the linked pages by depth, then writes heading, groups and links in that order. A value
// that is not an object still renders: the heading has an empty link and "(no linked pages)"
// follows.
std::string render_network(const json::value& network) {
  const json::object* object = network.if_object();
  // Stands in for a missing array, so the references below always have something to bind to.
  static const json::array kNone;
  const json::array* nodes_in = array_of(object, "nodes");
  const json::array* edges_in = array_of(object, "edges");
  const json::array& nodes = nodes_in != nullptr ? *nodes_in : kNone;
  const json::array& edges = edges_in != nullptr ? *edges_in : kNone;

  std::optional<std::string> root;
  // Depths stand in the order they are first met, and the names within a depth keep the order of
  // the nodes.
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> groups;
  for (const json::value& node : nodes) {
    const json::object* n = node.if_object();
    if (n == nullptr) continue;
    const std::optional<std::int64_t> depth = exact_integer(*n, "depth");
    if (!depth) continue;
    // The first node at depth 0 names the heading. Further ones are listed under no depth, though
    // edges can still name them.
    if (*depth == 0) {
      if (!root) root = text_of(n, "name");
      continue;
    }
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.first == *depth; });
    if (group == groups.end()) {
      groups.emplace_back(*depth, std::vector<std::string>{});
      // emplace_back may move the vector's storage and so invalidates the iterator; it is taken
      // again from the end.
      group = groups.end() - 1;
    }
    group->second.push_back(link(text_of(n, "name")));
  }
  // Nodes may come in any depth order: depths met as 2, 1, 3 are printed as 1, 2, 3.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<std::string> lines;
  // Without a node at depth 0, the heading falls back on the "page" member of the answer.
  lines.push_back("# Concept network: " + link(root ? *root : text_of(object, "page")));
  lines.emplace_back();
  if (object != nullptr) {
    if (auto line = markdown::resolved_from_line(object->if_contains("resolvedFrom"))) {
      lines.push_back(std::move(*line));
      lines.emplace_back();
    }
  }
  for (const auto& [depth, names] : groups) {
    // Two names at depth 1 give "## Depth 1 (2)", an empty line and "[[A]], [[B]]".
    lines.push_back("## Depth " + std::to_string(depth) + " (" + std::to_string(names.size()) +
                    ")");
    lines.emplace_back();
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) joined += ", ";
      joined += names[i];
    }
    lines.push_back(std::move(joined));
    lines.emplace_back();
  }
  if (groups.empty()) {
    lines.emplace_back("(no linked pages)");
    lines.emplace_back();
  }
  const std::vector<std::string> links = edge_lines(nodes, edges);
  if (!links.empty()) {
    // Counts the lines written, not the edges received: of three edges with one end unknown, the
    // heading says 2.
    lines.push_back("## Links (" + std::to_string(links.size()) + ")");
    lines.emplace_back();
    lines.insert(lines.end(), links.begin(), links.end());
    lines.emplace_back();
  }
  return finish(lines);
}

// Expects the nodes in path order, since the first and last name the ends and the chain is written
// as they stand. Missing or empty nodes mean that no path was found.
std::string render_path(const json::value& path) {
  const json::object* object = path.if_object();
  static const json::array kNone;
  const json::array* nodes_in = array_of(object, "nodes");
  const json::array* edges_in = array_of(object, "edges");
  const bool found = nodes_in != nullptr && !nodes_in->empty();
  // A found path is named by its own end nodes; otherwise only the "page" and "to" members can
  // tell which ends were meant.
  const std::string from_name =
      found ? text_of(nodes_in->front().if_object(), "name") : text_of(object, "page");
  const std::string to_name =
      found ? text_of(nodes_in->back().if_object(), "name") : text_of(object, "to");

  std::vector<std::string> lines;
  std::string heading = "# Path: " + link(from_name) + " to " + link(to_name);
  if (object != nullptr) {
    const std::optional<std::int64_t> hops = exact_integer(*object, "hops");
    // A missing or negative count leaves the brackets out, while 0 is written as "(0 hops)".
    if (hops && *hops >= 0) {
      heading += *hops == 1 ? std::string(" (1 hop)") : " (" + std::to_string(*hops) + " hops)";
    }
  }
  lines.push_back(std::move(heading));
  lines.emplace_back();
  if (object != nullptr) {
    const json::value* resolved = object->if_contains("resolvedFrom");
    // For a path this member is an object with an entry for each end, so there can be two notes,
    // the start's first.
    if (resolved != nullptr && resolved->is_object()) {
      for (const std::string_view end : {"page", "to"}) {
        if (auto line = markdown::resolved_from_line(resolved->get_object().if_contains(end))) {
          lines.push_back(std::move(*line));
          lines.emplace_back();
        }
      }
    }
  }
  if (!found) {
    lines.emplace_back("(no path)");
    lines.emplace_back();
    // Past this return nodes_in is neither null nor empty, which the dereferences below and the
    // subtraction in the links heading depend on.
    return finish(lines);
  }
  std::string chain;
  for (std::size_t i = 0; i < nodes_in->size(); ++i) {
    if (i > 0) chain += " -> ";
    chain += link(text_of((*nodes_in)[i].if_object(), "name"));
  }
  lines.push_back(std::move(chain));
  lines.emplace_back();
  // Counts the steps between nodes rather than the edge lines: a chain of four nodes says 3, and a
  // single node says 0.
  lines.push_back("## Links (" + std::to_string(nodes_in->size() - 1) + ")");
  lines.emplace_back();
  const std::vector<std::string> links =
      edge_lines(*nodes_in, edges_in != nullptr ? *edges_in : kNone);
  lines.insert(lines.end(), links.begin(), links.end());
  lines.emplace_back();
  return finish(lines);
}

}  // namespace quillmap::markdown_context
