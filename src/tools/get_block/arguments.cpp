/*
 * Builds the table of the block tool's five arguments: two are spelled out here with their schema
 * text, and the other three come from helpers in tool.
 */
#include "tools/get_block/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::get_block {

const tool::ArgFields<Args>& Args::fields() {
  // Built on the first call, once even when threads race, and kept until exit, so the returned
  // reference stays valid.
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

}  // namespace quillmap::tools::get_block
