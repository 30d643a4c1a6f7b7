// The MCP records the server fills in and the protocol layer writes: tool results, resource
// contents and JSON-RPC error records. They know nothing of Logseq.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"

namespace quillmap::mcp {

/// One text item of a tool result's content.
struct TextContent {
  std::string text;
};

/// The result of `tools/call`: content items and, for failures, `isError` true.
struct CallToolResult {
  std::vector<TextContent> content;
  std::optional<bool> is_error;  // absent from the JSON when unset

  /// {"content":[{"type":"text","text":...},...]} followed by "isError" when set.
  json::value to_json() const;
};

/// One text item of a `resources/read` answer. The MIME type is left out of the JSON when unset.
struct TextResourceContents {
  std::string uri;
  std::optional<std::string> mime_type;
  std::string text;

  /// {"uri":...,"mimeType":...,"text":...}, "mimeType" only when set.
  json::object to_json() const;
};

/// A JSON-RPC error record.
struct ErrorData {
  std::int32_t code = 0;
  std::string message;
  std::optional<json::value> data;

  /// {"code":...,"message":...} followed by "data" when present.
  json::value to_json() const;
};

}  // namespace quillmap::mcp
