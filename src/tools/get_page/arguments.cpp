#include "tools/get_page/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::get_page {

const tool::ArgFields<Args>& Args::fields() {
  static const tool::ArgFields<Args> declared(
      "The page tool's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::page>(
              "page", tool::property(tool::nullable(tool::text_schema()),
                                     "Page name, alias, or ISO date (2025-01-01) for a journal")),
          tool::field<&Args::detail, DETAIL_WORDS>(
              "detail", tool::property(tool::nullable(tool::words_schema(DETAIL_WORDS)),
                                       "page (default): the page itself. full: adds its blocks, "
                                       "nested. outline: top-level blocks as uuid, first line "
                                       "and child count")),
          tool::resolve_refs_field<&Args::resolve_refs>(". Not for outline"),
          tool::field<&Args::format, PAGE_FORMAT_WORDS>(
              "format", tool::property(tool::nullable(tool::words_schema(PAGE_FORMAT_WORDS)),
                                       "json (default). markdown for page and full, toon for "
                                       "outline")),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
}

}  // namespace quillmap::tools::get_page
