#include "tools/get_block/mod.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "block_budget.hpp"
#include "block_tree.hpp"
#include "markdown.hpp"
#include "markdown_measure.hpp"
#include "resolve_refs/mod.hpp"
#include "text.hpp"
#include "tools/get_block/wire.hpp"
#include "tree_paging.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::get_block {
namespace {

errors::ToolError block_not_found(std::string_view uuid) {
  return errors::ToolError::Message{
      "Block not found: \"" + std::string(uuid) +
      "\"\n\nTip: Block UUIDs come from search results or page queries. Verify the UUID is "
      "correct."};
}

// getBlock's arguments: the uuid, and {"includeChildren": true} when `children`.
json::array block_args(std::string_view uuid, bool children) {
  json::array args;
  args.emplace_back(uuid);
  if (children) args.emplace_back(json::object{{"includeChildren", true}});
  return args;
}

}  // namespace

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_get_block", "Get Block",
      "Get one block by UUID, optionally with its children (hasMore: send only "
      "cursor=nextCursor). UUIDs come from other results and from ((uuid)) refs in "
      "content.\n\n**Can't find:** blocks by text (logseq_find_blocks) or by numeric id. For a "
      "whole page use logseq_get_page.",
      tool::input_schema<Args>());
}

boost::asio::awaitable<Result<json::value, errors::ToolError>> fetch_block(
    const client::LogseqClient& client, std::string uuid, bool children, bool resolve_refs,
    boost::json::storage_ptr storage) {
  QM_CO_TRY(json::value answer,
            co_await client.request(std::string(wire::kGetBlock), block_args(uuid, children),
                                    std::move(storage)));
  QM_CO_TRY(std::optional<json::value> block, wire::block(std::move(answer)));
  if (!block) co_return err(block_not_found(uuid));
  if (children) block_tree::cut_at_max_level(*block);
  if (!resolve_refs) co_return std::move(*block);

  json::array blocks;
  blocks.push_back(std::move(*block));
  QM_CO_TRY(resolve_refs::ResolvedBlocks resolved,
            co_await resolve_refs::resolve(client, std::move(blocks)));
  json::object annotated;
  if (!resolved.blocks.empty() && resolved.blocks.front().is_object()) {
    annotated = std::move(resolved.blocks.front().get_object());
  }
  co_return json::value(resolve_refs::with_meta(std::move(annotated), resolved.warnings));
}

namespace {

// The block with the blocks below it, as tree paging reads its input, with the texts of its
// children as read: none once references are resolved, which would drop them unused. Children
// past the bound come as texts only.
boost::asio::awaitable<Result<tree_paging::Input, errors::ToolError>> fetch_tree(
    const client::LogseqClient& client, std::string uuid, bool resolve_refs,
    boost::json::storage_ptr storage, tree_paging::BuildBound bound) {
  if (resolve_refs) {
    QM_CO_TRY(json::value block,
              co_await fetch_block(client, std::move(uuid), true, true, std::move(storage)));
    co_return tree_paging::Input{std::move(block), {}, {}};
  }
  auto store = std::make_shared<json::WrittenTexts>();
  const auto reader = std::make_shared<quillmap::wire::BlockChildrenReader>(
      wire::kGetBlock, std::move(storage), store, bound.limit, bound.weigh);
  QM_CO_TRY(json::value answer, co_await client.request_read(std::string(wire::kGetBlock),
                                                             block_args(uuid, true), reader));
  QM_CO_TRY(std::optional<quillmap::wire::BlockWithTexts> read, reader->take(std::move(answer)));
  if (!read) co_return err(block_not_found(uuid));
  // The block's children are cut as the block itself (at level 1) would cut them, and one cut is
  // no longer the text that was read.
  std::vector<std::string_view>& texts = read->children.items;
  json::array* children =
      read->block.is_object() ? block_budget::children_of(read->block.get_object()) : nullptr;
  if (children != nullptr) {
    json::array& blocks = *children;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (block_tree::cut_at_max_level(blocks[i], 2) && i < texts.size()) texts[i] = {};
    }
  }
  std::vector<tree_paging::TextBlock> unbuilt;
  unbuilt.reserve(read->unbuilt.size());
  for (quillmap::wire::WrittenBlock& block : read->unbuilt) {
    if (block.block.is_null() || !block_tree::cut_at_max_level(block.block, 2)) {
      unbuilt.push_back({block.written, block.blocks});
    } else {
      unbuilt.push_back({store->add(block.block), block_budget::count_block(block.block)});
    }
  }
  co_return tree_paging::Input{std::move(read->block), std::move(read->children),
                               std::move(unbuilt)};
}

}  // namespace

std::string render(bool markdown, const json::value& value) {
  if (!markdown) return json::write(value);
  return markdown::with_footer(markdown::render_block(value),
                               markdown::FooterMeta::of_result(value, {}));
}

namespace {

// Measures the Markdown of a block's page entry by entry, in the order tree paging shows it the
// blocks. On the first page the root's own line is in the frame, and each entry follows it one
// level under it, after the trail the root's line leaves; a continued page (or a root that says
// it is continued) writes its entries from the heading on. Once a footer follows, it trims the
// white space that ends the text: the last entry's, or the root line's when none follows it.
class MarkdownBlocks {
 public:
  std::int64_t block(const tree_paging::PlacedBlock& placed) {
    if (!started_) {
      started_ = true;
      if (placed.root && !markdown::is_continued(*placed.root)) {
        below_root_ = true;
        const markdown_measure::Entry root = measure_.next(*placed.root, 0, written_);
        written_ += '\n';
        root_trailing_ = root.trailing;
        root_end_ = written_.size();
      }
    }
    const markdown_measure::Entry entry =
        measure_.next(placed.shell, placed.depth + (below_root_ ? 1 : 0), written_);
    if (entry.written) written_ += '\n';
    ends_.push_back(written_.size());
    entries_.add(entry);
    return markdown_measure::least(entry);
  }

  // The page's text before its footer, written from the entries measured: the page's root
  // (View::result) with the first `count` blocks of its window, which must be those measured.
  // None when they were not all measured.
  std::optional<std::string> page_text(const json::value& page, std::uint64_t count) const {
    if (!started_ || count > ends_.size()) return std::nullopt;
    const std::size_t end = count == 0 ? root_end_ : ends_[count - 1];
    return markdown::render_block_entries(page, std::string_view(written_).substr(0, end));
  }

  std::int64_t window(const json::object& page, std::uint64_t count) const {
    if (entries_.written(count) == 0) return 0;
    const bool footer = !markdown::FooterMeta::of_result(page, {}).empty();
    const auto joined = static_cast<std::int64_t>(entries_.joined(count));
    const auto trailing = static_cast<std::int64_t>(entries_.trailing(count));
    if (below_root_) {
      return joined + (footer ? static_cast<std::int64_t>(root_trailing_) - trailing : 0);
    }
    // Below the heading, "\n\n" and a line feed end the text when no entry is written, and
    // the entries are joined by line feeds; a footer trims back to the heading or to the last.
    return joined - 1 + (footer ? 2 - trailing : 0);
  }

  // The line feed that joins a continued page's first entry is not written.
  static constexpr std::uint64_t kGiveBack = 1;

 private:
  markdown_measure::TreeMeasure measure_;
  markdown_measure::Entries entries_;
  // The entries measured, each followed by a line feed, the root's first when it is written
  // ahead of them; ends_[i] is where the entry of the window's block i ends (passed over or not).
  std::string written_;
  std::vector<std::size_t> ends_;
  std::size_t root_end_ = 0;
  bool started_ = false;
  bool below_root_ = false;
  std::uint64_t root_trailing_ = 0;
};

tree_paging::Sizer markdown_sizer(std::shared_ptr<MarkdownBlocks> blocks) {
  return tree_paging::Sizer{
      [](const json::object& page) { return text::count_chars(render(true, json::value(page))); },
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

}  // namespace

tree_paging::Sizer page_sizer(bool markdown) {
  if (!markdown) return tree_paging::json_sizer();
  return markdown_sizer(std::make_shared<MarkdownBlocks>());
}

boost::asio::awaitable<tool::Outcome> get_block(Call call, tools::Services services) {
  QM_CO_TRY(Settled settled, settle(std::move(call)));
  QM_CO_TRY(std::string text,
            co_await read_block(std::move(settled), services.client, services.snapshots));
  co_return tool::text_result(std::move(text));
}

boost::asio::awaitable<Result<std::string, errors::ToolError>> read_block(
    Settled call, const client::LogseqClient& client, snapshots::Snapshots& store,
    snapshots::Instant now) {
  const bool markdown = call.args.format == output_format::OutputFormat::Markdown;
  std::string uuid = *call.args.uuid;
  const bool resolve_refs = call.args.resolve_refs;
  // The block alone is never paged: a cursor always reads with children.
  if (!call.args.include_children) {
    QM_CO_TRY(json::value block,
              co_await fetch_block(client, std::move(uuid), false, resolve_refs));
    co_return render(markdown, block);
  }
  const tree_paging::BuildBound bound = tree_paging::build_bound(!call.resume, markdown, true);
  // Not a coroutine itself: the uuid is copied into each read's own frame.
  tree_paging::Reader reader = [&client, uuid, resolve_refs,
                                bound](boost::json::storage_ptr storage) {
    return fetch_tree(client, uuid, resolve_refs, std::move(storage), bound);
  };
  // Built before the call: g++ 12 destroys a braced temporary in a co_await's arguments twice.
  tree_paging::Caller caller{std::string(kToolName), true, markdown};
  // The Markdown sizer made last fitted the page: the entries it measured write it.
  auto measured = std::make_shared<std::shared_ptr<MarkdownBlocks>>();
  tree_paging::SizerMaker sizer = [markdown, measured] {
    if (!markdown) return page_sizer(false);
    *measured = std::make_shared<MarkdownBlocks>();
    return markdown_sizer(*measured);
  };
  // The page is built in memory of the call's own, dropped whole once it is written, rather than
  // its copies of the tree's blocks being made and freed piece by piece in the default memory.
  arena::Arena page_memory;
  QM_CO_TRY(tree_paging::Page page,
            co_await tree_paging::read_page(store, std::move(call.resume), std::move(*call.stored),
                                            std::move(caller), true, std::move(reader),
                                            std::move(sizer), now, page_memory.storage()));
  if (!markdown) co_return tree_paging::write(page.result, page.children);
  const json::value result(std::move(page.result));
  std::optional<std::string> text;
  if (*measured) text = (*measured)->page_text(result, page.window);
  if (text) {
    co_return markdown::with_footer(std::move(*text), markdown::FooterMeta::of_result(result, {}));
  }
  co_return render(markdown, result);
}

}  // namespace quillmap::tools::get_block
