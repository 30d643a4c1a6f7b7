#include "block_tree.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "block_budget.hpp"
#include "entity.hpp"
#include "id_places.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::block_tree {
namespace {

std::optional<std::int64_t> whole_number(const json::value& v) {
  return json::whole_number(v, wire::deserializer::kWholeNumberBound);
}

// A reference is an object holding a whole "id"; a bare number is not one.
std::optional<std::int64_t> ref_id(const json::value& v) {
  return entity::own_id(&v);
}

// A node's member, looked for from the end, where a row read camelized holds the members every
// node is given: an object's keys are distinct, so that finds the member a search from the start
// would. Inline where it is called, as it is called for each node of a year's timeline.
[[gnu::always_inline]] inline json::value* member_from_end(json::object& node,
                                                           std::string_view key) {
  for (auto member = node.end(); member != node.begin();) {
    if ((--member)->key() == key) return &member->value();
  }
  return nullptr;
}

// Sets a member of a node, in its place when the node has it. Not with operator[], which makes
// room for one more member even when the key is there, and so copies a node that has no room.
template <class V>
void set_member(json::object& node, std::string_view key, V&& v) {
  if (json::value* member = member_from_end(node, key)) {
    *member = std::forward<V>(v);
    return;
  }
  node.emplace(key, std::forward<V>(v));
}

// What placement needs of a row.
struct RowLinks {
  std::int64_t id = 0;  // 0 when the row has no whole "id"
  std::optional<std::int64_t> left;
  std::optional<std::int64_t> parent;
  std::optional<std::int64_t> page;
};

// What camelize_block does to one member of a row whose own keys are camelCased: the objects and
// lists it names are camelCased within.
void camelize_member(std::string_view key, json::value& v);

// The members camelize_member changes, by the lengths of their names.
constexpr std::size_t kCamelizedLengths[] = {10, 15, 20};

// Whether a key of the name's length is the name: compared at a length known where it is
// compiled, which makes a load or two of the comparison rather than a call.
template <std::size_t N>
bool spells(std::string_view key, const char (&name)[N]) {
  assert(key.size() == N - 1);
  return std::memcmp(key.data(), name, N - 1) == 0;
}

// The row's links, read in one pass over its members (each key is there once), and how many of
// kNodeMembers it has already. None of these keys changes when camelCased. Told its own keys are
// camelCased, the pass camelizes within the row too: a pass of its own costs each member again.
std::pair<RowLinks, std::size_t> read_row(json::object& row, RowKeys keys) {
  static_assert(std::size(kNodeMembers) == 2 && kNodeMembers[0] == "children" &&
                kNodeMembers[1] == "level");
  RowLinks links;
  std::size_t node_members = 0;
  for (auto& member : row) {
    const std::string_view key = member.key();
    json::value& v = member.value();
    // The length picks the one or two names a key can be: a row has a dozen keys, each of which
    // a chain of comparisons would test against every name.
    switch (key.size()) {
      case 2:
        if (spells(key, "id")) links.id = whole_number(v).value_or(0);
        break;
      case 4:
        if (spells(key, "left")) {
          links.left = ref_id(v);
        } else if (spells(key, "page")) {
          links.page = ref_id(v);
        }
        break;
      case 5:
        node_members += spells(key, "level");
        break;
      case 8:
        node_members += spells(key, "children");
        break;
      case 6:
        if (spells(key, "parent")) links.parent = ref_id(v);
        break;
      case kCamelizedLengths[0]:
      case kCamelizedLengths[1]:
      case kCamelizedLengths[2]:
        if (keys == RowKeys::Camelized) camelize_member(key, v);
        break;
      default:
        break;
    }
  }
  return {links, node_members};
}

using Positions = std::vector<std::size_t>;

// Sorts the positions by their siblings' ids, stably.
void sort_by_id(std::span<const SiblingLinks> siblings, std::span<std::size_t> positions) {
  const auto less = [&](std::size_t a, std::size_t b) { return siblings[a].id < siblings[b].id; };
  if (positions.size() > kFewSiblings) {
    std::stable_sort(positions.begin(), positions.end(), less);
    return;
  }
  // A few, as most lists of heads are (often one), sorted in place by insertion, which is stable
  // too: the library's stable sort takes a buffer from the heap however short the list.
  for (std::size_t i = 1; i < positions.size(); ++i) {
    const std::size_t moved = positions[i];
    std::size_t j = i;
    for (; j > 0 && less(moved, positions[j - 1]); --j) positions[j] = positions[j - 1];
    positions[j] = moved;
  }
}

// sibling_order of siblings that listed_in_order finds out of order, written into `order`.
void order_unlisted(std::span<const SiblingLinks> siblings, std::span<std::size_t> order);

// What belongs to no group in a grouping.
constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();

// Positions grouped, each group's in ascending position: all in one list, counted into place.
// One list for all groups costs a fraction of a list of its own for each, built and freed per
// call, which a map from each group's key needs besides.
struct Grouped {
  std::vector<std::size_t> begin;  // of each group in `order`, and the end of the last
  std::vector<std::size_t> order;

  // Groups the positions of `group_of`: group_of[p] is p's group, below `groups`, or kNoGroup.
  Grouped(std::span<const std::size_t> group_of, std::size_t groups) : begin(groups + 1, 0) {
    for (const std::size_t group : group_of) {
      if (group != kNoGroup) ++begin[group + 1];
    }
    std::partial_sum(begin.begin(), begin.end(), begin.begin());
    order.resize(begin.back());
    std::vector<std::size_t> next(begin.begin(), begin.end() - 1);
    for (std::size_t p = 0; p < group_of.size(); ++p) {
      if (group_of[p] != kNoGroup) order[next[group_of[p]]++] = p;
    }
  }

  std::span<std::size_t> of(std::size_t group) {
    return std::span(order).subspan(begin[group], begin[group + 1] - begin[group]);
  }
};

// The rows being built into trees: their nodes (taken out as they are attached) and the
// children of each row id (taken out by the first node with that id to be attached), the rows
// found by id through one table.
struct Forest {
  // Where a node's "level" and "children" lie, when it has them: found while its row is read,
  // they are set without the node's members looked through again once it is out of the cache.
  struct Slots {
    json::value* level = nullptr;
    json::value* children = nullptr;
  };

  json::storage_ptr storage;  // the rows', which the trees are built in
  std::vector<json::object> nodes;
  std::vector<Slots> slots;  // of each node; they stay in place as nothing is added to it
  std::vector<RowLinks> links;
  // Of each node: the first node of its id, whose group of children is the id's.
  std::vector<std::size_t> group_of;
  Grouped kids{{}, 0};               // the children of each group, set in display order once taken
  std::vector<unsigned char> taken;  // of each group

  // Places each row under its parent when that is another row; the others, the roots, are
  // handed to `root` in row order.
  template <class Root>
  void place(Root root) {
    const std::size_t n = links.size();
    const auto id_at = [this](std::size_t k) { return links[k].id; };
    id_places::IdPlaces first_of_id;
    first_of_id.reset(n);
    group_of.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t& slot = first_of_id.slot(links[k].id, id_at);
      if (slot == 0) slot = k + 1;
      group_of[k] = slot - 1;
    }
    std::vector<std::size_t> parent_group(n, kNoGroup);
    for (std::size_t k = 0; k < n; ++k) {
      const RowLinks& row = links[k];
      if (row.parent && *row.parent != row.id) {
        if (const std::size_t first = first_of_id.place_of(*row.parent, id_at); first != 0) {
          parent_group[k] = first - 1;
          continue;
        }
      }
      root(k);
    }
    kids = Grouped(parent_group, n);
    taken.assign(n, 0);
  }

  // The positions set in display order, in place.
  void to_display_order(std::span<std::size_t> positions) const {
    if (positions.size() <= 1) return;
    const auto links_of = [&](std::size_t k) { return SiblingLinks{links[k].id, links[k].left}; };
    std::array<SiblingLinks, kFewSiblings> few;
    std::vector<SiblingLinks> many;
    const std::span<SiblingLinks> siblings = room_for(positions.size(), few, many);
    for (std::size_t i = 0; i < positions.size(); ++i) siblings[i] = links_of(positions[i]);
    if (listed_in_order(siblings)) return;
    std::array<std::size_t, 2 * kFewSiblings> few_places;
    std::vector<std::size_t> many_places;
    const std::span<std::size_t> places = room_for(2 * positions.size(), few_places, many_places);
    const std::span<std::size_t> listed = places.first(positions.size());
    const std::span<std::size_t> order = places.last(positions.size());
    std::ranges::copy(positions, listed.begin());
    order_unlisted(siblings, order);
    for (std::size_t i = 0; i < order.size(); ++i) positions[i] = listed[order[i]];
  }

  // The children of the node's id, in display order; none once a node with that id took them.
  std::span<const std::size_t> take_children(std::size_t k) {
    const std::size_t group = group_of[k];
    if (taken[group] != 0) return {};
    taken[group] = 1;
    const std::span<std::size_t> children = kids.of(group);
    to_display_order(children);
    return children;
  }

  // A list for `count` children, built in the rows' storage with room for them all: grown one
  // child at a time, a parent's list was copied on the way and left its smaller copies behind
  // in the storage, which frees nothing before the trees.
  json::array children_list(std::size_t count) const {
    json::array built(storage);
    built.reserve(count);
    return built;
  }

  struct Frame {
    std::span<const std::size_t> order;
    std::size_t next = 0;
    json::array built;                 // in the rows' storage, so that a node moves in whole
    std::optional<std::size_t> owner;  // the node these are the children of; none at the top
    std::int64_t level = 0;            // the level of the nodes in `order`
    bool cut = false;                  // the owner's children lie below kMaxLevel
  };
  std::vector<Frame> stack;  // of attach_children, kept for the next page's

  // An explicit stack rather than recursion: the depth is the longest chain of parents among
  // the rows, which flat rows do not bound the way nested JSON is bounded by its parse depth.
  // The trees are cut at kMaxLevel all the same, as everything that reads, writes, copies or
  // frees a JSON value afterwards descends it on the call stack.
  json::array attach_children(std::span<std::size_t> positions, std::int64_t level) {
    to_display_order(positions);
    stack.push_back({positions, 0, children_list(positions.size()), std::nullopt, level});
    while (true) {
      Frame& top = stack.back();
      if (top.next < top.order.size()) {
        const std::size_t k = top.order[top.next++];
        const std::int64_t child_level = top.level + 1;
        std::span<const std::size_t> kids_order = take_children(k);
        if (kids_order.empty()) {
          // A leaf is attached at once, as its frame would attach it: most nodes are leaves.
          top.built.emplace_back(std::move(finished(k, top.level, json::array(storage), false)));
          continue;
        }
        const bool cut = child_level > kMaxLevel;
        if (cut) kids_order = {};
        json::array kids_built = children_list(kids_order.size());
        stack.push_back({kids_order, 0, std::move(kids_built), k, child_level, cut});
        continue;
      }
      Frame done = std::move(stack.back());
      stack.pop_back();
      if (!done.owner) return std::move(done.built);
      // One above its children.
      stack.back().built.emplace_back(
          std::move(finished(*done.owner, done.level - 1, std::move(done.built), done.cut)));
    }
  }

  // Node `k` with its level and children set, set in its place to be moved out once: into its
  // parent's list, rather than through a copy of its own on the way.
  json::object& finished(std::size_t k, std::int64_t level, json::array children, bool cut) {
    // Every node carries "children" from its making, so an empty one was already taken.
    json::object& node = nodes[k];
    assert(!node.empty() && "a block node is attached twice");
    const Slots& at = slots[k];
    if (at.level != nullptr) {
      *at.level = level;
    } else {
      set_member(node, "level", level);
    }
    if (at.children != nullptr) {
      // A leaf's list made in place, in the node's storage as an assigned one would be: most
      // nodes are leaves, and assigning a list costs a value built aside and swapped in.
      if (children.empty()) {
        at.children->emplace_array();
      } else {
        *at.children = std::move(children);
      }
    } else {
      set_member(node, "children", std::move(children));
    }
    if (cut) set_member(node, "childrenTruncated", true);
    return node;
  }
};

}  // namespace

bool listed_in_order(std::span<const SiblingLinks> siblings) {
  for (std::size_t p = 1; p < siblings.size(); ++p) {
    if (siblings[p].left != siblings[p - 1].id) return false;
  }
  if (siblings.empty()) return true;
  // Few siblings, as most parents have, are looked through in place: cheaper than sorting them.
  if (siblings.size() <= kFewSiblings) {
    for (std::size_t p = 0; p < siblings.size(); ++p) {
      if (siblings.front().left == siblings[p].id) return false;
      for (std::size_t q = p + 1; q < siblings.size(); ++q) {
        if (siblings[p].id == siblings[q].id) return false;
      }
    }
    return true;
  }
  std::vector<std::int64_t> ids;
  ids.reserve(siblings.size());
  for (const SiblingLinks& s : siblings) ids.push_back(s.id);
  std::ranges::sort(ids);
  if (std::ranges::adjacent_find(ids) != ids.end()) return false;
  const std::optional<std::int64_t> first_left = siblings.front().left;
  return !first_left || !std::ranges::binary_search(ids, *first_left);
}

std::vector<std::size_t> sibling_order(std::span<const SiblingLinks> siblings) {
  Positions order(siblings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (siblings.size() > 1 && !listed_in_order(siblings)) order_unlisted(siblings, order);
  return order;
}

namespace {

void order_unlisted(std::span<const SiblingLinks> siblings, std::span<std::size_t> order) {
  const std::size_t n = siblings.size();
  // Few siblings, as most parents have, are looked through in place and held on the stack:
  // cheaper than hashing them and allocating for them.
  const bool few = n <= kFewSiblings;
  std::unordered_set<std::int64_t> ids;
  if (!few) {
    for (const SiblingLinks& s : siblings) ids.insert(s.id);
  }
  const auto is_sibling = [&](std::int64_t id) {
    if (!few) return ids.contains(id);
    return std::ranges::any_of(siblings, [id](const SiblingLinks& s) { return s.id == id; });
  };
  std::array<std::size_t, kFewSiblings> few_positions;
  std::array<unsigned char, kFewSiblings> few_placed{};
  Positions many_positions;
  std::vector<unsigned char> many_placed;
  if (!few) {
    many_positions.resize(n);
    many_placed.resize(n);
  }
  // The heads, then the siblings no chain reaches.
  const std::span<std::size_t> positions =
      few ? std::span(few_positions).first(n) : std::span(many_positions);
  const std::span<unsigned char> placed =
      few ? std::span(few_placed).first(n) : std::span(many_placed);

  std::unordered_map<std::int64_t, std::size_t> successor_of;  // left id -> the sibling after it
  std::size_t heads = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const auto& left = siblings[p].left;
    if (left && is_sibling(*left)) {
      if (!few) successor_of.try_emplace(*left, p);  // a later claimant is placed with the rest
    } else {
      positions[heads++] = p;
    }
  }
  // The sibling after the one of this id: the first in list order whose left names it.
  const auto successor = [&](std::int64_t id) -> std::optional<std::size_t> {
    if (!few) {
      const auto found = successor_of.find(id);
      return found != successor_of.end() ? std::optional(found->second) : std::nullopt;
    }
    for (std::size_t p = 0; p < n; ++p) {
      if (siblings[p].left == id) return p;
    }
    return std::nullopt;
  };

  std::size_t done = 0;
  const auto place = [&](std::size_t p) {
    placed[p] = 1;
    order[done++] = p;
  };
  sort_by_id(siblings, positions.first(heads));
  for (const std::size_t head : positions.first(heads)) {
    if (placed[head] != 0) continue;
    place(head);
    for (auto next = successor(siblings[head].id); next && placed[*next] == 0;
         next = successor(siblings[*next].id)) {
      place(*next);
    }
  }
  if (done == n) return;
  std::size_t rest = 0;
  for (std::size_t p = 0; p < n; ++p) {
    if (placed[p] == 0) positions[rest++] = p;
  }
  sort_by_id(siblings, positions.first(rest));
  for (const std::size_t p : positions.first(rest)) place(p);
}

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// Whether the key has a "-" before an ASCII lower-case letter, which camelCasing folds. Keys are
// short: a plain loop beats a search call.
bool has_fold(std::string_view key) {
  for (std::size_t i = 1; i < key.size(); ++i) {
    if (key[i - 1] == '-' && is_lower(key[i])) return true;
  }
  return false;
}

// The camelCase form of the key: the key itself when nothing folds (most keys), else written
// into `scratch`, which one object's keys share so that a key costs no allocation of its own.
std::string_view camel_view(std::string_view key, std::string& scratch) {
  if (!has_fold(key)) return key;
  // Byte by byte is character by character here: in UTF-8 no byte of a multi-byte character
  // is "-" or an ASCII letter.
  scratch.resize(key.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '-' && i + 1 < key.size() && is_lower(key[i + 1])) {
      scratch[n++] = static_cast<char>(key[++i] - 'a' + 'A');
    } else {
      scratch[n++] = key[i];
    }
  }
  return std::string_view(scratch).substr(0, n);
}

// The members of a row whose object has its keys camelCased too, and those whose list has its
// texts camelCased.
constexpr std::string_view kCamelizedObjects[] = {"properties", "propertiesTextValues"};
constexpr std::string_view kCamelizedLists[] = {"propertiesOrder"};
static_assert(kCamelizedObjects[0].size() == kCamelizedLengths[0] &&
              kCamelizedLists[0].size() == kCamelizedLengths[1] &&
              kCamelizedObjects[1].size() == kCamelizedLengths[2]);

}  // namespace

std::string camelize(std::string_view key) {
  std::string scratch;
  return std::string(camel_view(key, scratch));
}

std::string_view camelize(std::string_view key, std::string& scratch) {
  return camel_view(key, scratch);
}

json::object camelize_keys(json::object source, std::size_t room) {
  // Most objects, and every row read camelized, have no key to fold: kept, not copied.
  if (std::none_of(source.begin(), source.end(),
                   [](const auto& member) { return has_fold(member.key()); })) {
    source.reserve(source.size() + room);
    return source;
  }
  json::object out(source.storage());
  out.reserve(source.size() + room);
  std::string scratch;
  for (auto& member : source) {
    out.insert_or_assign(camel_view(member.key(), scratch), std::move(member.value()));
  }
  return out;
}

namespace {

void camelize_member(std::string_view key, json::value& v) {
  const auto named = [](std::span<const std::string_view> names, std::string_view key) {
    return std::find(names.begin(), names.end(), key) != names.end();
  };
  if (v.is_object() && named(kCamelizedObjects, key)) {
    v = camelize_keys(std::move(v.get_object()));
  } else if (v.is_array() && named(kCamelizedLists, key)) {
    std::string scratch;
    for (json::value& item : v.get_array()) {
      if (item.is_string() && has_fold(item.get_string())) {
        item = camel_view(item.get_string(), scratch);
      }
    }
  }
}

// What camelize_block does within a row whose own keys are camelCased and distinct: one pass
// finds each member named.
void camelize_within(json::object& row) {
  for (auto& member : row) camelize_member(member.key(), member.value());
}

}  // namespace

json::object camelize_block(json::object row, std::size_t room) {
  json::object out = camelize_keys(std::move(row), room);
  camelize_within(out);
  return out;
}

bool cut_at_max_level(json::value& block, std::int64_t level) {
  bool cut = false;
  std::vector<std::pair<json::value*, std::int64_t>> pending{{&block, level}};
  while (!pending.empty()) {
    const auto [node, node_level] = pending.back();
    pending.pop_back();
    json::object* object = node->if_object();
    json::array* children = object ? block_budget::children_of(*object) : nullptr;
    if (!children || children->empty()) continue;
    if (node_level >= kMaxLevel) {
      // Freeing what lies below descends it, but no deeper than the parser let it nest.
      children->clear();
      (*object)["childrenTruncated"] = true;
      cut = true;
      continue;
    }
    for (json::value& child : *children) pending.emplace_back(&child, node_level + 1);
  }
  return cut;
}

void cut_at_max_level(std::span<json::value> roots) {
  for (json::value& root : roots) cut_at_max_level(root);
}

std::vector<PageRoots> build_block_trees_ordered(
    std::vector<json::object> rows, std::span<const std::int64_t> page_order, RowKeys keys,
    const std::function<void(json::object&)>& each_row) {
  Forest forest;
  if (!rows.empty()) forest.storage = rows.front().storage();
  forest.links.reserve(rows.size());
  forest.slots.reserve(rows.size());
  for (json::object& row : rows) {
    const auto [links, node_members] = read_row(row, keys);
    forest.links.push_back(links);
    // Each row becomes its node in its place: the rows are the nodes.
    json::object& node = row;
    // Room for the members every node is given: an object grown past its size is copied (and
    // past its small size gets a hash index built), which the rows would pay for one by one.
    if (keys == RowKeys::AsGiven) {
      node = camelize_block(std::move(node), std::size(kNodeMembers) - node_members);
    }
    // A row read camelized has "children" in its place already, and an attached node is given
    // its own: only its value would be set, for nothing.
    if (keys == RowKeys::AsGiven || member_from_end(node, "children") == nullptr) {
      set_member(node, "children", json::array());
    }
    if (each_row) each_row(node);
    // A row read camelized ends in both; looking for "level" in another, which seldom has it,
    // would go through all its members for nothing.
    forest.slots.push_back(
        keys == RowKeys::Camelized
            ? Forest::Slots{member_from_end(node, "level"), member_from_end(node, "children")}
            : Forest::Slots{});
  }
  forest.nodes = std::move(rows);

  // The page keys in output order, each found through a table, and the page of each root.
  std::vector<std::int64_t> pages;
  id_places::IdPlaces page_places;
  page_places.reset(page_order.size() + forest.links.size());
  const auto page_at = [&](std::size_t place) { return pages[place]; };
  const auto page_of = [&](std::int64_t page_key) {
    std::size_t& slot = page_places.slot(page_key, page_at);
    if (slot == 0) {
      pages.push_back(page_key);
      slot = pages.size();
    }
    return slot - 1;
  };
  for (const std::int64_t page_key : page_order) page_of(page_key);
  std::vector<std::size_t> page_of_row(forest.links.size(), kNoGroup);
  forest.place([&](std::size_t k) {
    const RowLinks& links = forest.links[k];
    // A top-level block's parent is its page, so a row without "page" goes under its parent.
    const std::optional<std::int64_t> page_key = links.page ? links.page : links.parent;
    if (page_key) page_of_row[k] = page_of(*page_key);
  });
  Grouped roots(page_of_row, pages.size());

  std::vector<PageRoots> out;
  out.reserve(pages.size());
  for (std::size_t page = 0; page < pages.size(); ++page) {
    out.push_back({pages[page], forest.attach_children(roots.of(page), 1)});
  }
  return out;
}

}  // namespace quillmap::block_tree
