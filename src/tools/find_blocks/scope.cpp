#include "tools/find_blocks/scope.hpp"

#include <boost/json/serialize.hpp>

namespace quillmap::tools::find_blocks::scope {

errors::ToolError blank_page(std::string_view parameter, const json::value& given,
                             std::string_view example) {
  return errors::ToolError::InvalidParameter{
      std::string(parameter), boost::json::serialize(given),
      "a page name, alias or ISO date; a blank name is no page", std::string(example)};
}

}  // namespace quillmap::tools::find_blocks::scope
