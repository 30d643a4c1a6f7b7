// The page tool's names for the shared page read (page_fetch): the page with its blocks, the
// getPage record and its answer's reader, the note on how a name was resolved, and the warning
// of a missing block tree.
#pragma once

#include "page_fetch.hpp"

namespace quillmap::tools::get_page {

using page_fetch::blocks_unavailable;
using page_fetch::fetch_full_page;
using page_fetch::fetch_page;
using page_fetch::FullPage;
using page_fetch::resolved_from;

namespace wire {
using page_fetch::wire::kGetPage;
using page_fetch::wire::page;
}  // namespace wire

}  // namespace quillmap::tools::get_page
