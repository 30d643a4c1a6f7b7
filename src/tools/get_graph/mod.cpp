/*
 * Sends one request for the current graph and writes the answer out as JSON text, once it is known
 * to be an object.
 */
#include "tools/get_graph/mod.hpp"

#include "tools/get_graph/arguments.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::get_graph {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_get_graph", "Get Graph Info",
      "Get the connected graph's name and filesystem path.\n\n**Use when:** confirming which "
      "graph is attached or debugging paths.\n**Can't find:** anything about content. See "
      "logseq_find_pages and logseq_explore_context.",
      tool::input_schema<Args>());
}

boost::asio::awaitable<tool::Outcome> get_graph(const client::LogseqClient& client) {
  static constexpr std::string_view kMethod = "logseq.App.getCurrentGraph";
  QM_CO_TRY(json::value answer, co_await client.request(std::string(kMethod), {}));
  // False stands for null, which gets its own error below; a number, a string or an array ends the
  // call here with a shape error.
  QM_CO_TRY(bool is_object, wire::object_or_null(kMethod, answer));
  if (!is_object) {
    co_return err(errors::ToolError::Message{"Failed to retrieve graph information"});
  }
  co_return mcp::CallToolResult{{{json::write(answer)}}, std::nullopt};
}

}  // namespace quillmap::tools::get_graph
