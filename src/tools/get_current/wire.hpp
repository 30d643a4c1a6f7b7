// The readers of the editor answers logseq_get_current asks for: the open page (a page record,
// or the block Logseq gives in place of a page when one is zoomed into) and the block being
// edited, each checked against its shape and kept whole as Logseq sent it.
#pragma once

#include <optional>
#include <string_view>

#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::get_current::wire {

inline constexpr std::string_view kGetCurrentPage = "logseq.Editor.getCurrentPage";
inline constexpr std::string_view kGetCurrentBlock = "logseq.Editor.getCurrentBlock";
inline constexpr std::string_view kGetSelectedBlocks = "logseq.Editor.getSelectedBlocks";

/// Nothing for null; an object with "name" once it passes as an editor page, any other object
/// once it passes as a block; anything else is the shape error of an expected object.
Result<std::optional<json::value>, quillmap::wire::ShapeError> current_page(json::value answer);

/// Nothing for null; else the answer once it passes as a block.
Result<std::optional<json::value>, quillmap::wire::ShapeError> current_block(json::value answer);

}  // namespace quillmap::tools::get_current::wire
