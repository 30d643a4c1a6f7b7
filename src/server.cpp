/*
 * Routes MCP requests to coroutines and turns what the tool, prompt and resource modules give back
 * into replies. handle_request looks the method up in a fixed table and moves the params into the
 * matching handler; those that need params check their shape before doing any work. The list
 * methods wrap a module's rows under one member, while prompts/get and resources/read pass on a
 * module's value or its error. tools/call brackets its work with the releaser's start and end.
 * Handlers use the server's members after a suspension, so the server must outlive the requests it
 * is answering.
 */
#include "server.hpp"

#include <boost/asio/this_coro.hpp>
#include <utility>

#include "mcp/jsonrpc.hpp"
#include "prompts.hpp"
#include "resources.hpp"
#include "tool.hpp"
#include "tools/mod.hpp"
#include "version.hpp"

namespace quillmap::server {

// The tool names are plain text that nothing here checks against tools::list(), so renaming a tool
// means editing this too. Adjacent literals join without a separator, hence the spaces before some
// closing quotes.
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
  // Without the clamp a negative count would wrap in the unsigned cast: -1 would become
  // 18446744073709551615.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

LogseqServer::LogseqServer(client::LogseqClient client, bool tips)
    : LogseqServer(std::move(client), tips, dates::Clock(),
                   start_stamp(std::chrono::system_clock::now())) {}

// The client is moved into a shared const object, so requests can use it but not change it; the
// start stamp goes only to the snapshot store.
LogseqServer::LogseqServer(client::LogseqClient client, bool tips, dates::Clock clock,
                           std::uint64_t started)
    : clock_(std::move(clock)),
      client_(std::make_shared<const client::LogseqClient>(std::move(client))),
      snapshots_(std::make_shared<snapshots::Snapshots>(started)),
      tips_(tips) {}

mcp::InitializeInfo LogseqServer::get_info() const {
  // An empty object under a capability announces it without optional extras such as change
  // notifications. A new method group in kRoutes needs its capability here as well.
  return mcp::InitializeInfo{
      "quillmap",
      std::string(version::kVersion),
      json::object{
          {"prompts", json::object{}}, {"resources", json::object{}}, {"tools", json::object{}}},
      std::string(INSTRUCTIONS),
  };
}

// Both parameters are taken by value so that the coroutine frame owns them across suspensions.
boost::asio::awaitable<mcp::Reply> LogseqServer::handle_request(std::string method,
                                                                json::value params) {
  using Route = boost::asio::awaitable<mcp::Reply> (LogseqServer::*)(json::value);
  // The rows share one member pointer type, which is why the list handlers accept params they
  // ignore.
  static constexpr std::pair<std::string_view, Route> kRoutes[] = {
      {"tools/list", &LogseqServer::list_tools},
      {"tools/call", &LogseqServer::call_tool},
      {"prompts/list", &LogseqServer::list_prompts},
      {"prompts/get", &LogseqServer::get_prompt},
      {"resources/list", &LogseqServer::list_resources},
      {"resources/templates/list", &LogseqServer::list_resource_templates},
      {"resources/read", &LogseqServer::read_resource},
  };
  for (const auto& [name, route] : kRoutes) {
    if (name == method) co_return co_await (this->*route)(std::move(params));
  }
  // Names are compared exactly, so "tools/List" ends here too, with an empty reply rather than an
  // error.
  co_return std::nullopt;
}

namespace {

mcp::Reply invalid_params(std::string message) {
  return mcp::Reply(err(mcp::jsonrpc::error(mcp::jsonrpc::kInvalidParams, std::move(message))));
}

// {"<member>":[each row's JSON]}: the answer of a list method.
template <class Rows>
mcp::Reply list_of(std::string_view member, const Rows& rows) {
  // With no rows the array stays empty but its member is still sent, as in {"prompts":[]}.
  json::array items;
  for (const auto& row : rows) items.push_back(row.to_json());
  return mcp::Reply(json::value(json::object{{member, std::move(items)}}));
}

template <class T, class E>
mcp::Reply reply_of(Result<T, E> result) {
  // Moving the Result first picks the overload that hands its error out by move instead of copying
  // it.
  if (!result.ok()) return mcp::Reply(err(std::move(result).error()));
  return mcp::Reply(json::value(std::move(result).value()));
}

}  // namespace

boost::asio::awaitable<mcp::Reply> LogseqServer::list_tools(json::value) {
  co_return list_of("tools", tools::list());
}

boost::asio::awaitable<mcp::Reply> LogseqServer::list_prompts(json::value) {
  co_return list_of("prompts", prompts::list());
}

boost::asio::awaitable<mcp::Reply> LogseqServer::get_prompt(json::value params) {
  const json::object* p = params.if_object();
  const json::value* name = p ? p->if_contains("name") : nullptr;
  const json::value* arguments = p ? p->if_contains("arguments") : nullptr;
  if (!name || !name->is_string() ||
      (arguments && !arguments->is_null() && !arguments->is_object())) {
    co_return invalid_params(
        "Invalid params: prompts/get takes a prompt name and optionally an arguments object");
  }
  // Absent and null arguments both become a null pointer here; an empty object stays a pointer to
  // an object with no members.
  const json::object* args = arguments ? arguments->if_object() : nullptr;
  co_return reply_of(prompts::get(name->get_string(), args, clock_.today()));
}

boost::asio::awaitable<mcp::Reply> LogseqServer::list_resources(json::value) {
  co_return list_of("resources", resources::list());
}

boost::asio::awaitable<mcp::Reply> LogseqServer::list_resource_templates(json::value) {
  co_return list_of("resourceTemplates", resources::templates());
}

boost::asio::awaitable<mcp::Reply> LogseqServer::read_resource(json::value params) {
  const json::object* p = params.if_object();
  const json::value* uri = p ? p->if_contains("uri") : nullptr;
  // Params that are not an object leave p null and so uri null, which makes them fail here like a
  // missing uri.
  if (!uri || !uri->is_string()) {
    co_return invalid_params("Invalid params: resources/read takes the uri of a resource");
  }
  co_return reply_of(co_await resources::read(*client_, std::string(uri->get_string())));
}

boost::asio::awaitable<mcp::Reply> LogseqServer::call_tool(json::value params) {
  const json::object* p = params.if_object();
  const json::value* name = p ? p->if_contains("name") : nullptr;
  const json::value* arguments = p ? p->if_contains("arguments") : nullptr;
  if (!name || !name->is_string() ||
      (arguments && !arguments->is_null() && !arguments->is_object())) {
    co_return invalid_params(
        "Invalid params: tools/call takes a tool name and optionally an arguments object");
  }
  const std::string tool_name(name->get_string());
  // Placed after the parameter check, so a rejected request never counts as a started call.
  releaser_.call_started();
  std::optional<json::object> args;
  if (arguments && arguments->is_object()) {
    // Taken through params because the pointer found above is const. The check guarantees the key
    // exists, so operator[] inserts nothing; the object is moved from afterwards and must not be
    // read again.
    args = std::move(params.get_object()["arguments"].get_object());
  }
  auto outcome =
      co_await tools::dispatch(clock_, std::move(args), tool_name, *client_, *snapshots_, tips_);
  // An outcome that tests false means no tool has this name. The client then gets a tool result
  // marked as an error, such as "Unknown tool: foo", not a JSON-RPC error.
  mcp::CallToolResult result = outcome ? tool::into_result(std::move(*outcome))
                                       : tool::error_result("Unknown tool: " + tool_name);
  // The call's answers are freed by now; only the result and kept listings are still held.
  releaser_.call_ended(co_await boost::asio::this_coro::executor);
  co_return mcp::Reply(result.to_json());
}

}  // namespace quillmap::server
