// Throughput of reading Logseq's answers: the one parse of the body plus the reading of the
// parsed value into its shapes, for a large getAllPages answer, a large getPageBlocksTree answer,
// a hop of the network's link rows and the rows of a block search, whole (as a DOM) and in the
// 64 KiB pieces the client reads (as they arrive). Bytes per second count the answer's body.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "allocation.hpp"
#include "client.hpp"
#include "entity.hpp"
#include "json.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "tools/explore_network/wire.hpp"
#include "tools/find_blocks/wire.hpp"
#include "tools/find_pages/listing.hpp"
#include "tools/find_pages/render.hpp"
#include "tools/find_pages/wire.hpp"
#include "wire/answers.hpp"

namespace {

// Reading runs under the allocator set-up of the server itself.
[[maybe_unused]] const bool kAllocatorTuned = (quillmap::allocation::tune(), true);

using namespace quillmap;

// The size of the pieces the client reads an answer in.
constexpr std::size_t kPiece = 64 * 1024;

std::string uuid_of(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "6650%04x-1a2b-4c3d-8e9f-%012x", n & 0xFFFF, n);
  return buf;
}

// Pages as getAllPages lists them: every tenth a journal page, some with properties and aliases.
std::string all_pages_answer(int pages) {
  std::string out = "[";
  for (int i = 0; i < pages; ++i) {
    if (i > 0) out += ',';
    const std::string n = std::to_string(i);
    out += R"({"id":)" + std::to_string(1000 + i) + R"(,"uuid":")" + uuid_of(i) +
           R"(","name":"project notes )" + n + R"(","originalName":"Project Notes )" + n +
           R"(","createdAt":1716200000000,"updatedAt":1716300000000,"format":"markdown",)" +
           R"("file":{"id":)" + std::to_string(50000 + i) + "}";
    if (i % 10 == 0)
      out += R"(,"journal?":true,"journalDay":20240)" + std::to_string(101 + i % 28);
    else
      out += R"(,"journal?":false)";
    if (i % 4 == 0) {
      out += R"(,"properties":{"tags":["work","reading"],"status":"active","rating":4},)"
             R"("alias":[{"id":)" +
             std::to_string(90000 + i) + "}]";
    }
    out += "}";
  }
  return out + "]";
}

// One block of a page's tree, with `children` nested below it.
void append_block(std::string& out, int& next_id, int depth, int fanout) {
  const int id = next_id++;
  out += R"({"id":)" + std::to_string(id) + R"(,"uuid":")" + uuid_of(id) +
         R"(","content":"Reviewed the [[Project Notes 12]] outline and moved the open questions )"
         R"(to #reading; see ((6650000c-1a2b-4c3d-8e9f-00000000000c)) for the earlier draft.",)"
         R"("format":"markdown","page":{"id":7},"parent":{"id":)" +
         std::to_string(id - 1) + R"(},"left":{"id":)" + std::to_string(id - 1) +
         R"(},"refs":[{"id":12},{"id":31}],"properties":{},"marker":"TODO","children":[)";
  if (depth > 0) {
    for (int i = 0; i < fanout; ++i) {
      if (i > 0) out += ',';
      append_block(out, next_id, depth - 1, fanout);
    }
  }
  out += "]}";
}

std::string page_blocks_tree_answer(int top_level_blocks) {
  std::string out = "[";
  int next_id = 1;
  for (int i = 0; i < top_level_blocks; ++i) {
    if (i > 0) out += ',';
    append_block(out, next_id, 3, 3);
  }
  return out + "]";
}

void BM_ReadAllPages(benchmark::State& state) {
  const std::string body = all_pages_answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto answer = json::parse(body, client::kMaxAnswerDepth);
    std::size_t read = 0;
    for (const json::value& page : answer->get_array()) {
      auto record = entity::shape::read_editor_page(page);
      read += record.ok();
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ReadAllPages)->Arg(50000)->Unit(benchmark::kMillisecond);

// Gives an answer to `sink` in the client's pieces as they arrive: the answer when it was no list.
std::optional<json::value> give_in_pieces(std::string_view body, json_list::ElementSink& sink) {
  json_list::ListReader list(sink);
  json_events::Parser parser(client::kMaxAnswerDepth, list);
  for (std::size_t at = 0; at < body.size(); at += kPiece) parser.write(body.substr(at, kPiece));
  if (!parser.finish().ok()) std::abort();
  return list.take();
}

// The pages of a getAllPages answer as the page search reads them from the client's pieces.
auto read_in_pieces(std::string_view body) {
  const auto reader = tools::find_pages::wire::pages_reader();
  return reader->take(give_in_pieces(body, *reader));
}

// What the page search does with a getAllPages answer: its 64 KiB pieces read as they arrive,
// each page read into its listed record, no whole value ever built (BM_ReadAllPages is the same
// answer read whole).
void BM_ReadAllPagesInPieces(benchmark::State& state) {
  const std::string body = all_pages_answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto pages = read_in_pieces(body);
    benchmark::DoNotOptimize(pages);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ReadAllPagesInPieces)->Arg(50000)->Unit(benchmark::kMillisecond);

// The blocks of a getPageBlocksTree answer read from the client's pieces as they arrive, each
// block built and checked; with texts, also each block's text written as get_page keeps it.
template <class MakeReader>
void read_page_blocks_tree_in_pieces(benchmark::State& state, MakeReader make_reader) {
  const std::string body = page_blocks_tree_answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto reader = make_reader();
    auto blocks = reader->take(give_in_pieces(body, *reader));
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}

constexpr std::string_view kTreeMethod = "logseq.Editor.getPageBlocksTree";

void BM_ReadPageBlocksTreeInPieces(benchmark::State& state) {
  read_page_blocks_tree_in_pieces(state, [] { return wire::page_blocks_tree_reader(kTreeMethod); });
}
BENCHMARK(BM_ReadPageBlocksTreeInPieces)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ReadPageBlocksTreeWithTextsInPieces(benchmark::State& state) {
  read_page_blocks_tree_in_pieces(state, [] {
    return std::make_shared<wire::PageBlocksTreeReader>(kTreeMethod, json::storage_ptr(),
                                                        std::make_shared<json::WrittenTexts>());
  });
}
BENCHMARK(BM_ReadPageBlocksTreeWithTextsInPieces)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ReadPageBlocksTree(benchmark::State& state) {
  const std::string body = page_blocks_tree_answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto answer = json::parse(body, client::kMaxAnswerDepth);
    auto blocks = wire::page_blocks_tree(kTreeMethod, std::move(*answer));
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ReadPageBlocksTree)->Arg(500)->Unit(benchmark::kMillisecond);

// The rows of one hop of the network's link query: a few pages asked about, each linked with many.
std::string link_rows_answer(int rows) {
  static constexpr const char* kTypes[] = {"outbound", "inbound", "degree"};
  std::string out = "[";
  for (int i = 0; i < rows; ++i) {
    if (i > 0) out += ',';
    const std::string n = std::to_string(i);
    out += "[" + std::to_string(1000 + i % 7) + "," + std::to_string(5000 + i) +
           R"(,"project notes )" + n + R"(","Project Notes )" + n + R"(",)" +
           (i % 10 == 0 ? "true" : "false") + R"(,")" + kTypes[i % 3] + R"(",)" +
           std::to_string(1 + i % 12) + "]";
  }
  return out + "]";
}

// What a hop of the network walk does with its link rows: the pieces read as they arrive, each
// row handed to the tally in place, none kept.
void BM_FoldLinkRowsInPieces(benchmark::State& state) {
  namespace network = tools::explore_network::wire;
  const std::string body = link_rows_answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::int64_t links = 0;
    const auto reader = network::connected_rows_folder(
        false, [&links](const network::ConnectedRowView& row) { links += row.count; });
    auto folded = reader->take(give_in_pieces(body, *reader));
    benchmark::DoNotOptimize(folded);
    benchmark::DoNotOptimize(links);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_FoldLinkRowsInPieces)->Arg(100000)->Unit(benchmark::kMillisecond);

// The rows of a block search, one block each as the search query pulls it.
std::string search_rows_answer(int rows) {
  std::string out = "[";
  int next_id = 1;
  for (int i = 0; i < rows; ++i) {
    if (i > 0) out += ',';
    out += '[';
    append_block(out, next_id, 0, 0);
    out += ']';
  }
  return out + "]";
}

// What a block search does with its rows: the pieces read as they arrive, each block checked and
// its text kept, whole (range 1 is 0) or of its slim members only (1).
void BM_ReadSearchHitsInPieces(benchmark::State& state) {
  namespace find_blocks = tools::find_blocks::wire;
  const std::string body = search_rows_answer(static_cast<int>(state.range(0)));
  const find_blocks::Kept kept =
      state.range(1) == 0 ? find_blocks::Kept::kWhole : find_blocks::Kept::kSlim;
  for (auto _ : state) {
    const auto reader =
        std::make_shared<find_blocks::HitsSink>(true, kept, std::make_shared<json::WrittenTexts>());
    auto hits = reader->take(give_in_pieces(body, *reader));
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ReadSearchHitsInPieces)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

// The page search's first page, from the answer's body to the result's text: the parse of its
// pieces and the reading into listed pages, the listing (aliases nested, sorted by name, filtered)
// and the page fitted to its size and the budget. What a fresh logseq_find_pages call does with the
// answer.
void BM_ReadListingFirstPage(benchmark::State& state) {
  const std::string body = all_pages_answer(static_cast<int>(state.range(0)));
  const std::optional<std::string> text =
      state.range(1) ? std::optional<std::string>("notes 1") : std::nullopt;
  for (auto _ : state) {
    auto pages = read_in_pieces(body);
    tools::find_pages::View view;
    view.listing = std::make_shared<const tools::find_pages::Listing>(
        tools::find_pages::build_listing(std::move(pages).value(), text, {}, {}));
    const auto page = tools::find_pages::fit(view);
    benchmark::DoNotOptimize(view.texts(page.count, page.cut));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_ReadListingFirstPage)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// A later page of a kept listing: no answer to read, only the page cut and written.
void BM_ListingCursorPage(benchmark::State& state) {
  const std::string body = all_pages_answer(static_cast<int>(state.range(0)));
  tools::find_pages::View view;
  view.listing = std::make_shared<const tools::find_pages::Listing>(
      tools::find_pages::build_listing(read_in_pieces(body).value(), {}, {}, {}));
  view.start = 200;
  view.first_page = false;
  for (auto _ : state) {
    const auto page = tools::find_pages::fit(view);
    benchmark::DoNotOptimize(view.texts(page.count, page.cut));
  }
}
BENCHMARK(BM_ListingCursorPage)->Arg(100000)->Unit(benchmark::kMillisecond);

// The parse alone, as the floor the readers add to.
void BM_ParseOnly(benchmark::State& state) {
  const std::string body = all_pages_answer(50000);
  for (auto _ : state) {
    auto answer = json::parse(body, client::kMaxAnswerDepth);
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
