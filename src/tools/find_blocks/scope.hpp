// The page scope of a search: the refusal of a page name that is blank, shared by every tool
// that takes one page to search or follow.
#pragma once

#include <string_view>

#include "errors.hpp"
#include "json.hpp"

namespace quillmap::tools::find_blocks::scope {

/// The invalid-parameter error of a blank page name: the value shown as JSON text.
errors::ToolError blank_page(std::string_view parameter, std::string_view value,
                             std::string_view example);

}  // namespace quillmap::tools::find_blocks::scope
