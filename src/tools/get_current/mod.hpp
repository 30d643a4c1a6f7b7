// logseq_get_current: what the user has open in Logseq right now.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::get_current {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::get_current
