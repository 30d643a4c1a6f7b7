// Writing Datalog inputs as EDN and ids and uuids into query text: what every query pays before
// it is sent, for the sizes the tools send (a name, a list of names, a thousand ids).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "edn.hpp"

namespace {

using namespace quillmap;

std::vector<std::string> names(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back("Caf\u00e9 \"notes\"/meeting \\ " + std::to_string(i));
  }
  return out;
}

std::vector<edn::BlockUuid> uuids(std::size_t n) {
  std::vector<edn::BlockUuid> out;
  for (std::size_t i = 0; i < n; ++i) {
    char text[40];
    // The mask holds the first group to eight hex digits: from i = 65536 on, %04zx would otherwise
    // write five and break the uuid's shape. The last group carries i unmasked, so the ids stay
    // distinct. The fixed groups are upper case and the counted ones lower case, so parse meets
    // both; i = 12 gives 6650000c-1A2B-4C3D-8E9F-00000000000c.
    std::snprintf(text, sizeof text, "6650%04zx-1A2B-4C3D-8E9F-%012zx", i & 0xFFFF, i);
    out.push_back(*edn::BlockUuid::parse(text));
  }
  return out;
}

void BM_TextToEdn(benchmark::State& state) {
  const edn::DatalogInput input{edn::DatalogInput::Text{"Project \"Atlas\" \\ caf\u00e9\tnotes"}};
  for (auto _ : state) benchmark::DoNotOptimize(input.to_edn());
}
BENCHMARK(BM_TextToEdn);

void BM_TextsToEdn(benchmark::State& state) {
  // Built before the loop, so the time covers only the writing and not the making of the names.
  const edn::DatalogInput input{
      edn::DatalogInput::Texts{names(static_cast<std::size_t>(state.range(0)))}};
  for (auto _ : state) benchmark::DoNotOptimize(input.to_edn());
  // Counts names rather than calls, so the rates for 50 and 1000 names compare directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextsToEdn)->Arg(50)->Arg(1000);

void BM_JournalDayToEdn(benchmark::State& state) {
  // 2024 is a leap year, so 29 February is a real date and the result can be dereferenced.
  const edn::DatalogInput input{
      edn::DatalogInput::JournalDay{*edn::JournalDay::from_ymd(2024, 2, 29)}};
  for (auto _ : state) benchmark::DoNotOptimize(input.to_edn());
}
BENCHMARK(BM_JournalDayToEdn);

void BM_GroundIds(benchmark::State& state) {
  std::vector<std::uint64_t> ids;
  // A thousand ids run from 100000 to 106993 in steps of 7, so each has six digits.
  for (std::int64_t i = 0; i < state.range(0); ++i)
    ids.push_back(100000 + 7 * static_cast<std::uint64_t>(i));
  for (auto _ : state) benchmark::DoNotOptimize(edn::ground_ids(ids, "?b"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroundIds)->Arg(1000);

void BM_GroundUuids(benchmark::State& state) {
  const auto list = uuids(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(edn::ground_uuids(list, "?b"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroundUuids)->Arg(1000);

}  // namespace
