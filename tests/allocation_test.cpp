#include "allocation.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>

namespace quillmap::allocation {
namespace {

using Clock = boost::asio::steady_timer::clock_type;
constexpr std::chrono::milliseconds kAfter{30};

// What the releaser under test did: how often it released, and when last.
struct Releases {
  static inline int count = 0;
  static inline Clock::time_point last{};
  static void release() {
    ++count;
    last = Clock::now();
  }
  Releases() {
    count = 0;
    last = {};
  }
};

class IdleReleaserTest : public testing::Test {
 protected:
  // Runs what is due until nothing is left to wait for.
  void settle() {
    io.restart();
    io.run();
  }
  void ended() { releaser.call_ended(io.get_executor()); }

  Releases releases;
  boost::asio::io_context io;
  IdleReleaser releaser{kAfter, Releases::release};
};

TEST_F(IdleReleaserTest, ReleasesOnceAfterARunOfCallsAndNeverEarly) {
  Clock::time_point last_end;
  // Calls that end while the wait runs move the release to `after` past the last of them.
  for (int i = 0; i < 3; ++i) {
    releaser.call_started();
    ended();
    last_end = Clock::now();
    io.run_for(kAfter / 3);
  }
  settle();
  EXPECT_EQ(releases.count, 1);
  EXPECT_GE(releases.last - last_end, kAfter);

  // A later run of calls waits anew.
  releaser.call_started();
  ended();
  settle();
  EXPECT_EQ(releases.count, 2);
}

TEST_F(IdleReleaserTest, NoReleaseWhileACallRunsAndOneWhenItEnds) {
  releaser.call_started();
  releaser.call_started();
  ended();  // one of two ended: nothing is due
  settle();
  EXPECT_EQ(releases.count, 0);

  ended();
  releaser.call_started();  // starts before the wait runs out, so that it finds a call running
  settle();
  EXPECT_EQ(releases.count, 0);

  ended();
  settle();
  EXPECT_EQ(releases.count, 1);
}

TEST(IdleReleaser, ItsEndCancelsAPendingRelease) {
  Releases releases;
  boost::asio::io_context io;
  std::optional<IdleReleaser> releaser(std::in_place, std::chrono::hours(1), Releases::release);
  releaser->call_started();
  releaser->call_ended(io.get_executor());
  releaser.reset();
  io.run();  // returns at once: the hour-long wait is gone
  EXPECT_EQ(releases.count, 0);
}

}  // namespace
}  // namespace quillmap::allocation
