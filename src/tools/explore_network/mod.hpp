// logseq_explore_network: the links around a page, or the shortest path between two pages.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::explore_network {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::explore_network
