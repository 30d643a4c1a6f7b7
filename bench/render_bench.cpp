// The renderers' speed in bytes of text written per second: the Markdown of a long page (3000
// blocks, the tree as logseq_get_page holds it with detail "full") and the TOON of a page list
// of 5000 rows (as logseq_find_pages writes it with format "toon").
#include <benchmark/benchmark.h>

#include <string>

#include "json.hpp"
#include "markdown.hpp"
#include "toon.hpp"

namespace {

using namespace quillmap;

std::string uuid_of(int id) {
  return "65a00000-0000-4000-8000-" + std::to_string(100000000000 + id);
}

// `sections` top-level blocks with nine children each, a pre-block of properties first.
json::value page_tree(int sections) {
  json::array top;
  top.push_back(json::object{{"uuid", uuid_of(1)},
                             {"preBlock?", true},
                             {"content", "type:: project\nstatus:: active"},
                             {"children", json::array()}});
  int id = 100;
  for (int s = 0; s < sections; ++s) {
    json::array children;
    for (int c = 0; c < 9; ++c) {
      children.push_back(json::object{
          {"uuid", uuid_of(++id)},
          {"content", "Item " + std::to_string(c) + " of section " + std::to_string(s) +
                          " about [[Project Atlas]] and its first map\nwith a second line"},
          {"children", json::array()}});
    }
    top.push_back(json::object{{"uuid", uuid_of(++id)},
                               {"content", "Section " + std::to_string(s) + " of the big page"},
                               {"children", std::move(children)}});
  }
  return json::object{{"id", 1},
                      {"name", "big page"},
                      {"originalName", "Big Page"},
                      {"properties", json::object{{"type", "project"}, {"status", "active"}}},
                      {"children", std::move(top)}};
}

void BM_MarkdownPage(benchmark::State& state) {
  const json::value page = page_tree(static_cast<int>(state.range(0)) / 10);
  markdown::PageOptions options;
  options.with_blocks = true;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = markdown::render_page(page, options);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MarkdownPage)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Rows of one shape, so the list is one table; some names need quoting.
json::value page_list(int rows) {
  json::array pages;
  for (int i = 0; i < rows; ++i) {
    pages.push_back(
        json::object{{"name", "project " + std::to_string(i) + (i % 7 == 0 ? ", notes" : "")},
                     {"originalName", "Project " + std::to_string(i)},
                     {"id", 1000 + i},
                     {"journal", i % 5 == 0},
                     {"updatedAt", 1700000000000 + i},
                     {"blocks", i % 40}});
  }
  return json::object{{"pages", std::move(pages)}, {"total", rows}};
}

void BM_ToonTable(benchmark::State& state) {
  const json::value list = page_list(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = toon::encode(list);
    bytes += text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ToonTable)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
