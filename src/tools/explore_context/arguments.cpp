/*
 * Declares, once for each argument of the context explorer, which member of `Args` it fills and
 * how clients see it in the schema. The same table serves reading and schema, so an argument
 * missing here is neither read nor shown. The order of the entries follows the order of the
 * members in `Args`.
 */
#include "tools/explore_context/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::explore_context {

const tool::ArgFields<Args>& Args::fields() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. The "default" values are only what the schema tells clients: they must equal the
  // initializers in `Args`, such as 50 for `max_blocks`, which apply when the field is left out.
  static const tool::ArgFields<Args> declared(
      "The context explorer's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::page>(
              "page", tool::property(tool::nullable(tool::text_schema()),
                                     "Page to explore (name, alias or ISO date). Required unless "
                                     "cursor is given")),
          tool::field<&Args::max_blocks>(
              "max_blocks", tool::property(tool::count_schema(), "Blocks per page (default: 50)",
                                           {{"default", 50}})),
          tool::field<&Args::max_related_pages>(
              "max_related_pages",
              tool::property(tool::count_schema(), "Related pages per page (default: 10)",
                             {{"default", 10}})),
          tool::field<&Args::max_references>(
              "max_references",
              tool::property(tool::count_schema(), "Reference blocks per page (default: 20)",
                             {{"default", 20}})),
          tool::field<&Args::include_temporal_context>(
              "include_temporal_context",
              tool::property(tool::flag_schema(),
                             "Include temporal context for journal pages (default: true)",
                             {{"default", true}})),
          tool::resolve_refs_field<&Args::resolve_refs>(),
          tool::format_field<&Args::format>(),
          tool::field<&Args::compact>(
              "compact", tool::property(tool::flag_schema(),
                                        "Block snippets and uuids, no bodies. Read one with "
                                        "logseq_get_block",
                                        {{"default", false}})),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
}

}  // namespace quillmap::tools::explore_context
