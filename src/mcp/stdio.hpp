// The session's two ends on the process's standard input and output. Both block, so each runs
// on a thread of its own and never on the scheduler thread: standard input may be a pipe, a
// regular file or /dev/null (which an event loop cannot watch), and a slow reader of standard
// output must not stall the requests. A socket at either end is the exception: it can be read
// and written without waiting, so the scheduler thread does that itself where it can.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "mcp/input.hpp"

namespace quillmap::mcp {

/// Reads lines from a file descriptor on its own thread and hands them to the session's input;
/// lines end at a line feed (a carriage return before it is dropped), a last line without one
/// still counts, and a line longer than kMaxLineBytes is dropped with a notice.
class LineReader {
 public:
  /// The thread shares the queue: it may outlive this object, blocked in a read only the client
  /// can end, while the process exits.
  LineReader(int fd, std::shared_ptr<InputQueue> queue);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

 private:
  static void run(int fd, InputQueue& queue);

  std::thread thread_;
};

/// Writes lines to a file descriptor on its own thread, in the order given; after each line the
/// caller's `written` runs on the executor. Once the output is gone (a closed pipe) lines are
/// dropped, and `written` still runs. A line for a socket with room for it, and nothing before
/// it still waiting, is sent at once from the caller's thread: handing it to the thread and
/// back costs more than the send.
class LineWriter {
 public:
  LineWriter(int fd, boost::asio::any_io_executor executor);
  ~LineWriter();  // writes what is queued, then stops
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void write(std::string line, std::function<void()> written);

 private:
  void run();
  bool write_all(const std::string& bytes);
  // Sends what the socket takes without waiting, under the mutex; true when nothing of the
  // line is left (or the output is gone), else the line keeps what is left.
  bool send_now(std::string& line);

  int fd_;
  boost::asio::any_io_executor executor_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::string, std::function<void()>>> queue_;
  bool stopping_ = false;
  bool broken_ = false;
  bool writing_ = false;  // the thread is writing a line taken from the queue
  bool sends_ = true;     // the output is a socket, as far as is known
  std::thread thread_;
};

}  // namespace quillmap::mcp
