// Cursor tokens: writing one for a result page and reading one back, as every paged call does,
// and refusing a token that is not one.
#include <benchmark/benchmark.h>

#include <string>

#include "cursor.hpp"

namespace {

using namespace quillmap;

cursor::Cursor typical_cursor() {
  return cursor::Cursor{1,
                        "logseq_find_blocks",
                        json::object{{"query", "quarterly planning review"},
                                     {"pages", json::array{"Project Atlas", "Meetings/2024"}},
                                     {"limit", 50},
                                     {"include_journals", true}},
                        {cursor::Position::Index{150}},
                        {cursor::Anchor::Text{"6650000c-1a2b-4c3d-8e9f-00000000000c"}},
                        {1716200000000, 42}};
}

void BM_Encode(benchmark::State& state) {
  const cursor::Cursor c = typical_cursor();
  for (auto _ : state) benchmark::DoNotOptimize(cursor::encode(c));
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State& state) {
  const std::string token = cursor::encode(typical_cursor());
  for (auto _ : state) benchmark::DoNotOptimize(cursor::decode(token, "logseq_find_blocks"));
  state.counters["token_chars"] = static_cast<double>(token.size());
}
BENCHMARK(BM_Decode);

void BM_DecodeRefused(benchmark::State& state) {
  // Valid base64url whose bytes are not JSON: the refusal goes through every early step.
  const std::string token(400, 'A');
  for (auto _ : state) benchmark::DoNotOptimize(cursor::decode(token, "logseq_find_blocks"));
}
BENCHMARK(BM_DecodeRefused);

}  // namespace
