// Close-name suggestions over a graph's page names, and sorting the names by the name order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzy.hpp"
#include "order.hpp"

namespace {

using namespace quillmap;

std::vector<std::string> page_names(std::size_t n) {
  const char* words[] = {"Project", "Caf\u00e9", "meeting", "Notes", "\u00c9cole", "2024",
                         "alpha",   "Beta",      "roadmap", "ideas", "journal",    "\u00dcber"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    names.push_back(std::string(words[i % 12]) + " " + words[(i / 12) % 12] + "/" +
                    words[(i / 144) % 12] + " " + std::to_string(i));
  }
  return names;
}

void BM_Go(benchmark::State& state) {
  const auto names = page_names(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fuzzy::go("cafe meetng", names, 3));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Go)->Arg(1000)->Arg(10000)->Arg(100000);

// A name given as many short words, as a careless or hostile caller may send: every word is
// scored against every name that all words before it matched.
void BM_GoManyWords(benchmark::State& state) {
  const auto names = page_names(1000);
  std::string query;
  for (std::int64_t i = 0; i < state.range(0); ++i) query += "a ";
  for (auto _ : state) benchmark::DoNotOptimize(fuzzy::go(query, names, 3));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GoManyWords)->Arg(1000)->Arg(100000);

void BM_SortByName(benchmark::State& state) {
  const auto names = page_names(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return order::by_name(a, b) < 0; });
    benchmark::DoNotOptimize(sorted);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByName)->Arg(10000);

// The same order with each name's key computed once, as the page search sorts its listing.
void BM_SortByNameKeys(benchmark::State& state) {
  const auto names = page_names(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::string_view> views(names.begin(), names.end());
  for (auto _ : state) benchmark::DoNotOptimize(order::sorted_by_name(views));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByNameKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
