// The ten tools of the server, as `tools/list` shows them.
#pragma once

#include <vector>

#include "tool_schema.hpp"

namespace quillmap::tools {

/// The ten tool records in alphabetical order of name, each made anew by its definition.
std::vector<tool::Tool> list();

}  // namespace quillmap::tools
