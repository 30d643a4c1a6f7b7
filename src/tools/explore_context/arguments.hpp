// The arguments of logseq_explore_context and the schema that clients see and the readers apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json.hpp"
#include "output_format.hpp"
#include "page_argument.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::explore_context {

/// "name" and "page_name" for "page".
using page_argument::PAGE_ALIASES;

/// One call's arguments, in declaration order (the order of reading, of the schema's properties
/// and of the test that a cursor comes alone). The max_* members are page sizes.
struct Args {
  std::optional<std::string> page;  // required unless cursor is given
  std::uint64_t max_blocks = 50;
  std::uint64_t max_related_pages = 10;
  std::uint64_t max_references = 20;
  bool include_temporal_context = true;
  bool resolve_refs = false;
  std::optional<output_format::OutputFormat> format;  // absent: JSON
  bool compact = false;
  std::optional<std::string> cursor;

  /// "name" and "page_name" are read as "page".
  static constexpr auto& kAliases = explore_context::PAGE_ALIASES;
  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::explore_context
