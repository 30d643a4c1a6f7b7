// The snapshot store at its limits: every store into a full store evicts, fetches that hit and
// miss, and a burst of stores that overflows the total weight. One entry's stored arguments are
// copied on every store and compared on every fetch.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "json.hpp"
#include "snapshots.hpp"

namespace {

using namespace quillmap;
using snapshots::Listing;
using snapshots::Snapshots;

constexpr std::uint64_t kStarted = 1716200000000;

json::object stored_args(std::int64_t n) {
  return json::object{{"query", "quarterly planning review"},
                      {"pages", json::array{"Project Atlas", "Meetings/2024"}},
                      {"limit", 50},
                      {"n", n}};
}

struct Pages {
  std::vector<std::string> names;
};

// Keeps storing while the store is full of live entries, so each store evicts the least recently
// used one.
void BM_StoreEvicting(benchmark::State& state) {
  const std::uint64_t weight = static_cast<std::uint64_t>(state.range(0));
  Snapshots store(kStarted);
  const auto listing = std::make_shared<const Pages>();
  const auto now = snapshots::MonotonicClock::now();
  const json::object args = stored_args(1);
  for (auto _ : state) {
    store.store(Listing<Pages>{listing, store.reserve(), false}, args, weight, now);
  }
  state.counters["entries"] = static_cast<double>(store.lock()->entries.size());
}
// 1 MiB entries are bound by the count of 16, 5 MiB entries by the 32 MiB total.
BENCHMARK(BM_StoreEvicting)->Arg(1 << 20)->Arg(5 << 20);

void BM_FetchHit(benchmark::State& state) {
  Snapshots store(kStarted);
  const auto now = snapshots::MonotonicClock::now();
  std::vector<snapshots::SnapshotKey> keys;
  for (std::int64_t i = 0; i < 16; ++i) {
    keys.push_back(store.reserve());
    store.store(Listing<Pages>{std::make_shared<const Pages>(), keys.back(), false}, stored_args(i),
                1 << 20, now);
  }
  const json::object last_args = stored_args(15);
  for (auto _ : state) {
    // The last key sits at the end of the list: the longest scan a hit makes.
    benchmark::DoNotOptimize(store.fetch<Pages>(keys.back(), last_args, now));
  }
}
BENCHMARK(BM_FetchHit);

void BM_FetchOtherArgs(benchmark::State& state) {
  Snapshots store(kStarted);
  const auto now = snapshots::MonotonicClock::now();
  const auto key = store.reserve();
  store.store(Listing<Pages>{std::make_shared<const Pages>(), key, false}, stored_args(1), 1 << 20,
              now);
  const json::object other = stored_args(2);
  for (auto _ : state) benchmark::DoNotOptimize(store.fetch<Pages>(key, other, now));
}
BENCHMARK(BM_FetchOtherArgs);

void BM_FetchEarlierStart(benchmark::State& state) {
  Snapshots store(kStarted);
  const auto now = snapshots::MonotonicClock::now();
  const json::object args = stored_args(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.fetch<Pages>({kStarted - 1, 1}, args, now));
  }
}
BENCHMARK(BM_FetchEarlierStart);

}  // namespace
