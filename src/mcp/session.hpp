// One MCP session over a stream of lines: the initialize handshake with protocol-version
// negotiation, then every request run as its own coroutine on the session's executor, answered
// one line each in the order they finish; cancellation, ping and the default answers. It knows
// nothing of Logseq: the Handler answers the methods it takes.
#pragma once

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "json.hpp"
#include "mcp/input.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/types.hpp"
#include "result.hpp"

namespace quillmap::mcp {

/// Requests in flight plus answers not yet written, at most: past it the session stops reading
/// its input until some are done, so a client that floods it cannot grow memory without bound.
inline constexpr std::size_t kMaxPending = 4096;

/// The protocol versions the session speaks, newest first.
inline constexpr std::array<std::string_view, 4> kProtocolVersions = {"2025-11-25", "2025-06-18",
                                                                      "2025-03-26", "2024-11-05"};

/// The version to answer a client asking for `requested`: that one when it is supported, else
/// the newest.
std::string negotiate_version(const json::value& requested);

/// Takes each answer line (without its line feed); `written` is to be called on the session's
/// executor once the line is out (or dropped because the output is gone).
using OutputSink = std::function<void(std::string line, std::function<void()> written)>;

/// What the server tells the client about itself in the initialize answer.
struct InitializeInfo {
  std::string name;
  std::string version;
  json::object capabilities;
  std::string instructions;
};

/// The answer to a request: its result or a JSON-RPC error; nothing when the handler does not
/// take the method (the session then answers "Method not found").
using Reply = std::optional<Result<json::value, ErrorData>>;

class Handler {
 public:
  virtual ~Handler() = default;
  virtual InitializeInfo get_info() const = 0;
  virtual boost::asio::awaitable<Reply> handle_request(std::string method, json::value params) = 0;
};

/// Why the handshake failed; its text follows "Failed to start server: ".
struct HandshakeError {
  std::string text;
};

class Session {
 public:
  Session(boost::asio::any_io_executor executor, Handler& handler, OutputSink out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Reads the input until the client's initialize request has been answered. Pings before it
  /// are answered, lines that are no valid message get their error answer; the input closing,
  /// or any other message coming first, fails the handshake.
  boost::asio::awaitable<Result<void, HandshakeError>> handshake(Input& in);

  /// Serves every request until the input ends and every request in flight has been answered.
  boost::asio::awaitable<void> serve(Input& in);

 private:
  struct Running;
  struct Batch;

  void handle_line(const std::string& text);
  void handle_message(jsonrpc::Message message, const std::shared_ptr<Batch>& batch);
  void handle_notification(const jsonrpc::Notification& notification);
  void start_request(jsonrpc::Request request,
                     std::function<void(std::optional<json::value>)> done);
  boost::asio::awaitable<std::optional<json::value>> answer(jsonrpc::Request request);
  void send(const json::value& answer, std::size_t releases);
  void send_now(const json::value& answer);
  void acquire(std::size_t n);
  void release(std::size_t n);
  boost::asio::awaitable<void> wait_for_release();

  boost::asio::any_io_executor executor_;
  Handler& handler_;
  OutputSink out_;
  std::size_t pending_ = 0;
  boost::asio::steady_timer released_;
  // Shared with the output's `written` callbacks, which may run after the session is gone (a
  // failed handshake ends start-up while its answers are still being written).
  std::shared_ptr<Session*> self_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<Running>>> running_;
};

}  // namespace quillmap::mcp
