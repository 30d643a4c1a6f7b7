#include "block_tree.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <unordered_set>

#include "wire/deserializer.hpp"

namespace quillmap::block_tree {
namespace {

std::optional<std::int64_t> whole_member(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  return json::whole_number(*v, wire::deserializer::kWholeNumberBound);
}

// A reference is an object holding a whole "id"; a bare number is not one.
std::optional<std::int64_t> ref_id(const json::object& row, std::string_view key) {
  const json::value* v = row.if_contains(key);
  if (!v || !v->is_object()) return std::nullopt;
  return whole_member(v->get_object(), "id");
}

// What placement needs of a row, read before its keys are camelCased.
struct RowLinks {
  std::int64_t id = 0;  // 0 when the row has no whole "id"
  std::optional<std::int64_t> left;
  std::optional<std::int64_t> parent;
  std::optional<std::int64_t> page;
};

using Positions = std::vector<std::size_t>;

std::vector<std::size_t> ascending_by_id(std::span<const SiblingLinks> siblings,
                                         Positions positions) {
  std::stable_sort(positions.begin(), positions.end(),
                   [&](std::size_t a, std::size_t b) { return siblings[a].id < siblings[b].id; });
  return positions;
}

// The rows being built into trees: their nodes (taken out as they are attached) and the child
// positions of each parent id (taken out by the first node with that id to be attached).
struct Forest {
  json::storage_ptr storage;  // the rows', which the trees are built in
  std::vector<json::object> nodes;
  std::vector<RowLinks> links;
  std::unordered_map<std::int64_t, Positions> children;

  Positions in_display_order(Positions positions) const {
    return order_siblings(std::move(positions), [&](std::size_t k) {
      return SiblingLinks{links[k].id, links[k].left};
    });
  }

  Positions take_children(std::int64_t id) {
    const auto found = children.find(id);
    if (found == children.end()) return {};
    Positions taken = std::move(found->second);
    children.erase(found);
    return taken;
  }

  // An explicit stack rather than recursion: the depth is the longest chain of parents among
  // the rows, which flat rows do not bound the way nested JSON is bounded by its parse depth.
  // The trees are cut at kMaxLevel all the same, as everything that reads, writes, copies or
  // frees a JSON value afterwards descends it on the call stack.
  json::array attach_children(Positions positions, std::int64_t level) {
    struct Frame {
      Positions order;
      std::size_t next = 0;
      json::array built;                 // in the rows' storage, so that a node moves in whole
      std::optional<std::size_t> owner;  // the node these are the children of; none at the top
      std::int64_t level = 0;            // the level of the nodes in `order`
      bool cut = false;                  // the owner's children lie below kMaxLevel
    };
    std::vector<Frame> stack;
    stack.push_back(
        {in_display_order(std::move(positions)), 0, json::array(storage), std::nullopt, level});
    while (true) {
      Frame& top = stack.back();
      if (top.next < top.order.size()) {
        const std::size_t k = top.order[top.next++];
        const std::int64_t child_level = top.level + 1;
        Positions kids = take_children(links[k].id);
        const bool cut = child_level > kMaxLevel && !kids.empty();
        if (cut) kids.clear();
        stack.push_back(
            {in_display_order(std::move(kids)), 0, json::array(storage), k, child_level, cut});
        continue;
      }
      Frame done = std::move(stack.back());
      stack.pop_back();
      if (!done.owner) return std::move(done.built);
      // Every node carries "children" from its making, so an empty one was already taken.
      json::object node = std::move(nodes[*done.owner]);
      assert(!node.empty() && "a block node is attached twice");
      node["level"] = done.level - 1;  // one above its children
      node["children"] = std::move(done.built);
      if (done.cut) node["childrenTruncated"] = true;
      stack.back().built.emplace_back(std::move(node));
    }
  }
};

}  // namespace

std::vector<std::size_t> sibling_order(std::span<const SiblingLinks> siblings) {
  Positions all(siblings.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  if (siblings.size() <= 1) return all;

  std::unordered_set<std::int64_t> ids;
  for (const SiblingLinks& s : siblings) ids.insert(s.id);
  std::unordered_map<std::int64_t, std::size_t> successor_of;  // left id -> the sibling after it
  Positions heads;
  for (std::size_t p = 0; p < siblings.size(); ++p) {
    const auto& left = siblings[p].left;
    if (left && ids.contains(*left)) {
      successor_of.try_emplace(*left, p);  // a later claimant is placed with the rest
    } else {
      heads.push_back(p);
    }
  }

  Positions order;
  order.reserve(siblings.size());
  std::vector<bool> placed(siblings.size(), false);
  const auto place = [&](std::size_t p) {
    placed[p] = true;
    order.push_back(p);
  };
  for (const std::size_t head : ascending_by_id(siblings, std::move(heads))) {
    if (placed[head]) continue;
    place(head);
    for (auto next = successor_of.find(siblings[head].id);
         next != successor_of.end() && !placed[next->second];
         next = successor_of.find(siblings[next->second].id)) {
      place(next->second);
    }
  }
  for (const std::size_t p : ascending_by_id(siblings, std::move(all))) {
    if (!placed[p]) place(p);
  }
  return order;
}

namespace {

// Whether the key has a "-" before an ASCII lower-case letter, which camelCasing folds.
bool has_fold(std::string_view key) {
  for (std::size_t dash = key.find('-'); dash != std::string_view::npos;
       dash = key.find('-', dash + 1)) {
    if (dash + 1 < key.size() && key[dash + 1] >= 'a' && key[dash + 1] <= 'z') return true;
  }
  return false;
}

// The camelCase form of the key: the key itself when nothing folds (most keys), else written
// into `scratch`, which one object's keys share so that a key costs no allocation of its own.
std::string_view camel_view(std::string_view key, std::string& scratch) {
  if (!has_fold(key)) return key;
  // Byte by byte is character by character here: in UTF-8 no byte of a multi-byte character
  // is "-" or an ASCII letter.
  scratch.clear();
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char next = i + 1 < key.size() ? key[i + 1] : '\0';
    if (key[i] == '-' && next >= 'a' && next <= 'z') {
      scratch += static_cast<char>(next - 'a' + 'A');
      ++i;
    } else {
      scratch += key[i];
    }
  }
  return scratch;
}

}  // namespace

std::string camelize(std::string_view key) {
  std::string scratch;
  return std::string(camel_view(key, scratch));
}

json::object camelize_keys(json::object source, std::size_t room) {
  json::object out(source.storage());
  out.reserve(source.size() + room);
  std::string scratch;
  for (auto& member : source) {
    out.insert_or_assign(camel_view(member.key(), scratch), std::move(member.value()));
  }
  return out;
}

json::object camelize_block(json::object row, std::size_t room) {
  json::object out = camelize_keys(std::move(row), room);
  for (const std::string_view key : {"properties", "propertiesTextValues"}) {
    json::value* v = out.if_contains(key);
    if (v && v->is_object()) *v = camelize_keys(std::move(v->get_object()));
  }
  if (json::value* order = out.if_contains("propertiesOrder"); order && order->is_array()) {
    std::string scratch;
    for (json::value& item : order->get_array()) {
      if (item.is_string() && has_fold(item.get_string())) {
        item = camel_view(item.get_string(), scratch);
      }
    }
  }
  return out;
}

bool cut_at_max_level(json::value& block, std::int64_t level) {
  bool cut = false;
  std::vector<std::pair<json::value*, std::int64_t>> pending{{&block, level}};
  while (!pending.empty()) {
    const auto [node, node_level] = pending.back();
    pending.pop_back();
    json::object* object = node->if_object();
    json::value* children = object ? object->if_contains("children") : nullptr;
    if (!children || !children->is_array() || children->get_array().empty()) continue;
    if (node_level >= kMaxLevel) {
      // Freeing what lies below descends it, but no deeper than the parser let it nest.
      children->get_array().clear();
      (*object)["childrenTruncated"] = true;
      cut = true;
      continue;
    }
    for (json::value& child : children->get_array()) pending.emplace_back(&child, node_level + 1);
  }
  return cut;
}

void cut_at_max_level(std::span<json::value> roots) {
  for (json::value& root : roots) cut_at_max_level(root);
}

std::vector<PageRoots> build_block_trees_ordered(std::vector<json::object> rows,
                                                 std::span<const std::int64_t> page_order) {
  Forest forest;
  if (!rows.empty()) forest.storage = rows.front().storage();
  forest.links.reserve(rows.size());
  forest.nodes.reserve(rows.size());
  std::unordered_set<std::int64_t> ids;
  for (json::object& row : rows) {
    const RowLinks links{whole_member(row, "id").value_or(0), ref_id(row, "left"),
                         ref_id(row, "parent"), ref_id(row, "page")};
    ids.insert(links.id);
    forest.links.push_back(links);
    // Room for "children", "level" and "childrenTruncated": an object grown past its small size
    // is copied and gets a hash index built, which the rows would pay for one by one.
    json::object node = camelize_block(std::move(row), 3);
    node["children"] = json::array();
    forest.nodes.push_back(std::move(node));
  }

  std::unordered_map<std::int64_t, Positions> roots;
  std::vector<std::int64_t> pages;  // page keys in output order
  const auto roots_of = [&](std::int64_t page_key) -> Positions& {
    const auto [entry, is_new] = roots.try_emplace(page_key);
    if (is_new) pages.push_back(page_key);
    return entry->second;
  };
  for (const std::int64_t page_key : page_order) roots_of(page_key);
  for (std::size_t k = 0; k < forest.links.size(); ++k) {
    const RowLinks& links = forest.links[k];
    if (links.parent && ids.contains(*links.parent) && *links.parent != links.id) {
      forest.children[*links.parent].push_back(k);
      continue;
    }
    // A top-level block's parent is its page, so a row without "page" goes under its parent.
    const std::optional<std::int64_t> page_key = links.page ? links.page : links.parent;
    if (page_key) roots_of(*page_key).push_back(k);
  }

  std::vector<PageRoots> out;
  out.reserve(pages.size());
  for (const std::int64_t page_key : pages) {
    out.push_back({page_key, forest.attach_children(std::move(roots[page_key]), 1)});
  }
  return out;
}

std::unordered_map<std::int64_t, json::array> build_block_trees(
    std::vector<json::object> rows, std::span<const std::int64_t> page_order) {
  std::unordered_map<std::int64_t, json::array> out;
  for (PageRoots& page : build_block_trees_ordered(std::move(rows), page_order)) {
    out.emplace(page.page_key, std::move(page.roots));
  }
  return out;
}

}  // namespace quillmap::block_tree
