#include "tools/get_current/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::get_current {

json::object Args::root_schema() {
  return tool::args_root_schema("The tool takes no arguments, and whatever is sent is ignored.",
                                json::object());
}

}  // namespace quillmap::tools::get_current
