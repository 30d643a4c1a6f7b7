/*
 * Declares an empty field list, built on the first call and shared by reference afterwards.
 */
#include "tools/get_graph/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::get_graph {

const tool::ArgFields<Args>& Args::fields() {
  static const tool::ArgFields<Args> declared(
      "The tool takes no arguments, and whatever is sent is ignored.", {});
  return declared;
}

}  // namespace quillmap::tools::get_graph
