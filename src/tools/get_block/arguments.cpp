#include "tools/get_block/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::get_block {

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

}  // namespace quillmap::tools::get_block
