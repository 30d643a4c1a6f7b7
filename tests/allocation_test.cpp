#include "allocation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// The memory resident in glibc's heap, as the kernel sees it.
std::size_t heap_resident_kb() {
  std::size_t kb = 0;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in_heap = false;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      // A mapping's first line; glibc's heap lies in the ones named [heap].
      in_heap = line.find("[heap]") != std::string::npos;
    } else if (in_heap && first == "Rss:") {
      std::size_t rss = 0;
      fields >> rss;
      kb += rss;
    }
  }
  return kb;
}

// The heap given back is glibc's: under a sanitizer's allocator there is nothing to look at.
class GivingBack : public testing::Test {
 protected:
  void SetUp() override {
    tune();
    void* probe = std::malloc(64);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    if (at >= reinterpret_cast<std::uintptr_t>(sbrk(0))) GTEST_SKIP() << "malloc is not glibc's";
  }

  // Fills `bytes` in blocks below the size that is mapped on its own, touching every page.
  static std::vector<void*> fill(std::size_t bytes) {
    constexpr std::size_t kBlock = std::size_t{256} << 10;
    std::vector<void*> blocks;
    for (std::size_t n = 0; n < bytes; n += kBlock) {
      auto* block = static_cast<char*>(std::malloc(kBlock));
      for (std::size_t i = 0; i < kBlock; i += 4096) block[i] = 1;
      blocks.push_back(block);
    }
    return blocks;
  }
  static void drop(const std::vector<void*>& blocks) {
    for (void* block : blocks) std::free(block);
  }
};

TEST_F(GivingBack, ReturnsWhatALargeCallTouched) {
  const std::size_t resident_before = heap_resident_kb();
  const std::vector<void*> blocks = fill(std::size_t{24} << 20);
  EXPECT_GT(heap_resident_kb(), resident_before + (std::size_t{20} << 10));
  drop(blocks);
  give_back();
  EXPECT_LT(heap_resident_kb(), resident_before + (std::size_t{2} << 10));
}

TEST_F(GivingBack, KeepsASmallCallsMemoryForTheNext) {
  const std::vector<void*> blocks = fill(std::size_t{1} << 20);
  drop(blocks);
  const std::size_t resident_before = heap_resident_kb();
  give_back();
  EXPECT_GE(heap_resident_kb(), resident_before);
}

}  // namespace
}  // namespace quillmap::allocation
