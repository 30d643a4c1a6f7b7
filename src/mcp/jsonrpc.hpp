// JSON-RPC 2.0 messages as MCP sends them over standard I/O, one per line: reading a line into
// the message it is (or the error answer it deserves) and writing the answers. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "json.hpp"
#include "mcp/types.hpp"

namespace quillmap::mcp::jsonrpc {

inline constexpr std::int32_t kParseError = -32700;
inline constexpr std::int32_t kInvalidRequest = -32600;
inline constexpr std::int32_t kMethodNotFound = -32601;
inline constexpr std::int32_t kInvalidParams = -32602;
inline constexpr std::int32_t kInternalError = -32603;

/// Nesting deeper than this is refused as a parse error: every reader after the parse walks
/// values recursively, and no MCP message comes near it.
inline constexpr std::size_t kMaxDepth = 256;

struct Request {
  json::value id;  // a string or a number
  std::string method;
  json::value params;  // null when absent
};

struct Notification {
  std::string method;
  json::value params;
};

/// An answer from the client (to a request of ours; the server sends none): ignored.
struct ClientAnswer {};

/// A message that is not a valid request: answered with `error` under `id` (null when the
/// message's own id could not be read).
struct Invalid {
  json::value id;
  ErrorData error;
};

using Message = std::variant<Request, Notification, ClientAnswer, Invalid>;

/// What one line holds: a parse error, one message, or a batch (a non-empty array of messages).
struct ParseFailure {
  ErrorData error;
};
using Line = std::variant<ParseFailure, Message, std::vector<Message>>;

/// Reads one line of input.
Line read_line(std::string_view line);

/// Classifies one parsed JSON value.
Message classify(const json::value& v);

/// The answer objects, and their lines (compact JSON, no line feed).
json::value result_object(const json::value& id, json::value result);
json::value error_object(const json::value& id, const ErrorData& error);
std::string line_of(const json::value& answer);

/// An error record with no data.
ErrorData error(std::int32_t code, std::string message);

}  // namespace quillmap::mcp::jsonrpc
