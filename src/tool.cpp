#include "tool.hpp"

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

struct Wording {
  const args::ArgError& error;
  const json::object& schema;

  Invalid operator()(const args::Problem::Mismatch&) const {
    if (!error.shown) return about_arguments(error.problem.debug());
    const args::Kind kind = kind_of(schema, error.param);
    return Invalid{error.param, *error.shown, kind.expected(error.got),
                   error.param + ": " + kind.example()};
  }
  Invalid operator()(const args::Problem::Refused& refused) const {
    if (!error.shown) return about_arguments(error.problem.debug());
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

}  // namespace quillmap::tool
