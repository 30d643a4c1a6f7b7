#include "tools/get_graph/mod.hpp"

#include "tools/get_graph/arguments.hpp"

namespace quillmap::tools::get_graph {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_get_graph", "Get Graph Info",
      "Get the connected graph's name and filesystem path.\n\n**Use when:** confirming which "
      "graph is attached or debugging paths.\n**Can't find:** anything about content. See "
      "logseq_find_pages and logseq_explore_context.",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::get_graph
