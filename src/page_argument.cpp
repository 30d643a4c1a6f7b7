/*
 * Builds the refusals as InvalidParameter errors: an absent page is reported by the fixed word
 * "missing", a blank one by its value in JSON quotes, which keeps an empty or all-space name
 * visible.
 */
#include "page_argument.hpp"

#include <string>

#include "json.hpp"

namespace quillmap::page_argument {

errors::ToolError needs_page() {
  return errors::ToolError::InvalidParameter{
      "page", "missing", "a string (required unless cursor is given)", "page: \"...\""};
}

errors::ToolError blank_page(std::string_view parameter, std::string_view value,
                             std::string_view example) {
  return errors::ToolError::InvalidParameter{
      std::string(parameter), json::quote(value),
      "a page name, alias or ISO date; a blank name is no page", std::string(example)};
}

}  // namespace quillmap::page_argument
