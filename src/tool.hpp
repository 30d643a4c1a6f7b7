// A tool as `tools/list` shows it and the end of every tool call. Each argument type writes its
// root schema the way a JSON Schema draft 2020-12 generator writes it (the building blocks below
// are the generator's shapes); `input_schema` turns that root into the schema the client sees. The
// same schema guides the argument readers, so each limit and word list is set once; a bad argument
// becomes the "Invalid parameter" error against it, and a tool's outcome the result that goes to
// the client.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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

/// The meta-schema identifier of JSON Schema draft 2020-12, the "$schema" of every argument type.
inline constexpr std::string_view DRAFT_2020_12 = "https://json-schema.org/draft/2020-12/schema";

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

/// The generator's form of an optional field: "null" joins the "type" (a single name becomes the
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
/// no "properties" at all, as the generator writes it.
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

/// The input schema of an argument type (one with a static `root_schema()`). It depends on the
/// type alone, so it is built once, on first use, and then shared by the tool's record and by
/// every reading of its arguments.
template <class Args>
const std::shared_ptr<const json::object>& input_schema() {
  static const std::shared_ptr<const json::object> schema = input_schema(Args::root_schema());
  return schema;
}

/// Reads a call's argument object (none reads as an object without members) into an argument
/// type, against the same schema the client sees: the type names its fields in `kFields`, in
/// declaration order, and reads them with `read(args::Fields&)`. The first bad argument is the
/// "Invalid parameter" error.
template <class Args>
Result<Args, errors::ToolError> parse_args(const json::object* arguments) {
  const json::object* schema = input_schema<Args>().get();
  args::Fields fields(Args::kFields, arguments, args::schema_properties(*schema));
  auto read = Args::read(fields);
  if (!read.ok()) return err(invalid_parameter(read.error(), *schema, arguments));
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
