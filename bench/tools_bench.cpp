// The tools/list answer: the ten tool records with their input schemas (built once, so a request
// only looks them up), and their compact JSON text as it goes to the client.
#include <benchmark/benchmark.h>

#include <string>

#include "json.hpp"
#include "tool.hpp"
#include "tools/find_blocks/arguments.hpp"
#include "tools/mod.hpp"

namespace {

using namespace quillmap;

json::value tools_list_answer() {
  json::array tools;
  for (const tool::Tool& t : tools::list()) tools.push_back(t.to_json());
  return json::object{{"tools", std::move(tools)}};
}

void BM_ToolRecords(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tools::list());
}
BENCHMARK(BM_ToolRecords);

void BM_ToolsListText(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = json::write(tools_list_answer());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ToolsListText);

// One call's arguments read against the tool's schema, which is built once and shared.
void BM_ParseFindBlocksArgs(benchmark::State& state) {
  const json::object arguments{{"text", "atlas"},
                               {"links_to", json::array{"Project Atlas", "Meetings"}},
                               {"last_n", 30},
                               {"limit", 50},
                               {"slim_results", false}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(tool::parse_args<tools::find_blocks::Args>(&arguments));
  }
}
BENCHMARK(BM_ParseFindBlocksArgs);

// What every reading of arguments paid while the schema was built per use.
void BM_BuildFindBlocksSchema(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(tool::input_schema(tools::find_blocks::Args::fields().root_schema()));
  }
}
BENCHMARK(BM_BuildFindBlocksSchema);

}  // namespace
