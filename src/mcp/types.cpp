/*
 * Turns the protocol records into JSON by copying their members, so a record stays usable
 * afterwards; an unset optional leaves its key out instead of writing a null.
 */
#include "mcp/types.hpp"

namespace quillmap::mcp {

json::value CallToolResult::to_json() const {
  json::array items;
  items.reserve(content.size());
  for (const TextContent& item : content) {
    items.push_back(json::object{{"type", "text"}, {"text", item.text}});
  }
  json::object result{{"content", std::move(items)}};
  // Tests presence, not truth: an explicit false is still written out.
  if (is_error) result["isError"] = *is_error;
  return result;
}

json::object TextResourceContents::to_json() const {
  json::object record{{"uri", uri}};
  if (mime_type) record["mimeType"] = *mime_type;
  record["text"] = text;
  return record;
}

json::value ErrorData::to_json() const {
  json::object record{{"code", code}, {"message", message}};
  if (data) record["data"] = *data;
  return record;
}

}  // namespace quillmap::mcp
