#include "allocation.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/table.hpp"

namespace quillmap::allocation {
namespace {

using namespace std::chrono_literals;

const Instant kT0{};

TEST(Allocation, ReleasesOnlyMuchFreeHeapAndAtMostOnceAGap) {
  struct Case {
    const char* name;
    std::size_t free_bytes;
    std::optional<Instant> last;
    bool release;
  };
  const Case cases[] = {
      {"little free heap", kReleaseFrom - 1, std::nullopt, false},
      {"enough free heap, never released", kReleaseFrom, std::nullopt, true},
      {"released just now", kReleaseFrom * 8, kT0 + 10s, false},
      {"released one gap ago", kReleaseFrom, kT0 + 10s - kReleaseGap, true},
      {"released a moment under a gap ago", kReleaseFrom, kT0 + 10s - kReleaseGap + 1ms, false},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(should_release(c.free_bytes, kT0 + 10s, c.last), c.release);
  });
}

}  // namespace
}  // namespace quillmap::allocation
