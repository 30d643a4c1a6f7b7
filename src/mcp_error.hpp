// The JSON-RPC error records the request handler answers with when a prompt, a resource or a
// page read through a resource fails.
#pragma once

#include <cstdint>
#include <string_view>

#include "mcp/types.hpp"

namespace quillmap::mcp_error {

/// An error record with the code and the message and no data.
mcp::ErrorData mcp_error(std::int32_t code, std::string_view message);

/// Code -32002 with the data {"uri": <uri>}: a resource or page that does not exist.
mcp::ErrorData resource_not_found(std::string_view message, std::string_view uri);

}  // namespace quillmap::mcp_error
