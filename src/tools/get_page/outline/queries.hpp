// The one Datalog query of the outline: a page's top-level blocks and the direct children of
// each, which are only counted.
#pragma once

#include <cstdint>

#include "edn.hpp"

namespace quillmap::tools::get_page::outline::queries {

/// One pulled block per row (:db/id, :block/uuid, :block/content, :block/left, :block/parent):
/// the blocks whose parent is the page `page_id` and on it, and the blocks whose parent is one
/// of those. No inputs: the id is grounded in the text.
edn::Query page_outline_blocks(std::uint64_t page_id);

}  // namespace quillmap::tools::get_page::outline::queries
