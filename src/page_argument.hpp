// The page-name argument that several tools take: the aliases folded onto it before their
// arguments are read, and the refusals of a call that leaves it out or gives a blank one.
#pragma once

#include <string_view>

#include "errors.hpp"
#include "params.hpp"

namespace quillmap::page_argument {

inline constexpr std::string_view kPageAliasNames[] = {"name", "page_name"};

/// "name" and "page_name" for "page".
inline constexpr params::ParamAlias PAGE_ALIASES[] = {{"page", kPageAliasNames}};

/// The error of a call with neither page nor cursor.
errors::ToolError needs_page();

/// The invalid-parameter error of a blank page name: the value shown as JSON text.
errors::ToolError blank_page(std::string_view parameter, std::string_view value,
                             std::string_view example);

}  // namespace quillmap::page_argument
