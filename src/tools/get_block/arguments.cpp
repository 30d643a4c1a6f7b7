#include "tools/get_block/arguments.hpp"

#include <utility>

#include "cursor.hpp"
#include "tool.hpp"

namespace quillmap::tools::get_block {
namespace {

using errors::ToolError;

constexpr std::string_view kNotABlockRead =
    "its arguments are not a read of a block with its children";

}  // namespace

json::object Args::root_schema() {
  json::object properties{
      {"uuid",
       tool::property(tool::nullable(tool::text_schema()), "UUID of the block to retrieve")},
      {"include_children", tool::property(tool::flag_schema(), "Whether to include child blocks",
                                          {{"default", false}})},
      {"resolve_refs",
       tool::property(tool::flag_schema(),
                      "Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2)",
                      {{"default", false}})},
      {"format",
       tool::property(tool::nullable(output_format::output_format_schema()),
                      "json (default), or markdown text. Markdown has block uuids only on search "
                      "hits and with compact")},
      {"cursor", tool::nullable(tool::CursorSchema::schema())},
  };
  return tool::args_root_schema(
      "The block tool's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties));
}

Result<Args, args::ArgError> Args::read(args::Fields& fields) {
  Args out;
  while (auto name = fields.next_field()) {
    if (*name == "uuid") {
      QM_TRY(out.uuid, fields.next_text());
    } else if (*name == "include_children") {
      QM_TRY(out.include_children, fields.next_bool());
    } else if (*name == "resolve_refs") {
      QM_TRY(out.resolve_refs, fields.next_bool());
    } else if (*name == "format") {
      QM_TRY(const std::size_t word, fields.next_word(output_format::OUTPUT_FORMAT_WORDS));
      out.format = static_cast<output_format::OutputFormat>(word);
    } else {
      QM_TRY(out.cursor, fields.next_text());
    }
  }
  return out;
}

ToolError needs_uuid() {
  return ToolError::InvalidParameter{"uuid", "missing",
                                     "a string (required unless cursor is given)", "uuid: \"...\""};
}

json::object stored_arguments(const Args& args, std::string_view uuid) {
  json::object stored;
  stored["uuid"] = uuid;
  stored["include_children"] = true;
  if (args.resolve_refs) stored["resolve_refs"] = true;
  if (args.format) {
    stored["format"] = output_format::OUTPUT_FORMAT_WORDS[static_cast<std::size_t>(*args.format)];
  }
  return stored;
}

Result<Args, ToolError> paged_args(const tree_paging::Resume& resume) {
  auto parsed = tool::parse_args<Args>(&resume.cursor.args);
  const bool accepted = parsed.ok() && parsed->uuid && !parsed->cursor && parsed->include_children;
  if (!accepted) return err(cursor::invalid(resume.token, kToolName, kNotABlockRead));
  return std::move(parsed).value();
}

Result<Settled, ToolError> settle(Call call) {
  Settled settled;
  if (auto* resume = std::get_if<tree_paging::Resume>(&call)) {
    QM_TRY(settled.args, paged_args(*resume));
    settled.stored = resume->cursor.args;
    settled.resume = std::move(*resume);
    return settled;
  }
  settled.args = std::move(std::get<Args>(call));
  if (!settled.args.uuid) return err(needs_uuid());
  if (settled.args.include_children) {
    settled.stored = stored_arguments(settled.args, *settled.args.uuid);
  }
  return settled;
}

Result<Settled, ToolError> read_call(std::optional<json::object> arguments) {
  QM_TRY(Call call, (tools::read_call<Args, tree_paging::Resume>(std::move(arguments), kToolName)));
  return settle(std::move(call));
}

}  // namespace quillmap::tools::get_block
