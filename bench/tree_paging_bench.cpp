// The cost of one page of a large block tree: the tree built from the answer, the bisection
// that sizes candidate pages (as compact JSON, as both tools measure their JSON results, and as
// the Markdown of logseq_get_page: each block measured once, the page's frame once per
// candidate), the page written and the tree kept. The tree is read afresh for every page, as on
// a snapshot miss.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>

#include "text.hpp"
#include "tools/get_page/mod.hpp"
#include "tree_paging.hpp"

namespace {

using namespace quillmap;
namespace asio = boost::asio;

// A page like a long Logseq page: `sections` top-level blocks with nine children each.
json::value page_tree(int sections) {
  json::array top;
  int id = 100;
  for (int s = 0; s < sections; ++s) {
    json::array children;
    for (int c = 0; c < 9; ++c) {
      children.push_back(json::object{
          {"id", ++id},
          {"uuid", "65a00000-0000-4000-8000-" + std::to_string(100000000000 + id)},
          {"content", "Item " + std::to_string(c) + " of section " + std::to_string(s) +
                          " about [[Project Atlas]] and its first map"},
          {"children", json::array()}});
    }
    top.push_back(
        json::object{{"id", ++id},
                     {"uuid", "65a00000-0000-4000-8000-" + std::to_string(100000000000 + id)},
                     {"content", "Section " + std::to_string(s) + " of the big page"},
                     {"children", std::move(children)}});
  }
  return json::object{
      {"id", 1}, {"name", "big page"}, {"originalName", "Big Page"}, {"children", std::move(top)}};
}

// The first page of a fresh tree of `sections` sections, sized by a sizer from `make_sizer`
// (one per call, as the tools make them: a sizer may carry state from block to block),
// counting the blocks it measures and the page frames it renders.
void first_page_of_a_fresh_tree(benchmark::State& state,
                                const std::function<tree_paging::Sizer()>& make_sizer,
                                const tree_paging::Caller& caller) {
  const json::value tree = page_tree(static_cast<int>(state.range(0)));
  std::int64_t blocks_measured = 0;
  std::int64_t frames = 0;
  const auto counted_sizer = [&] {
    tree_paging::Sizer sizer = make_sizer();
    sizer.frame = [&frames, inner = sizer.frame](const json::object& frame) {
      ++frames;
      return inner(frame);
    };
    sizer.block = [&blocks_measured, inner = sizer.block](const tree_paging::PlacedBlock& block) {
      ++blocks_measured;
      return inner(block);
    };
    return sizer;
  };
  const json::object args{{"page", "Big Page"}, {"detail", "full"}};
  // The reader hands over a fresh answer, as the client's parse would: making it is the
  // reader's cost, not tree paging's, and is left out of the time.
  json::value answer;
  const tree_paging::Reader reader = [&](boost::json::storage_ptr)
      -> asio::awaitable<Result<tree_paging::Input, errors::ToolError>> {
    co_return tree_paging::Input{std::move(answer), {}};
  };
  for (auto _ : state) {
    state.PauseTiming();
    answer = tree;
    auto store = std::make_unique<snapshots::Snapshots>(1);
    state.ResumeTiming();
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto page = co_await tree_paging::read_page(*store, std::nullopt, args, caller, false,
                                                      reader, counted_sizer);
          benchmark::DoNotOptimize(page);
        },
        asio::detached);
    io.run();
    // The kept tree outlives the call in the store; freeing it belongs to a later one.
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["blocks"] = static_cast<double>(state.range(0) * 10);
  const auto per_page = [&](std::int64_t n) {
    return static_cast<double>(n) / static_cast<double>(state.iterations());
  };
  state.counters["frames_per_page"] = per_page(frames);
  state.counters["blocks_measured_per_page"] = per_page(blocks_measured);
}

void BM_FirstPageOfAFreshTree(benchmark::State& state) {
  first_page_of_a_fresh_tree(state, tree_paging::json_sizer,
                             tree_paging::Caller{"logseq_get_page", false, false});
}
BENCHMARK(BM_FirstPageOfAFreshTree)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// The same page read as Markdown, with tips, as logseq_get_page measures it.
void BM_FirstMarkdownPageOfAFreshTree(benchmark::State& state) {
  const tools::get_page::RenderOptions options{true, "Big Page", true, true};
  first_page_of_a_fresh_tree(
      state, [&options] { return tools::get_page::page_sizer(options); },
      tree_paging::Caller{"logseq_get_page", false, true});
}
BENCHMARK(BM_FirstMarkdownPageOfAFreshTree)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
