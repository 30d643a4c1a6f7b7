#include "tools/find_blocks/mod.hpp"

#include "tools/find_blocks/arguments.hpp"

namespace quillmap::tools::find_blocks {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_find_blocks", "Find Blocks",
      "Find blocks, newest first. Filters AND (one or more): text (substring, case-insensitive); "
      "page; links_to (1-5 pages; [[x]] or #x, not plain text); property + value (exact); period "
      "on journals (start_date + end_date, last_n days or preset). Pages of limit (max 500); "
      "hasMore: send only cursor=nextCursor.\n\n**Can't find:** synonyms, stems, ranged values, "
      "or how pages connect (logseq_explore_network).",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::find_blocks
