#include "tools/explore_network/mod.hpp"

#include "tools/explore_network/arguments.hpp"

namespace quillmap::tools::explore_network {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_explore_network", "Explore Network",
      "Explore a page's links as nodes and edges, both ways, max_depth hops, an edge per pair "
      "with a count. With to, the shortest path to another page.\n\n**Caps:** max_nodes per "
      "call (max 500), 15 new per page; journals, roll-ups (over 30 links) last. hasMore: send "
      "only cursor=nextCursor. truncated: rules dropped pages, see warnings.\n**Can't find:** "
      "unlinked pages, or page text (logseq_explore_context).",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::explore_network
