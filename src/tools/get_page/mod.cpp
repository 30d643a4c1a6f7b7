#include "tools/get_page/mod.hpp"

#include <utility>

#include "../../tips.hpp"  // the shared tips block, not this folder's
#include "markdown.hpp"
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
  if (options.markdown) {
    const json::value page(result);
    markdown::PageOptions page_options;
    page_options.with_blocks = options.full;
    return {markdown::with_footer(markdown::render_page(page, page_options),
                                  markdown::FooterMeta::of_result(page, tips))};
  }
  Texts texts{json::write(result)};
  if (auto written = quillmap::tips::tips_content(tips)) texts.push_back(std::move(*written));
  return texts;
}

namespace {

// Measures the Markdown of a full page block by block, in the order tree paging shows it the
// blocks. The page with an empty window writes "(this page has no blocks)", which the first
// block written takes back. Where the page's properties come from its pre-block, the frame
// still counts the page's own property lines: the sum then stays at or above the text's size,
// as it does when the footer trims white space off the last block, so a page fitted by it
// always fits.
class MarkdownBlocks {
 public:
  std::int64_t block(const tree_paging::PlacedBlock& placed) {
    const json::value& block = placed.shell;
    if (skipped_below && placed.depth > *skipped_below) return 0;
    skipped_below.reset();
    if (!block.is_object()) return 0;
    if (placed.depth == 0 && !seen_top && markdown::is_pre_block(block)) {
      // The first top-level block is the page's pre-block: its lines become the page's
      // properties, and every pre-block is left out.
      const auto lines = markdown::pre_block_lines(std::span<const json::value>(&block, 1));
      if (lines) {
        skip_pre_blocks = true;
        std::int64_t chars = 1;  // the blank line after them
        for (const std::string& line : *lines) chars += text::count_chars(line) + 1;
        seen_top = true;
        skipped_below = placed.depth;
        return chars;
      }
    }
    if (placed.depth == 0) seen_top = true;
    if (skip_pre_blocks && markdown::is_pre_block(block)) {
      skipped_below = placed.depth;
      return 0;
    }
    const markdown::BlockEntry entry =
        markdown::block_entry(block, placed.depth, markdown::LineFlags{}, last_trail);
    const auto chars = static_cast<std::int64_t>(entry.chars);
    if (!wrote_any) {
      wrote_any = true;
      return chars - static_cast<std::int64_t>(kNoBlocksChars);
    }
    return chars + 1;  // and the line feed before it
  }

  static constexpr std::uint64_t kNoBlocksChars = 25;  // "(this page has no blocks)"

 private:
  std::optional<std::string> last_trail;
  std::optional<std::uint64_t> skipped_below;  // the depth of the pre-block being left out
  bool seen_top = false;
  bool skip_pre_blocks = false;
  bool wrote_any = false;
};

}  // namespace

tree_paging::Sizer page_sizer(const RenderOptions& options) {
  if (!options.markdown) {
    tree_paging::Sizer sizer = tree_paging::json_sizer();
    // The tips text depends only on the page's name and the call, never on the window.
    sizer.frame = [options, frame = std::move(sizer.frame)](const json::object& page) {
      std::uint64_t chars = frame(page);
      if (options.tips) {
        const auto tips =
            quillmap::tips::tips_content(tips::page_tips(page, options.page, options.full));
        if (tips) chars += text::count_chars(*tips);
      }
      return chars;
    };
    return sizer;
  }
  auto blocks = std::make_shared<MarkdownBlocks>();
  return tree_paging::Sizer{
      [options](const json::object& page) { return rendered_size(options, page); },
      [blocks](const tree_paging::PlacedBlock& placed) { return blocks->block(placed); },
      {},
      MarkdownBlocks::kNoBlocksChars};
}

std::uint64_t rendered_size(const RenderOptions& options, const json::object& result) {
  std::uint64_t chars = 0;
  for (const std::string& text : render(options, result)) chars += text::count_chars(text);
  return chars;
}

boost::asio::awaitable<tool::Outcome> get_page(Call call, tools::Services services) {
  QM_CO_TRY(Settled settled, settle(std::move(call)));
  QM_CO_TRY(Texts texts, co_await read_page(std::move(settled), services.client, services.snapshots,
                                            services.tips));
  co_return tool::text_result(std::move(texts));
}

boost::asio::awaitable<Result<Texts, errors::ToolError>> read_page(
    Settled call, const client::LogseqClient& client, snapshots::Snapshots& store, bool tips,
    snapshots::Instant now) {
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
  tree_paging::Sizer sizer = page_sizer(options);
  QM_CO_TRY(json::object result,
            co_await tree_paging::read_page(store, std::move(call.resume), std::move(*call.stored),
                                            std::move(caller), false, std::move(reader),
                                            std::move(sizer), now));
  co_return render(options, result);
}

}  // namespace quillmap::tools::get_page
