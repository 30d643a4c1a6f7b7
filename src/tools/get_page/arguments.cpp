#include "tools/get_page/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::get_page {

json::object Args::root_schema() {
  json::object properties{
      {"page", tool::property(tool::nullable(tool::text_schema()),
                              "Page name, alias, or ISO date (2025-01-01) for a journal")},
      {"detail",
       tool::property(tool::nullable(tool::words_schema(kDetailWords)),
                      "page (default): the page itself. full: adds its blocks, nested. outline: "
                      "top-level blocks as uuid, first line and child count")},
      {"resolve_refs",
       tool::property(tool::flag_schema(),
                      "Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth "
                      "2). Not for outline",
                      {{"default", false}})},
      {"format", tool::property(tool::nullable(tool::words_schema(kPageFormatWords)),
                                "json (default). markdown for page and full, toon for outline")},
      {"cursor", tool::nullable(tool::CursorSchema::schema())},
  };
  return tool::args_root_schema(
      "The page tool's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties));
}

}  // namespace quillmap::tools::get_page
