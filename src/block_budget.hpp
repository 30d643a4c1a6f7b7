// Windows of block trees measured in blocks: counting the blocks of a tree, taking blocks
// depth-first until a budget is spent, and cutting the window that starts at a depth-first
// index, each cut-off block still saying where it sits. Pure: the input is never changed, and
// what is taken of it is copied into the memory named (the default unless one is), whatever
// storage the input lives in; only take_slice moves blocks out of a tree given up.
//
// A block tree is a JSON array of blocks in document order; a block's children are the array
// under its "children" member. Any other value is a block without children.
#pragma once

#include <cstdint>
#include <span>

#include "json.hpp"

namespace quillmap::block_budget {

/// A block's children: the array under its "children" member; null when it has none or when the
/// value is no object. Looked for from the block's last member back, where Logseq's answers and
/// every tree built here give it, so that the walks over a tree do not compare every other key of
/// each block first.
const json::array* children_of(const json::value& block);
const json::array* children_of(const json::object& block);
json::array* children_of(json::object& block);

/// The number of blocks in the list and all their descendants.
std::uint64_t count_blocks(const json::array& blocks);
/// The block and its descendants, counted.
std::uint64_t count_block(const json::value& block);

/// Copies of the first blocks of the list in depth-first order, as many as `budget` allows;
/// the budget is spent by the call. A copy whose children were not all taken has them replaced
/// in place by those taken and gets "childrenTruncated": true.
json::array take_blocks(const json::array& blocks, std::uint64_t& budget,
                        json::storage_ptr storage = {});

/// The window of `count` blocks starting at depth-first index `start`: the block at `start`,
/// then its following siblings, then those of its parent, and so on up to the top level, each
/// with its descendants as far as the count reaches (as take_blocks gives them). An entry whose
/// parents lie outside the window carries "ancestors", outermost first, each with the
/// ancestor's "uuid" (when it is a string) and the "snippet" of its "content".
json::array slice_blocks(const json::array& blocks, std::uint64_t start, std::uint64_t count,
                         json::storage_ptr storage = {});

/// slice_blocks for a tree that no one reads after: the window's blocks are moved out of it
/// rather than copied where they live in `storage`'s memory, and left null there (a block only
/// some of whose descendants are taken is rebuilt, its own members moved).
json::array take_slice(json::array& blocks, std::uint64_t start, std::uint64_t count,
                       json::storage_ptr storage = {});

/// The block as a window writes it with its own children left out: a non-empty "children"
/// emptied (and "childrenTruncated": true when `children_cut`), and "ancestors" when the list
/// is not empty. A window is these shells with the children taken put back into them, which
/// lets a page be measured block by block.
json::value shell_of(const json::value& block, std::span<const json::object* const> ancestors,
                     bool children_cut);

}  // namespace quillmap::block_budget
