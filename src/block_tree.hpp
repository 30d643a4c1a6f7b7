// Flat block rows (each pointing at its parent, page and left sibling, keys in Logseq's
// kebab-case attribute form) turned into nested, ordered block trees grouped by page, with keys
// camelCased so the trees read like the editor API's answers. Pure: values in, values out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json.hpp"

namespace quillmap::block_tree {

/// What orders one sibling among the others: its block id and, when it has one, the id its
/// left link points at (the previous sibling, or the parent for a first child).
struct SiblingLinks {
  std::int64_t id = 0;
  std::optional<std::int64_t> left;
};

/// The display order of one parent's siblings, as positions into the list. Heads (no left id,
/// or one naming no sibling) come in ascending id (stable), each followed by its chain: the
/// first sibling in list order that names the block just placed. Siblings no chain reaches
/// (a second claimant of one left id, a loop without a head) follow in ascending id. Each
/// position occurs exactly once.
std::vector<std::size_t> sibling_order(std::span<const SiblingLinks> siblings);

/// Whether sibling_order keeps the siblings as listed because each names the one before it
/// and the first none of them, their ids all distinct: as most are listed.
bool listed_in_order(std::span<const SiblingLinks> siblings);

/// The most siblings ordered in place: their links held without an allocation and looked through
/// rather than hashed.
inline constexpr std::size_t kFewSiblings = 16;

/// Room for `n` items: the front of `few` when they fit in it, else `many`, resized to `n`.
template <class T, std::size_t N>
std::span<T> room_for(std::size_t n, std::array<T, N>& few, std::vector<T>& many) {
  if (n <= N) return std::span(few).first(n);
  many.resize(n);
  return many;
}

/// The siblings in display order (see sibling_order); `links_of(const T&)` gives a sibling's
/// SiblingLinks. Lists of 0 or 1, and lists in order, come back unchanged.
template <class T, class LinksOf>
std::vector<T> order_siblings(std::vector<T> siblings, LinksOf links_of) {
  if (siblings.size() <= 1) return siblings;
  // Most parents have a few children, listed in order: their links cost no allocation.
  std::array<SiblingLinks, kFewSiblings> few;
  std::vector<SiblingLinks> many;
  const std::span<SiblingLinks> links = room_for(siblings.size(), few, many);
  for (std::size_t i = 0; i < siblings.size(); ++i) links[i] = links_of(siblings[i]);
  if (listed_in_order(links)) return siblings;
  std::vector<T> ordered;
  ordered.reserve(siblings.size());
  for (const std::size_t position : sibling_order(links)) {
    ordered.push_back(std::move(siblings[position]));
  }
  return ordered;
}

/// The camelCase form of a key: a "-" before an ASCII lower-case letter is dropped and the
/// letter upper-cased ("original-name" gives "originalName"); everything else is kept.
std::string camelize(std::string_view key);
/// The same, as the key itself when nothing in it changes (most keys), else written into
/// `scratch`, which the keys of one object may share.
std::string_view camelize(std::string_view key, std::string& scratch);

/// The members every node of a built tree is given ("childrenTruncated" aside, which few get).
inline constexpr std::string_view kNodeMembers[] = {"children", "level"};

/// The object with every key camelCased, members in their order; values are not descended
/// into. When two keys camelize alike, the later value replaces the earlier in its place. It has
/// room for `room` more members without growing, and lives in the source's storage.
json::object camelize_keys(json::object source, std::size_t room = 0);

/// camelize_keys of a block row, and also of the objects under "properties" and
/// "propertiesTextValues" and of the strings in the array under "propertiesOrder".
json::object camelize_block(json::object row, std::size_t room = 0);

/// The deepest level a built tree reaches. Far beyond any outline a person writes, and shallow
/// enough that rendering, writing and freeing the tree, which all descend it on the call stack,
/// stay well within the stack.
inline constexpr std::int64_t kMaxLevel = 1000;

/// Cuts a nested block tree (each block's "children" a list of blocks, as the editor API answers
/// them) as built trees are cut: a block at level kMaxLevel keeps an empty "children" and gets
/// "childrenTruncated": true when it had any. `level` is the block's own level. Walks without
/// recursion, so a tree of any depth the parser takes can be cut. Whether it cut any block.
bool cut_at_max_level(json::value& block, std::int64_t level = 1);
/// cut_at_max_level of each root of a tree, at level 1.
void cut_at_max_level(std::span<json::value> roots);

/// How the rows' own keys come to be built into trees: as Logseq gives them, or camelCased as
/// they were read, as camelize_keys gives a row back, with the kNodeMembers then null (added when
/// the row lacks them): the building then takes the row's own keys as they are, camelizing only
/// within it, and sets those members without growing the row.
enum class RowKeys { AsGiven, Camelized };

/// The root blocks of one page (or of one parent standing in for it), as tree nodes: the
/// camelCased row with "children" (its child nodes in display order) and "level" (1 for a
/// root).
struct PageRoots {
  std::int64_t page_key = 0;
  json::array roots;
};

/// The rows as block trees grouped by page: one entry for every distinct key of `page_order`,
/// in that order (with no roots when no row is on it), then one for each further page met
/// among the rows, in order of first appearance. A row goes under its parent when that is
/// another row; otherwise it is a root of its "page" (or, without one, of its parent's id).
/// Rows with neither, and rows whose parents loop, are left out. A block at level kMaxLevel
/// keeps no children: they and everything below them are left out, and the block gets
/// "childrenTruncated": true. The trees are built in the storage of the first row.
/// `each_row`, when given, is called with every row, in order, once it is camelCased and before
/// it is placed: work a caller does on each row costs less there, while the row is at hand, than
/// in a pass of its own. It must leave the row's "id", "left", "parent", "page" and "children".
std::vector<PageRoots> build_block_trees_ordered(
    std::vector<json::object> rows, std::span<const std::int64_t> page_order,
    RowKeys keys = RowKeys::AsGiven, const std::function<void(json::object&)>& each_row = {});

}  // namespace quillmap::block_tree
