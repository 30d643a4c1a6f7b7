// The arguments of logseq_check_links and the schema that clients see and the readers apply.
#pragma once

#include <string>

#include "json.hpp"

namespace quillmap::tools::check_links {

/// One call's arguments: a text before a link pass and after it, both required.
struct Args {
  std::string before;
  std::string after;

  /// The root schema as the generator writes it, before `tool::input_schema`.
  static json::object root_schema();
};

}  // namespace quillmap::tools::check_links
