// logseq_explore_timeline: a page's or a period's blocks laid out by day, week or month.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::explore_timeline {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::explore_timeline
