// The arguments of logseq_get_graph: there are none, and whatever a call sends is never read.
#pragma once

#include "json.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::get_graph {

struct Args {
  /// No fields: the schema is an object without properties.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::get_graph
