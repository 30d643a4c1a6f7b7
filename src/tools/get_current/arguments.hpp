// The arguments of logseq_get_current: there are none, and whatever a call sends is never read.
#pragma once

#include "json.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::get_current {

struct Args {
  /// No fields: the schema is an object without properties.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::get_current
