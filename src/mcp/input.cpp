#include "mcp/input.hpp"

#include <sys/stat.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <tuple>
#include <vector>

#include "mcp/lines.hpp"

namespace quillmap::mcp {
namespace asio = boost::asio;

bool InputQueue::push(InputEvent event) {
  std::unique_lock lock(mutex_);
  space_.wait(lock, [this] { return closed_ || events_.size() < capacity_; });
  if (closed_) return false;
  events_.push_back(std::move(event));
  wake_();
  return true;
}

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 16;

}  // namespace

struct Input::Socket {
  explicit Socket(const asio::any_io_executor& executor)
      : watch(executor), buffer(new char[kReadBytes]) {}
  // The descriptor is the process's standard input: watched here, never closed.
  ~Socket() {
    if (watch.is_open()) watch.release();
  }

  asio::posix::stream_descriptor watch;
  std::unique_ptr<char[]> buffer;
  LineSplitter splitter;
  std::vector<InputEvent> events;  // read and not yet taken, from `taken` on
  std::size_t taken = 0;
};

Input::Input(asio::any_io_executor executor, std::size_t capacity)
    : queue_(std::make_shared<InputQueue>(capacity)),
      arrived_(executor, asio::steady_timer::time_point::max()),
      self_(std::make_shared<Input*>(this)) {
  queue_->wake_ = [executor, self = self_] {
    asio::post(executor, [self] {
      if (*self) (*self)->arrived_.cancel();
    });
  };
}

Input::~Input() {
  socket_.reset();
  *self_ = nullptr;
  {
    std::lock_guard lock(queue_->mutex_);
    queue_->closed_ = true;
    queue_->wake_ = nullptr;
  }
  queue_->space_.notify_all();
}

bool Input::read_socket(int fd) {
  struct stat about {};
  if (::fstat(fd, &about) != 0 || !S_ISSOCK(about.st_mode)) return false;
  auto socket = std::make_unique<Socket>(arrived_.get_executor());
  boost::system::error_code failed;
  socket->watch.assign(fd, failed);
  if (failed) return false;
  socket_ = std::move(socket);
  return true;
}

asio::awaitable<InputEvent> Input::next_from_socket() {
  Socket& socket = *socket_;
  for (;;) {
    if (socket.taken < socket.events.size()) {
      InputEvent event = std::move(socket.events[socket.taken++]);
      if (socket.taken == socket.events.size()) {
        socket.events.clear();
        socket.taken = 0;
      }
      // Nothing follows the end: later calls wait on the queue, which stays empty.
      if (std::holds_alternative<EndOfInput>(event)) socket_.reset();
      co_return event;
    }
    // A read that finds nothing waits in the reactor for more, on the registration the socket
    // has had since it was assigned: waiting for readiness instead would renew that registration
    // with a system call on every line. Asio reads without blocking, so the scheduler thread
    // never blocks on the client.
    // Asio makes an interrupted read again; any other failure, like the end, ends the input.
    const std::size_t n = std::get<1>(co_await socket.watch.async_read_some(
        asio::buffer(socket.buffer.get(), kReadBytes), asio::as_tuple(asio::use_awaitable)));
    if (n > 0) {
      socket.splitter.feed(std::string_view(socket.buffer.get(), n), socket.events);
    } else {
      socket.splitter.finish(socket.events);  // the end of input, or a failure, which ends it
    }
  }
}

asio::awaitable<InputEvent> Input::next() {
  if (socket_) co_return co_await next_from_socket();
  for (;;) {
    {
      std::lock_guard lock(queue_->mutex_);
      if (!queue_->events_.empty()) {
        InputEvent event = std::move(queue_->events_.front());
        queue_->events_.pop_front();
        queue_->space_.notify_one();
        co_return event;
      }
    }
    // Every hand-over posts a wake-up, and this wait starts before any posted wake-up can run
    // (both on this thread), so no event is missed.
    arrived_.expires_at(asio::steady_timer::time_point::max());
    co_await arrived_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

}  // namespace quillmap::mcp
