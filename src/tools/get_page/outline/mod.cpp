#include "tools/get_page/outline/mod.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "../../../tips.hpp"  // the shared tips block, not this folder's
#include "arena.hpp"
#include "block_tree.hpp"
#include "cursor.hpp"
#include "edn.hpp"
#include "resolve/mod.hpp"
#include "snippet.hpp"
#include "text.hpp"
#include "tools/get_page/arguments.hpp"
#include "tools/get_page/fetch.hpp"
#include "tools/get_page/outline/queries.hpp"
#include "tools/get_page/outline/tips.hpp"
#include "tools/get_page/result_text.hpp"

namespace quillmap::tools::get_page::outline {
namespace {

using errors::ToolError;
using paging::Cut;

constexpr std::string_view kNoun = "top-level blocks";

meta::Warning unavailable_warning() {
  return meta::unavailable(
      "outline_unavailable",
      "LogSeq returned no answer when looking up the blocks of this page (possibly no graph open "
      "or a re-index in progress), so the empty outline may not mean the page has no blocks. ");
}

// Where a resumed call starts, and whether the listing changed since the page before: right
// after the anchor block when it is still at the cursor's place; else right after it wherever it
// is now; else at the cursor's index, which may now skip or repeat a block.
void place(View& view, std::uint64_t at, const std::string& anchor) {
  const std::vector<OutlineBlock>& blocks = view.listing->blocks;
  const std::uint64_t total = blocks.size();
  if (at >= 1 && at <= total && blocks[at - 1].uuid == anchor) {
    view.start = at;
    return;
  }
  const auto found = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const OutlineBlock& b) { return b.uuid == anchor; });
  if (found != blocks.end()) {
    view.start = static_cast<std::uint64_t>(found - blocks.begin()) + 1;
    view.stale = false;
    return;
  }
  view.start = std::min(at, total);
  view.stale = true;
}

}  // namespace

json::object OutlineBlock::to_json(json::storage_ptr storage) const {
  return json::object({{"uuid", uuid}, {"snippet", snippet}, {"childCount", child_count}},
                      std::move(storage));
}

std::vector<OutlineBlock> outline_of(std::int64_t page_id,
                                     std::span<const std::optional<wire::OutlineRow>> rows) {
  std::vector<const wire::OutlineRow*> top;
  std::unordered_map<std::int64_t, std::uint64_t> children;
  for (const auto& row : rows) {
    if (!row || !row->parent) continue;
    const std::optional<std::int64_t> parent = row->parent->parent_id();
    if (!parent) continue;
    if (*parent == page_id) {
      top.push_back(&*row);
    } else {
      ++children[*parent];
    }
  }
  top = block_tree::order_siblings(std::move(top), [](const wire::OutlineRow* row) {
    return block_tree::SiblingLinks{row->block_id(), row->left_id()};
  });
  std::vector<OutlineBlock> blocks;
  blocks.reserve(top.size());
  for (const wire::OutlineRow* row : top) {
    const auto counted = children.find(row->block_id());
    blocks.push_back({std::string(row->uuid), snippet::Snippet::of(row->content),
                      counted == children.end() ? 0 : counted->second});
  }
  return blocks;
}

std::uint64_t Listing::weight() const {
  // The compact text of the blocks' array, counted without writing it.
  std::uint64_t items_length = 0;
  for (const OutlineBlock& block : blocks) items_length += json::written_size(block.to_json());
  return snapshots::weight_of(json::array_written_size(blocks.size(), items_length));
}

json::object View::outline(std::uint64_t count, std::optional<Cut> cut,
                           json::storage_ptr storage) const {
  const Listing& l = *listing;
  const std::uint64_t total = l.blocks.size();
  count = std::min(count, start < total ? total - start : 0);

  std::optional<std::string> next_cursor;
  if (cut && count > 0) {
    next_cursor = cursor::encode(cursor::Cursor{1,
                                                std::string(kToolName),
                                                args,
                                                {cursor::Position::Index{start + count}},
                                                {l.blocks[start + count - 1].uuid},
                                                key});
  }
  std::vector<meta::Warning> warnings;
  if (l.unavailable) {
    warnings.push_back(unavailable_warning());
  } else {
    if (stale) warnings.push_back(paging::stale_warning(*stale, kNoun));
    if (cut) {
      warnings.push_back(paging::paged_warning(paging::ListPage{
          std::nullopt, "outline_truncated", std::string(kNoun),
          *cut == Cut::Limit ? ""
                             : "The last top-level blocks are left out. To read less, read a "
                               "block with logseq_get_block and its uuid.",
          start, count, total, next_cursor.has_value(), *cut}));
    }
  }
  meta::ResultMeta result_meta(std::move(warnings), {{"blocks", total}});
  result_meta.next_cursor = std::move(next_cursor);
  result_meta.has_more = result_meta.next_cursor.has_value();

  json::object object(storage);
  object["page"] = l.page;
  if (first_page && l.resolved_from) object["resolvedFrom"] = *l.resolved_from;
  json::array shown(storage);
  shown.reserve(count);
  for (std::uint64_t i = start; i < start + count; ++i) {
    shown.push_back(l.blocks[i].to_json(storage));
  }
  object["blocks"] = std::move(shown);
  result_meta.append_to(object);
  return object;
}

Result<std::vector<std::string>, ToolError> View::texts(std::uint64_t count,
                                                        std::optional<Cut> cut) const {
  const ResultForm form = toon ? ResultForm::Toon : ResultForm::Json;
  // Built in memory dropped whole once written, rather than the page's small pieces each being
  // made and freed in the default memory.
  arena::Arena memory;
  QM_TRY(std::string first, result_text(outline(count, cut, memory.storage()), form));
  std::vector<std::string> out{std::move(first)};
  if (!tips) return out;
  const std::uint64_t total = listing->blocks.size();
  const std::uint64_t shown = std::min(count, start < total ? total - start : 0);
  const auto tip = tips::outline_tip(
      std::span<const OutlineBlock>(listing->blocks).subspan(std::min(start, total), shown));
  if (!tip) return out;
  QM_TRY(std::string tips_text, result_text(*quillmap::tips::tips_value({*tip}), form));
  out.push_back(std::move(tips_text));
  return out;
}

namespace {

// The cut a page of `count` blocks is measured with: none when it reaches the end, the page
// size's when it holds as many blocks as a page may, else the budget's.
std::optional<Cut> measured_cut(const View& view, std::uint64_t count) {
  const std::uint64_t total = view.listing->blocks.size();
  const std::uint64_t remaining = view.start < total ? total - view.start : 0;
  if (view.start + count >= total) return std::nullopt;
  if (count == std::min(remaining, kPageSize)) return Cut::Limit;
  return Cut::Budget;
}

// The characters of written texts together; 0 when they cannot be written.
std::uint64_t chars_of(const Result<std::vector<std::string>, ToolError>& written) {
  if (!written.ok()) return 0;
  std::uint64_t chars = 0;
  for (const std::string& text : *written) chars += text::count_chars(text);
  return chars;
}

}  // namespace

std::uint64_t View::size(std::uint64_t count) const {
  return chars_of(texts(count, measured_cut(*this, count)));
}

paging::Fit View::fit() const {
  return fitted().first;
}

std::pair<paging::Fit, Result<std::vector<std::string>, ToolError>> View::fitted() const {
  // The page that fits is the count measured last of those that fit, with the cut it was
  // measured with; but for a page over the budget alone, or a page too short to measure.
  std::optional<std::vector<std::string>> kept;
  std::uint64_t kept_count = 0;
  const std::uint64_t total = listing->blocks.size();
  const paging::Fit fit =
      paging::fit(start < total ? total - start : 0, kPageSize, [&](std::uint64_t count) {
        Result<std::vector<std::string>, ToolError> written =
            texts(count, measured_cut(*this, count));
        if (chars_of(written) > paging::kResultBudget) return false;
        if (written.ok()) {
          kept = std::move(*written);
          kept_count = count;
        }
        return true;
      });
  if (kept && kept_count == fit.count && fit.cut != Cut::OverBudget) {
    return {fit, std::move(*kept)};
  }
  return {fit, texts(fit.count, fit.cut)};
}

boost::asio::awaitable<Result<Listing, ToolError>> fetch(const client::LogseqClient& client,
                                                         std::string page) {
  QM_CO_TRY(resolve::ResolvedPage resolved, co_await resolve::resolve_page_name(client, page));
  const std::optional<std::int64_t> id = resolved.page.entity_id();
  if (!id) co_return err(ToolError::MissingEntityId{});
  if (*id <= 0) co_return err(edn::InvalidValue{edn::InvalidValue::EntityId{*id}});
  // The answer is read into memory of the call's own and dropped whole once its rows are read:
  // building and freeing a row at a time in the default memory cost more than reading them.
  arena::Arena memory;
  QM_CO_TRY(json::value answer,
            co_await client.datascript_query(
                queries::page_outline_blocks(static_cast<std::uint64_t>(*id)).text, {},
                memory.storage()));
  QM_CO_TRY(auto rows, wire::outline_rows(answer));
  Listing listing;
  listing.page = resolved.display_name;
  listing.resolved_from = resolved_from(page, resolved);
  if (rows) {
    listing.blocks = outline_of(*id, *rows);
  } else {
    listing.unavailable = true;
  }
  co_return listing;
}

boost::asio::awaitable<Result<std::vector<std::string>, ToolError>> read(
    const client::LogseqClient& client, snapshots::Snapshots& store, std::string page,
    std::optional<tree_paging::Resume> resume, json::object stored, bool toon, bool tips,
    snapshots::Instant now) {
  const std::string* anchor = nullptr;
  if (resume) {
    anchor = std::get_if<cursor::Anchor::Text>(&resume->cursor.anchor.kind);
    if (anchor == nullptr) {
      co_return err(cursor::invalid(resume->token, kToolName,
                                    "this is not a cursor of the outline: its last block is not "
                                    "a uuid"));
    }
  }
  auto gather = [&client, &page] { return fetch(client, std::move(page)); };
  std::optional<snapshots::SnapshotKey> key;
  if (resume) key = resume->cursor.snapshot;
  QM_CO_TRY(snapshots::Listing<Listing> listing,
            co_await paging::load_listing<Listing>(store, key, stored, now, std::move(gather)));
  View view{std::move(stored), listing.key, listing.data, 0, !resume, tips, std::nullopt, toon};
  if (resume) place(view, resume->at, *anchor);
  auto [fit, texts] = view.fitted();
  if (fit.cut) store.store(listing, view.args, listing.data->weight(), now);
  co_return std::move(texts);
}

}  // namespace quillmap::tools::get_page::outline
