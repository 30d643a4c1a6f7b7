// The end of every tool call: a bad argument turned into the "Invalid parameter" error against
// the tool's input schema, and a tool's outcome turned into the result that goes to the client.
#pragma once

#include <string_view>

#include "args.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "mcp/types.hpp"
#include "result.hpp"

namespace quillmap::tool {

/// What a tool's operation gives back: its result, or the error that ends the call.
using Outcome = Result<mcp::CallToolResult, errors::ToolError>;

/// The `InvalidParameter` error of an argument error. A required property that comes before
/// the bad one in the schema and that the call leaves out is reported first, as missing.
errors::ToolError invalid_parameter(const args::ArgError& error, const json::object& schema,
                                    const json::object* arguments);

/// A failure: one text item {"error":<message>}, with `isError` true.
mcp::CallToolResult error_result(std::string_view message);

/// A result unchanged; an ambiguous page name as the ordinary result that lists the candidates;
/// any other error as `error_result` of its text.
mcp::CallToolResult into_result(Outcome outcome);

}  // namespace quillmap::tool
