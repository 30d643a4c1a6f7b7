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

const tool::ArgFields<Args>& Args::fields() {
  static const tool::ArgFields<Args> declared(
      "The block tool's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::uuid>("uuid", tool::property(tool::nullable(tool::text_schema()),
                                                          "UUID of the block to retrieve")),
          tool::field<&Args::include_children>(
              "include_children",
              tool::property(tool::flag_schema(), "Whether to include child blocks",
                             {{"default", false}})),
          tool::resolve_refs_field<&Args::resolve_refs>(),
          tool::format_field<&Args::format>(),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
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
    stored["format"] = output_format::kOutputFormatWords[static_cast<std::size_t>(*args.format)];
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
