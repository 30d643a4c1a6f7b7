// The one Datalog question of the network tool: for a list of pages, which pages are linked to
// or from them, by how many blocks, and on request how many pages each of those links to and
// which block best shows the link. Asked once per depth of a walk and once per hop of a path.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "edn.hpp"

namespace quillmap::tools::explore_network::queries {

/// The linked pages of the given pages (not empty). The ids are written into the text, which is
/// safe since they are numbers; the input list is empty.
edn::Query connected_pages(std::span<const std::uint64_t> ids, bool degree_rows, bool snippet_key);

/// The same for (source page, group page) pairs (not empty): every row is reported against the
/// group page, so the pages of an alias group answer as one page.
edn::Query connected_pages_grouped(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs,
                                   bool degree_rows, bool snippet_key);

}  // namespace quillmap::tools::explore_network::queries
