#include "block_budget.hpp"

#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "snippet.hpp"

namespace quillmap::block_budget {
namespace {

// Recursion over "children" below is safe: every block tree is cut at block_tree::kMaxLevel when
// it is read or built.

// The window's pieces are copied out of a tree that is read on, and moved out of one that no one
// reads after (`Value` not const); a value of other memory than the window's is copied either way.
// A copy is made in the memory named, the program's own by default: copying a value without
// naming the memory builds it in the source's, which may be the arena of a kept tree that must
// not grow with every page cut from it.
json::value carried(const json::value& value, const json::storage_ptr& storage) {
  return json::value(value, storage);
}
json::value carried(json::value& value, const json::storage_ptr& storage) {
  return json::value(std::move(value), storage);
}

// The list under a block's "children", as const as the block.
template <class Value>
auto* children_in(Value& block) {
  using Array = std::conditional_t<std::is_const_v<Value>, const json::array, json::array>;
  return const_cast<Array*>(children_of(std::as_const(block)));
}

// The block carried into `storage` with `children` (which lives there too) in place of its own
// and, when some were left out, "childrenTruncated": true.
template <class Object>
json::object with_children(Object& block, json::array children, bool truncated,
                           const json::storage_ptr& storage = {}) {
  json::object copy(storage);
  copy.reserve(block.size() + 1);
  for (auto& member : block) {
    if (member.key() == "children") {
      copy.emplace(member.key(), std::move(children));
    } else {
      // Copied from a const block: a const value binds to the copying overload.
      copy.emplace(member.key(), std::move(member.value()));
    }
  }
  if (truncated) copy["childrenTruncated"] = true;
  return copy;
}

template <class Array>
json::array take_from(Array& blocks, std::uint64_t& budget, json::storage_ptr storage);

template <class Value>
json::value take_block(Value& block, std::uint64_t& budget, const json::storage_ptr& storage) {
  auto* children = children_in(block);
  if (!children || children->empty()) {
    --budget;
    return carried(block, storage);
  }
  // A block taken with all its descendants is carried whole, without the check for a key given
  // twice that rebuilding it member by member costs.
  if (const std::uint64_t size = count_block(block); size <= budget) {
    budget -= size;
    return carried(block, storage);
  }
  --budget;
  json::array taken = take_from(*children, budget, storage);
  const bool truncated = taken.size() < children->size();
  return with_children(block.get_object(), std::move(taken), truncated, storage);
}

template <class Array>
json::array take_from(Array& blocks, std::uint64_t& budget, json::storage_ptr storage) {
  json::array out(std::move(storage));
  for (auto& block : blocks) {
    if (budget == 0) break;
    out.push_back(take_block(block, budget, out.storage()));
  }
  return out;
}

json::object ancestor_entry(const json::object& ancestor, const json::storage_ptr& storage) {
  json::object entry(storage);
  const json::value* uuid = ancestor.if_contains("uuid");
  if (uuid && uuid->is_string()) entry["uuid"] = uuid->get_string();
  const json::value* content = ancestor.if_contains("content");
  const std::optional<std::string_view> text =
      content && content->is_string() ? std::optional<std::string_view>(content->get_string())
                                      : std::nullopt;
  entry["snippet"] = snippet::Snippet::of(text);
  return entry;
}

// The block with "ancestors" right before its "children" (or last without them); a member of
// that name the block brought along gives way to the window's own.
json::value with_ancestors(json::value block, std::span<const json::object* const> ancestors) {
  if (!block.is_object()) return block;
  const json::storage_ptr& storage = block.storage();
  json::array entries(storage);
  entries.reserve(ancestors.size());
  for (const json::object* ancestor : ancestors) {
    entries.emplace_back(ancestor_entry(*ancestor, storage));
  }
  json::object& source = block.get_object();
  json::object out(storage);
  out.reserve(source.size() + 1);
  for (auto& member : source) {
    if (member.key() == "ancestors") continue;
    if (member.key() == "children") out.emplace("ancestors", std::move(entries));
    out.emplace(member.key(), std::move(member.value()));
  }
  if (!out.contains("ancestors")) out.emplace("ancestors", std::move(entries));
  return out;
}

template <class Array>
struct Slicer {
  Slicer(std::uint64_t start, std::uint64_t count, json::storage_ptr storage)
      : start(start),
        end(count > kMax - start ? kMax : start + count),
        window(std::move(storage)) {}

  static constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t start;
  std::uint64_t end;        // one past the window's last index, saturated
  std::uint64_t index = 0;  // depth-first index of the next block walked
  std::vector<const json::object*> ancestors;
  json::array window;

  void walk(Array& blocks) {
    for (auto& block : blocks) {
      if (index >= end) return;
      const std::uint64_t size = count_block(block);
      if (start >= index + size) {
        index += size;
      } else if (index < start) {
        // The window starts below this block (so it has children): go down into them.
        ++index;
        ancestors.push_back(&block.get_object());
        walk(*children_in(block));
        ancestors.pop_back();
      } else {
        std::uint64_t budget = end - index;
        json::value taken = take_block(block, budget, window.storage());
        index = end - budget;
        window.push_back(ancestors.empty() ? std::move(taken)
                                           : with_ancestors(std::move(taken), ancestors));
      }
    }
  }
};

}  // namespace

const json::array* children_of(const json::value& block) {
  const json::object* object = block.if_object();
  return object != nullptr ? children_of(*object) : nullptr;
}

const json::array* children_of(const json::object& block) {
  // Keys are unique within an object, so the order they are looked through in finds the same.
  for (auto member = block.end(); member != block.begin();) {
    --member;
    if (member->key() == "children") return member->value().if_array();
  }
  return nullptr;
}

json::array* children_of(json::object& block) {
  return const_cast<json::array*>(children_of(std::as_const(block)));
}

std::uint64_t count_blocks(const json::array& blocks) {
  std::uint64_t n = 0;
  for (const json::value& block : blocks) n += count_block(block);
  return n;
}

std::uint64_t count_block(const json::value& block) {
  const json::array* children = children_of(block);
  return 1 + (children ? count_blocks(*children) : 0);
}

json::array take_blocks(const json::array& blocks, std::uint64_t& budget,
                        json::storage_ptr storage) {
  return take_from(blocks, budget, std::move(storage));
}

json::value shell_of(const json::value& block, std::span<const json::object* const> ancestors,
                     bool children_cut) {
  const json::array* children = children_of(block);
  json::value shell = children && !children->empty()
                          ? json::value(with_children(block.get_object(), {}, children_cut))
                          : carried(block, {});
  return ancestors.empty() ? shell : with_ancestors(std::move(shell), ancestors);
}

json::array slice_blocks(const json::array& blocks, std::uint64_t start, std::uint64_t count,
                         json::storage_ptr storage) {
  Slicer<const json::array> slicer(start, count, std::move(storage));
  slicer.walk(blocks);
  return std::move(slicer.window);
}

json::array take_slice(json::array& blocks, std::uint64_t start, std::uint64_t count,
                       json::storage_ptr storage) {
  Slicer<json::array> slicer(start, count, std::move(storage));
  slicer.walk(blocks);
  return std::move(slicer.window);
}

}  // namespace quillmap::block_budget
