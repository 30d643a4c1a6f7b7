// The arguments of logseq_get_block and the schema that clients see and the readers apply.
#pragma once

#include <optional>
#include <string>

#include "json.hpp"
#include "output_format.hpp"

namespace quillmap::tools::get_block {

/// One call's arguments, in the order they are read and reported.
struct Args {
  std::optional<std::string> uuid;  // required unless cursor is given; taken as given
  bool include_children = false;
  bool resolve_refs = false;
  std::optional<output_format::OutputFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// The argument type's root schema (`tool::args_root_schema`), before `tool::input_schema`.
  static json::object root_schema();
};

}  // namespace quillmap::tools::get_block
