#include "tool.hpp"

#include <cstdio>
#include <cstdlib>

#include "meta.hpp"

namespace quillmap::tool {
namespace {

bool lacks(const json::object* arguments, std::string_view name) {
  if (arguments == nullptr) return true;
  const json::value* value = arguments->if_contains(name);
  return value == nullptr || value->is_null();
}

bool is_required(const json::object& schema, std::string_view name) {
  const json::value* required = schema.if_contains("required");
  if (required == nullptr || !required->is_array()) return false;
  for (const json::value& entry : required->get_array()) {
    if (entry.is_string() && entry.get_string() == name) return true;
  }
  return false;
}

// Assistants fill arguments in schema order, so a missing required argument before the bad one
// is the likelier mistake and the one to report.
args::ArgError missing_before(const args::ArgError& error, const json::object& schema,
                              const json::object* arguments) {
  const json::object* properties = args::schema_properties(schema);
  if (!error.shown || properties == nullptr || !properties->contains(error.param)) return error;
  for (const auto& property : *properties) {
    if (property.key() == error.param) break;
    if (is_required(schema, property.key()) && lacks(arguments, property.key())) {
      return args::ArgError::missing_field(property.key());
    }
  }
  return error;
}

args::Kind kind_of(const json::object& schema, std::string_view name) {
  const json::object* properties = args::schema_properties(schema);
  return args::Kind::of(properties ? properties->if_contains(name) : nullptr);
}

using Invalid = errors::ToolError::InvalidParameter;

// An error that no value was placed into can only speak of the arguments as a whole.
Invalid about_arguments(std::string expected) {
  return Invalid{"arguments", "invalid", std::move(expected), std::nullopt};
}

// The same for a value of the wrong kind or a refused one: the words the assistant would have
// read had the value been placed, after the parameter's name when the error knows it. The
// problem's debug rendering is for developers and never reaches the client.
Invalid about_arguments(const args::ArgError& error, std::string expected) {
  if (!error.param.empty()) expected = error.param + ": " + expected;
  return about_arguments(std::move(expected));
}

struct Wording {
  const args::ArgError& error;
  const json::object& schema;

  Invalid operator()(const args::Problem::Mismatch&) const {
    const args::Kind kind = kind_of(schema, error.param);
    if (!error.shown) return about_arguments(error, kind.expected());
    // A word list names every value it takes, so the kind of the value given adds nothing; and
    // for a string that is not among the words, ", not a string" would be plainly wrong.
    const std::optional<std::string_view> got =
        kind.tag == args::Kind::OneOf ? std::nullopt : std::optional<std::string_view>(error.got);
    return Invalid{error.param, *error.shown, kind.expected(got),
                   error.param + ": " + kind.example()};
  }
  Invalid operator()(const args::Problem::Refused& refused) const {
    if (!error.shown) return about_arguments(error, refused.expected);
    std::optional<std::string> example;
    if (refused.example) example = error.param + ": " + *refused.example;
    return Invalid{error.param, refused.shown.value_or(*error.shown), refused.expected,
                   std::move(example)};
  }
  Invalid operator()(const args::Problem::Missing& missing) const {
    const args::Kind kind = kind_of(schema, missing.name);
    std::string expected = kind.expected();
    if (kind.tag != args::Kind::OneOf) expected += " (required)";
    return Invalid{missing.name, "missing", std::move(expected),
                   missing.name + ": " + kind.example()};
  }
  Invalid operator()(const args::Problem::Other& other) const {
    if (!error.shown) return about_arguments(other.text);
    return Invalid{error.param, *error.shown, other.text, std::nullopt};
  }
};

}  // namespace

errors::ToolError invalid_parameter(const args::ArgError& given, const json::object& schema,
                                    const json::object* arguments) {
  const args::ArgError error = missing_before(given, schema, arguments);
  return std::visit(Wording{error, schema}, error.problem.kind);
}

mcp::CallToolResult text_result(std::vector<std::string> texts) {
  mcp::CallToolResult result;
  result.content.reserve(texts.size());
  for (std::string& text : texts) result.content.push_back(mcp::TextContent{std::move(text)});
  return result;
}

mcp::CallToolResult text_result(std::string text) {
  return mcp::CallToolResult{{mcp::TextContent{std::move(text)}}, std::nullopt};
}

mcp::CallToolResult error_result(std::string_view message) {
  json::object body{{"error", message}};
  return mcp::CallToolResult{{mcp::TextContent{json::write(body)}}, true};
}

mcp::CallToolResult into_result(Outcome outcome) {
  if (outcome.ok()) return std::move(outcome).value();
  const errors::ToolError& error = outcome.error();
  if (const auto* ambiguous = std::get_if<errors::AmbiguousPage>(&error.kind)) {
    return mcp::CallToolResult{{mcp::TextContent{meta::ambiguous_page_result(*ambiguous)}},
                               std::nullopt};
  }
  return error_result(error.text());
}

namespace {

// A schema that breaks these rules comes from the program's own argument types, never from a
// call, so it is a defect to stop at once, in release builds too: a client must never be shown
// a schema that its SDK drops or misreads.
void require(bool holds, const char* message) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

void append_unless_present(json::array& list, json::value item) {
  for (const json::value& present : list) {
    if (present == item) return;
  }
  list.push_back(std::move(item));
}

bool is_object_type(const json::object& schema) {
  const json::value* type = schema.if_contains("type");
  return type != nullptr && type->is_string() && type->get_string() == "object";
}

}  // namespace

json::object text_schema() {
  return {{"type", "string"}};
}

json::object flag_schema() {
  return {{"type", "boolean"}};
}

json::object count_schema() {
  return {{"type", "integer"}, {"format", "uint64"}, {"minimum", 0}};
}

json::object float_schema() {
  return {{"type", "number"}, {"format", "double"}};
}

json::object text_list_schema() {
  return {{"type", "array"}, {"items", text_schema()}};
}

json::object words_schema(std::span<const std::string_view> words) {
  json::array list;
  for (std::string_view word : words) list.emplace_back(word);
  return {{"type", "string"}, {"enum", std::move(list)}};
}

json::object nullable(json::object schema) {
  json::value* type = schema.if_contains("type");
  if (type == nullptr) {
    return {{"anyOf", json::array{std::move(schema), json::object{{"type", "null"}}}}};
  }
  if (type->is_string() && type->get_string() != "null") {
    *type = json::array{type->get_string(), "null"};
  } else if (json::array* names = type->if_array()) {
    append_unless_present(*names, "null");
  }
  if (json::value* words = schema.if_contains("enum"); words != nullptr && words->is_array()) {
    append_unless_present(words->get_array(), nullptr);
  }
  return schema;
}

json::object property(json::object type_schema, std::string_view description,
                      std::initializer_list<Keyword> keywords) {
  type_schema.insert_or_assign("description", description);
  for (const Keyword& keyword : keywords) {
    type_schema.insert_or_assign(keyword.first, keyword.second);
  }
  return type_schema;
}

json::object args_root_schema(std::string_view description, json::object properties,
                              std::span<const std::string_view> required) {
  json::object root{{"$schema", kDraft2020_12},
                    {"title", "Args"},
                    {"description", description},
                    {"type", "object"}};
  if (!properties.empty()) root.emplace("properties", std::move(properties));
  if (!required.empty()) {
    json::array names;
    for (std::string_view name : required) names.emplace_back(name);
    root.emplace("required", std::move(names));
  }
  return root;
}

json::object CursorSchema::schema() {
  return {{"type", "string"},
          {"description",
           "Read the next page: the nextCursor of the previous result, passed alone (the "
           "arguments are in the token)"}};
}

std::shared_ptr<const json::object> input_schema(json::value root) {
  json::object* schema = root.if_object();
  require(schema != nullptr, "a tool's argument type must produce an object schema");
  // Boost.JSON's erase moves the last member into the hole; the member order that clients see
  // is the one this gives.
  schema->erase("title");
  schema->erase("description");
  require(is_object_type(*schema), "a tool's arguments must be an object");
  require(!schema->contains("additionalProperties"),
          "a tool's arguments must ignore unknown fields");
  require(!schema->contains("$defs"),
          "a tool's schema must have no $defs, which the MCP SDK's client drops");
  if (!schema->contains("properties")) schema->emplace("properties", json::object());
  return std::make_shared<const json::object>(std::move(*schema));
}

Tool Tool::read_only(std::string name, std::string title, std::string description,
                     std::shared_ptr<const json::object> input_schema, bool idempotent) {
  Annotations annotations{.title = title,
                          .read_only_hint = true,
                          .destructive_hint = false,
                          .idempotent_hint = idempotent,
                          .open_world_hint = false};
  return Tool{.name = std::move(name),
              .title = std::move(title),
              .description = std::move(description),
              .input_schema = std::move(input_schema),
              .annotations = std::move(annotations)};
}

json::object Tool::to_json() const {
  return {{"name", name},
          {"title", title},
          {"description", description},
          {"inputSchema", *input_schema},
          {"annotations",
           {{"title", annotations.title},
            {"readOnlyHint", annotations.read_only_hint},
            {"destructiveHint", annotations.destructive_hint},
            {"idempotentHint", annotations.idempotent_hint},
            {"openWorldHint", annotations.open_world_hint}}}};
}

}  // namespace quillmap::tool
