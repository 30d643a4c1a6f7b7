#include "tools/find_pages/mod.hpp"

#include "tools/find_pages/arguments.hpp"

namespace quillmap::tools::find_pages {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_find_pages", "Find Pages",
      "Find non-journal pages as { name, aliases? }. Filters AND: text (substring of name or "
      "alias); names (up to 50, exact name or alias; each gets its page, or null + closest "
      "names); property + value (page property). limit max 1000; hasMore: send only "
      "cursor=nextCursor.\n\n**Can't find:** journals (logseq_explore_timeline) or block text "
      "(logseq_find_blocks). pages_unavailable: list unknown, not empty.",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::find_pages
