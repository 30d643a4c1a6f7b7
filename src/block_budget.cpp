#include "block_budget.hpp"

#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "snippet.hpp"

namespace quillmap::block_budget {
namespace {

// Recursion over "children" below is safe: every block tree is cut at block_tree::kMaxLevel when
// it is read or built.

const json::array* children_of(const json::value& block) {
  if (!block.is_object()) return nullptr;
  const json::value* children = block.get_object().if_contains("children");
  return children && children->is_array() ? &children->get_array() : nullptr;
}

// A copy in the default memory, whatever the block's own: a window outlives no call, while a
// copy made in the arena of a kept listing would stay there, growing it with every page read.
json::value copy_of(const json::value& block) {
  return json::value(block, json::storage_ptr());
}

// A copy of the block with `children` in place of its own and, when some were left out,
// "childrenTruncated": true.
json::object with_children(const json::object& block, json::array children, bool truncated) {
  json::object copy;
  copy.reserve(block.size() + 1);
  for (const auto& member : block) {
    if (member.key() == "children") {
      copy.emplace(member.key(), std::move(children));
    } else {
      copy.emplace(member.key(), member.value());
    }
  }
  if (truncated) copy["childrenTruncated"] = true;
  return copy;
}

json::value take_block(const json::value& block, std::uint64_t& budget) {
  --budget;
  const json::array* children = children_of(block);
  if (!children || children->empty()) return copy_of(block);
  json::array taken = take_blocks(*children, budget);
  const bool truncated = taken.size() < children->size();
  return with_children(block.get_object(), std::move(taken), truncated);
}

json::object ancestor_entry(const json::object& ancestor) {
  json::object entry;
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
  json::array entries;
  entries.reserve(ancestors.size());
  for (const json::object* ancestor : ancestors) entries.emplace_back(ancestor_entry(*ancestor));
  json::object& source = block.get_object();
  json::object out;
  out.reserve(source.size() + 1);
  for (auto& member : source) {
    if (member.key() == "ancestors") continue;
    if (member.key() == "children") out.emplace("ancestors", std::move(entries));
    out.emplace(member.key(), std::move(member.value()));
  }
  if (!out.contains("ancestors")) out.emplace("ancestors", std::move(entries));
  return out;
}

struct Slicer {
  Slicer(std::uint64_t start, std::uint64_t count)
      : start(start), end(count > kMax - start ? kMax : start + count) {}

  static constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t start;
  std::uint64_t end;        // one past the window's last index, saturated
  std::uint64_t index = 0;  // depth-first index of the next block walked
  std::vector<const json::object*> ancestors;
  json::array window;

  void walk(const json::array& blocks) {
    for (const json::value& block : blocks) {
      if (index >= end) return;
      const std::uint64_t size = count_block(block);
      if (start >= index + size) {
        index += size;
      } else if (index < start) {
        // The window starts below this block (so it has children): go down into them.
        ++index;
        ancestors.push_back(&block.get_object());
        walk(*children_of(block));
        ancestors.pop_back();
      } else {
        std::uint64_t budget = end - index;
        json::value taken = take_block(block, budget);
        index = end - budget;
        window.push_back(ancestors.empty() ? std::move(taken)
                                           : with_ancestors(std::move(taken), ancestors));
      }
    }
  }
};

}  // namespace

std::uint64_t count_blocks(const json::array& blocks) {
  std::uint64_t n = 0;
  for (const json::value& block : blocks) n += count_block(block);
  return n;
}

std::uint64_t count_block(const json::value& block) {
  const json::array* children = children_of(block);
  return 1 + (children ? count_blocks(*children) : 0);
}

json::array take_blocks(const json::array& blocks, std::uint64_t& budget) {
  json::array out;
  for (const json::value& block : blocks) {
    if (budget == 0) break;
    out.push_back(take_block(block, budget));
  }
  return out;
}

json::value shell_of(const json::value& block, std::span<const json::object* const> ancestors,
                     bool children_cut) {
  const json::array* children = children_of(block);
  json::value shell = children && !children->empty()
                          ? json::value(with_children(block.get_object(), {}, children_cut))
                          : copy_of(block);
  return ancestors.empty() ? shell : with_ancestors(std::move(shell), ancestors);
}

json::array slice_blocks(const json::array& blocks, std::uint64_t start, std::uint64_t count) {
  Slicer slicer(start, count);
  slicer.walk(blocks);
  return std::move(slicer.window);
}

}  // namespace quillmap::block_budget
