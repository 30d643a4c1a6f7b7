// The `format` words of the tools that can answer in more than one form, with the schemas that
// those tools' argument schemas take over in place.
#pragma once

#include <array>
#include <string_view>

#include "json.hpp"

namespace quillmap::output_format {

/// The form of a result that is one record.
enum class OutputFormat { Json, Markdown };
inline constexpr std::array<std::string_view, 2> kOutputFormatWords = {"json", "markdown"};

/// The form of a paged list of pages.
enum class ListFormat { Json, Toon };
inline constexpr std::array<std::string_view, 2> kListFormatWords = {"json", "toon"};

/// {"type":"string","enum":["json","markdown"]}, nothing else.
json::object output_format_schema();

/// {"type":"string","enum":["json","toon"]}, nothing else.
json::object list_format_schema();

}  // namespace quillmap::output_format
