// How the timeline joins its days into entries.
#pragma once

#include <array>
#include <string_view>

#include "json.hpp"

namespace quillmap::tools::explore_timeline::days {

/// The periods entries are grouped into.
enum class GroupBy { Day, Week, Month };
inline constexpr std::array<std::string_view, 3> kGroupByWords = {"day", "week", "month"};

/// {"type":"string","enum":["day","week","month"],"description":"The periods entries are grouped
/// into."}
json::object group_by_schema();

}  // namespace quillmap::tools::explore_timeline::days
