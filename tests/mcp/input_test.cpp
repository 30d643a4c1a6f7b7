/*
 * Checks how a bounded queue passes events from a reader thread to a coroutine, both while the
 * session side takes them and after it is destroyed.
 */
#include "mcp/input.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

namespace quillmap::mcp {
namespace {

namespace asio = boost::asio;

// With room for one event, the reader can finish its four pushes only as next() makes room. pushed
// counts the accepted lines, not the end marker, hence 3.
TEST(Input, AFullQueueHoldsTheReaderUntilTheSessionTakesAnEvent) {
  asio::io_context io;
  auto input = std::make_unique<Input>(io.get_executor(), 1);
  auto queue = input->queue();
  std::atomic<int> pushed = 0;
  std::thread reader([&] {
    for (int i = 0; i < 3; ++i) {
      if (queue->push(InputLine{std::to_string(i)})) ++pushed;
    }
    queue->push(EndOfInput{});
  });
  std::vector<std::string> taken;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          InputEvent event = co_await input->next();
          if (!std::holds_alternative<InputLine>(event)) co_return;
          taken.push_back(std::get<InputLine>(event).text);
        }
      },
      asio::detached);
  io.run();
  reader.join();
  EXPECT_EQ(pushed, 3);
  EXPECT_EQ(taken, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(Input, HandOversFailOnceTheSessionSideIsGone) {
  asio::io_context io;
  auto input = std::make_unique<Input>(io.get_executor(), 1);
  auto queue = input->queue();
  EXPECT_TRUE(queue->push(InputLine{"kept"}));
  // The next hand-over waits for room; destroying the session side releases it with a refusal.
  std::thread reader([&] { EXPECT_FALSE(queue->push(InputLine{"refused"})); });
  // Gives the reader time to start waiting. The result doesn't hang on it: a push made after the
  // reset is refused too.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  input.reset();
  reader.join();
  EXPECT_FALSE(queue->push(EndOfInput{}));
  io.run();  // the wake-up posted for "kept" finds the session side gone and does nothing
}

}  // namespace
}  // namespace quillmap::mcp
