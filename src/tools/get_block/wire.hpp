// The reader of logseq.Editor.getBlock's answer as logseq_get_block keeps it: the block checked
// against the block shape, then kept whole as Logseq sent it.
#pragma once

#include <optional>
#include <string_view>

#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::get_block::wire {

/// The method whose answer `block` reads.
inline constexpr std::string_view kGetBlock = "logseq.Editor.getBlock";

/// Nothing for null; the answer itself once it passes as a block; else the shape error.
Result<std::optional<json::value>, quillmap::wire::ShapeError> block(json::value answer);

}  // namespace quillmap::tools::get_block::wire
