/*
 * Declares an empty field table, built on the first call and shared by every later one.
 */
#include "tools/get_current/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::get_current {

const tool::ArgFields<Args>& Args::fields() {
  static const tool::ArgFields<Args> declared(
      "The tool takes no arguments, and whatever is sent is ignored.", {});
  return declared;
}

}  // namespace quillmap::tools::get_current
