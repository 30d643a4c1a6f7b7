// logseq_find_blocks: the blocks that meet every filter given, newest first.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::find_blocks {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::find_blocks
