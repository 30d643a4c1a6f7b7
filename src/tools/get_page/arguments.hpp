// The arguments of logseq_get_page and the schema that clients see and the readers apply.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"

namespace quillmap::tools::get_page {

/// How much of the page comes back: the page alone (the default), with its nested blocks, or
/// its top-level blocks in brief.
enum class Detail { Page, Full, Outline };
inline constexpr std::array<std::string_view, 3> kDetailWords = {"page", "full", "outline"};

/// The form of the result: JSON (the default), Markdown (page or full) or TOON (outline).
enum class PageFormat { Json, Markdown, Toon };
inline constexpr std::array<std::string_view, 3> kPageFormatWords = {"json", "markdown", "toon"};

/// One call's arguments, in the order they are read and reported.
struct Args {
  std::optional<std::string> page;  // required unless cursor is given
  std::optional<Detail> detail;     // absent: page
  bool resolve_refs = false;
  std::optional<PageFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// The argument type's root schema (`tool::args_root_schema`), before `tool::input_schema`.
  static json::object root_schema();
};

}  // namespace quillmap::tools::get_page
