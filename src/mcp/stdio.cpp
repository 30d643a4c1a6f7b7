#include "mcp/stdio.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "mcp/lines.hpp"

namespace quillmap::mcp {

LineReader::LineReader(int fd, std::shared_ptr<InputQueue> queue)
    : thread_([fd, queue = std::move(queue)] { run(fd, *queue); }) {}

LineReader::~LineReader() {
  thread_.detach();
}

void LineReader::run(int fd, InputQueue& queue) {
  LineSplitter splitter;
  std::vector<InputEvent> events;
  // A refused hand-over means the session is gone: nobody reads any more.
  const auto hand_over = [&] {
    for (InputEvent& event : events) {
      if (!queue.push(std::move(event))) return false;
    }
    events.clear();
    return true;
  };
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An input left non-blocking by whoever opened it has nothing yet: that is no end.
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) break;  // end of input, or a read error, which ends it as well
    splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
    if (!hand_over()) return;
  }
  splitter.finish(events);
  hand_over();
}

LineWriter::LineWriter(int fd, boost::asio::any_io_executor executor)
    : fd_(fd), executor_(std::move(executor)), thread_([this] { run(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void LineWriter::write(std::string line, std::function<void()> written) {
  line += '\n';
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty() && !writing_ && (broken_ || send_now(line))) {
      if (written) boost::asio::post(executor_, std::move(written));
      return;
    }
    queue_.emplace_back(std::move(line), std::move(written));
  }
  ready_.notify_one();
}

bool LineWriter::send_now(std::string& line) {
  if (!sends_) return false;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n =
        ::send(fd_, line.data() + done, line.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;  // the rest waits for the thread, which may block
    } else if (n < 0 && errno == ENOTSOCK) {
      sends_ = false;  // a pipe or a file: every line goes through the thread
      break;
    } else {
      broken_ = true;  // the output is gone, as the thread would have found
      return true;
    }
  }
  line.erase(0, done);
  return line.empty();
}

bool LineWriter::write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};  // an output left non-blocking by whoever opened it
      ::poll(&p, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

void LineWriter::run() {
  for (;;) {
    std::pair<std::string, std::function<void()>> item;
    bool broken = false;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      broken = broken_;
    }
    const bool written = broken || write_all(item.first);
    // Reported before the next line may be sent from the caller's thread, so that reports keep
    // the order of the lines.
    if (item.second) boost::asio::post(executor_, std::move(item.second));
    std::lock_guard lock(mutex_);
    if (!written) broken_ = true;
    writing_ = false;
  }
}

}  // namespace quillmap::mcp
