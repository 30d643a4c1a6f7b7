// logseq_get_graph: which Logseq graph the server is attached to.
#pragma once

#include "tool_schema.hpp"

namespace quillmap::tools::get_graph {

/// The tool's entry in `tools/list`.
tool::Tool definition();

}  // namespace quillmap::tools::get_graph
