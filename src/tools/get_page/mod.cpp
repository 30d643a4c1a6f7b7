#include "tools/get_page/mod.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "../../tips.hpp"  // the shared tips block, not this folder's
#include "arena.hpp"
#include "markdown.hpp"
#include "markdown_measure.hpp"
#include "text.hpp"
#include "tools/get_page/arguments.hpp"
#include "tools/get_page/fetch.hpp"
#include "tools/get_page/outline/mod.hpp"
#include "tools/get_page/tips.hpp"

namespace quillmap::tools::get_page {
namespace {

// The page with its blocks, as the tree paging reads its input: those past the bound as texts
// only.
boost::asio::awaitable<Result<tree_paging::Input, errors::ToolError>> fetch_tree(
    const client::LogseqClient& client, std::string page, bool resolve_refs,
    boost::json::storage_ptr storage, tree_paging::BuildBound bound) {
  QM_CO_TRY(FullPage read, co_await fetch_full_page(client, std::move(page), true, resolve_refs,
                                                    true, std::move(storage), bound));
  co_return tree_paging::Input{json::value(std::move(read.page)), std::move(read.children),
                               std::move(read.unbuilt)};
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

namespace {

std::vector<std::string> tips_of(const RenderOptions& options, const json::object& result) {
  if (!options.tips) return {};
  return tips::page_tips(result, options.page, options.full);
}

}  // namespace

Texts render(const RenderOptions& options, const json::object& result,
             std::span<const std::string_view> children) {
  std::vector<std::string> tips = tips_of(options, result);
  if (options.markdown) {
    const json::value page(result);
    markdown::PageOptions page_options;
    page_options.with_blocks = options.full;
    return {markdown::with_footer(markdown::render_page(page, page_options),
                                  markdown::FooterMeta::of_result(page, tips))};
  }
  // Pushed, not braced: an initializer list would copy the page's text.
  Texts texts;
  texts.push_back(tree_paging::write(result, children));
  if (auto written = quillmap::tips::tips_content(tips)) texts.push_back(std::move(*written));
  return texts;
}

namespace {

// The page's own property lines, which its pre-block replaces once the window shows it.
std::uint64_t property_chars(const json::object& page) {
  return markdown_measure::section_chars(
      markdown::render_properties(page.if_contains("properties")));
}

// Measures the Markdown of a full page block by block, in the order tree paging shows it the
// blocks. render_page takes the page's property lines from the first top-level block of the
// window that is a pre-block with text, and then leaves out every pre-block, those before it
// too; so each block is measured both as written without that pre-block and as written with
// it, and each count is settled by whether its window holds it. The frame leaves the property
// lines to the window, which knows which of the two it shows.
class MarkdownBlocks {
 public:
  explicit MarkdownBlocks(RenderOptions options) : options_(std::move(options)) {}

  std::int64_t block(const tree_paging::PlacedBlock& placed) {
    const json::value& block = placed.shell;
    const auto index = plain_.size();
    if (!skipping_ && markdown::is_pre_block(block)) {
      // The two ways part at the first pre-block: up to here they wrote alike.
      skipping_ = plain_measure_;
      skipping_->flags.skip_pre_blocks = true;
      skipped_ = plain_;
    }
    // The texts are not kept: the page is written whole once fitted.
    unused_text_.clear();
    const markdown_measure::Entry plain = plain_measure_.next(block, placed.depth, unused_text_);
    const markdown_measure::Entry skipping =
        skipping_ ? skipping_->next(block, placed.depth, unused_text_) : plain;
    plain_.add(plain);
    if (skipped_) skipped_->add(skipping);
    if (!shown_pre_block_ && placed.depth == 0 && markdown::is_pre_block(block)) {
      if (auto lines = markdown::pre_block_lines(std::span<const json::value>(&block, 1))) {
        shown_pre_block_ = index;
        pre_block_chars_ = markdown_measure::section_chars(*lines);
      }
    }
    return std::min(markdown_measure::least(plain), markdown_measure::least(skipping));
  }

  std::int64_t window(const json::object& page, std::uint64_t count) const {
    const bool pre_block = shown_pre_block_ && *shown_pre_block_ < count;
    // A pre-block shown was met, so the two ways have parted.
    const markdown_measure::Entries& entries = pre_block ? *skipped_ : plain_;
    auto size = static_cast<std::int64_t>(pre_block ? pre_block_chars_ : property_chars(page));
    if (entries.written(count) > 0) {
      // The entries, joined by line feeds, take the place of "(this page has no blocks)".
      size += static_cast<std::int64_t>(entries.joined(count)) - 1 -
              static_cast<std::int64_t>(markdown::kNoBlocks.size());
    }
    // A footer trims the white space that ends the text, which is then the last entry's.
    if (!markdown::FooterMeta::of_result(page, tips_of(options_, page)).empty()) {
      size -= static_cast<std::int64_t>(entries.trailing(count));
    }
    return size;
  }

  // The first entry written takes back the placeholder and has no line feed before it.
  static constexpr std::uint64_t kGiveBack = markdown::kNoBlocks.size() + 1;

 private:
  RenderOptions options_;
  markdown_measure::TreeMeasure plain_measure_;
  std::optional<markdown_measure::TreeMeasure> skipping_;  // from the first pre-block met on
  markdown_measure::Entries plain_;  // written without a pre-block's properties
  // Written with them, every pre-block left out; kept from the first pre-block met on.
  std::optional<markdown_measure::Entries> skipped_;
  std::optional<std::uint64_t> shown_pre_block_;  // the index of the pre-block giving them
  std::uint64_t pre_block_chars_ = 0;
  std::string unused_text_;  // the entries' texts, its room kept from block to block
};

}  // namespace

tree_paging::Sizer page_sizer(const RenderOptions& options) {
  if (!options.markdown) {
    tree_paging::Sizer sizer = tree_paging::json_sizer();
    // The tips text depends only on the page's name and the call, never on the window: it is
    // counted for the first frame and kept for the others.
    auto tips_chars = std::make_shared<std::optional<std::uint64_t>>();
    sizer.frame = [options, frame = std::move(sizer.frame), tips_chars](const json::object& page) {
      if (!*tips_chars) {
        const auto tips = quillmap::tips::tips_content(tips_of(options, page));
        *tips_chars = tips ? text::count_chars(*tips) : 0;
      }
      return frame(page) + **tips_chars;
    };
    return sizer;
  }
  auto blocks = std::make_shared<MarkdownBlocks>(options);
  return tree_paging::Sizer{
      [options](const json::object& page) {
        return rendered_size(options, page) - property_chars(page);
      },
      [blocks](const tree_paging::PlacedBlock& placed) { return blocks->block(placed); },
      {},
      MarkdownBlocks::kGiveBack,
      [blocks](const json::object& page, std::uint64_t count) {
        return blocks->window(page, count);
      },
      // An entry is written of a block's own members: its children are entries of their own.
      true,
      // The footer writes the warnings and the cursor as they are.
      true};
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
    QM_CO_TRY(FullPage read,
              co_await fetch_full_page(client, std::move(page), false, resolve_refs));
    co_return render(options, read.page);
  }
  const tree_paging::BuildBound bound = tree_paging::build_bound(!call.resume, options.markdown);
  // Not a coroutine itself: the page is copied into each read's own frame.
  tree_paging::Reader reader = [&client, page, resolve_refs,
                                bound](boost::json::storage_ptr storage) {
    return fetch_tree(client, page, resolve_refs, std::move(storage), bound);
  };
  // Built before the call: g++ 12 destroys a braced temporary in a co_await's arguments twice.
  tree_paging::Caller caller{std::string(kToolName), false, options.markdown};
  tree_paging::SizerMaker sizer = [options] { return page_sizer(options); };
  // The page is built in memory of the call's own, dropped whole once it is written, rather than
  // its copies of the tree's blocks being made and freed piece by piece in the default memory.
  arena::Arena page_memory;
  QM_CO_TRY(tree_paging::Page result,
            co_await tree_paging::read_page(store, std::move(call.resume), std::move(*call.stored),
                                            std::move(caller), false, std::move(reader),
                                            std::move(sizer), now, page_memory.storage()));
  co_return render(options, result.result, result.children);
}

}  // namespace quillmap::tools::get_page
