#include "mcp/input.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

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
  *self_ = nullptr;
  {
    std::lock_guard lock(queue_->mutex_);
    queue_->closed_ = true;
    queue_->wake_ = nullptr;
  }
  queue_->space_.notify_all();
}

asio::awaitable<InputEvent> Input::next() {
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
