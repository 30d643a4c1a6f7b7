// The arguments of logseq_get_block and the schema that clients see and the readers apply.
#pragma once

#include <optional>
#include <string>

#include "json.hpp"
#include "output_format.hpp"
#include "tools/get_block/aliases.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::get_block {

/// One call's arguments, in the order they are read and reported.
struct Args {
  std::optional<std::string> uuid;  // required unless cursor is given; taken as given
  bool include_children = false;
  bool resolve_refs = false;
  std::optional<output_format::OutputFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// "block_uuid" is read as "uuid".
  static constexpr auto& kAliases = UUID_ALIASES;
  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::get_block
