#include "server.hpp"

#include "mcp/jsonrpc.hpp"
#include "tool.hpp"
#include "tools/mod.hpp"
#include "version.hpp"

namespace quillmap::server {

const std::string_view INSTRUCTIONS =
    "Read-only access to a LogSeq graph. Nothing here edits it.\n"
    "\n"
    "Types: get (you name it), find (criteria in, hits out), explore (what it is, how it "
    "connects or changed), check (before writing).\n"
    "- recall a topic or refresh on a person: logseq_explore_context (one page per call, in "
    "parallel)\n"
    "- what happened in a period, or how a page changed: logseq_explore_timeline\n"
    "- how two pages connect: logseq_explore_network with to\n"
    "- keywords, blocks linking to pages, a block property: logseq_find_blocks\n"
    "- a page name you lack, or a page property: logseq_find_pages\n"
    "- before writing links: logseq_check_links\n"
    "- a named page or block: logseq_get_page (a miss suggests names), logseq_get_block; this "
    "page: logseq_get_current; long page: logseq_get_page detail outline, then logseq_get_block\n"
    "\n"
    "Reading results:\n"
    "- ((uuid)) is a block ref: logseq_get_block, or resolve_refs.\n"
    "- A warning means the result was cut or partial; read it before saying something doesn't "
    "exist. hasMore: true: pass nextCursor as cursor; false: the warning says why.\n"
    "- Search is literal (no synonyms); traversal follows only [[links]] and #tags.\n"
    "- Tips in the meta block are optional.";

std::uint64_t start_stamp(std::chrono::system_clock::time_point now) {
  // Whole milliseconds, truncated towards zero as the count of seconds and their fraction.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

LogseqServer::LogseqServer(client::LogseqClient client, bool tips)
    : LogseqServer(std::move(client), tips, dates::Clock(),
                   start_stamp(std::chrono::system_clock::now())) {}

LogseqServer::LogseqServer(client::LogseqClient client, bool tips, dates::Clock clock,
                           std::uint64_t started)
    : clock_(std::move(clock)),
      client_(std::make_shared<const client::LogseqClient>(std::move(client))),
      snapshots_(std::make_shared<snapshots::Snapshots>(started)),
      tips_(tips) {}

mcp::InitializeInfo LogseqServer::get_info() const {
  return mcp::InitializeInfo{
      "quillmap",
      std::string(version::kVersion),
      json::object{
          {"prompts", json::object{}}, {"resources", json::object{}}, {"tools", json::object{}}},
      std::string(INSTRUCTIONS),
  };
}

boost::asio::awaitable<mcp::Reply> LogseqServer::handle_request(std::string method,
                                                                json::value params) {
  if (method == "tools/list") {
    json::array tools;
    for (const tool::Tool& t : tools::list()) tools.push_back(t.to_json());
    co_return mcp::Reply(json::value(json::object{{"tools", std::move(tools)}}));
  }
  if (method == "tools/call") co_return co_await call_tool(std::move(params));
  co_return std::nullopt;
}

boost::asio::awaitable<mcp::Reply> LogseqServer::call_tool(json::value params) {
  const json::object* p = params.if_object();
  const json::value* name = p ? p->if_contains("name") : nullptr;
  const json::value* arguments = p ? p->if_contains("arguments") : nullptr;
  if (!name || !name->is_string() ||
      (arguments && !arguments->is_null() && !arguments->is_object())) {
    co_return mcp::Reply(err(mcp::jsonrpc::error(
        mcp::jsonrpc::kInvalidParams,
        "Invalid params: tools/call takes a tool name and optionally an arguments object")));
  }
  const std::string tool_name(name->get_string());
  std::optional<json::object> args;
  if (arguments && arguments->is_object()) {
    args = std::move(params.get_object()["arguments"].get_object());
  }
  auto outcome =
      co_await tools::dispatch(clock_, std::move(args), tool_name, *client_, *snapshots_, tips_);
  mcp::CallToolResult result = outcome ? tool::into_result(std::move(*outcome))
                                       : tool::error_result("Unknown tool: " + tool_name);
  co_return mcp::Reply(result.to_json());
}

}  // namespace quillmap::server
