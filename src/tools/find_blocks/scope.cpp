/*
 * Refuses a blank page name, quoting the value as JSON text so that an empty or all-space name can
 * be seen in the error.
 */
#include "tools/find_blocks/scope.hpp"

#include <string>

namespace quillmap::tools::find_blocks::scope {

errors::ToolError blank_page(std::string_view parameter, std::string_view value,
                             std::string_view example) {
  return errors::ToolError::InvalidParameter{
      std::string(parameter), json::quote(value),
      "a page name, alias or ISO date; a blank name is no page", std::string(example)};
}

}  // namespace quillmap::tools::find_blocks::scope
