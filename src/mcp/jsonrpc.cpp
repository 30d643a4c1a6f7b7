/*
 * Sorts a line of JSON text into messages and builds the objects that answer them. read_line
 * parses the line and passes the value, or each entry of a batch, to classify, which checks the
 * members in a fixed order and stops at the first that is wrong. Bad input comes back as a value
 * with its error record ready to send. No state is kept between calls.
 */
#include "mcp/jsonrpc.hpp"

namespace quillmap::mcp::jsonrpc {
namespace {

// Null is refused too, so a call with "id": null is invalid and not a notification.
bool valid_id(const json::value& id) {
  return id.is_string() || id.is_number();
}

}  // namespace

ErrorData error(std::int32_t code, std::string message) {
  return ErrorData{code, std::move(message), std::nullopt};
}

Message classify(const json::value& v) {
  const json::object* obj = v.if_object();
  if (!obj) return Invalid{nullptr, error(kInvalidRequest, "Invalid Request: not an object")};
  const json::value* id = obj->if_contains("id");
  // The id is echoed in the error answer only when it is one a request may carry.
  json::value answer_id = id && valid_id(*id) ? *id : json::value(nullptr);
  const auto invalid = [&](std::string why) {
    return Invalid{answer_id, error(kInvalidRequest, "Invalid Request: " + why)};
  };

  const json::value* version = obj->if_contains("jsonrpc");
  if (!version || !version->is_string() || version->get_string() != "2.0") {
    return invalid("\"jsonrpc\" must be \"2.0\"");
  }
  const json::value* method = obj->if_contains("method");
  if (!method) {
    // Tested before the type of the id, so an answer from the client is ignored even when its id
    // is null.
    if (id && (obj->contains("result") || obj->contains("error"))) return ClientAnswer{};
    return invalid("no \"method\"");
  }
  if (!method->is_string()) return invalid("\"method\" must be a string");
  if (id && !valid_id(*id)) return invalid("\"id\" must be a string or a number");
  const json::value* params = obj->if_contains("params");
  if (params && !params->is_object() && !params->is_array()) {
    return invalid("\"params\" must be an object or an array");
  }
  json::value p = params ? *params : json::value(nullptr);
  // Only the absence of the id makes a notification, which gets no answer.
  if (!id) return Notification{std::string(method->get_string()), std::move(p)};
  return Request{*id, std::string(method->get_string()), std::move(p)};
}

Line read_line(std::string_view line) {
  auto parsed = json::parse(line, kMaxDepth);
  if (!parsed) return ParseFailure{error(kParseError, "Parse error: " + parsed.error().message)};
  json::value& v = parsed.value();
  if (!v.is_array()) return classify(v);
  const json::array& items = v.get_array();
  if (items.empty()) {
    return Message{Invalid{nullptr, error(kInvalidRequest, "Invalid Request: empty batch")}};
  }
  std::vector<Message> batch;
  batch.reserve(items.size());
  // Entries are judged one by one: a bad one becomes an Invalid in its place and the others still
  // count. An array inside the batch is such an entry, as it is not an object.
  for (const json::value& item : items) batch.push_back(classify(item));
  return batch;
}

json::value result_object(const json::value& id, json::value result) {
  return json::object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json::value error_object(const json::value& id, const ErrorData& error) {
  return json::object{{"jsonrpc", "2.0"}, {"id", id}, {"error", error.to_json()}};
}

std::string line_of(const json::value& answer) {
  return json::write(answer);
}

}  // namespace quillmap::mcp::jsonrpc
