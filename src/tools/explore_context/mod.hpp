// logseq_explore_context: a topic page with its blocks, what links to it and related pages.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::explore_context {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::explore_context
