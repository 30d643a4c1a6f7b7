#include "tools/explore_context/mod.hpp"

#include "tools/explore_context/arguments.hpp"

namespace quillmap::tools::explore_context {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_explore_context", "Explore Context",
      "Explore one page: its blocks, related pages and references (blocks linking to it, "
      "most-linking pages first). max_* are page sizes; hasMore: send only "
      "cursor=nextCursor.\n\n**Use when:** researching a topic with a page, or what links to "
      "it.\n**Can't find:** topics with no page (logseq_find_blocks).\n**Alternatives:** "
      "logseq_get_page (content only), logseq_explore_network (structure only).",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::explore_context
