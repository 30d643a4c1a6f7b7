// The argument names that logseq_get_page, logseq_explore_context and logseq_explore_network
// also take for their page.
#pragma once

#include <string_view>

#include "params.hpp"

namespace quillmap::tools::explore_context {

inline constexpr std::string_view kPageAliasNames[] = {"name", "page_name"};

/// "name" and "page_name" for "page".
inline constexpr params::ParamAlias PAGE_ALIASES[] = {{"page", kPageAliasNames}};

}  // namespace quillmap::tools::explore_context
