// The reader of logseq.Editor.getPage's answer as logseq_get_page (and the timeline) keep it:
// the page checked against the editor-page shape, then kept whole as Logseq sent it.
#pragma once

#include <optional>
#include <string_view>

#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::get_page::wire {

/// The method whose answer `page` reads.
inline constexpr std::string_view kGetPage = "logseq.Editor.getPage";

/// Nothing for null; the answer itself once it passes as an editor page; else the shape error.
Result<std::optional<json::object>, quillmap::wire::ShapeError> page(json::value answer);

}  // namespace quillmap::tools::get_page::wire
