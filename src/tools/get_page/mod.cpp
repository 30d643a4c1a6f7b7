#include "tools/get_page/mod.hpp"

#include <utility>

#include "../../tips.hpp"  // the shared tips block, not this folder's
#include "text.hpp"
#include "tools/get_page/arguments.hpp"
#include "tools/get_page/fetch.hpp"
#include "tools/get_page/outline/mod.hpp"
#include "tools/get_page/tips.hpp"

namespace quillmap::tools::get_page {
namespace {

// The page with its blocks, as the tree paging reads its input.
boost::asio::awaitable<Result<json::value, errors::ToolError>> fetch_tree(
    const client::LogseqClient& client, std::string page, bool resolve_refs) {
  QM_CO_TRY(json::object object,
            co_await fetch_full_page(client, std::move(page), true, resolve_refs));
  co_return json::value(std::move(object));
}

}  // namespace

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_get_page", "Get Page",
      "Get a page by name (case-insensitive). detail: page (default), full (adds its blocks) or "
      "outline (top-level blocks: uuid, first line, child count). hasMore: send only "
      "cursor=nextCursor.\n\n**Use when:** you know the page name.\n**Can't find:** pages by "
      "keyword (logseq_find_blocks, logseq_find_pages).\n**Alternatives:** "
      "logseq_explore_context adds related pages and what links here.",
      tool::input_schema<Args>());
}

Texts render(const RenderOptions& options, const json::object& result) {
  std::vector<std::string> tips;
  if (options.tips) tips = tips::page_tips(result, options.page, options.full);
  Texts texts{json::write(result)};
  if (auto written = quillmap::tips::tips_content(tips)) texts.push_back(std::move(*written));
  return texts;
}

std::uint64_t rendered_size(const RenderOptions& options, const json::object& result) {
  std::uint64_t chars = 0;
  for (const std::string& text : render(options, result)) chars += text::count_chars(text);
  return chars;
}

boost::asio::awaitable<Result<Texts, errors::ToolError>> get_page(
    std::optional<json::object> arguments, const client::LogseqClient& client,
    snapshots::Snapshots& store, bool tips, snapshots::Instant now) {
  QM_CO_TRY(Call call, read_call(arguments));
  const Detail detail = call.detail();
  std::string page = *call.args.page;
  const bool resolve_refs = call.args.resolve_refs;
  if (detail == Detail::Outline) {
    co_return co_await outline::read(client, store, std::move(page), std::move(call.resume),
                                     std::move(*call.stored), call.args.format == PageFormat::Toon,
                                     tips, now);
  }
  RenderOptions options{tips, page, detail == Detail::Full,
                        call.args.format == PageFormat::Markdown};
  if (detail == Detail::Page) {
    QM_CO_TRY(json::object object,
              co_await fetch_full_page(client, std::move(page), false, resolve_refs));
    co_return render(options, object);
  }
  // Not a coroutine itself: the page is copied into each read's own frame.
  tree_paging::Reader reader = [&client, page, resolve_refs] {
    return fetch_tree(client, page, resolve_refs);
  };
  // Built before the call: g++ 12 destroys a braced temporary in a co_await's arguments twice.
  tree_paging::Caller caller{std::string(kToolName), false, options.markdown};
  tree_paging::SizeProbe probe = [&options](const json::object& object) {
    return rendered_size(options, object);
  };
  QM_CO_TRY(json::object result,
            co_await tree_paging::read_page(store, std::move(call.resume), std::move(*call.stored),
                                            std::move(caller), false, std::move(reader),
                                            std::move(probe), now));
  co_return render(options, result);
}

}  // namespace quillmap::tools::get_page
