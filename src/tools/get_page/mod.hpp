// logseq_get_page: one page by name, alone, with its blocks, or as an outline.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::get_page {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::get_page
