#include "tools/explore_context/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::explore_context {

json::object Args::root_schema() {
  json::object properties{
      {"page", tool::property(
                   tool::nullable(tool::text_schema()),
                   "Page to explore (name, alias or ISO date). Required unless cursor is given")},
      {"max_blocks",
       tool::property(tool::count_schema(), "Blocks per page (default: 50)", {{"default", 50}})},
      {"max_related_pages",
       tool::property(tool::count_schema(), "Related pages per page (default: 10)",
                      {{"default", 10}})},
      {"max_references",
       tool::property(tool::count_schema(), "Reference blocks per page (default: 20)",
                      {{"default", 20}})},
      {"include_temporal_context",
       tool::property(tool::flag_schema(),
                      "Include temporal context for journal pages (default: true)",
                      {{"default", true}})},
      {"resolve_refs",
       tool::property(tool::flag_schema(),
                      "Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2)",
                      {{"default", false}})},
      {"format",
       tool::property(tool::nullable(output_format::output_format_schema()),
                      "json (default), or markdown text. Markdown has block uuids only on search "
                      "hits and with compact")},
      {"compact", tool::property(tool::flag_schema(),
                                 "Block snippets and uuids, no bodies. Read one with "
                                 "logseq_get_block",
                                 {{"default", false}})},
      {"cursor", tool::nullable(tool::CursorSchema::schema())},
  };
  return tool::args_root_schema(
      "The context explorer's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties));
}

}  // namespace quillmap::tools::explore_context
