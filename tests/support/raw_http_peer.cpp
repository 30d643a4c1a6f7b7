/*
 * Each accepted connection gets its own coroutine, which reads requests in turn, passes each to
 * the script and writes the returned bytes unchanged. All of it runs on the caller's io_context,
 * so nothing is accepted or answered until that context runs. The request list and connection
 * count sit in a shared State that the coroutines hold too, so a connection being served does not
 * depend on the peer object still existing.
 */
#include "support/raw_http_peer.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cctype>

namespace quillmap::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Works on a lowercased copy because header names are case-insensitive. The leading line break in
// the pattern keeps a name such as X-Content-Length from matching. The pattern is 17 characters
// long, so parsing starts right after the colon; stoul skips the space and stops at the line end.
// Without the header the length is 0.
std::size_t content_length(std::string head) {
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(head.substr(at + 17));
}

asio::awaitable<void> serve(tcp::socket socket, std::size_t connection,
                            std::function<RawHttpPeer::Reply(const RawHttpPeer::Request&)> handle) {
  std::string buffer;
  for (;;) {
    boost::system::error_code ec;
    // One read may bring in more than the head; head_end counts only up to and including the blank
    // line. The surplus stays in the buffer, which outlives the iteration.
    const std::size_t head_end =
        co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                        asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    RawHttpPeer::Request request{connection, buffer.substr(0, head_end), {}};
    buffer.erase(0, head_end);
    const std::size_t length = content_length(request.head);
    // Only the missing part is read: with a length of 10 and 4 bytes already buffered, exactly 6
    // more. The check also keeps the unsigned subtraction from wrapping.
    if (buffer.size() < length) {
      co_await asio::async_read(socket, asio::dynamic_buffer(buffer),
                                asio::transfer_exactly(length - buffer.size()),
                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);

    const RawHttpPeer::Reply reply = handle(request);
    co_await asio::async_write(socket, asio::buffer(reply.bytes),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec || reply.then == RawHttpPeer::Then::Close) co_return;
    if (reply.then == RawHttpPeer::Then::Stall) {
      // This timer never expires, so the suspended coroutine holds the socket open and the client
      // sees neither more bytes nor a close.
      asio::steady_timer forever(socket.get_executor(), asio::steady_timer::time_point::max());
      co_await forever.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
  }
}

}  // namespace

RawHttpPeer::RawHttpPeer(asio::io_context& io,
                         std::function<Reply(std::size_t, const Request&)> script)
    : state_(std::make_shared<State>()),
      acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  state_->script = std::move(script);
  // Binding to port 0 lets the system choose, so the real number is known only now.
  port_ = acceptor_.local_endpoint().port();
  asio::co_spawn(
      io,
      [state = state_, acceptor = &acceptor_]() -> asio::awaitable<void> {
        for (;;) {
          boost::system::error_code ec;
          tcp::socket socket =
              co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
          if (ec) co_return;
          const std::size_t connection = state->connections++;
          // The request is recorded before the script runs, so size() - 1 is its own index: 0 for
          // the first, counted across all connections.
          auto handle = [state](const Request& request) {
            state->requests.push_back(request);
            return state->script(state->requests.size() - 1, request);
          };
          asio::co_spawn(acceptor->get_executor(), serve(std::move(socket), connection, handle),
                         asio::detached);
        }
      },
      asio::detached);
}

// Closing makes the pending accept complete with an error, which ends the accept loop.
RawHttpPeer::~RawHttpPeer() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

std::string RawHttpPeer::answer(std::string_view status_line, std::string_view body) {
  return std::string(status_line) + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

// The acceptor closes on return, which leaves the port the system picked without a listener.
std::uint16_t closed_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace quillmap::testing
