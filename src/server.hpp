// The one value the MCP session serves: the state every request shares (the clock, the Logseq
// client, the snapshot store, the tips switch), what the server tells a client about itself in
// the initialize answer, and its answers to the requests it takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "allocation.hpp"
#include "client.hpp"
#include "dates.hpp"
#include "mcp/session.hpp"
#include "snapshots.hpp"

namespace quillmap::server {

/// The instructions sent in the initialize answer and repeated at the head of the guide.
extern const std::string_view INSTRUCTIONS;

/// Milliseconds since the Unix epoch (0 for a clock set before it): the snapshot store's start
/// stamp, which tells cursors of an earlier start of the server apart.
std::uint64_t start_stamp(std::chrono::system_clock::time_point now);

class LogseqServer final : public mcp::Handler {
 public:
  /// The state of a server that starts now, with the system clock.
  LogseqServer(client::LogseqClient client, bool tips);
  /// The same with a given clock and start stamp.
  LogseqServer(client::LogseqClient client, bool tips, dates::Clock clock, std::uint64_t started);

  /// The server information: name, version, capabilities and instructions.
  mcp::InitializeInfo get_info() const override;

  /// Answers the tool, prompt and resource methods; nothing for every other method.
  boost::asio::awaitable<mcp::Reply> handle_request(std::string method,
                                                    json::value params) override;

 private:
  // One per method the server answers; the list methods ignore a cursor, since every list is
  // whole.
  boost::asio::awaitable<mcp::Reply> list_tools(json::value params);
  boost::asio::awaitable<mcp::Reply> call_tool(json::value params);
  boost::asio::awaitable<mcp::Reply> list_prompts(json::value params);
  boost::asio::awaitable<mcp::Reply> get_prompt(json::value params);
  boost::asio::awaitable<mcp::Reply> list_resources(json::value params);
  boost::asio::awaitable<mcp::Reply> list_resource_templates(json::value params);
  boost::asio::awaitable<mcp::Reply> read_resource(json::value params);

  dates::Clock clock_;
  std::shared_ptr<const client::LogseqClient> client_;
  std::shared_ptr<snapshots::Snapshots> snapshots_;
  bool tips_;
  allocation::IdleReleaser releaser_;
};

}  // namespace quillmap::server
