// The Datalog queries of the context explorer: the topic page's own blocks, found by the page's
// name, or, for a page with aliases, the blocks of every page of its group, found by their ids.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "edn.hpp"

namespace quillmap::tools::explore_context::queries {

/// Every block of the page whose lower-case name is `page_name`, each pulled whole. The name
/// travels as an input; Logseq keeps page names in lower case, so the caller lower-cases it.
edn::Query get_page_blocks(std::string page_name);

/// Every block of the pages with the given ids, each pulled whole. The list must not be empty:
/// only a group of two or more pages is read this way.
edn::Query get_blocks_on_pages(std::span<const std::uint64_t> page_ids);

}  // namespace quillmap::tools::explore_context::queries
