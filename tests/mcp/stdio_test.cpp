#include "mcp/stdio.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmap::mcp {
namespace {

namespace asio = boost::asio;

// How an input is read: by a reader thread, or by the session side itself (a socket).
enum class ReadBy { Thread, Session };

// What a reader on `fd` hands over, as text: each line, "<oversized>", and "<end>".
std::vector<std::string> read_all(int fd, ReadBy by = ReadBy::Thread) {
  asio::io_context io;
  Input input(io.get_executor(), 4);
  std::optional<LineReader> reader;
  if (by == ReadBy::Thread) {
    reader.emplace(fd, input.queue());
  } else if (!input.read_socket(fd)) {
    ADD_FAILURE() << "not read as a socket";
    return {};
  }
  std::vector<std::string> events;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          InputEvent event = co_await input.next();
          if (auto* line = std::get_if<InputLine>(&event)) {
            events.push_back(line->text);
          } else if (std::holds_alternative<OversizedLine>(event)) {
            events.push_back("<oversized>");
          } else {
            events.push_back("<end>");
            co_return;
          }
        }
      },
      asio::detached);
  io.run();
  return events;
}

// Writes the chunks one by one, then closes `fd`.
void write_chunks(int fd, const std::vector<std::string>& chunks) {
  for (const std::string& chunk : chunks) {
    std::size_t done = 0;
    while (done < chunk.size()) {
      const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  close(fd);
}

// A pipe is read by a thread, a socket by the session side; both split alike.
TEST(LineReader, SplitsLinesFromAPipeOrASocket) {
  for (const ReadBy by : {ReadBy::Thread, ReadBy::Session}) {
    int fds[2];
    ASSERT_EQ(by == ReadBy::Thread ? pipe(fds) : socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread writer(
        write_chunks, fds[1],
        std::vector<std::string>{"one\r\ntw", "o\n\n", std::string(kMaxLineBytes + 10, 'x'),
                                 "\nthree\n", "last"});
    const auto events = read_all(fds[0], by);
    writer.join();
    close(fds[0]);
    EXPECT_EQ(events, (std::vector<std::string>{"one", "two", "", "<oversized>", "three", "last",
                                                "<end>"}));
  }
}

TEST(LineReader, WaitsOnANonBlockingInputInsteadOfTakingItsSilenceForTheEnd) {
  for (const ReadBy by : {ReadBy::Thread, ReadBy::Session}) {
    int fds[2];
    ASSERT_EQ(by == ReadBy::Thread ? pipe(fds) : socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
    std::thread writer([fd = fds[1]] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      write_chunks(fd, {"la", "te\n"});
    });
    const auto events = read_all(fds[0], by);
    writer.join();
    close(fds[0]);
    EXPECT_EQ(events, (std::vector<std::string>{"late", "<end>"}));
  }
}

// Only a socket is read without a thread: a read of anything else may block the scheduler.
TEST(Input, ReadsOnlyASocketItself) {
  asio::io_context io;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int null = open("/dev/null", O_RDONLY);
  for (const int fd : {fds[0], null, -1}) {
    Input input(io.get_executor(), 4);
    EXPECT_FALSE(input.read_socket(fd)) << fd;
  }
  close(null);
  close(fds[0]);
  close(fds[1]);
}

TEST(LineReader, ReadsRegularFilesAndDevNull) {
  char path[] = "/tmp/quillmap-stdio-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "a\nb\n", 4), 4);
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(read_all(fd), (std::vector<std::string>{"a", "b", "<end>"}));
  close(fd);
  unlink(path);

  const int null = open("/dev/null", O_RDONLY);
  EXPECT_EQ(read_all(null), (std::vector<std::string>{"<end>"}));
  close(null);
}

TEST(LineWriter, WritesLinesInOrderAndReportsEach) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  asio::io_context io;
  int reported = 0;
  {
    LineWriter writer(fds[1], io.get_executor());
    for (int i = 0; i < 3; ++i) writer.write("line" + std::to_string(i), [&] { ++reported; });
  }
  close(fds[1]);
  io.run();
  EXPECT_EQ(reported, 3);
  char buf[64] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "line0\nline1\nline2\n");
}

// A socket's lines are sent at once from the caller's thread while nothing waits; a line larger
// than the socket takes goes on through the thread, and the lines after it wait their turn.
TEST(LineWriter, SendsToASocketInOrderWhateverWaits) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::string received;
  std::thread drain([&] {
    char buf[1 << 16];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
      received.append(buf, static_cast<std::size_t>(n));
  });
  asio::io_context io;
  std::vector<int> reported;
  std::string expected;
  {
    LineWriter writer(fds[1], io.get_executor());
    for (int i = 0; i < 6; ++i) {
      const std::string line =
          i % 3 == 1 ? std::string(std::size_t{1} << 20, 'x') : "line" + std::to_string(i);
      expected += line + '\n';
      writer.write(line, [&reported, i] { reported.push_back(i); });
    }
  }
  close(fds[1]);
  drain.join();
  close(fds[0]);
  io.run();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(LineWriter, DropsLinesOnceTheOutputIsGone) {
  std::signal(SIGPIPE, SIG_IGN);  // as the server does from its start
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int fds[2];
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : pipe(fds), 0);
    close(fds[0]);
    asio::io_context io;
    int reported = 0;
    {
      LineWriter writer(fds[1], io.get_executor());
      writer.write("lost", [&] { ++reported; });
      writer.write("lost too", [&] { ++reported; });
    }
    close(fds[1]);
    io.run();
    EXPECT_EQ(reported, 2);
  }
}

}  // namespace
}  // namespace quillmap::mcp
