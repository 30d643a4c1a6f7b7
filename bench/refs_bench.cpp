// Scanning block text for page references and block-reference tokens: ordinary prose, and the
// long runs of brackets that would expose any quadratic pairing.
#include <benchmark/benchmark.h>

#include <string>

#include "refs.hpp"
#include "resolve_refs/tokens.hpp"

namespace {

using namespace quillmap;

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// Appends whole pieces until the size is reached, so the text can run over by up to one piece less
// a byte: the ten bytes of "{{embed [[" end at 1048580 for a megabyte. The piece must not be
// empty, or the loop would not end.
std::string repeated(std::string_view piece, std::size_t size) {
  std::string out;
  while (out.size() < size) out += piece;
  return out;
}

std::string prose() {
  return repeated(
      "Met [[Alice]] about #project and [[Q3 [[Planning]]]], see "
      "((64a1b2c3-0d4e-4f50-8a6b-7c8d9e0f1a2b)) and {{embed [[Notes]]}}.\n",
      kMegabyte);
}

void BM_PageRefs(benchmark::State& state, std::string text) {
  for (auto _ : state) benchmark::DoNotOptimize(refs::page_refs(text));
  // Uses the text's real size, so any overrun from repeated is counted too.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Scan(benchmark::State& state, std::string text) {
  for (auto _ : state) benchmark::DoNotOptimize(resolve_refs::tokens::scan(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The capture's arguments are evaluated when the benchmark function is called, ahead of its timed
// loop, so building the text is not measured.
BENCHMARK_CAPTURE(BM_PageRefs, prose, prose());
BENCHMARK_CAPTURE(BM_PageRefs, openers, std::string(kMegabyte, '['));
// 524288 openers, one letter and as many closers: each opener has its partner, at the greatest
// depth this size allows.
BENCHMARK_CAPTURE(BM_PageRefs, nested,
                  std::string(kMegabyte / 2, '[') + "a" + std::string(kMegabyte / 2, ']'));
BENCHMARK_CAPTURE(BM_PageRefs, unclosed, repeated("[[a ", kMegabyte));
BENCHMARK_CAPTURE(BM_Scan, prose, prose());
BENCHMARK_CAPTURE(BM_Scan, page_embeds_unclosed, repeated("{{embed [[", kMegabyte));
BENCHMARK_CAPTURE(BM_Scan, parentheses, std::string(kMegabyte, '('));

}  // namespace
