#include "tools/get_page/mod.hpp"

#include "tools/get_page/arguments.hpp"

namespace quillmap::tools::get_page {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_get_page", "Get Page",
      "Get a page by name (case-insensitive). detail: page (default), full (adds its blocks) or "
      "outline (top-level blocks: uuid, first line, child count). hasMore: send only "
      "cursor=nextCursor.\n\n**Use when:** you know the page name.\n**Can't find:** pages by "
      "keyword (logseq_find_blocks, logseq_find_pages).\n**Alternatives:** "
      "logseq_explore_context adds related pages and what links here.",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::get_page
