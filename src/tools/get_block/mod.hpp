// logseq_get_block: one block by UUID, alone or with its children.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::get_block {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::get_block
