// A scripted HTTP peer on the loopback address, for byte-exact tests of an HTTP client: it
// records every request whole (head and Content-Length body) and answers each with the exact
// bytes a script gives, then keeps the connection, closes it, or stalls.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmap::testing {

class RawHttpPeer {
 public:
  /// One request as it arrived.
  struct Request {
    std::size_t connection = 0;  // counted from 0 in the order of acceptance
    std::string head;            // request line and headers, with the blank line
    std::string body;
  };

  /// What the peer does after writing an answer.
  enum class Then { KeepOpen, Close, Stall };
  struct Reply {
    std::string bytes;
    Then then = Then::KeepOpen;
  };

  /// Listens on 127.0.0.1 on a free port; `script` answers the n-th request (from 0).
  RawHttpPeer(boost::asio::io_context& io,
              std::function<Reply(std::size_t n, const Request& request)> script);
  ~RawHttpPeer();

  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::vector<Request>& requests() const { return state_->requests; }
  std::size_t connections() const { return state_->connections; }

  /// A complete answer with the status line, Content-Length and the body.
  static std::string answer(std::string_view status_line, std::string_view body);

 private:
  struct State {
    std::function<Reply(std::size_t, const Request&)> script;
    std::vector<Request> requests;
    std::size_t connections = 0;
  };
  std::shared_ptr<State> state_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
};

/// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closed_port();

}  // namespace quillmap::testing
