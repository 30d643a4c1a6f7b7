// The text of one result content of logseq_get_page in the form the call asked for.
#pragma once

#include <string>

#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"

namespace quillmap::tools::get_page {

/// The written forms of a JSON result value.
enum class ResultForm { Json, Toon };

/// The value as compact JSON, or as TOON; a value TOON cannot write is the call's error.
Result<std::string, errors::ToolError> result_text(const json::value& value, ResultForm form);

}  // namespace quillmap::tools::get_page
