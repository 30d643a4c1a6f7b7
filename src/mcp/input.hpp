// The session's input: events that a reader thread hands to the session across threads. The
// reader waits while the queue is full, so input is read no faster than it is served; once the
// session side is gone the reader's hand-overs fail, so a thread blocked in a read only the
// client can end never touches the scheduler after it is destroyed. An input that is a socket
// needs no thread: the session side reads it itself, as it asks for the next event.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace quillmap::mcp {

/// The longest line the session reads: far beyond any real request, yet a bound on memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

/// A line, the notice that a line was longer than the limit (its bytes were dropped), or the
/// end of the input.
struct InputLine {
  std::string text;
};
struct OversizedLine {};
struct EndOfInput {};
using InputEvent = std::variant<InputLine, OversizedLine, EndOfInput>;

/// The part shared with the reader thread.
class InputQueue {
 public:
  explicit InputQueue(std::size_t capacity) : capacity_(capacity) {}

  /// Hands an event over, waiting while the queue is full; false once the session side is gone.
  bool push(InputEvent event);

 private:
  friend class Input;
  std::mutex mutex_;
  std::condition_variable space_;
  std::deque<InputEvent> events_;
  const std::size_t capacity_;
  bool closed_ = false;
  std::function<void()> wake_;  // set while the session side lives; called under the mutex
};

/// The session side, on the scheduler thread. Destroy it before the scheduler's context.
class Input {
 public:
  Input(boost::asio::any_io_executor executor, std::size_t capacity);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  /// What the reader thread hands events to.
  std::shared_ptr<InputQueue> queue() const { return queue_; }

  /// Reads `fd` on the executor from now on, when it is a socket: a read, and the wake-up of
  /// the scheduler from a reader thread, cost more than the work of a small request. False for
  /// any other input (a pipe, a regular file, a terminal), which a reader thread must read
  /// through the queue: a read there may block, or an event loop cannot watch it at all.
  bool read_socket(int fd);

  /// The next event, waiting for one.
  boost::asio::awaitable<InputEvent> next();

 private:
  struct Socket;
  boost::asio::awaitable<InputEvent> next_from_socket();

  std::unique_ptr<Socket> socket_;  // while a socket is read here, up to its end
  std::shared_ptr<InputQueue> queue_;
  boost::asio::steady_timer arrived_;
  // Posted wake-ups may run after this object is gone; they check it through this cell.
  std::shared_ptr<Input*> self_;
};

}  // namespace quillmap::mcp
