#include "page_fetch.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "block_budget.hpp"
#include "block_tree.hpp"
#include "entity.hpp"
#include "resolve_refs/mod.hpp"
#include "text.hpp"
#include "wire/answers.hpp"

namespace quillmap::page_fetch {

namespace wire {

Result<std::optional<json::object>, quillmap::wire::ShapeError> page(json::value answer) {
  if (answer.is_null()) return std::optional<json::object>();
  const auto checked = entity::shape::read_editor_page(answer);
  if (!checked.ok()) return err(quillmap::wire::ShapeError::make(kGetPage, checked.error()));
  // The editor-page check refuses anything but an object.
  return std::optional<json::object>(std::move(answer.get_object()));
}

}  // namespace wire

namespace {

constexpr std::string_view kGetPageBlocksTree = "logseq.Editor.getPageBlocksTree";

// A record Logseq holds a file for is the page the user wrote under that name; only a page
// without one (a mere reference, a journal day, or nothing) needs the resolver's judgement.
bool has_file(const std::optional<json::object>& page) {
  if (!page) return false;
  const json::value* file = page->if_contains("file");
  return file != nullptr && !file->is_null();
}

// The top-level blocks of a page, each with its nested "children", and their texts as read; the
// later ones maybe as texts only.
struct Blocks {
  std::vector<json::value> blocks;
  json::ItemTexts written;
  std::vector<tree_paging::TextBlock> unbuilt;
};

// The block tree of the page: nothing for a null answer (Logseq could not look), else its
// top-level blocks, built in `storage`, with their texts when `keep_texts`, those past the bound
// as texts only.
boost::asio::awaitable<Result<std::optional<Blocks>, errors::ToolError>> fetch_blocks(
    const client::LogseqClient& client, std::string name, bool keep_texts,
    boost::json::storage_ptr storage, tree_paging::BuildBound bound) {
  json::array args;
  args.emplace_back(std::move(name));
  if (!keep_texts) {
    const auto reader =
        quillmap::wire::page_blocks_tree_reader(kGetPageBlocksTree, std::move(storage));
    QM_CO_TRY(auto whole, co_await client.request_elements(std::string(kGetPageBlocksTree),
                                                           std::move(args), reader));
    QM_CO_TRY(auto blocks, reader->take(std::move(whole)));
    if (!blocks) co_return std::nullopt;
    block_tree::cut_at_max_level(*blocks);
    co_return Blocks{std::move(*blocks), {}, {}};
  }
  auto texts = std::make_shared<json::WrittenTexts>();
  const auto reader = std::make_shared<quillmap::wire::PageBlocksTreeReader>(
      kGetPageBlocksTree, std::move(storage), texts, bound.limit, bound.weigh);
  QM_CO_TRY(auto whole, co_await client.request_elements(std::string(kGetPageBlocksTree),
                                                         std::move(args), reader));
  QM_CO_TRY(auto read, reader->take(std::move(whole)));
  if (!read) co_return std::nullopt;
  Blocks out;
  out.blocks.reserve(read->size());
  out.written.items.reserve(read->size());
  for (quillmap::wire::WrittenBlock& block : *read) {
    // A block cut here is no longer the text that was read.
    const bool cut = block.block.is_object() && block_tree::cut_at_max_level(block.block);
    if (!block.built) {
      if (cut) {
        out.unbuilt.push_back({texts->add(block.block), block_budget::count_block(block.block)});
      } else {
        out.unbuilt.push_back({block.written, block.blocks});
      }
      continue;
    }
    out.written.items.push_back(cut ? std::string_view() : block.written);
    out.blocks.push_back(std::move(block.block));
  }
  out.written.store = std::move(texts);
  co_return out;
}

}  // namespace

boost::asio::awaitable<Result<std::optional<json::object>, errors::ToolError>> fetch_page(
    const client::LogseqClient& client, std::string name) {
  json::array args;
  args.emplace_back(std::move(name));
  QM_CO_TRY(json::value answer,
            co_await client.request(std::string(wire::kGetPage), std::move(args)));
  QM_CO_TRY(auto page, wire::page(std::move(answer)));
  co_return page;
}

std::optional<json::object> resolved_from(std::string_view name,
                                          const resolve::ResolvedPage& page) {
  if (page.match_kind == resolve::MatchKind::Exact) return std::nullopt;
  json::object note;
  note["name"] = name;
  note["matchedBy"] = resolve::matched_by(page.match_kind);
  note["resolvedTo"] = page.display_name;
  return note;
}

meta::Warning blocks_unavailable() {
  return meta::unavailable(
      "page_blocks_unavailable",
      "LogSeq returned no answer when looking up the blocks of this page (possibly no graph open "
      "or a re-index in progress), so the page is returned without its children. This does not "
      "mean the page has no blocks. ");
}

boost::asio::awaitable<Result<FullPage, errors::ToolError>> fetch_full_page(
    const client::LogseqClient& client, std::string page, bool with_blocks, bool resolve_refs,
    bool keep_texts, boost::json::storage_ptr storage, tree_paging::BuildBound bound) {
  std::string tree_name(text::trim(page));
  QM_CO_TRY(std::optional<json::object> record, co_await fetch_page(client, tree_name));
  std::optional<json::object> note;
  if (!has_file(record)) {
    QM_CO_TRY(resolve::ResolvedPage resolved, co_await resolve::resolve_page_name(client, page));
    note = resolved_from(page, resolved);
    tree_name = resolved.page.lower_name();
    if (tree_name.empty()) tree_name = resolved.fetch_name;
    if (resolved.match_kind != resolve::MatchKind::Exact || !record) {
      QM_CO_TRY(record, co_await fetch_page(client, tree_name));
    }
  }
  if (!record) co_return err(errors::PageNotFound{page, {}});
  // The small record is copied into the page's memory; the blocks are read into it, and each
  // step on keeps them there, since a value moved into other memory is copied whole.
  json::object object(std::move(*record), storage);
  if (note) object["resolvedFrom"] = std::move(*note);

  std::vector<meta::Warning> warnings;
  json::ItemTexts written;
  std::vector<tree_paging::TextBlock> unbuilt;
  if (with_blocks) {
    // Texts of blocks whose references get resolved would be dropped unused.
    QM_CO_TRY(
        std::optional<Blocks> blocks,
        co_await fetch_blocks(client, tree_name, keep_texts && !resolve_refs, storage, bound));
    if (!blocks) {
      warnings.push_back(blocks_unavailable());
    } else if (!blocks->blocks.empty()) {
      object["children"] = json::array(std::make_move_iterator(blocks->blocks.begin()),
                                       std::make_move_iterator(blocks->blocks.end()), storage);
      written = std::move(blocks->written);
      unbuilt = std::move(blocks->unbuilt);
    }
  }
  if (resolve_refs) {
    json::array children;
    if (json::array* given = block_budget::children_of(object)) children = std::move(*given);
    QM_CO_TRY(resolve_refs::ResolvedBlocks resolved,
              co_await resolve_refs::resolve(client, std::move(children)));
    if (json::value* given = object.if_contains("children")) *given = std::move(resolved.blocks);
    warnings.insert(warnings.end(), std::make_move_iterator(resolved.warnings.begin()),
                    std::make_move_iterator(resolved.warnings.end()));
    co_return FullPage{resolve_refs::with_meta(std::move(object), warnings), {}, {}};
  }
  if (warnings.empty()) {
    co_return FullPage{std::move(object), std::move(written), std::move(unbuilt)};
  }
  co_return FullPage{resolve_refs::with_meta(std::move(object), warnings), std::move(written),
                     std::move(unbuilt)};
}

}  // namespace quillmap::page_fetch
