#include "mcp_error.hpp"

#include <string>

namespace quillmap::mcp_error {

mcp::ErrorData mcp_error(std::int32_t code, std::string_view message) {
  return mcp::ErrorData{code, std::string(message), std::nullopt};
}

mcp::ErrorData resource_not_found(std::string_view message, std::string_view uri) {
  return mcp::ErrorData{-32002, std::string(message), json::value(json::object{{"uri", uri}})};
}

}  // namespace quillmap::mcp_error
