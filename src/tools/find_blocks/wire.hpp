// The answers a block search reads: the rows of its search query, each a pulled block, and the
// rows of the query for the pages of a result page's hits.
#pragma once

#include <optional>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::find_blocks::wire {

using quillmap::wire::ShapeError;

/// The hits of the search answer, in answer order, each the block object as Logseq gave it;
/// none when Logseq gave no answer (null). Null cells are skipped; with `has_text` a block
/// without a text "content" is too, since the text was matched against its content. Every
/// kept hit is an object whose "id" is a whole number.
Result<std::optional<std::vector<json::value>>, ShapeError> hits(json::value answer, bool has_text);

/// The pulled pages of the context query, in answer order; none for a null answer.
Result<std::optional<std::vector<json::value>>, ShapeError> page_rows(json::value answer);

}  // namespace quillmap::tools::find_blocks::wire
