// The cost of one page of a large block tree: the tree built from the answer, the bisection
// that renders candidate pages through the size probe (here the compact JSON of the page, as
// logseq_get_page measures its JSON results), and the page written. The tree is read afresh
// for every page, as on a snapshot miss.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <string>

#include "text.hpp"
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

void BM_FirstPageOfAFreshTree(benchmark::State& state) {
  const json::value tree = page_tree(static_cast<int>(state.range(0)));
  int probes = 0;
  const tree_paging::SizeProbe probe = [&](const json::object& page) {
    ++probes;
    return text::count_chars(json::write(json::value(page)));
  };
  const tree_paging::Caller caller{"logseq_get_page", false, false};
  const json::object args{{"page", "Big Page"}, {"detail", "full"}};
  const tree_paging::Reader reader =
      [&]() -> asio::awaitable<Result<json::value, errors::ToolError>> { co_return tree; };
  for (auto _ : state) {
    snapshots::Snapshots store(1);
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto page = co_await tree_paging::read_page(store, std::nullopt, args, caller, false,
                                                      reader, probe);
          benchmark::DoNotOptimize(page);
        },
        asio::detached);
    io.run();
  }
  state.counters["blocks"] = static_cast<double>(state.range(0) * 10);
  state.counters["probes_per_page"] =
      static_cast<double>(probes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstPageOfAFreshTree)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
