// A tool as `tools/list` shows it and the end of every tool call. Each argument type describes
// itself as a JSON Schema draft 2020-12 root schema ("$schema", a title, a description and one
// property per field), built from the blocks below; `input_schema` turns that root into the
// schema the client sees. The same schema guides the argument readers, so each limit and word
// list is set once; a bad argument becomes the "Invalid parameter" error against it, and a tool's
// outcome the result that goes to the client.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "args.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "mcp/types.hpp"
#include "output_format.hpp"
#include "result.hpp"

namespace quillmap::tool {

/// What a tool's operation gives back: its result, or the error that ends the call.
using Outcome = Result<mcp::CallToolResult, errors::ToolError>;

/// The `InvalidParameter` error of an argument error. A required property that comes before
/// the bad one in the schema and that the call leaves out is reported first, as missing.
errors::ToolError invalid_parameter(const args::ArgError& error, const json::object& schema,
                                    const json::object* arguments);

/// A success: one text item per text, in order.
mcp::CallToolResult text_result(std::vector<std::string> texts);
mcp::CallToolResult text_result(std::string text);

/// A failure: one text item {"error":<message>}, with `isError` true.
mcp::CallToolResult error_result(std::string_view message);

/// A result unchanged; an ambiguous page name as the ordinary result that lists the candidates;
/// any other error as `error_result` of its text.
mcp::CallToolResult into_result(Outcome outcome);

/// The meta-schema identifier of JSON Schema draft 2020-12, the "$schema" of every argument type.
inline constexpr std::string_view kDraft2020_12 = "https://json-schema.org/draft/2020-12/schema";

/// {"type":"string"}
json::object text_schema();
/// {"type":"boolean"}
json::object flag_schema();
/// {"type":"integer","format":"uint64","minimum":0}: an unsigned 64-bit whole number.
json::object count_schema();
/// {"type":"number","format":"double"}: a 64-bit float.
json::object float_schema();
/// {"type":"array","items":{"type":"string"}}
json::object text_list_schema();
/// {"type":"string","enum":[the words in order]}: a closed list of words.
json::object words_schema(std::span<const std::string_view> words);

/// The schema of an optional field: "null" joins the "type" (a single name becomes the
/// list [name, "null"]; a list gains "null" at its end unless it has it), null joins the end of
/// an "enum" list, and a schema without "type" becomes {"anyOf":[schema,{"type":"null"}]}.
json::object nullable(json::object schema);

/// A keyword that a field adds to its type's schema, such as "default", "minimum" or "maxLength".
using Keyword = std::pair<std::string_view, json::value>;

/// One field's property: its type's schema with the field's description, which takes the place of
/// the type's own description (else goes last), then each keyword of the field, which takes the
/// place of the type's own keyword of that name (else goes last).
json::object property(json::object type_schema, std::string_view description,
                      std::initializer_list<Keyword> keywords = {});

/// The root schema of an argument type named "Args": "$schema", "title", "description", "type"
/// "object", then "properties" and "required" when the type has any. A type without fields gets
/// no "properties" at all.
json::object args_root_schema(std::string_view description, json::object properties,
                              std::span<const std::string_view> required = {});

/// The `cursor` argument shared by the seven paged tools.
struct CursorSchema {
  static constexpr std::string_view name = "Cursor";
  /// {"type":"string","description":...}; an optional `cursor` field writes it `nullable`.
  static json::object schema();
};

/// The input schema of a tool from its argument type's root schema: "title" and then
/// "description" are removed (each removal moves the last member into the hole, so the usual
/// root ends as "$schema", "required", "properties", "type"), "properties" is added last when
/// missing, and the result is shared read-only. A root that is no object, whose "type" is not
/// "object", or that has "additionalProperties" or "$defs" is a defect of the program: it ends
/// the process with its message.
std::shared_ptr<const json::object> input_schema(json::value root);

/// One field of a tool's argument type, declared once: how the call's value is read into the
/// member, and the property the schema shows for it.
template <class Args>
struct ArgField {
  args::FieldReader<Args> reader;
  json::object property;
};

/// The field `name` of `member`, read by the reader of the member's type (an enumeration reads
/// one of `words`), with its property in the schema. A required field is listed in the schema's
/// "required" and is missing when the call leaves it out.
template <auto member, const auto&... words>
ArgField<typename args::MemberOf<decltype(member)>::record> field(std::string_view name,
                                                                  json::object property,
                                                                  bool required = false) {
  return {{name, &args::read_member<member, words...>, required}, std::move(property)};
}

/// The fields of an argument type in declaration order, which is the order of reading, of the
/// schema's properties and of the test that a cursor comes alone. The one source of both the
/// schema and the reader, so the two cannot drift apart.
template <class Args>
class ArgFields {
 public:
  ArgFields(std::string_view description, std::initializer_list<ArgField<Args>> fields)
      : description_(description) {
    for (const ArgField<Args>& declared : fields) {
      readers_.push_back(declared.reader);
      names_.push_back(declared.reader.name);
      properties_.emplace(declared.reader.name, declared.property);
      if (declared.reader.required) required_.push_back(declared.reader.name);
    }
  }

  /// The root schema as the generator writes it, before `input_schema`.
  json::object root_schema() const {
    return args_root_schema(description_, properties_, required_);
  }

  /// The record read from the call's arguments under the limits of the schema's `properties`.
  Result<Args, args::ArgError> read(const json::object* arguments,
                                    const json::object* properties) const {
    return args::read_record<Args>(readers_, names_, arguments, properties);
  }

 private:
  std::string description_;
  std::vector<args::FieldReader<Args>> readers_;
  std::vector<std::string_view> names_;
  json::object properties_;
  std::vector<std::string_view> required_;
};

// The fields several tools share, each declared here once.

/// `cursor`: the nextCursor of the previous result, passed alone.
template <auto member>
auto cursor_field() {
  return field<member>("cursor", nullable(CursorSchema::schema()));
}

/// `resolve_refs`, off by default; `more` ends the description (a tool's own limits).
template <auto member>
auto resolve_refs_field(std::string_view more = {}) {
  std::string description =
      "Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2)";
  description += more;
  return field<member>("resolve_refs", property(flag_schema(), description, {{"default", false}}));
}

/// `format` of a tool that answers in JSON or Markdown (`output_format::OutputFormat`).
template <auto member>
auto format_field() {
  return field<member, output_format::kOutputFormatWords>(
      "format", property(nullable(output_format::output_format_schema()),
                         "json (default), or markdown text. Markdown has block uuids only on "
                         "search hits and with compact"));
}

/// `slim_results`, on by default.
template <auto member>
auto slim_results_field() {
  return field<member>("slim_results",
                       property(flag_schema(), "Slim blocks (default). false returns full entities",
                                {{"default", true}}));
}

/// The four members of a period on journal days: `start_date`, `end_date`, `last_n` (whose
/// description says what the days filter) and `preset`.
template <auto member>
auto start_date_field() {
  return field<member>("start_date",
                       property(nullable(float_schema()),
                                "Start date in YYYYMMDD format (e.g., 20251115). Needs end_date"));
}
template <auto member>
auto end_date_field() {
  return field<member>("end_date",
                       property(nullable(float_schema()),
                                "End date in YYYYMMDD format (e.g., 20251120). Needs start_date"));
}
template <auto member>
auto last_n_field(std::string_view description) {
  return field<member>("last_n", property(nullable(count_schema()), description, {{"minimum", 1}}));
}
/// `property`, the key of a property filter; `kind` names what has it ("Block", "Page").
template <auto member>
auto property_field(std::string_view kind) {
  return field<member>(
      "property", property(nullable(text_schema()),
                           std::string(kind) +
                               " property to match (letters, digits, \"-\" and \"_\"; createdAt "
                               "and created-at are equivalent). Needs value"));
}
/// `value`, the value a `property` filter matches.
template <auto member>
auto property_value_field() {
  return field<member>("value", property(args::scalar_schema(),
                                         "Exact value of the property. A multi-value property "
                                         "matches if any one value equals it. Needs property"));
}
template <auto member>
auto preset_field() {
  return field<member>("preset",
                       property(nullable(dates::date_preset_schema()),
                                "Named period in local time; weeks run Monday to Sunday"));
}

/// The input schema of an argument type, from its declared `fields()`. It depends on the type
/// alone, so it is built once, on first use, and then shared by the tool's record and by every
/// reading of its arguments.
template <class Args>
const std::shared_ptr<const json::object>& input_schema() {
  static const std::shared_ptr<const json::object> schema =
      input_schema(Args::fields().root_schema());
  return schema;
}

/// Reads a call's argument object (none reads as an object without members) into an argument
/// type with the readers its `fields()` declare, under the limits of the same schema the client
/// sees. The first bad argument is the "Invalid parameter" error.
template <class Args>
Result<Args, errors::ToolError> parse_args(const json::object* arguments) {
  const json::object& schema = *input_schema<Args>();
  auto read = Args::fields().read(arguments, args::schema_properties(schema));
  if (!read.ok()) return err(invalid_parameter(read.error(), schema, arguments));
  return std::move(read).value();
}

/// The hints a client reads before it calls a tool.
struct Annotations {
  std::string title;
  bool read_only_hint = false;
  bool destructive_hint = false;
  bool idempotent_hint = false;
  bool open_world_hint = false;
};

/// One entry of the `tools/list` answer.
struct Tool {
  std::string name;
  std::string title;
  std::string description;
  std::shared_ptr<const json::object> input_schema;
  Annotations annotations;

  /// A tool of this server: it only reads (read-only, not destructive), works on the user's own
  /// graph (not open-world), and is idempotent unless told otherwise. The annotations carry the
  /// tool's title.
  static Tool read_only(std::string name, std::string title, std::string description,
                        std::shared_ptr<const json::object> input_schema, bool idempotent = true);

  /// {"name","title","description","inputSchema","annotations":{"title","readOnlyHint",
  /// "destructiveHint","idempotentHint","openWorldHint"}}, in this order.
  json::object to_json() const;
};

}  // namespace quillmap::tool
