// The work a link check does on its own, without Logseq: a pass over 50000 characters with 2000
// links (four letter cases of 500 pages, the most terms one call takes), its text checks, its
// terms, the answer with every term resolved, the cut to the budget and the result's text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "json.hpp"
#include "resolve/mod.hpp"
#include "text.hpp"
#include "tools/check_links/mod.hpp"
#include "tools/check_links/text.hpp"

namespace {

using namespace quillmap;
namespace links = tools::check_links;

struct Pass {
  std::string before;
  std::string after;
};

Pass long_pass() {
  std::vector<std::string> pages;
  for (int i = 0; i < 500; ++i) pages.push_back("Page " + std::to_string(i));
  Pass pass;
  for (int variant = 0; variant < 4; ++variant) {
    for (const std::string& page : pages) {
      std::string name = page;
      if (variant == 1) name = text::to_lower(page);
      if (variant == 2) name = "PAGE " + page.substr(5);
      if (variant == 3) name = " " + page + " ";
      pass.after += "[[" + name + "]] and ";
    }
  }
  pass.after += std::string(50000 - text::count_chars(pass.after), '.');
  pass.before = links::text::strip_refs(pass.after);
  return pass;
}

// Every term resolves by name, as the link-target query would say.
links::Lookup all_found(const links::Terms& terms) {
  std::vector<resolve::Resolution> outcomes;
  for (const std::string& term : terms.terms) {
    resolve::wire::PageRow page;
    page.id = 1;
    page.name = term;
    page.original_name = term;
    page.has_file = true;
    outcomes.emplace_back(resolve::ResolvedPage{page, term, term, resolve::MatchKind::Exact});
  }
  return outcomes;
}

void BM_LinkPassTextChecks(benchmark::State& state) {
  const Pass pass = long_pass();
  for (auto _ : state) {
    benchmark::DoNotOptimize(links::text::check_prose(pass.before, pass.after));
    benchmark::DoNotOptimize(links::text::check_brackets(pass.after));
    benchmark::DoNotOptimize(links::text::check_refs_preserved(pass.before, pass.after));
  }
}
BENCHMARK(BM_LinkPassTextChecks);

void BM_LinkPassTerms(benchmark::State& state) {
  const Pass pass = long_pass();
  for (auto _ : state) benchmark::DoNotOptimize(links::terms_of(pass.after));
}
BENCHMARK(BM_LinkPassTerms);

// Everything but the query: terms, checks, answer, cut and text.
void BM_LinkPassWholeAnswer(benchmark::State& state) {
  const Pass pass = long_pass();
  std::size_t chars = 0;
  for (auto _ : state) {
    const links::Terms terms = links::terms_of(pass.after);
    const json::object answer = links::answer(pass.before, pass.after, terms, all_found(terms));
    const std::string result = json::write(links::fit_to_budget(answer));
    chars = text::count_chars(result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["result_chars"] = static_cast<double>(chars);
}
BENCHMARK(BM_LinkPassWholeAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
