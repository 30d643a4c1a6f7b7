#include "tools/get_block/mod.hpp"

#include "tools/get_block/arguments.hpp"

namespace quillmap::tools::get_block {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_get_block", "Get Block",
      "Get one block by UUID, optionally with its children (hasMore: send only "
      "cursor=nextCursor). UUIDs come from other results and from ((uuid)) refs in "
      "content.\n\n**Can't find:** blocks by text (logseq_find_blocks) or by numeric id. For a "
      "whole page use logseq_get_page.",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::get_block
