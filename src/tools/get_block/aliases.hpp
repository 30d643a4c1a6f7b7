// The argument name that logseq_get_block also takes for its block's uuid.
#pragma once

#include <string_view>

#include "params.hpp"

namespace quillmap::tools::get_block {

inline constexpr std::string_view kUuidAliasNames[] = {"block_uuid"};

/// "block_uuid" for "uuid".
inline constexpr params::ParamAlias UUID_ALIASES[] = {{"uuid", kUuidAliasNames}};

}  // namespace quillmap::tools::get_block
