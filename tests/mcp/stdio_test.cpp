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
#include <string>
#include <thread>
#include <vector>

namespace quillmap::mcp {
namespace {

namespace asio = boost::asio;

// What a reader on `fd` hands over, as text: each line, "<oversized>", and "<end>".
std::vector<std::string> read_all(int fd) {
  asio::io_context io;
  Input input(io.get_executor(), 4);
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
  LineReader reader(fd, input.queue());
  io.run();
  return events;
}

TEST(LineReader, SplitsLinesFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([fd = fds[1]] {
    const std::string big(kMaxLineBytes + 10, 'x');
    for (const std::string& chunk : {std::string("one\r\ntw"), std::string("o\n\n"), big,
                                     std::string("\nthree\n"), std::string("last")}) {
      std::size_t done = 0;
      while (done < chunk.size()) {
        const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
      }
    }
    close(fd);
  });
  const auto events = read_all(fds[0]);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(events,
            (std::vector<std::string>{"one", "two", "", "<oversized>", "three", "last", "<end>"}));
}

TEST(LineReader, WaitsOnANonBlockingInputInsteadOfTakingItsSilenceForTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  std::thread writer([fd = fds[1]] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(fd, "late\n", 5), 5);
    close(fd);
  });
  const auto events = read_all(fds[0]);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(events, (std::vector<std::string>{"late", "<end>"}));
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
