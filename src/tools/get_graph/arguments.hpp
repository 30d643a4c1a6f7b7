// The arguments of logseq_get_graph: there are none, and whatever a call sends is never read.
#pragma once

#include "json.hpp"

namespace quillmap::tools::get_graph {

struct Args {
  /// The argument type's root schema (`tool::args_root_schema`), before `tool::input_schema`: an
  /// object without properties.
  static json::object root_schema();
};

}  // namespace quillmap::tools::get_graph
