// logseq_find_pages: lists non-journal pages by name, exact names or a page property.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::find_pages {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::find_pages
