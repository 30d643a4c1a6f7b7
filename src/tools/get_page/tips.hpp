// The tips under a page read: how to get its blocks (unless they are there already) and what
// links to it, each a call the assistant can make as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"

namespace quillmap::tools::get_page::tips {

/// At most two tips for the page in `result`, titled by its "originalName", else by the page
/// argument as given; none when both are blank. `full` leaves out the tip to read the blocks.
std::vector<std::string> page_tips(const json::object& result, std::string_view page, bool full);

}  // namespace quillmap::tools::get_page::tips
