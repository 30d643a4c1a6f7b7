// The arguments of logseq_get_current: there are none, and whatever a call sends is never read.
#pragma once

#include "json.hpp"

namespace quillmap::tools::get_current {

struct Args {
  /// The root schema as the generator writes it, before `tool::input_schema`: an object
  /// without properties.
  static json::object root_schema();
};

}  // namespace quillmap::tools::get_current
