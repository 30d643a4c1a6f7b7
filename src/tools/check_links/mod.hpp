// logseq_check_links: checks a [[link]] pass over a text before anything is written.
#pragma once

#include "tool.hpp"

namespace quillmap::tools::check_links {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::check_links
