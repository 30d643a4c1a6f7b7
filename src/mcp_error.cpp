/*
 * Builds error records through one shared function that copies the message; the not-found case
 * then attaches its uri as data.
 */
#include "mcp_error.hpp"

#include <string>

#include "mcp/jsonrpc.hpp"

namespace quillmap::mcp_error {

mcp::ErrorData mcp_error(std::int32_t code, std::string_view message) {
  return mcp::jsonrpc::error(code, std::string(message));
}

mcp::ErrorData resource_not_found(std::string_view message, std::string_view uri) {
  mcp::ErrorData error = mcp_error(-32002, message);
  error.data = json::value(json::object{{"uri", uri}});
  return error;
}

}  // namespace quillmap::mcp_error
